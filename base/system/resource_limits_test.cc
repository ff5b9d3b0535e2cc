/*
 * Checks the limits and the page locking without pinning memory or restricting the test process
 * itself. RecordingLocker stands in for mlock, so the exact addresses, lengths and failure
 * handling can be compared. Tests that really lower a limit run their body in a child process,
 * which prints its findings to stderr and exits for the parent to match. Flag changes are undone
 * by FlagSaver, and the section table is swapped in and back out around each use.
 */
#include "base/system/resource_limits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/config.h"
#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/log/initialize.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "base/flags/commandlineflags.h"
#include "base/system/proc_maps_iterator.h"
#include "base/system/section_classification.h"
#include "base/flags/startup_flags.h"
#include "base/system/sysinfo.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace base {
namespace {

using program_image_remapper::classification::MemoryImportance;
using program_image_remapper::classification::Section;
using program_image_remapper::classification::SwapElementsForTesting;

// Records each lock; fails the call numbered `fail_at` (from 1) with ENOMEM.
class RecordingLocker : public MLockWrapper {
 public:
  // The default 0 never fails, because the call count is at least 1 when it is compared.
  explicit RecordingLocker(int fail_at = 0) : fail_at_(fail_at) {}
  int MLock(void* address, size_t length) override {
    // Recorded before the failure check, so the failing call is in the list too and its address
    // can be compared with the error text.
    calls.emplace_back(reinterpret_cast<uintptr_t>(address), length);
    if (static_cast<int>(calls.size()) == fail_at_) {
      // The lockers build their message from errno, so the fake has to set it as mlock would.
      errno = ENOMEM;
      return -1;
    }
    return 0;
  }
  std::vector<std::pair<uintptr_t, size_t>> calls;

 private:
  int fail_at_;
};

// Turns start-up logging on for the scope.
class NotSilent {
 public:
  NotSilent() {
    absl::InitializeLog();
    SetCommandLineOption("silent_init", "false");
  }

 private:
  // Members are constructed before the constructor body runs, so this saves the flags before
  // silent_init changes and restores them at the end of the scope.
  absl::FlagSaver saver_;
};

TEST(MlockStyleTest, OnlyTheKnownStylesAreValid) {
  for (const char* style :
       {"", "none", "startup", "all", "executable", "executable-hot", "executable-all"}) {
    EXPECT_TRUE(internal::IsValidMlockStyle(style)) << style;
  }
  // Matching is exact: a capital letter, a leading blank or a partial name is enough to be
  // refused.
  for (const char* style : {"Executable", "executable-cold", " none", "ALL", "hot"}) {
    EXPECT_FALSE(internal::IsValidMlockStyle(style)) << style;
  }
}

TEST(LockPagesTest, LocksEveryMappedFileFromItsPageStart) {
  std::vector<std::pair<uint64_t, uint64_t>> expected;
  ProcMapsIterator it(0);
  uint64_t start, end;
  char* flags;
  char* filename;
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  while (it.Next(&start, &end, &flags, nullptr, nullptr, &filename)) {
    // The length is taken from the rounded start to the unrounded end, as LockPages computes it;
    // the division binds tighter than the subtraction.
    if (filename[0] == '/') expected.emplace_back(start / page * page, end - start / page * page);
  }
  ASSERT_FALSE(expected.empty());

  NotSilent not_silent;
  LogCapture log;
  RecordingLocker locker;
  // A marker text shows that success leaves the caller's string alone.
  std::string error = "untouched";
  EXPECT_TRUE(internal::LockPages(internal::MappingType::kAll, &locker, &error));
  EXPECT_EQ(error, "untouched");
  ASSERT_EQ(locker.calls.size(), expected.size());
  int64_t bytes = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(locker.calls[i].first, expected[i].first);
    EXPECT_EQ(locker.calls[i].second, expected[i].second);
    bytes += static_cast<int64_t>(expected[i].second);
  }
  // Contains, not ElementsAre: only the summary line matters here, whatever else is logged at
  // INFO.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo),
              testing::Contains(absl::StrCat("mlock()-ed ", bytes, " bytes using ", expected.size(),
                                             " syscalls.")));
}

