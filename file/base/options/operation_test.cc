/*
 * Exercises the Operation record of a file call and the code that fills it from Options and the
 * current context. Token comparison is pinned first, then the record's own rules: start and
 * finish, status, data_crc and copying. The last tests pass Options through
 * OperationFromContextAndOptions, or the variant that allocates the record, and read the fields
 * back. Death checks run their statement in a child process, so the parent's record keeps its
 * state and the test goes on using it. A started record must be finished before it is destroyed,
 * so tests that start one end with InternalFinish.
 */
#include "file/base/options/operation.h"

#include <cerrno>
#include <memory>
#include <string>

#include "absl/base/log_severity.h"
#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/status/status.h"
#include "absl/time/time.h"
#include "base/context/context.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"
#include "util/status/error_space.h"
#include "util/status/status.h"

namespace file {
namespace {

using ::credential_token::EndUserCredentialToken;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// A null field_2 leaves string_2 unset, while "" sets it to an empty string, so the cases can tell
// absent from empty.
EndUserCredentialToken Token(std::initializer_list<std::string> field_1, const char* field_2) {
  EndUserCredentialToken token;
  for (const std::string& bytes : field_1) token.add_bytes_1(bytes);
  if (field_2 != nullptr) token.set_string_2(field_2);
  return token;
}

TEST(CredentialTokenTest, IsEqualComparesBytesInOrderNotPresence) {
  struct Case {
    EndUserCredentialToken a, b;
    bool equal;
  };
  // Unset against "" counts as equal, but {"x"} against {"x", ""} does not, since one entry is
  // compared with two. The last row passes the length 3 explicitly: built from the bare literal,
  // the string would stop at the NUL and equal "a".
  const Case cases[] = {
      {Token({}, nullptr), Token({}, nullptr), true},
      {Token({}, nullptr), Token({}, ""), true},
      {Token({"x", "y"}, "s"), Token({"x", "y"}, "s"), true},
      {Token({"x", "y"}, nullptr), Token({"y", "x"}, nullptr), false},
      {Token({"x"}, nullptr), Token({"x", ""}, nullptr), false},
      {Token({}, "s"), Token({}, "t"), false},
      {Token({std::string("a\0b", 3)}, nullptr), Token({"a"}, nullptr), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(credential_token::IsEqual(c.a, c.b), c.equal) << c.a.ShortDebugString() << " vs "
                                                            << c.b.ShortDebugString();
    // The swapped call catches a comparison that walks just the first token's entries, which would
    // miss the extra "" in one direction.
    EXPECT_EQ(credential_token::IsEqual(c.b, c.a), c.equal);
  }
}

TEST(OperationTest, DefaultPriorityComesFromTheFlag) {
  // Restores the flags when the test ends, so the values set below don't leak into other tests
  // that build an Operation.
  absl::FlagSaver saver;
  EXPECT_EQ(Operation().priority(), 10);
  absl::SetFlag(&FLAGS_fileops_default_priority, "assured");
  EXPECT_EQ(Operation().priority(), 100);
  // A priority taken from the flag is readable but does not count as set; compare CopyFrom's test,
  // where set_priority(50) makes has_priority() true.
  EXPECT_FALSE(Operation().has_priority());
  absl::SetFlag(&FLAGS_fileops_default_priority, "urgent");
  // Building the record is enough to die on an unknown name; priority() is not called here.
  EXPECT_DEATH(Operation(), "Unknown priority urgent");
}

TEST(OperationTest, StartFinishLifecycle) {
  Operation op;
  op.InternalStart("Open", "/a");
  op.set_status(absl::NotFoundError("x"));
  // The failed restart happens in the child process. Here op is still ACTIVE with its NotFound
  // status, which the next lines rely on.
  EXPECT_DEATH(op.InternalStart("Open", "/a"), "state_ != ACTIVE.*: restarting active operation");
  op.InternalFinish();
  // Finishing keeps the status, so a caller can still read the outcome afterwards.
  EXPECT_EQ(op.status().code(), absl::StatusCode::kNotFound);
  EXPECT_DEATH(op.InternalFinish(), "state_ == ACTIVE.*: finishing operation that was not started");
  op.InternalStart("Stat", "/b");
  // A second start is allowed after a finish and resets the status: the NotFound left by "Open"
  // must not show up in "Stat".
  EXPECT_TRUE(op.status().ok());
  EXPECT_EQ(op.state(), Operation::ACTIVE);
  // The inner braces end the lifetime of the started record inside the death statement, so its
  // destructor is what fails.
  EXPECT_DEATH({ Operation active; active.InternalStart("m", "f"); },
               "state_ != ACTIVE.*: deleting active operation");
  op.InternalFinish();
}

TEST(OperationTest, StatusIsStoredInTheCanonicalSpace) {
  // ENOENT in the POSIX space has to come back as canonical kNotFound. The message and the payload
  // under "k" must survive that conversion.
  absl::Status posix = util::MakeStatus(util::PosixErrorSpace(), ENOENT, "gone");
  posix.SetPayload("k", absl::Cord("v"));
  Operation op;
  op.set_status(posix);
  // Held by value, so it stays independent of the ClearError call further down.
  const absl::Status stored = op.status();
  EXPECT_EQ(stored.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(stored.message(), "gone");
  EXPECT_TRUE(util::HasErrorSpace(stored, util::CanonicalErrorSpace()));
  EXPECT_FALSE(util::HasErrorSpace(stored, util::PosixErrorSpace()));
  EXPECT_EQ(stored.GetPayload("k"), absl::Cord("v"));
  op.ClearError();
  EXPECT_TRUE(op.status().ok());
}

TEST(OperationTest, DataCrcIsReadOnlyWhenGiven) {
  Operation op;
  // Reading data_crc before it is set is fatal rather than yielding 0, so callers need
  // has_data_crc() first.
  EXPECT_DEATH(op.data_crc(), "has_data_crc_");
  op.set_data_crc(7);
  EXPECT_EQ(op.data_crc(), 7u);
}

TEST(OperationTest, CopyFromCopiesEverythingButTheState) {
  Operation source;
  source.InternalStart("Copy", "/a");
  source.set_status(absl::InternalError("e"));
  source.set_priority(50);
  source.set_deadline(absl::UnixEpoch());
  source.set_operation_flag(true);
  source.set_traffic_class(net_base::OptionalTrafficClass(net_base::qos::AF2));
  source.set_user_token(Token({"u"}, nullptr));
  source.set_data_crc(9);
  source.mutable_cid()->Build("a", "b", "c");

  Operation target;
  // Set on the target and absent from the source, so the copy has to remove it; a merge would
  // leave "d" in place.
  target.set_destination_user_token(Token({"d"}, nullptr));
  target.CopyFrom(source);
  // The source is ACTIVE at this point, yet the target was never started, so it can be destroyed
  // without an InternalFinish.
  EXPECT_EQ(target.state(), Operation::NOT_STARTED);
  EXPECT_EQ(target.status(), source.status());
  EXPECT_EQ(target.priority(), 50);
  EXPECT_TRUE(target.has_priority());
  EXPECT_EQ(target.deadline(), absl::UnixEpoch());
  EXPECT_TRUE(target.operation_flag());
  EXPECT_EQ(target.traffic_class().value(), net_base::qos::AF2);
  ASSERT_NE(target.user_token(), nullptr);
  // The two records must hold separate token objects with equal content, so neither depends on the
  // other's lifetime.
  EXPECT_NE(target.user_token(), source.user_token());
  EXPECT_EQ(target.user_token()->bytes_1(0), "u");
  EXPECT_EQ(target.destination_user_token(), nullptr);
  EXPECT_EQ(target.data_crc(), 9u);
  EXPECT_EQ(target.cid().data(), "a+b+c");
  // The source is still ACTIVE, and destroying it in that state would be fatal.
  source.InternalFinish();
}

TEST(OperationFromOptionsTest, FillsFromOptionsAndContext) {
  Options options;
  *options.mutable_user_token() = Token({"u"}, "s");
  options.set_traffic_class(net_base::qos::NC0);
  options.set_priority(100);
  // Zero is a deliberate value here: it must arrive as a given data_crc. If it were taken for
  // absent, the data_crc() read below would die.
  options.mutable_write()->set_data_crc(0);
  options.mutable_stat()->set_operation_flag(true);
  const absl::Time deadline = absl::Now() + absl::Hours(1);
  std::unique_ptr<Operation> op;
  {
    // The deadline is in the context just for this block. The record has to take it during the
    // call, because it is read after the scope has ended.
    base::WithDeadline scope(deadline);
    // The function returns a raw pointer that the caller owns; reset puts it under the unique_ptr.
    op.reset(NewOperationFromContextAndOptions(options));
  }
  EXPECT_EQ(op->deadline(), deadline);
  ASSERT_NE(op->user_token(), nullptr);
  EXPECT_EQ(op->user_token()->string_2(), "s");
  EXPECT_TRUE(op->traffic_class().has_value());
  EXPECT_EQ(op->traffic_class().value(), net_base::qos::NC0);
  EXPECT_EQ(op->priority(), 100);
  EXPECT_TRUE(op->has_priority());
  EXPECT_EQ(op->data_crc(), 0u);
  EXPECT_TRUE(op->operation_flag());
  EXPECT_EQ(op->destination_user_token(), nullptr);
}

TEST(OperationFromOptionsTest, InfiniteDeadlineAndAbsentFieldsLeaveTheRecordAlone) {
  Operation op;
  // No deadline scope is open here, so this earlier deadline must remain instead of being
  // overwritten with an infinite one.
  op.set_deadline(absl::UnixEpoch());
  OperationFromContextAndOptions(&op, Options());
  EXPECT_EQ(op.deadline(), absl::UnixEpoch());
  EXPECT_FALSE(op.traffic_class().has_value());
  EXPECT_FALSE(op.has_priority());
  EXPECT_FALSE(op.has_data_crc());
  EXPECT_FALSE(op.operation_flag());
  EXPECT_EQ(op.user_token(), nullptr);
  EXPECT_DEATH(OperationFromContextAndOptions(nullptr, Options()), "op != nullptr");
}

TEST(OperationFromOptionsTest, DestinationTokenPreferenceAndConflicts) {
  const EndUserCredentialToken copy = Token({"c"}, nullptr);
  const EndUserCredentialToken snapshot = Token({"s"}, nullptr);
  const EndUserCredentialToken rename = Token({"r"}, nullptr);
  // A null pointer means that the option group carries no token. chosen is the token bytes
  // expected in the record, and error_lines is the number of conflicts logged.
  struct Case {
    const EndUserCredentialToken* copy;
    const EndUserCredentialToken* snapshot;
    const EndUserCredentialToken* rename;
    const char* chosen;
    int error_lines;
  };
  // Copy wins over snapshot, and snapshot over rename. A lower-ranked token that differs from the
  // chosen one costs one error line: c, s, r picks "c" and logs 2, while c with another c logs 0.
  // Options hold their own copies of the tokens, so equality has to go by content, not address.
  const Case cases[] = {
      {&copy, &snapshot, nullptr, "c", 1},  {&copy, &copy, nullptr, "c", 0},
      {&copy, &snapshot, &rename, "c", 2},  {&copy, nullptr, &copy, "c", 0},
      {nullptr, &snapshot, &rename, "s", 1}, {nullptr, &snapshot, &snapshot, "s", 0},
      {nullptr, nullptr, &rename, "r", 0},
  };
  for (const Case& c : cases) {
    Options options;
    // The mutable accessors create the sub-message, so they are called just for tokens the case
    // supplies.
    if (c.copy) *options.mutable_copy()->mutable_destination_user_token() = *c.copy;
    if (c.snapshot) *options.mutable_snapshot()->mutable_destination_user_token() = *c.snapshot;
    if (c.rename) *options.mutable_rename_options()->mutable_destination_user_token() = *c.rename;
    // Must exist before the call below, whose log lines it collects.
    LogCapture log;
    Operation op;
    OperationFromContextAndOptions(&op, options);
    ASSERT_NE(op.destination_user_token(), nullptr) << c.chosen;
    EXPECT_EQ(op.destination_user_token()->bytes_1(0), c.chosen);
    const auto errors = log.Messages(absl::LogSeverity::kError);
    EXPECT_THAT(errors, SizeIs(c.error_lines)) << c.chosen;
    for (const std::string& line : errors) {
      // The options are named; the token bytes never appear.
      EXPECT_THAT(line, HasSubstr("different destination credential tokens"));
      // The quotes are part of the searched text. A bare c would also match ordinary words of the
      // message, such as "credential".
      for (const char* bytes : {"\"c\"", "\"s\"", "\"r\""}) {
        EXPECT_THAT(line, ::testing::Not(HasSubstr(bytes)));
      }
    }
  }
}

TEST(OperationFromOptionsTest, ConflictLineNamesBothOptions) {
  Options options;
  *options.mutable_copy()->mutable_destination_user_token() = Token({"secret-c"}, nullptr);
  *options.mutable_snapshot()->mutable_destination_user_token() = Token({"secret-s"}, nullptr);
  LogCapture log;
  Operation op;
  OperationFromContextAndOptions(&op, options);
  // Matching the whole line proves both that the two options are named in order of preference and
  // that neither secret is printed.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ::testing::ElementsAre("copy and snapshot options carry different destination "
                                     "credential tokens; using the copy options' token"));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning), IsEmpty());
}

}  // namespace
}  // namespace file
