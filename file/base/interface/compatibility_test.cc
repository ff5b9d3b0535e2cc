/*
 * Exercises the legacy calls and conversions against fake factories that serve a path prefix, fail
 * on request and count their calls. The fixture tests set up the fake with files, sizes or
 * injected failures, then compare return values with the recorded status, the log or the lists
 * handed in. A record keeps its status from one call to the next, so the byte test clears it where
 * the next expectation must stand alone. The two tests without a fixture walk tables of pure
 * conversions.
 */
#include "file/base/interface/compatibility.h"

#include <limits>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/time/clock.h"
#include "file/base/interface/file.h"
#include "file/base/interface/file_factory.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/fake_file_factory.h"
#include "testing/fixtures/log_capture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The mask follows which setters were called, not the values they got, so a ttl explicitly set to
// -1 still yields 65536. Seconds and nanoseconds share bit 16384 and one proto field: 5 seconds
// come out as 5 * 1000000000 = 5000000000 nanoseconds.
TEST(SetStatOptionsTest, ProtoAndMask) {
  const struct {
    const char* text;
    std::function<void(file::SetStatOptions*)> set;
    uint64_t mask;
    int64_t mtime_nsecs;  // -1: absent
  } kCases[] = {
      {"empty", [](file::SetStatOptions*) {}, 0, -1},
      {"mode and attributes",
       [](file::SetStatOptions* s) {
         s->set_mode(0644);
         s->set_attributes(0x08);
       },
       312, -1},
      {"seconds", [](file::SetStatOptions* s) { s->set_mtime_secs(5); }, 16384, 5000000000},
      {"nanoseconds win",
       [](file::SetStatOptions* s) {
         // The nanoseconds replace the converted seconds rather than being added to them: the
         // result is 7, not 5000000007.
         s->set_mtime_secs(5);
         s->set_mtime_nsecs(7);
       },
       16384, 7},
      {"ttl at its default still counts", [](file::SetStatOptions* s) { s->set_ttl_secs(-1); },
       65536, -1},
  };
  for (const auto& c : kCases) {
    file::SetStatOptions options;
    c.set(&options);
    tech::file::StatProto proto;
    proto.set_owner("stale");  // cleared first
    tech::file::StatMask mask;
    file::SetStatOptionsToStatProtoAndStatMask(options, &proto, &mask);
    EXPECT_EQ(static_cast<uint64_t>(mask), c.mask) << c.text;
    EXPECT_FALSE(proto.has_owner()) << c.text;
    EXPECT_EQ(proto.has_mtime_nsecs() ? proto.mtime_nsecs() : -1, c.mtime_nsecs) << c.text;
  }
}

class CompatibilityTest : public ::testing::Test {
 protected:
  // Calls that take only a name reach this fake through its prefix; calls that take a factory get
  // the same object from get().
  ScopedFakeFileFactory fake_{"/fake/"};
};

// A missing file is an ordinary answer: the call returns false but leaves the record OK, so
// callers must look at the status to tell absence from failure.
TEST_F(CompatibilityTest, ExistsRecordsOnlyRealFailures) {
  fake_->AddFile("/fake/a", "");
  file::Operation op;
  EXPECT_TRUE(file::compatibility::ExistsWithOp("/fake/a", &op));
  EXPECT_FALSE(file::compatibility::ExistsWithOp("/fake/missing", &op));
  EXPECT_TRUE(op.status().ok());
  // The injected failure sits on Stat, the factory call through which existence is decided.
  fake_->FailOn("Stat", "/fake/a", absl::PermissionDeniedError("no"));
  EXPECT_FALSE(file::compatibility::ExistsWithOp("/fake/a", &op));
  EXPECT_EQ(op.status(), absl::PermissionDeniedError("no"));

  // Without a record the failure is logged.
  LogCapture log;
  EXPECT_FALSE(file::compatibility::ExistsWithOp("/fake/a", nullptr));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre(HasSubstr("no")));
}

