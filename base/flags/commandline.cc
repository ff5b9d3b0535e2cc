/*
 * Keeps a copy of the program's arguments and drives Abseil's flag parser with this layer's usage
 * configuration. The parsing entry points install the configuration, keep the arguments as
 * received if none were kept that way before, parse, and then rearrange the caller's array in
 * place. The kept copies live in file-level variables that the getters read, while the program
 * name also goes to Abseil, where the help predicates and the version text pick it up.
 * IgnoreUndefinedCommandLineFlags() has to run before the parse it is meant to affect.
 */
#include "base/flags/commandline.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/flags/commandlineflag.h"
#include "absl/flags/internal/parse.h"
#include "absl/flags/internal/program_name.h"
#include "absl/flags/internal/registry.h"
#include "absl/flags/internal/usage.h"
#include "absl/flags/parse.h"
#include "absl/flags/usage.h"
#include "absl/flags/usage_config.h"
#include "absl/log/check.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "base/flags/build_data.h"
#include "base/sync/call_once.h"

namespace {

namespace fi = absl::flags_internal;

// The program's arguments. Written during start-up only, so unguarded.
char* argv0 = nullptr;    // owned copy once arguments are kept
char* cmdline = nullptr;  // owned copy once arguments are kept
uint32_t argv_sum = 0;
// Set once arguments were kept through SetArgv() or a parse. A direct ResetArgv() leaves it false,
// so the next parse replaces what that call kept.
bool called_set_argv = false;
bool called_reset_argv = false;
bool ignore_undefined_flags = false;

// Allocated on first use and never freed, so the reference stays valid while static objects are
// destroyed.
std::vector<std::string>& ArgvVector() {
  static std::vector<std::string>* argvs = new std::vector<std::string>;
  return *argvs;
}

absl::string_view BaseName(absl::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == absl::string_view::npos ? path : path.substr(slash + 1);
}

// The directory part, up to and including the last separator.
absl::string_view DirName(absl::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == absl::string_view::npos ? absl::string_view() : path.substr(0, slash + 1);
}

std::atomic<uint32_t> package_dirs_once{0};
std::set<std::string>* package_dirs = nullptr;

void ComputePackageDirs() {
  auto* dirs = new std::set<std::string>;
  const absl::string_view target = TOLVAx_BuildData::TargetName();
  const size_t colon = target.find(':');
  if (target.size() > 1 && absl::StartsWith(target, "//") && colon != absl::string_view::npos) {
    // A target "//base/flags:tool" gives "base/flags/". The closing slash keeps "base/flagsmore/"
    // from matching as a prefix.
    dirs->insert(absl::StrCat(target.substr(2, colon - 2), "/"));
  }
  std::vector<absl::CommandLineFlag*> flags;
  // The walk only gathers pointers, so that Filename(), which calls the configured normaliser,
  // runs outside the registry's lock.
  fi::ForEachFlag([&flags](absl::CommandLineFlag& flag) {
    if (!flag.IsRetired()) flags.push_back(&flag);
  });
  for (absl::CommandLineFlag* flag : flags) {
    const std::string file = flag->Filename();
    if (ContainsHelpshortFlags(file)) dirs->insert(std::string(DirName(file)));
  }
  package_dirs = dirs;
}

// Copies the positional arguments (program name first) to the tail of the
// caller's array and points the caller at them.
void KeepPositionalAtTail(const std::vector<char*>& positional, int* argc, char*** argv) {
  const int count = static_cast<int>(positional.size());
  CHECK_LE(count, *argc);
  // With six arguments of which three are positional, the tail starts at index 3. The source is a
  // separate vector, so overwriting the array loses no entry.
  char** tail = *argv + (*argc - count);
  std::copy(positional.begin(), positional.end(), tail);
  *argv = tail;
  *argc = count;
}

uint32_t ParseFlags(int* argc, char*** argv, bool remove_flags, fi::UsageFlagsAction usage) {
  InstallCommandLineUsageConfig();
  // Keeping comes before parsing, so the copies show the command line as received and the help
  // predicates already know the program name.
  if (!called_set_argv) {
    called_set_argv = true;
    base::ResetArgv(*argc, *argv);
  }
  const std::vector<char*> positional = fi::ParseCommandLineImpl(
      *argc, *argv, fi::ArgvListAction::kRemoveParsedArgs, usage,
      ignore_undefined_flags ? fi::OnUndefinedFlag::kIgnoreUndefined
                             : fi::OnUndefinedFlag::kAbortIfUndefined);
  if (remove_flags) {
    KeepPositionalAtTail(positional, argc, argv);
    return 1;
  }
  // Flags first, in their order, then the positional arguments.
  const absl::flat_hash_set<char*> is_positional(positional.begin(), positional.end());
  char** args = *argv;
  int out = 1;
  // Membership goes by pointer, not by text, so a flag's separate value that spells the same as a
  // positional argument stays with its flag. `out` never passes `i`, so no unread entry is
  // overwritten.
  for (int i = 1; i < *argc; ++i) {
    if (!is_positional.contains(args[i])) args[out++] = args[i];
  }
  const uint32_t first_positional = out;
  // Taken from the vector because the loop above may have overwritten the old slots. Index 0 is
  // the program name, which has not moved. prog --a=1 pos --b=2 becomes prog --a=1 --b=2 pos and
  // returns 3; without positional arguments the result equals *argc.
  for (size_t i = 1; i < positional.size(); ++i) args[out++] = positional[i];
  *argc = out;
  return first_positional;
}

void ReportHelp(fi::HelpMode mode, absl::string_view usage) {
  // The mode is process-wide state that the usage handler reads, so it is put back to kNone once
  // this request has been printed.
  fi::SetFlagsHelpMode(mode);
  fi::HandleUsageFlags(std::cout, usage.empty() ? absl::ProgramUsageMessage() : usage);
  fi::SetFlagsHelpMode(fi::HelpMode::kNone);
}

}  // namespace

