/*
 * Feeds short flag texts to ReadFlagsFromString and checks the flags defined here, the result and
 * what reaches stderr. The fixture sets argv[0] to "/bin/prog", so that "prog" lines match, and
 * resets the flags before each test because a successful read keeps its values. Failing texts set
 * a good value before the error, or set one in a nested file, to show whether it is rolled back.
 * Environment variables and files are made by the tests that need them.
 */
#include "base/init/flag_text.h"

#include <stdlib.h>

#include <string>

#include "absl/flags/flag.h"
#include "absl/flags/internal/parse.h"
#include "base/flags/commandline.h"
#include "base/flags/commandlineflags.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/scratch_dir.h"

DEFINE_V1_int32(verbose, 0, "");
DEFINE_V1_bool(quiet, false, "");
DEFINE_V1_int32(count, 7, "");
DEFINE_V1_int32(a, 0, "");
DEFINE_V1_int32(b, 0, "");

namespace {

using ::testing::HasSubstr;

class FlagTextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* args[] = {"/bin/prog"};
    // Program-name lines are compared with this path and with its last part, "prog".
    base::ResetArgv(1, args);
  }
  void SetUp() override {
    FLAGS_verbose = 0;
    FLAGS_quiet = false;
    FLAGS_count = 7;
    FLAGS_a = 0;
    FLAGS_b = 0;
  }
  // The list flags keep what a test set; a later command-line parse would
  // read them again.
  void TearDown() override {
    absl::SetFlag(&FLAGS_flagfile, {});
    absl::SetFlag(&FLAGS_fromenv, {});
    absl::SetFlag(&FLAGS_tryfromenv, {});
  }
};

TEST_F(FlagTextTest, CommentsAndBlankLinesAreSkipped) {
  // The text has an indented comment, an empty line and a last line without a newline.
  EXPECT_TRUE(ReadFlagsFromString("  # c\n\n--verbose=2", nullptr, false));
  EXPECT_EQ(FLAGS_verbose, 2);
  EXPECT_TRUE(ReadFlagsFromString("-verbose=3", nullptr, false));
  EXPECT_EQ(FLAGS_verbose, 3);
}

TEST_F(FlagTextTest, BoolForms) {
  struct Case {
    const char* text;
    bool start;
    bool want;
  };
  // Each start value is the opposite of the wanted one, so a text that did nothing would fail.
  for (const Case& c : {Case{"--quiet", false, true}, Case{"--noquiet", true, false},
                        Case{"--quiet=false", true, false}, Case{"--noquiet=true", true, false}}) {
    FLAGS_quiet = c.start;
    EXPECT_TRUE(ReadFlagsFromString(c.text, nullptr, false)) << c.text;
    EXPECT_EQ(FLAGS_quiet, c.want) << c.text;
  }
}

TEST_F(FlagTextTest, ProgramNameSections) {
  // "other" does not match, so the first flag is skipped; "prog" opens a new section whose flag
  // applies.
  EXPECT_TRUE(ReadFlagsFromString("other\n--a=1\nprog\n--b=2\n", nullptr, false));
  EXPECT_EQ(FLAGS_a, 0);
  EXPECT_EQ(FLAGS_b, 2);
  // A second file-name line keeps the first one's match.
  EXPECT_TRUE(ReadFlagsFromString("prog\nother\n--a=1\n", nullptr, false));
  EXPECT_EQ(FLAGS_a, 1);
}

TEST_F(FlagTextTest, IllegalValueIsReportedAndRestoresFlags) {
  ::testing::internal::CaptureStderr();
  // verbose is already 5 when count fails, so the value 0 below comes from the restore.
  EXPECT_FALSE(ReadFlagsFromString("--verbose=5\n--count=abc\n", nullptr, false));
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The text of the parse error ends without a newline, so the note follows directly.
  EXPECT_THAT(err, HasSubstr("ERROR: Illegal value 'abc' specified for int32 flag 'count'"
                             "NOTE: command line flags are disabled in this build\n"));
  EXPECT_EQ(FLAGS_count, 7);
  EXPECT_EQ(FLAGS_verbose, 0);  // restored with every other flag
}

