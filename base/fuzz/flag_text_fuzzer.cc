// Flag-file text set into the flags: lines that would read files or the
// environment or print usage and exit are dropped first. A text that fails
// must leave every flag as it was, shown by a flag the text sets first.
// All flags are restored after each input.
#include <cstdint>
#include <string>

#include "absl/flags/reflection.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_split.h"
#include "base/flags/commandlineflags.h"
#include "base/init/flag_text.h"
#include "testing/fuzz/fuzz_support.h"

DEFINE_V1_int32(flag_text_fuzz_sentinel, 0, "Set by every flag-text fuzz input first.");

namespace {

bool FlagTextFuzzLineIsSafe(absl::string_view line) {
  line = absl::StripLeadingAsciiWhitespace(line);
  if (line.empty() || line[0] != '-') return true;
  line.remove_prefix(line.size() > 1 && line[1] == '-' ? 2 : 1);
  absl::string_view name = line.substr(0, line.find('='));
  absl::ConsumePrefix(&name, "no");
  if (absl::StartsWith(name, "help") || absl::StrContains(name, "fromenv")) return false;
  for (absl::string_view unsafe : {"flagfile", "version", "only_check_args", "sentinel"}) {
    if (absl::StrContains(name, unsafe)) return false;
  }
  return true;
}

}  // namespace

TOLVA_FUZZ_TARGET(flag_text_fuzzer) {
  tolva_fuzz::QuietLogs();
  std::string text = "--flag_text_fuzz_sentinel=1\n";
  for (absl::string_view line :
       absl::StrSplit(absl::string_view(reinterpret_cast<const char*>(data), size), '\n')) {
    if (FlagTextFuzzLineIsSafe(line)) absl::StrAppend(&text, line, "\n");
  }
  absl::FlagSaver saver;
  const bool ok = ReadFlagsFromString(text, nullptr, false);
  FUZZ_CHECK(FLAGS_flag_text_fuzz_sentinel == (ok ? 1 : 0)) << "result " << ok;
  return 0;
}