TEST(LockPagesTest, StopsAtTheFirstFailure) {
  RecordingLocker failing_second(2);
  std::string error;
  EXPECT_FALSE(internal::LockPages(internal::MappingType::kHot, &failing_second, &error));
  // Two recorded calls show that nothing is tried after the failing one.
  ASSERT_EQ(failing_second.calls.size(), 2u);
  EXPECT_EQ(error, absl::StrFormat("Could not lock page starting at %p: Cannot allocate memory "
                                   "[%d]",
                                   reinterpret_cast<void*>(failing_second.calls[1].first), ENOMEM));

  // Without an error string the failure is logged.
  LogCapture log;
  // A fresh locker is needed, since the first one's call count is already past its failing number.
  RecordingLocker failing_first(1);
  EXPECT_FALSE(internal::LockPages(internal::MappingType::kHot, &failing_first, nullptr));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              testing::ElementsAre(testing::StartsWith("Could not lock page starting at ")));
}

TEST(LockBuildIdTest, EmptyTableLocksNothing) {
  NotSilent not_silent;
  LogCapture log;
  RecordingLocker locker;
  EXPECT_TRUE(internal::LockBuildIDPages(&locker, nullptr));
  EXPECT_TRUE(locker.calls.empty());
  // The summary is logged even when there was nothing to lock.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo),
              testing::ElementsAre("mlock()-ed 0 bytes for BuildID, using 0 syscalls."));
}

TEST(LockBuildIdTest, EveryPageOfTheLockedSectionsIsLockedOnce) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // An arbitrary page-aligned address. Nothing has to be mapped there, because the fake locker
  // only records it.
  const uintptr_t base = 0x100 * page;
  // Page-aligned: [0,1), [1,2) touching it, [1,3) overlapping both, [4,5)
  // and [4,5) again, in page numbers from `base`.
  std::vector<Section> sections = {
      {base + 0x10, base + page - 0x10, 0x1},
      {base + page + 0x20, base + page + 0x40, 0x1},
      {base + page + 0x80, base + 2 * page + 0x10, 0x1},
      {base + 4 * page + 0x10, base + 4 * page + 0x20, 0x1},
      {base + 4 * page + 0x30, base + 4 * page + 0x40, 0x1},
  };
  // The swap exchanges the two lists, so the same call made again puts the original table back and
  // returns the test sections to `sections`.
  SwapElementsForTesting(sections, MemoryImportance::kLocked);
  RecordingLocker locker;
  // The result is kept in a variable so that the original table is back before anything is
  // checked.
  const bool locked = internal::LockBuildIDPages(&locker, nullptr);
  SwapElementsForTesting(sections, MemoryImportance::kLocked);
  EXPECT_TRUE(locked);
  // The touching range and the part of the overlapping one beyond it are
  // locked too; the repeated page is not locked again.
  EXPECT_THAT(locker.calls, testing::ElementsAre(std::make_pair(base, size_t{page}),
                                                 std::make_pair(base + page, size_t{page}),
                                                 std::make_pair(base + 2 * page, size_t{page}),
                                                 std::make_pair(base + 4 * page, size_t{page})));

  // The second call is the page at base + page, so the message must name that address and a length
  // of one page.
  RecordingLocker failing(2);
  std::string error;
  SwapElementsForTesting(sections, MemoryImportance::kLocked);
  EXPECT_FALSE(internal::LockBuildIDPages(&failing, &error));
  SwapElementsForTesting(sections, MemoryImportance::kLocked);
  EXPECT_EQ(error, absl::StrFormat("Could not lock 0x%x bytes starting at %p: Cannot allocate "
                                   "memory [%d]",
                                   page, reinterpret_cast<void*>(base + page), ENOMEM));
}

TEST(ResourceLimitsTest, ZeroLimitChangesNothing) {
  absl::FlagSaver saver;
  rlimit before, after;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
  absl::SetFlag(&FLAGS_virtual_memory_limit_mb, 0);
  internal::InitResourceLimits();
  // Zero and negative values both mean no limit, so InitResourceLimits returns before it calls
  // setrlimit.
  absl::SetFlag(&FLAGS_virtual_memory_limit_mb, -5);
  internal::InitResourceLimits();
  ASSERT_EQ(getrlimit(RLIMIT_AS, &after), 0);
  EXPECT_EQ(after.rlim_cur, before.rlim_cur);
  EXPECT_EQ(after.rlim_max, before.rlim_max);
}