TEST_F(CompatibilityTest, TheRecordsDeadlineTravelsInTheContext) {
  fake_->AddFile("/fake/a", "");
  file::Operation op;
  const absl::Time deadline = absl::Now() + absl::Hours(1);
  op.set_deadline(deadline);
  // Starts at the value the context has outside the scope, so the check below fails if the scope
  // does not install the deadline.
  absl::Time seen = absl::InfiniteFuture();
  {
    file::WithOperation scope(&op);
    seen = base::CurrentContext().deadline();
  }
  EXPECT_EQ(seen, deadline);
  // The scope must put the previous context back when it ends, or the deadline would leak into
  // later calls on this thread.
  EXPECT_EQ(base::CurrentContext().deadline(), absl::InfiniteFuture());
}

TEST_F(CompatibilityTest, ByteCalls) {
  fake_->AddFile("/fake/a", "abc");
  File* f = nullptr;
  ASSERT_TRUE(file::Open("/fake/a", "r+", &f, file::Defaults()).ok());
  file::Operation op;
  char buffer[8];
  EXPECT_EQ(file::compatibility::ReadWithOp(f, buffer, 8, &op), 3);  // short: the bytes there are
  EXPECT_EQ(file::compatibility::ReadWithOp(f, buffer, 8, &op), 0);  // end of file
  EXPECT_TRUE(op.status().ok());
  EXPECT_EQ(file::compatibility::PReadWithOp(f, -5, buffer, 1, &op), -1);
  EXPECT_TRUE(absl::IsInvalidArgument(op.status()));
  // Cleared so that the next expected status can only come from the next call.
  op.ClearError();
  EXPECT_EQ(file::compatibility::PWriteWithOp(f, 0, "x", -1, &op), -1);
  EXPECT_EQ(op.status(), absl::InvalidArgumentError("size must be non-negative"));
  op.ClearError();
  // Offset 3 is the current size of "abc", so this write appends and gives "abcde".
  EXPECT_EQ(file::compatibility::PWriteWithOp(f, 3, "de", 2, &op), 2);
  EXPECT_EQ(fake_->Contents("/fake/a"), "abcde");
  // 2^63 is one more than the largest int64_t; the size is refused before it could turn negative
  // in a signed conversion.
  EXPECT_EQ(file::compatibility::ReadWithOp(f, buffer, uint64_t{1} << 63, &op), -1);
  EXPECT_EQ(op.status(), absl::InvalidArgumentError("size must fit into signed int64_t"));
  EXPECT_TRUE(file::compatibility::CloseWithOp(f, &op));
}

// The third of four entries fails, so results gathered for the first two must not show up in the
// caller's lists.
TEST_F(CompatibilityTest, MatchStatWithOpKeepsListsOnAFailedStat) {
  for (const char* name : {"/fake/a", "/fake/b", "/fake/c", "/fake/d"}) fake_->AddFile(name, "");
  fake_->FailOn("Stat", "/fake/c", absl::DataLossError("bad"));
  std::vector<std::string> names = {"kept"};
  std::vector<FileStat> stats(1);
  file::Operation op;
  EXPECT_FALSE(file::compatibility::MatchStatWithOp(fake_.get(), "/fake/*", &names, &stats, 0,
                                                    tech::file::STAT_LENGTH, &op));
  EXPECT_THAT(names, ElementsAre("kept"));
  EXPECT_EQ(stats.size(), 1u);
  EXPECT_EQ(op.status(), absl::DataLossError("bad; Individual Stat() failed."));

  // Setting an OK status lifts the injected failure; the second run then appends after the entry
  // already present.
  fake_->FailOn("Stat", "/fake/c", absl::OkStatus());
  EXPECT_TRUE(file::compatibility::MatchStatWithOp(fake_.get(), "/fake/*", &names, &stats, 0,
                                                   tech::file::STAT_LENGTH, &op));
  EXPECT_THAT(names, ElementsAre("kept", "/fake/a", "/fake/b", "/fake/c", "/fake/d"));
}

