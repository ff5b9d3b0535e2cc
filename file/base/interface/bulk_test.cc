/*
 * Tests the bulk file operations against fake factories and BulkRunN against plain counting
 * callbacks. The first three tests register a fake for a path prefix, seed it with files, call an
 * operation, then check both the returned status and the per-name outputs, since the two follow
 * different rules. The last two drive BulkRunN directly with callbacks that count their runs per
 * index, once across the point where it switches from one fiber per index to a fixed set, and once
 * with a deadline that passes while work is still queued.
 */
#include "file/base/interface/bulk.h"

#include <atomic>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "base/context/context.h"
#include "file/base/interface/file.h"
#include "file/base/options/options.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/fake_file_factory.h"

namespace {

using ::testing::Each;
using ::testing::ElementsAre;

TEST(BulkRenameTest, UnequalListsRenameNothing) {
  ScopedFakeFileFactory fake("/fake/");
  fake->AddFile("/fake/a", "");
  fake->AddFile("/fake/b", "");
  const absl::Status want = absl::InvalidArgumentError(
      "Rename: Number of sources and destinations not equal (srcs: 2; dests: 1)");
  std::vector<absl::Status> statuses;
  EXPECT_EQ(file::bulk::Rename({"/fake/a", "/fake/b"}, {"/fake/c"}, &statuses, file::Defaults()),
            want);
  // The statuses follow the two sources, not the single destination, so the error appears twice.
  EXPECT_THAT(statuses, ElementsAre(want, want));
  EXPECT_EQ(fake->Calls("Rename"), 0);
  // The factory's own bulk form checks the same.
  EXPECT_EQ(fake->BulkRename({"/fake/a", "/fake/b"}, {"/fake/c"}, &statuses, file::Defaults()),
            want);
  EXPECT_THAT(statuses, ElementsAre(want, want));
}

TEST(BulkTest, NamesGoToTheirOwnFactoriesInTheCallersOrder) {
  ScopedFakeFileFactory one("/one/");
  ScopedFakeFileFactory two("/two/");
  one->AddFile("/one/a", "1");
  two->AddFile("/two/b", "22");
  one->AddFile("/one/c", "333");
  std::vector<absl::Status> statuses;
  std::vector<FileStat> stats;
  // Served names of `/one/` sit at indices 0 and 3 with other names between them, so results
  // written back in group order instead of list order would land in the wrong slots.
  const absl::Status s = file::bulk::Stat({"/one/a", "/two/b", "/unserved/x", "/one/c"},
                                          &statuses, &stats, file::Defaults());
  // No default factory: the unserved name gets the single-name error.
  EXPECT_EQ(s, absl::InvalidArgumentError("FileFactory not found for file: /unserved/x"));
  ASSERT_EQ(statuses.size(), 4u);
  EXPECT_TRUE(statuses[0].ok() && statuses[1].ok() && statuses[3].ok());
  EXPECT_EQ(statuses[2], s);
  // The lengths 1, 2 and 3 come from the contents "1", "22" and "333", so each one shows which
  // file filled the slot.
  EXPECT_EQ(stats[0].length, 1);
  EXPECT_EQ(stats[1].length, 2);
  EXPECT_EQ(stats[3].length, 3);

  // A rename is grouped by its source and handed whole to that factory.
  ASSERT_TRUE(file::bulk::Rename({"/two/b", "/one/a"}, {"/two/B", "/one/A"}, nullptr,
                                 file::Defaults())
                  .ok());
  EXPECT_THAT(two->Listing(), ElementsAre("/two/B"));
  EXPECT_THAT(one->Listing(), ElementsAre("/one/A", "/one/c"));

  std::vector<File*> files;
  ASSERT_TRUE(file::bulk::Open({"/one/c", "/two/B"}, "r", nullptr, &files, file::Defaults()).ok());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0]->filename(), "/one/c");
  EXPECT_EQ(files[1]->filename(), "/two/B");
  for (File* f : files) ASSERT_TRUE(f->Close(file::Defaults()).ok());

  // Both vectors still hold four entries from the first call, so this also checks that an empty
  // list shrinks them.
  EXPECT_TRUE(file::bulk::Stat({}, &statuses, &stats, file::Defaults()).ok());
  EXPECT_TRUE(statuses.empty() && stats.empty());
}