uint32_t ParseCommandLineFlags(int* argc, char*** argv, bool remove_flags) {
  return ParseFlags(argc, argv, remove_flags, fi::UsageFlagsAction::kHandleUsage);
}

uint32_t ParseCommandLineNonHelpFlags(int* argc, char*** argv, bool remove_flags) {
  return ParseFlags(argc, argv, remove_flags, fi::UsageFlagsAction::kIgnoreUsage);
}

void IgnoreUndefinedCommandLineFlags() { ignore_undefined_flags = true; }

bool UndefinedCommandLineFlagsIgnored() { return ignore_undefined_flags; }

void InstallCommandLineUsageConfig() {
  absl::FlagsUsageConfig config;
  config.contains_helpshort_flags = &ContainsHelpshortFlags;
  // --help and --helppackage share one predicate, so plain --help is limited to the flags of the
  // program's package.
  config.contains_help_flags = &ContainsHelppackageFlags;
  config.contains_helppackage_flags = &ContainsHelppackageFlags;
  config.version_string = &base::VersionString;
  config.normalize_filename = &CleanFileName;
  absl::SetFlagsUsageConfig(config);
}

std::string CleanFileName(absl::string_view path) {
  // The marker starts with a slash, so a path that begins with "vesk/" is left as it is.
  constexpr absl::string_view kMarker = "/vesk/";
  const size_t marker = path.rfind(kMarker);
  if (marker != absl::string_view::npos) path.remove_prefix(marker + kMarker.size());
  const size_t start = path.find_first_not_of('/');
  if (start == absl::string_view::npos) return "";
  return std::string(path.substr(start));
}

bool ContainsHelpshortFlags(absl::string_view path) {
  const absl::string_view base = BaseName(path);
  const std::string program = fi::ShortProgramInvocationName();
  if (!absl::StartsWith(base, program)) return false;
  const absl::string_view rest = base.substr(program.size());
  if (rest.empty()) return false;
  // For a program "prog", "prog.cc" and "prog_main.cc" qualify, while "prog_test.cc" and a bare
  // "prog" do not.
  if (rest[0] == '.') return true;
  return rest.size() > 5 && (absl::StartsWith(rest, "-main.") || absl::StartsWith(rest, "_main."));
}

bool ContainsHelppackageFlags(absl::string_view path) {
  // The set is computed at the first query and then kept, so the program name must be in place by
  // then; a later ResetArgv() does not change the answers.
  base::CallOnce(&package_dirs_once, ComputePackageDirs);
  const absl::string_view dir = DirName(path);
  for (const std::string& candidate : *package_dirs) {
    if (absl::StartsWith(dir, candidate)) return true;  // "" matches every path
  }
  return false;
}