// Runs in the child process of a death test, because the lowered hard limit would otherwise stay
// on the test process for good.
void SetVirtualMemoryLimitAndReport() {
  // 512 MiB times 1048576 is the 536870912 bytes that the parent expects for both limits and in
  // the log line.
  absl::SetFlag(&FLAGS_virtual_memory_limit_mb, 512);
  NotSilent not_silent;
  LogCapture log;
  internal::InitResourceLimits();
  rlimit r;
  getrlimit(RLIMIT_AS, &r);
  // EXPECT_EXIT matches its pattern against the child's stderr, so the findings are printed there.
  std::fprintf(stderr, "limits %llu %llu, logged '%s'\n",
               static_cast<unsigned long long>(r.rlim_cur),
               static_cast<unsigned long long>(r.rlim_max),
               log.Messages(absl::LogSeverity::kInfo).empty()
                   ? ""
                   : log.Messages(absl::LogSeverity::kInfo).back().c_str());
  // Ends the child before any later test code can run in it; std::exit does not destroy the local
  // objects.
  std::exit(0);
}

TEST(ResourceLimitsDeathTest, LimitSetsBothAddressSpaceLimits) {
#ifdef ABSL_HAVE_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer's shadow memory exceeds a 512 MB address space";
#endif
  EXPECT_EXIT(SetVirtualMemoryLimitAndReport(), testing::ExitedWithCode(0),
              "limits 536870912 536870912, logged 'Virtual memory limit is 536870912 bytes'");
}

// Also runs in a child process. It works out the expected limit a second time and compares it with
// the kernel's values, GetPhysicalMemoryLimit and the warnings.
void LimitPhysicalMemoryAndReport(double fraction, bool vary_by_pid) {
  LogCapture log;
  const int result = LimitPhysicalMemory(fraction, vary_by_pid);
  double multiplier = 1.0;
  // The process id is the child's own, the same one that LimitPhysicalMemory saw, so both pick the
  // same multiplier.
  if (vary_by_pid) multiplier = std::vector<double>{1.0, 0.95, 0.9, 0.85}[getpid() % 4];
  int64_t limit = static_cast<int64_t>(static_cast<double>(PhysicalMem()) * fraction * multiplier);
  const bool capped = limit > 2147483647;
  // Whether the cap applies depends on the machine: half of 16 GiB is above it, half of 2 GiB is
  // not.
  if (capped) limit = static_cast<int64_t>(multiplier * 2147483647);
  rlimit r;
  getrlimit(RLIMIT_RSS, &r);
  const std::vector<std::string> warnings = log.Messages(absl::LogSeverity::kWarning);
  const bool warned = warnings.size() == 2 &&
                      absl::StartsWith(warnings[0], "Memory limit requested (") &&
                      warnings[1] == absl::StrCat("Enforcing limit of ", limit, " instead.");
  // The two warnings must appear exactly when the cap applied, and without it there must be none
  // at all.
  const bool as_expected = result == 0 && r.rlim_cur == static_cast<rlim_t>(limit) &&
                           r.rlim_max == static_cast<rlim_t>(limit) &&
                           GetPhysicalMemoryLimit() == static_cast<size_t>(limit) &&
                           warned == capped && (capped || warnings.empty());
  std::fprintf(stderr, "physical limit %s\n", as_expected ? "as expected" : "wrong");
  std::exit(0);
}

TEST(ResourceLimitsDeathTest, PhysicalMemoryLimitIsAFractionOfTheMachine) {
  // 0.005 is below the smallest accepted fraction, so the CHECK ends the child before any limit is
  // set.
  EXPECT_DEATH(LimitPhysicalMemory(0.005, false), "fraction >= 0.01");
  // The fraction 0.5 passes the cap on machines with more than about 4 GiB, while 0.01 stays under
  // it up to about 200 GiB, so a machine between those sizes exercises both paths.
  for (const auto& [fraction, vary] :
       {std::make_pair(0.5, true), std::make_pair(0.5, false), std::make_pair(0.01, true)}) {
    EXPECT_EXIT(LimitPhysicalMemoryAndReport(fraction, vary), testing::ExitedWithCode(0),
                "physical limit as expected")
        << fraction << " " << vary;
  }
}

}  // namespace
}  // namespace base
