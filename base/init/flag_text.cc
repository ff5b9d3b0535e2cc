/*
 * Reads flag-file text line by line and sets flags as it meets them, so a later line overrides an
 * earlier one. ReadFlagsFromString first saves the flags' states, lets the parser work through the
 * text, and keeps the new values only if no error text is left. Setting flagfile, fromenv or
 * tryfromenv makes the parser go into files or environment variables before it takes the next
 * line. Errors gather in a map keyed by flag name, while unknown flags in the text are reported on
 * stderr alone.
 */
#include "base/init/flag_text.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "absl/algorithm/container.h"
#include "absl/flags/commandlineflag.h"
#include "absl/flags/flag.h"
#include "absl/flags/internal/commandlineflag.h"
#include "absl/flags/internal/parse.h"
#include "absl/flags/internal/private_handle_accessor.h"
#include "absl/flags/internal/registry.h"
#include "absl/flags/internal/usage.h"
#include "absl/flags/reflection.h"
#include "absl/flags/usage.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "base/flags/commandline.h"
#include "base/logging/logging.h"

namespace {

namespace fi = absl::flags_internal;

// Level 0 also passes the first 255 characters to WorkQueueStatusMessage; other levels reach
// stderr only.
void ReportError(int level, absl::string_view text) {
  std::cerr << text;
  if (level == 0) WorkQueueStatusMessage(text.substr(0, 255));
  std::cerr.flush();
}

// The attribute lets the compiler check the arguments against the format, which is parameter 2. It
// needs this separate declaration because GCC does not accept it in that place on a definition.
void ReportErrorF(int level, const char* format, ...) ABSL_PRINTF_ATTRIBUTE(2, 3);
// Text beyond 254 characters is cut to fit the buffer and its terminating NUL.
void ReportErrorF(int level, const char* format, ...) {
  char buffer[255];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  ReportError(level, buffer);
}

// Every flag's state, restored on destruction unless dismissed.
class AllFlagsSaver {
 public:
  AllFlagsSaver() {
    fi::ForEachFlag([this](absl::CommandLineFlag& flag) {
      // A flag that yields no state is left out, so the destructor can call Restore without a null
      // test.
      if (auto state = fi::PrivateHandleAccessor::SaveState(flag)) {
        states_.push_back(std::move(state));
      }
    });
  }
  ~AllFlagsSaver() {
    for (const auto& state : states_) state->Restore();
  }
  // With no states left the destructor restores nothing, and the newly set values stay.
  void Dismiss() { states_.clear(); }

 private:
  std::vector<std::unique_ptr<fi::FlagStateInterface>> states_;
};

// Appends to `out` without clearing it, so a failed read may leave part of the file there. On
// failure errno tells the reason, which ProcessFlagfiles prints.
bool ReadWholeFile(const std::string& path, std::string* out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char chunk[8092];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      // close() may overwrite errno, so the error of read() is put back after it.
      const int saved = errno;
      close(fd);
      errno = saved;
      return false;
    }
    out->append(chunk, n);
  }
  close(fd);
  return true;
}

// Holds the state of one ReadFlagsFromString call. Nested flag files go through the same object,
// so their errors land in the same maps.
class CommandLineFlagParser {
 public:
  explicit CommandLineFlagParser(fi::ValueSource source) : source_(source) {}

  std::string ProcessOptionsFromString(const std::string& contents, const std::string& source);
  std::string ProcessSingleOption(absl::CommandLineFlag& flag, absl::string_view value);
  std::string ProcessFromenv(const std::vector<std::string>& names, bool errors_are_fatal);

  std::map<std::string, std::string>& error_flags() { return error_flags_; }
  std::map<std::string, std::string>& undefined_names() { return undefined_names_; }

 private:
  std::string ProcessFlagfiles();

  fi::ValueSource source_;
  // Flag name to error text. A second error for a name replaces the first, and a later good value
  // for that flag does not remove it.
  std::map<std::string, std::string> error_flags_;
  // Filled only by ProcessFromenv with names that are no flag. Only the keys matter; the values
  // are empty.
  std::map<std::string, std::string> undefined_names_;
  // The flag files being read, outermost first.
  std::vector<std::string> open_flagfiles_;
};

