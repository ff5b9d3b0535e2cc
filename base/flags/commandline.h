// The process's command line: parsing it into flags with this layer's usage
// configuration, keeping the program's arguments, help and version text.
//
//   int main(int argc, char** argv) {
//     ParseCommandLineFlags(&argc, &argv, /*remove_flags=*/true);
//     LOG(INFO) << "started as " << base::GetArgv();
//   }
//
// The arguments are kept by the first entry point that runs (or by
// base::SetArgv); base::ResetArgv replaces them. Neither takes a lock: they
// run during start-up, before other threads read the arguments.
#ifndef TOLVA_BASE_FLAGS_COMMANDLINE_H_
#define TOLVA_BASE_FLAGS_COMMANDLINE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"

// Parses argc/argv with the help and version flags handled (--help prints
// and exits). Undefined flags end the process unless
// IgnoreUndefinedCommandLineFlags() was called. With `remove_flags` the
// array keeps only the program name and the positional arguments and 1 is
// returned; without, the flags are moved in front of the positional
// arguments and the index of the first positional argument is returned.
uint32_t ParseCommandLineFlags(int* argc, char*** argv, bool remove_flags);
// The same with the help and version flags ignored.
uint32_t ParseCommandLineNonHelpFlags(int* argc, char*** argv, bool remove_flags);
void IgnoreUndefinedCommandLineFlags();
// Whether IgnoreUndefinedCommandLineFlags() was called.
bool UndefinedCommandLineFlagsIgnored();

// The usage configuration the entry points install: help predicates,
// version text and CleanFileName as the file-name normaliser.
void InstallCommandLineUsageConfig();

// Drops everything up to the last "/vesk/" and then leading '/'s.
std::string CleanFileName(absl::string_view path);
// Whether a file's flags belong in the short help: its base name is the
// program's short name followed by "." or by "-main." / "_main.".
bool ContainsHelpshortFlags(absl::string_view path);
// Whether a file lies in the package of the program's flags.
bool ContainsHelppackageFlags(absl::string_view path);

namespace base {

// Parses the command line with Abseil's parser and leaves the program name
// and the positional arguments at the tail of the array.
void ParseCommandLine(int* argc, char*** argv);

// The first call keeps the arguments; later calls do nothing.
void SetArgv(int argc, const char* const* argv);
// Keeps the arguments, replacing those kept before. argc >= 1, argv[0] set.
void ResetArgv(int argc, const char* const* argv);

const std::vector<std::string>& GetArgvs();
// The arguments joined by single spaces; "" before any are kept.
std::string GetArgv();
// The program name; "UNKNOWN" before any arguments are kept. The pointer
// is valid until the arguments are replaced.
const char* GetArgv0();
const char* ProgramInvocationName();
// The program name after its last '/'.
const char* ProgramInvocationShortName();
// The sum of the bytes of GetArgv(), modulo 2^32.
uint32_t GetArgvSum();

// Print the flags' help to standard output: the short help, the full help,
// or that of flags matching `substring` (ReportCommandLineHelp: the full
// help when `substring` is empty). An empty usage text stands for the
// program's usage message.
void ReportCommandLineShortHelp(absl::string_view usage);
void ReportCommandLineFullHelp(absl::string_view usage);
void ReportCommandLineHelpMatch(absl::string_view substring, absl::string_view usage);
void ReportCommandLineHelp(absl::string_view substring, absl::string_view usage);

// The program's short name and the build stamps, one per line.
std::string VersionString();

}  // namespace base

#endif  // TOLVA_BASE_FLAGS_COMMANDLINE_H_