// 1025 bytes need a second KiB and give 2, 1024 give exactly 1, and 0 stays 0. The 9 in `free`
// shows that a zero result is really written.
TEST_F(CompatibilityTest, StatfsRoundsUpToKiB) {
  fake_->SetFSStat(1025, 1024, 0);
  int64_t total = 0, used = 0, free = 9;
  ASSERT_TRUE(file::compatibility::Statfs(fake_.get(), "/fake/x", &total, &used, &free));
  EXPECT_EQ(total, 2);
  EXPECT_EQ(used, 1);
  EXPECT_EQ(free, 0);
  ASSERT_TRUE(File::Statfs("/fake/x", &total, &used, &free));
  EXPECT_EQ(total, 2);

  fake_->FailOn("FSStat", "/fake/x", absl::UnavailableError("down"));
  // A marker value: a failed call must leave it alone.
  total = 7;
  EXPECT_FALSE(file::compatibility::Statfs(fake_.get(), "/fake/x", &total, &used, &free));
  EXPECT_EQ(total, 7);
}

TEST_F(CompatibilityTest, AttributesAndCreation) {
  fake_->AddFile("/fake/a", "");
  LogCapture log;
  EXPECT_TRUE(file::compatibility::SetAttributes(fake_.get(), "/fake/a", kAttrUnset));
  // Unset attributes count as success without reaching the factory.
  EXPECT_EQ(fake_->Calls("SetStat"), 0);
  file::Operation op;
  // 0x40 is the 64 printed in the message.
  EXPECT_FALSE(file::compatibility::SetAttributesWithOp(fake_.get(), "/fake/a", 0x40, &op));
  EXPECT_EQ(op.status(),
            absl::InvalidArgumentError("Cannot set \"/fake/a\" with unsupported attributes: 64"));
  EXPECT_TRUE(File::SetAttributes("/fake/a", 0x08));
  // Still one call in total: neither the unset nor the unsupported attributes got as far as
  // SetStat.
  EXPECT_EQ(fake_->Calls("SetStat"), 1);

  EXPECT_EQ(fake_->CreateFullySpecified("/fake/n", "w", kAttrUnset, 0600, nullptr), nullptr);
  // Exactly one error is expected, which also shows that the failure recorded in `op` above was
  // not logged as well.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Cannot set group or attributes/permissions for file \"/fake/n\"; this "
                          "is probably due to a restriction of the file system"));
}

// The names belong to two factories, so the serial path runs. The first failure does not stop it:
// /other/b is still set, and /fake/gone fails without replacing the status of /fake/missing.
TEST_F(CompatibilityTest, BulkFormsOverTwoFactoriesKeepTheFirstFailure) {
  ScopedFakeFileFactory other("/other/");
  fake_->AddFile("/fake/a", "");
  other->AddFile("/other/b", "");
  std::vector<bool> results;
  file::Operation op;
  EXPECT_FALSE(File::BulkSetAttributesWithOp({"/fake/missing", "/other/b", "/fake/gone"}, 0x08,
                                             &results, &op));
  EXPECT_THAT(results, ElementsAre(false, true, false));
  EXPECT_TRUE(absl::IsNotFound(op.status()));
  EXPECT_THAT(op.status().message(), HasSubstr("/fake/missing"));
  EXPECT_EQ(other->Calls("SetStat"), 1);
}

// Two request classes, USER_FACING and CONTROL, share LOW_LATENCY, so the mapping cannot be
// inverted.
TEST(RequestPriorityTest, DiskTimePriority) {
  const struct {
    base::RequestPriority::RequestClass request_class;
    tech::file::DiskTimeBucket_Priority want;
  } kCases[] = {
      {base::RequestPriority::BEST_EFFORT, tech::file::DiskTimeBucket::BEST_EFFORT},
      {base::RequestPriority::TRANSFER, tech::file::DiskTimeBucket::THROUGHPUT},
      {base::RequestPriority::USER_FACING, tech::file::DiskTimeBucket::LOW_LATENCY},
      {base::RequestPriority::CONTROL, tech::file::DiskTimeBucket::LOW_LATENCY},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(file::RequestPriorityToDiskTimePriority(base::RequestPriority(c.request_class, false)),
              c.want);
  }
}

}  // namespace