TEST_F(FlagTextTest, UnknownNamesAreReportedButDoNotFail) {
  ::testing::internal::CaptureStderr();
  // count is an int32, so "nocount" is not its negation and is unknown. The bare "--count" is
  // passed over in silence, which the exact comparison of stderr proves.
  EXPECT_TRUE(ReadFlagsFromString("--nocount\n--count\n", nullptr, false));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ERROR: flag 'nocount' specified in user-provided string does not exist\n");
  EXPECT_EQ(FLAGS_count, 7);
}

TEST_F(FlagTextTest, FromenvRecursionAndMissingVariables) {
  // The value, not the name, sets off the recursion error.
  setenv("FLAGS_verbose", "fromenv", 1);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(ReadFlagsFromString("--fromenv=verbose", nullptr, false));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("ERROR: infinite recursion on environment flag 'fromenv'\n"));
  unsetenv("FLAGS_verbose");
  // The variable is now unset: tryfromenv accepts that, while fromenv below reports it.
  EXPECT_TRUE(ReadFlagsFromString("--tryfromenv=verbose", nullptr, false));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(ReadFlagsFromString("--fromenv=verbose", nullptr, false));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("ERROR: FLAGS_verbose not found in environment\n"));
  setenv("FLAGS_verbose", "4", 1);
  EXPECT_TRUE(ReadFlagsFromString("--fromenv=verbose", nullptr, false));
  EXPECT_EQ(FLAGS_verbose, 4);
  // The environment outlives the test, so the variable is removed again.
  unsetenv("FLAGS_verbose");
}

TEST_F(FlagTextTest, NestedFlagfilesApplyAtTheirLine) {
  tolva_testing::ScratchDir dir;
  const std::string inner = dir.Write("inner.flags", "--verbose=6\n--a=1\n");
  // verbose goes from 1 to 6 inside the file, and a from 1 in the file to 2 on the line after it.
  EXPECT_TRUE(ReadFlagsFromString("--verbose=1\n--flagfile=" + inner + "\n--a=2\n", nullptr, false));
  EXPECT_EQ(FLAGS_verbose, 6);
  EXPECT_EQ(FLAGS_a, 2);
}

// A flag file that names itself, directly or through another, stops with a
// "flagfile" error and restores every flag.
TEST_F(FlagTextTest, FlagfileCyclesStop) {
  tolva_testing::ScratchDir dir;
  const std::string self = dir.Path("self.flags");
  // The first pass sets verbose to 8, then finds the same path still open.
  dir.Write("self.flags", "--verbose=8\n--flagfile=" + self + "\n");
  const std::string one = dir.Path("one.flags");
  const std::string two = dir.Path("two.flags");
  // Starting from one.flags, two.flags is read inside it and names one.flags again, which is the
  // first repeat. Both a and b have been set by then.
  dir.Write("one.flags", "--a=1\n--flagfile=" + two + "\n");
  dir.Write("two.flags", "--b=2\n--flagfile=" + one + "\n");
  for (const std::string& start : {self, one}) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(ReadFlagsFromString("--flagfile=" + start + "\n", nullptr, false));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("names itself through flag files"));
    EXPECT_EQ(FLAGS_verbose, 0);
    EXPECT_EQ(FLAGS_a, 0);
    EXPECT_EQ(FLAGS_b, 0);
  }
}

TEST_F(FlagTextTest, FlagfileDepthIsBounded) {
  tolva_testing::ScratchDir dir;
  // Writes f0 to f10, each naming the next. f0 to f9 fill the ten allowed levels, f10 is refused,
  // and so f11, which would set a, is not reached.
  for (int i = 0; i <= kMaxFlagfileDepth; ++i) {
    dir.Write("f" + std::to_string(i),
              "--flagfile=" + dir.Path("f" + std::to_string(i + 1)) + "\n");
  }
  dir.Write("f" + std::to_string(kMaxFlagfileDepth + 1), "--a=1\n");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(ReadFlagsFromString("--flagfile=" + dir.Path("f0"), nullptr, false));
  // The 10 is written out, so a change of kMaxFlagfileDepth needs a change here too.
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("nests deeper than 10"));
  EXPECT_EQ(FLAGS_a, 0);
}

}  // namespace