// True if one of the space-separated words equals argv[0] or its last path component: for
// "/bin/prog" both "/bin/prog" and "prog" match.
bool NamesThisProgram(absl::string_view words) {
  const absl::string_view argv0 = base::GetArgv0();
  const size_t slash = argv0.rfind('/');
  const absl::string_view base_name =
      slash == absl::string_view::npos ? argv0 : argv0.substr(slash + 1);
  for (absl::string_view word : absl::StrSplit(words, ' ')) {
    if (word == argv0 || word == base_name) return true;
    // Glob matching of program names is not supported here.
    LOG(INFO) << "MatchPath called when not supported";
    LOG(INFO) << "MatchPath called when not supported";
  }
  return false;
}

std::string CommandLineFlagParser::ProcessOptionsFromString(const std::string& contents,
                                                            const std::string& source) {
  std::string messages;
  // Flags ahead of the first program-name line apply to every program.
  bool flags_apply = true;
  bool in_file_name_section = false;
  for (absl::string_view line : absl::StrSplit(contents, '\n')) {
    line = absl::StripLeadingAsciiWhitespace(line);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '-') {
      // These flags belong to another program. The flag line still ends the run of name lines, so
      // the next name line is matched afresh.
      if (!flags_apply) {
        in_file_name_section = false;
        continue;
      }
      // Drops one or two dashes. The size test keeps line[1] in range for a lone "-", which leaves
      // an empty name.
      absl::string_view text = line.substr(line.size() > 1 && line[1] == '-' ? 2 : 1);
      const size_t eq = text.find('=');
      const absl::string_view name = text.substr(0, eq);
      const bool has_value = eq != absl::string_view::npos;
      absl::string_view value = has_value ? text.substr(eq + 1) : absl::string_view();
      absl::CommandLineFlag* flag = absl::FindCommandLineFlag(name);
      bool negated = false;
      // The full name is tried first, so a flag whose own name begins with "no" is found as
      // itself. Only bool flags can be negated: "nocount" with an int32 count stays unknown.
      if (flag == nullptr && absl::StartsWith(name, "no")) {
        flag = absl::FindCommandLineFlag(name.substr(2));
        if (flag != nullptr && !flag->IsOfType<bool>()) flag = nullptr;
        negated = flag != nullptr;
      }
      // An unknown name is not put in error_flags_, so it does not make the whole read fail.
      if (flag == nullptr) {
        const std::string name_text(name);
        ReportErrorF(1, "ERROR: flag '%s' specified in %s does not exist\n", name_text.c_str(),
                     source.c_str());
      } else if (negated) {
        // A value after the "no" form is ignored: "--noquiet=true" sets quiet to false.
        messages += ProcessSingleOption(*flag, "0");
      } else if (!has_value) {
        // A bare name means true for a bool; for another type the line is passed over without a
        // message.
        if (flag->IsOfType<bool>()) messages += ProcessSingleOption(*flag, "1");
      } else {
        messages += ProcessSingleOption(*flag, value);
      }
      in_file_name_section = false;
      flags_apply = true;
      continue;
    }
    // Name lines in a row form one section, and one match is enough. With "prog" then "other", the
    // second line is not tested and the match stands; with "other" then "prog", the second is
    // tested and turns flags_apply on.
    if (!(in_file_name_section && flags_apply)) flags_apply = NamesThisProgram(line);
    in_file_name_section = true;
  }
  return messages;
}

// Parses the value into the flag, then, for the three flags that pull in more text, follows them
// right away. Lines after a "--flagfile" line therefore override what that file set.
std::string CommandLineFlagParser::ProcessSingleOption(absl::CommandLineFlag& flag,
                                                       absl::string_view value) {
  std::string error;
  if (!fi::PrivateHandleAccessor::ParseFrom(flag, value, fi::SET_FLAGS_VALUE, source_, error)) {
    // A bad value for a retired flag is dropped without an error.
    if (!flag.IsRetired()) error_flags_[std::string(flag.Name())] = "ERROR: " + error;
    return "";
  }
  std::string message = absl::StrCat(flag.Name(), " set to ", flag.CurrentValue(), "\n");
  if (flag.Name() == "flagfile") {
    message += ProcessFlagfiles();
  } else if (flag.Name() == "fromenv") {
    message += ProcessFromenv(absl::GetFlag(FLAGS_fromenv), true);
  } else if (flag.Name() == "tryfromenv") {
    message += ProcessFromenv(absl::GetFlag(FLAGS_tryfromenv), false);
  }
  return message;
}