namespace base {

void ParseCommandLine(int* argc, char*** argv) {
  InstallCommandLineUsageConfig();
  if (!called_set_argv) SetArgv(*argc, *argv);
  // ignore_undefined_flags is not passed on here, so that setting has no effect on this entry
  // point.
  const std::vector<char*> positional = absl::ParseCommandLine(*argc, *argv);
  KeepPositionalAtTail(positional, argc, argv);
}

void SetArgv(int argc, const char* const* argv) {
  if (called_set_argv) return;
  called_set_argv = true;
  ResetArgv(argc, argv);
}

void ResetArgv(int argc, const char* const* argv) {
  CHECK(argc >= 1 && argv[0] != nullptr) << "the arguments must hold the program name";
  fi::SetProgramInvocationName(argv[0]);
  if (called_reset_argv) {
    std::free(argv0);
    std::free(cmdline);
  }
  argv0 = strdup(argv[0]);
  std::vector<std::string>& argvs = ArgvVector();
  argvs.assign(argv, argv + argc);
  const std::string joined = absl::StrJoin(argvs, " ");
  cmdline = strdup(joined.c_str());
  called_reset_argv = true;
  uint32_t sum = 0;
  // Reading unsigned bytes makes 0xff add 255 instead of a negative number. "prog -x" sums to 637.
  for (unsigned char c : joined) sum += c;
  argv_sum = sum;
}

// This refers to the live vector, so a later ResetArgv() changes what the caller sees through it.
const std::vector<std::string>& GetArgvs() { return ArgvVector(); }

std::string GetArgv() { return cmdline == nullptr ? "" : cmdline; }

const char* GetArgv0() { return argv0 == nullptr ? "UNKNOWN" : argv0; }

const char* ProgramInvocationName() { return GetArgv0(); }

const char* ProgramInvocationShortName() {
  const char* name = GetArgv0();
  // Only '/' separates here, whereas BaseName() also splits at a backslash.
  const char* slash = std::strrchr(name, '/');
  return slash == nullptr ? name : slash + 1;
}

uint32_t GetArgvSum() { return argv_sum; }

void ReportCommandLineShortHelp(absl::string_view usage) {
  ReportHelp(fi::HelpMode::kShort, usage);
}

void ReportCommandLineFullHelp(absl::string_view usage) {
  ReportHelp(fi::HelpMode::kFull, usage);
}

void ReportCommandLineHelpMatch(absl::string_view substring, absl::string_view usage) {
  // The match mode reads this stored substring, so it has to be set before ReportHelp() prints.
  fi::SetFlagsHelpMatchSubstr(substring);
  ReportHelp(fi::HelpMode::kMatch, usage);
}

void ReportCommandLineHelp(absl::string_view substring, absl::string_view usage) {
  if (substring.empty()) {
    ReportCommandLineFullHelp(usage);
  } else {
    ReportCommandLineHelpMatch(substring, usage);
  }
}

std::string VersionString() {
  std::string out = absl::StrCat(fi::ShortProgramInvocationName(), "\n",
                                 TOLVAx_BuildData::Timestamp(), "\nBuilt by ",
                                 TOLVAx_BuildData::BuildInfo(), "\nBuilt as ",
                                 TOLVAx_BuildData::TargetName());
  // This stamp and the build label drop their whole line when empty; the other lines are written
  // whatever their stamp holds.
  if (*TOLVAx_BuildData::ClientInfo() != '\0') {
    absl::StrAppend(&out, "\nBuilt from ", TOLVAx_BuildData::ClientInfo());
  }
  if (*TOLVAx_BuildData::BuildLabel() != '\0') {
    absl::StrAppend(&out, "\nBuild label: ", TOLVAx_BuildData::BuildLabel());
  }
  absl::StrAppend(&out, "\nBuild tool: ", TOLVAx_BuildData::BuildTool(), "\nBuild target ",
                  TOLVAx_BuildData::BuildTarget(), "\nBuilt with --verifiable=",
                  TOLVAx_BuildData::VerifiableBuild() ? "true" : "false");
  absl::StrAppend(&out, "\nBuild FDO type: ", TOLVAx_BuildData::FdoType(),
                  "\nBuild LTO type: ", TOLVAx_BuildData::LtoType(),
                  "\nBuild Propeller type: ", TOLVAx_BuildData::PropellerType(),
                  "\nBuild PGHO type: ", TOLVAx_BuildData::PghoType());
  absl::StrAppend(&out, "\nNo Dovra version info", "\n");
  return out;
}

}  // namespace base
