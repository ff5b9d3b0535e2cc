/*
 * Checks argument keeping, the three parsing entry points, the help predicates and the help and
 * version texts. Most cases run in the test process and share its kept arguments and flag values,
 * so each sets up the state it reads. Cases that need untouched process state, or that change it
 * for good, run their body in a child process and report through its exit code.
 */
#include "base/flags/commandline.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "absl/flags/internal/program_name.h"
#include "absl/strings/match.h"
#include "base/flags/commandlineflags.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/threadsafe_death_test.h"

// Several parsing cases set these two flags, each to its own values, so a value left by an earlier
// case cannot make a later one pass.
DEFINE_V1_int32(a, 0, "First flag of the reordering case.");
DEFINE_V1_int32(b, 0, "Second flag of the reordering case.");

namespace {

using ::testing::ElementsAre;

// Runs `body` in a freshly started copy of the test binary, so that it sees
// the process state before anything was stored; passes when it exits 0.
class FreshProcessTest : public tolva_testing::ThreadsafeDeathTest {};

using ArgvFreshProcessTest = FreshProcessTest;

// Must run before anything keeps arguments. The result travels as an exit code because the parent
// sees the child's status and not its expectations.
void CheckNothingStoredAndExit() {
  const bool ok = std::string(base::ProgramInvocationShortName()) == "UNKNOWN" &&
                  std::string(base::GetArgv0()) == "UNKNOWN" && base::GetArgv().empty() &&
                  base::GetArgvSum() == 0 && base::GetArgvs().empty();
  std::exit(ok ? 0 : 1);
}

TEST_F(ArgvFreshProcessTest, NothingStoredReadsUnknown) {
  EXPECT_EXIT(CheckNothingStoredAndExit(), testing::ExitedWithCode(0), "");
}

TEST(ArgvTest, StoringKeepsTheArgumentsAndTheirByteSum) {
  const char* args[] = {"prog", "-x"};
  base::ResetArgv(2, args);
  EXPECT_EQ(base::GetArgv(), "prog -x");
  // The bytes of "prog" add up to 440, the space is 32, '-' is 45 and 'x' is 120, which makes 637.
  EXPECT_EQ(base::GetArgvSum(), 637u);
  EXPECT_THAT(base::GetArgvs(), ElementsAre("prog", "-x"));
  EXPECT_STREQ(base::GetArgv0(), "prog");

  // The second call shows that kept arguments are replaced, not appended to, and that the short
  // name is cut from a full path.
  const char* with_path[] = {"/usr/bin/tool", "\xff"};
  base::ResetArgv(2, with_path);
  EXPECT_STREQ(base::ProgramInvocationName(), "/usr/bin/tool");
  EXPECT_STREQ(base::ProgramInvocationShortName(), "tool");
  // "/usr/bin/tool" sums to 1246, so the total is 1246 + 32 + 255 = 1533. Signed bytes would add
  // -1 for the last argument.
  EXPECT_EQ(base::GetArgvSum(), 1246u + ' ' + 0xff);  // bytes count as 0 to 255
  EXPECT_EQ(absl::flags_internal::ShortProgramInvocationName(), "tool");
}

TEST(CommandLineTest, ParseWithoutRemovalPutsFlagsBeforePositionalArguments) {
  // Writable arrays are used because the parser's interface takes char* and not string literals.
  char prog[] = "prog", a[] = "--a=1", pos[] = "pos", b[] = "--b=2";
  char* args[] = {prog, a, pos, b};
  int argc = 4;
  char** argv = args;
  // The program name and two flags fill indexes 0 to 2, so the first positional argument sits at
  // 3.
  EXPECT_EQ(ParseCommandLineFlags(&argc, &argv, /*remove_flags=*/false), 3u);
  EXPECT_EQ(argc, 4);
  // Without removal the entries are reordered within the caller's array and argv itself does not
  // move.
  EXPECT_EQ(argv, args);
  EXPECT_THAT(std::vector<std::string>(argv, argv + argc),
              ElementsAre("prog", "--a=1", "--b=2", "pos"));
  EXPECT_EQ(FLAGS_a, 1);
  EXPECT_EQ(FLAGS_b, 2);
}

TEST(CommandLineTest, ParseWithRemovalLeavesPositionalArgumentsAtTheTail) {
  // "--b" and "6" are two entries for one flag. The value must be consumed with its flag and not
  // be left over as a positional argument.
  char prog[] = "prog", a[] = "--a=5", p1[] = "one", b[] = "--b", b_value[] = "6", p2[] = "two";
  char* args[] = {prog, a, p1, b, b_value, p2};
  int argc = 6;
  char** argv = args;
  EXPECT_EQ(ParseCommandLineNonHelpFlags(&argc, &argv, /*remove_flags=*/true), 1u);
  EXPECT_EQ(argc, 3);
  // Six entries less three kept ones moves argv forward by three.
  EXPECT_EQ(argv, args + 3);
  EXPECT_THAT(std::vector<std::string>(argv, argv + argc), ElementsAre("prog", "one", "two"));
  EXPECT_EQ(FLAGS_a, 5);
  EXPECT_EQ(FLAGS_b, 6);
  EXPECT_TRUE(base::WasPresentOnCommandLine("a"));
}

TEST(CommandLineTest, BaseParseCommandLineKeepsPositionalArguments) {
  char prog[] = "prog", p1[] = "x", a[] = "--a=9";
  // Here the positional argument comes before the flag, so both kept entries shift by one, to
  // indexes 1 and 2.
  char* args[] = {prog, p1, a};
  int argc = 3;
  char** argv = args;
  base::ParseCommandLine(&argc, &argv);
  EXPECT_THAT(std::vector<std::string>(argv, argv + argc), ElementsAre("prog", "x"));
  EXPECT_EQ(FLAGS_a, 9);
}

// Parses prog, --commandline_test_undefined=1, p; returns the arguments left.
std::vector<std::string> ParseWithUndefinedFlag() {
  char prog[] = "prog", undefined[] = "--commandline_test_undefined=1", pos[] = "p";
  char* args[] = {prog, undefined, pos};
  int argc = 3;
  char** argv = args;
  ParseCommandLineNonHelpFlags(&argc, &argv, true);
  return std::vector<std::string>(argv, argv + argc);
}

// Needs a process of its own, since the setting has no call that turns it off again and would leak
// into later cases.
void ParseIgnoringUndefinedFlagsAndExit() {
  IgnoreUndefinedCommandLineFlags();
  const std::vector<std::string> left = ParseWithUndefinedFlag();
  // Exit code 2 sets a wrong remainder apart from the code 1 with which the parser ends on an
  // undefined flag.
  std::exit(left == std::vector<std::string>{"prog", "p"} ? 0 : 2);
}

TEST(CommandLineDeathTest, UndefinedFlagsEndTheProcessUnlessIgnored) {
  EXPECT_EXIT(ParseWithUndefinedFlag(), testing::ExitedWithCode(1),
              "Unknown command line flag 'commandline_test_undefined'");
  EXPECT_EXIT(ParseIgnoringUndefinedFlagsAndExit(), testing::ExitedWithCode(0), "");
}

TEST(CommandLineTest, CleanFileName) {
  EXPECT_EQ(CleanFileName("x/vesk/base/flags"), "base/flags");
  EXPECT_EQ(CleanFileName("a/vesk/b/vesk/c.cc"), "c.cc");
  EXPECT_EQ(CleanFileName("///"), "");
  EXPECT_EQ(CleanFileName("//abs/path.cc"), "abs/path.cc");
  EXPECT_EQ(CleanFileName("plain.cc"), "plain.cc");
}

TEST(CommandLineTest, HelpshortFilesAreTheProgramsOwn) {
  const char* args[] = {"/bin/prog"};
  base::ResetArgv(1, args);
  // The last path checks that a backslash also ends the directory part.
  for (const char* path : {"dir/prog.h", "prog_main.h", "prog-main.h", "d\\prog.cc"}) {
    EXPECT_TRUE(ContainsHelpshortFlags(path)) << path;
  }
  // "prog-main" fails for want of the dot after "main", and "dir/xprog.h" because the program name
  // must start the base name.
  for (const char* path : {"prog_test.h", "prog", "other.h", "prog-main", "dir/xprog.h"}) {
    EXPECT_FALSE(ContainsHelpshortFlags(path)) << path;
  }
}

using HelpFreshProcessTest = FreshProcessTest;

// With a program named after this file, which defines flags, this file's
// directory is the program's package.
void CheckHelppackageAndExit() {
  // The program name has to be set before the first predicate call, because the package
  // directories are computed once per process. That is also why this runs in a child.
  const char* args[] = {"commandline_test"};
  base::ResetArgv(1, args);
  // Installs CleanFileName as the normaliser, so the directories taken from flags have the same
  // form as `dir` below.
  InstallCommandLineUsageConfig();
  const std::string file = CleanFileName(__FILE__);
  const std::string dir = file.substr(0, file.rfind('/') + 1);
  // Subdirectories count as part of the package. "x.cc" has an empty directory part and would
  // match only if the empty directory were in the set.
  const bool ok = ContainsHelppackageFlags(dir + "other.cc") &&
                  ContainsHelppackageFlags(dir + "sub/deeper.cc") &&
                  !ContainsHelppackageFlags("elsewhere/x.cc") && !ContainsHelppackageFlags("x.cc");
  std::exit(ok ? 0 : 1);
}

TEST_F(HelpFreshProcessTest, HelppackageFilesShareADirectoryWithTheProgramsFlags) {
  EXPECT_EXIT(CheckHelppackageAndExit(), testing::ExitedWithCode(0), "");
}

TEST(CommandLineTest, VersionStringCarriesTheBuildStamps) {
  const char* args[] = {"/opt/versioned"};
  base::ResetArgv(1, args);
  const std::string version = base::VersionString();
  EXPECT_TRUE(absl::StartsWith(version, "versioned\n")) << version;
  for (const char* line : {"\nBuilt by ", "\nBuilt as tolva", "\nBuild tool: CMake ",
                           "\nBuild target ", "\nBuilt with --verifiable=false",
                           "\nBuild FDO type: ", "\nBuild PGHO type: "}) {
    EXPECT_TRUE(absl::StrContains(version, line)) << line;
  }
  EXPECT_TRUE(absl::EndsWith(version, "\nNo Dovra version info\n"));
  // The label stamp is empty, so its line must be missing altogether.
  EXPECT_FALSE(absl::StrContains(version, "Build label"));
}

TEST(CommandLineTest, HelpIsPrintedToStandardOutput) {
  InstallCommandLineUsageConfig();
  testing::internal::CaptureStdout();
  // A non-empty substring selects the match help, so the int64 flag, whose name does not contain
  // it, must stay out of the output.
  base::ReportCommandLineHelp("v1test_int32", "usage text");
  const std::string help = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(absl::StrContains(help, "usage text")) << help;
  EXPECT_TRUE(absl::StrContains(help, "-v1test_int32")) << help;
  EXPECT_FALSE(absl::StrContains(help, "-v1test_int64")) << help;
}

}  // namespace