TEST(BulkTest, ExistsPrefersRealFailuresOverMissingNames) {
  ScopedFakeFileFactory fake("/fake/");
  fake->AddFile("/fake/here", "");
  fake->AddFile("/fake/locked", "");
  fake->FailOn("Stat", "/fake/locked", absl::PermissionDeniedError("locked"));
  std::vector<absl::Status> statuses;
  // The not-found name comes first in the list, so returning the first failure as the other
  // operations do would give the wrong status here.
  EXPECT_EQ(file::bulk::Exists({"/fake/gone", "/fake/locked", "/fake/here"}, &statuses,
                               file::Defaults()),
            absl::PermissionDeniedError("locked"));
  EXPECT_EQ(fake->LastOptions("Stat").stat().mask(), 0u);
  EXPECT_TRUE(absl::IsNotFound(
      file::bulk::Exists({"/fake/here", "/fake/gone"}, &statuses, file::Defaults())));
  EXPECT_TRUE(file::bulk::Exists({"/fake/here"}, &statuses, file::Defaults()).ok());
}

// Every index runs exactly once, in a fiber that carries the caller's file
// user name, on both sides of the 100-index boundary.
TEST(BulkRunNTest, EveryIndexOnceWithTheCallersUserName) {
  // The name belongs to this thread, so the callbacks can see it in their fibers only if BulkRunN
  // carries it over.
  file::SetCurrentThreadUserName("carol");
  for (int n : {1, 100, 101, 450}) {
    std::vector<std::atomic<int>> runs(n);
    std::atomic<int> wrong_user{0};
    std::vector<absl::Status> statuses(n);
    const absl::Status s = file::bulk::BulkRunN(&statuses, [&](int i) {
      runs[i].fetch_add(1);
      if (file::GetCurrentThreadUserName() != "carol") wrong_user.fetch_add(1);
      // Indices 3, 10, 17 and so on fail. With n = 1 just index 0 runs, so the result is OK; with
      // the larger counts the first failure in index order is "3", whichever fiber finishes first.
      return i % 7 == 3 ? absl::AbortedError(std::to_string(i)) : absl::OkStatus();
    });
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(runs[i].load(), 1) << n << " " << i;
      EXPECT_EQ(statuses[i].ok(), i % 7 != 3) << n << " " << i;
    }
    EXPECT_EQ(wrong_user.load(), 0) << n;
    EXPECT_EQ(s, n > 3 ? absl::AbortedError("3") : absl::OkStatus()) << n;
  }
  file::SetCurrentThreadUserName("");
}

TEST(BulkRunNTest, IndicesNotHandedOutByTheDeadlineAreDeadlineExceeded) {
  constexpr int kN = 1000;
  std::vector<absl::Status> statuses(kN);
  // Warm the fiber threads up, so that the workers below start in time.
  ASSERT_TRUE(file::bulk::BulkRunN(&statuses, [](int) { return absl::OkStatus(); }).ok());
  std::vector<std::atomic<int>> runs(kN);
  const absl::Time deadline = absl::Now() + absl::Milliseconds(500);
  absl::Status s;
  {
    base::WithDeadline scope(deadline);
    // Each callback sleeps until 400 ms after the deadline, and one that starts later than that
    // returns at once, so queued indices drain quickly.
    s = file::bulk::BulkRunN(&statuses, [&](int i) {
      runs[i].fetch_add(1);
      // The first indices hold their fibers well past the deadline, so the
      // channel is full when it passes, however late the writer wakes.
      absl::SleepFor(std::max(absl::ZeroDuration(), deadline + absl::Milliseconds(400) - absl::Now()));
      return absl::OkStatus();
    });
  }
  EXPECT_EQ(s, absl::DeadlineExceededError("BulkRunN"));
  int handed_out = 0;
  while (handed_out < kN && statuses[handed_out].ok()) ++handed_out;
  // At most 100 fibers each hold one index and the channel 200 more.
  EXPECT_GE(handed_out, 1);
  EXPECT_LE(handed_out, 300);
  // The OK statuses form a prefix because indices are handed out in order. Those before the cut
  // ran once even if they finished after the deadline; those behind it must not have run.
  for (int i = 0; i < kN; ++i) {
    if (i < handed_out) {
      EXPECT_EQ(runs[i].load(), 1) << i;
    } else {
      EXPECT_EQ(statuses[i], absl::DeadlineExceededError("BulkRunN")) << i;
      EXPECT_EQ(runs[i].load(), 0) << i;
    }
  }
}

}  // namespace