std::string CommandLineFlagParser::ProcessFlagfiles() {
  std::string messages;
  // GetFlag returns a copy, so a nested "--flagfile" line that changes the flag does not disturb
  // this loop.
  for (const std::string& path : absl::GetFlag(FLAGS_flagfile)) {
    // A file that names itself, directly or through others, would be read
    // without end: stop at the first repeat and at a bounded depth.
    if (absl::c_linear_search(open_flagfiles_, path)) {
      error_flags_["flagfile"] =
          absl::StrCat("ERROR: flagfile '", path, "' names itself through flag files\n");
      continue;
    }
    // Paths are compared as text, so a cycle that spells one file in several ways gets past the
    // check above and is stopped here.
    if (open_flagfiles_.size() >= static_cast<size_t>(kMaxFlagfileDepth)) {
      error_flags_["flagfile"] = absl::StrCat("ERROR: flagfile '", path, "' nests deeper than ",
                                              kMaxFlagfileDepth, " flag files\n");
      continue;
    }
    std::string contents;
    // An unreadable file ends the process even when errors_are_fatal is false.
    if (!ReadWholeFile(path, &contents)) {
      std::perror(path.c_str());
      std::exit(1);
    }
    open_flagfiles_.push_back(path);
    messages += ProcessOptionsFromString(contents, path);
    // Only files still being read count as repeats; the same file may be named twice one after the
    // other.
    open_flagfiles_.pop_back();
  }
  return messages;
}

// Sets each named flag from the variable "FLAGS_" plus its name. An unknown name is an error for
// both callers, but a missing variable only when errors_are_fatal is true, that is for fromenv and
// not for tryfromenv.
std::string CommandLineFlagParser::ProcessFromenv(const std::vector<std::string>& names,
                                                  bool errors_are_fatal) {
  std::string messages;
  for (const std::string& name : names) {
    absl::CommandLineFlag* flag = absl::FindCommandLineFlag(name);
    if (flag == nullptr) {
      error_flags_[name] = absl::StrCat(
          "ERROR: ", "Unknown command line flag '", name, "' (via --fromenv or --tryfromenv)\n");
      undefined_names_[name] = "";
      continue;
    }
    const std::string variable = "FLAGS_" + name;
    const char* value = std::getenv(variable.c_str());
    if (value == nullptr) {
      if (errors_are_fatal) {
        error_flags_[name] = absl::StrCat("ERROR: ", variable, " not found in environment\n");
      }
      continue;
    }
    // The test is on the variable's value, not on the flag's name: FLAGS_verbose=fromenv is
    // refused.
    if (absl::string_view(value) == "fromenv" || absl::string_view(value) == "tryfromenv") {
      error_flags_[name] =
          absl::StrCat("ERROR: ", "infinite recursion on environment flag '", value, "'\n");
      continue;
    }
    if (!flag->IsRetired()) messages += ProcessSingleOption(*flag, value);
  }
  return messages;
}

}  // namespace

bool ReadFlagsFromString(const std::string& flagfilecontents, const char* /*prog_name*/,
                         bool errors_are_fatal) {
  // Must come before parsing, since it captures the values to go back to.
  AllFlagsSaver saver;
  CommandLineFlagParser parser(fi::kProgrammaticChange);
  parser.ProcessOptionsFromString(flagfilecontents, "user-provided string");

  // Usage flags that the text has set are acted on here, before errors are reported.
  const int usage_exit = fi::HandleUsageFlags(std::cout, absl::ProgramUsageMessage());
  if (usage_exit >= 0) std::exit(usage_exit);

  auto& errors = parser.error_flags();
  const auto& undefined = parser.undefined_names();
  for (const std::string& name : absl::GetFlag(FLAGS_undefok)) {
    // Emptying the text, rather than erasing the entry, is enough: success below depends on the
    // joined report being empty. Only names in `undefined` are excused, so a bad value for an
    // existing flag still fails.
    if (undefined.count(name) > 0) errors[name].clear();
    if (undefined.count("no" + name) > 0) errors["no" + name].clear();
  }
  if (UndefinedCommandLineFlagsIgnored()) {
    for (const auto& [name, unused] : undefined) errors[name].clear();
  }
  std::string report;
  for (const auto& [name, text] : errors) report += text;
  if (report.empty()) {
    saver.Dismiss();
    return true;
  }
  report += "NOTE: command line flags are disabled in this build\n";
  ReportError(0, report);
  // std::exit does not destroy local objects, so the saver restores nothing on this path.
  if (errors_are_fatal) std::exit(1);
  return false;
}
