/*
 * Feeds ParsedProcessStat fixed stat lines and checks what its accessors return, then does the
 * same with the live /proc/self/stat. Fields are numbered from 0: process id, command name in
 * parentheses, state letter, then numbers. A bad line shows up as the status of an accessor call,
 * not at construction. InvalidArgument marks a line or index that cannot serve the request,
 * FailedPrecondition a field that does not parse as the number asked for.
 */
#include "base/system/parsed_process_stat.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

TEST(ParsedProcessStatTest, CommandNameRunsFromFirstOpenToLastClose) {
  ParsedProcessStat stat("123 (my (odd) name) S 1 2 3");
  // The name may itself hold blanks and parentheses, so splitting on blanks alone would shift
  // every later index. The outer parentheses stay in the result.
  EXPECT_EQ(*stat.GetComm(), "(my (odd) name)");
  EXPECT_EQ(*stat.GetState(), 'S');
  EXPECT_EQ(*stat.GetSignedIntField(3), 1);
  EXPECT_EQ(*stat.GetSignedIntField(0), 123);
  EXPECT_EQ(*stat.GetSignedIntField(5), 3);
  // The last number sits at index 5, so index 6 has no field behind it.
  EXPECT_EQ(stat.GetSignedIntField(6).status().code(), absl::StatusCode::kInvalidArgument);
}

TEST(ParsedProcessStatTest, IndexesOfTheWrongKindAreRefusedWithoutReadingTheLine) {
  // The line is unusable: only the index check can answer.
  ParsedProcessStat stat("no parentheses");
  EXPECT_EQ(stat.GetSignedIntField(2).status(),
            absl::InvalidArgumentError("Field with index 2 is not a signed integer."));
  EXPECT_EQ(stat.GetSignedIntField(8).status(),
            absl::InvalidArgumentError("Field with index 8 is not a signed integer."));
  EXPECT_EQ(stat.GetUnsignedIntField(1).status(),
            absl::InvalidArgumentError("Field with index 1 is not an unsigned integer."));
  EXPECT_EQ(stat.GetUnsignedIntField(52).status(),
            absl::InvalidArgumentError("Field with index 52 is not an unsigned integer."));
  EXPECT_EQ(stat.GetUnsignedIntField(3).status(),
            absl::InvalidArgumentError("Field with index 3 is not an unsigned integer."));
}

TEST(ParsedProcessStatTest, BrokenParenthesesFailEveryAccessor) {
  ParsedProcessStat no_open("12 name) S 1");
  const absl::Status no_open_status =
      absl::InvalidArgumentError("No '(' in the given /proc/*/stat contents: 12 name) S 1");
  EXPECT_EQ(no_open.GetComm().status(), no_open_status);
  EXPECT_EQ(no_open.GetState().status(), no_open_status);
  // The id stands before the name, yet it is refused too: the parentheses must be found before any
  // field is given out.
  EXPECT_EQ(no_open.GetSignedIntField(0).status(), no_open_status);

  ParsedProcessStat no_close("12 (name S 1");
  EXPECT_EQ(no_close.GetComm().status(),
            absl::InvalidArgumentError("No ')' in the given /proc/*/stat contents: 12 (name S 1"));

  ParsedProcessStat reversed("12 )name( S 1");
  EXPECT_EQ(reversed.GetUnsignedIntField(8).status(),
            absl::InvalidArgumentError("')' at position 3 precedes '(' at position 8 in the "
                                       "given /proc/*/stat contents: 12 )name( S 1"));
}

TEST(ParsedProcessStatTest, MissingAndMalformedFields) {
  // Runs of blanks and the tab separate fields without making empty ones: R is index 2, 1 is index
  // 3, 6 is index 8, 12x is index 9 and 9 is index 10.
  ParsedProcessStat stat("  7 (x)\tR  1 2 3 4 5 6 12x 9");
  EXPECT_EQ(*stat.GetSignedIntField(0), 7);  // blanks around the id are dropped
  EXPECT_EQ(*stat.GetUnsignedIntField(8), 6);
  const absl::Status missing = stat.GetUnsignedIntField(40).status();
  EXPECT_EQ(missing.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(missing.message(),
            "Stat line '  7 (x)\tR  1 2 3 4 5 6 12x 9' has fewer than 11 fields, but field at "
            "index 40 was requested.");
  // Fields found before the failure stay usable.
  EXPECT_EQ(*stat.GetUnsignedIntField(10), 9);
  // A malformed number fails only when it is asked for; index 10 behind it was read just above.
  EXPECT_EQ(stat.GetUnsignedIntField(9).status(),
            absl::FailedPreconditionError("Could not parse field 9 (12x) as a number."));
  ParsedProcessStat signed_bad("1 (x) S 12x");
  EXPECT_EQ(signed_bad.GetSignedIntField(3).status(),
            absl::FailedPreconditionError("Could not parse field 3 (12x) as a number."));
  // The -1 at index 8 has no unsigned value, while the signed accessor takes the -4 at index 3.
  ParsedProcessStat negative("1 (x) S -4 0 0 0 0 -1");
  EXPECT_EQ(*negative.GetSignedIntField(3), -4);
  EXPECT_EQ(negative.GetUnsignedIntField(8).status().code(), absl::StatusCode::kFailedPrecondition);

  ParsedProcessStat long_state("1 (x) SR 2");
  EXPECT_EQ(long_state.GetState().status(),
            absl::InvalidArgumentError("Status field is 'SR', expected a single character."));
}

TEST(ParsedProcessStatTest, ReadsThisProcessStatFile) {
  std::ifstream file("/proc/self/stat");
  std::stringstream text;
  text << file.rdbuf();
  ParsedProcessStat stat(text.str());
  EXPECT_EQ(*stat.GetSignedIntField(0), getpid());
  EXPECT_EQ(*stat.GetSignedIntField(3), getppid());
  // The process is running while it reads its own file, so the kernel reports R.
  EXPECT_EQ(*stat.GetState(), 'R');
  EXPECT_TRUE(stat.GetUnsignedIntField(50).ok());
}

}  // namespace
}  // namespace base
