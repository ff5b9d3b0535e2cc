/*
 * Compares the queries with fixed answers or with the system's own readings, and uses child
 * processes where state is computed once or cannot be undone: the processor count, a lowered
 * address-space limit, being traced. The counters that limit logging last as long as the process.
 * The test that counts three messages per query therefore has to be the first in its process to
 * call those queries, ahead of DerivedAndExportedValues, which calls some of them too.
 */
#include "base/system/sysinfo.h"

#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "absl/base/internal/sysinfo.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/strings/strip.h"
#include "absl/time/clock.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/threadsafe_death_test.h"

namespace {

// Runs death-test children as fresh processes, so that values computed once
// per process are computed again under the child's environment.
class SysinfoFreshProcessTest : public tolva_testing::ThreadsafeDeathTest {};

// Runs in the child. It prints to standard error because that is the stream the parent's
// death-test pattern is matched against.
void ReportAvailableCPUs() {
  const int first = base::AvailableCPUs();
  setenv("NPROC", "5", 1);  // too late: the count is kept
  std::fprintf(stderr, "cpus %d %d\n", first, base::AvailableCPUs());
  std::exit(0);
}

TEST_F(SysinfoFreshProcessTest, AvailableCPUsTakesAPositiveNPROC) {
  const std::string machine = absl::StrCat(absl::base_internal::NumCPUs());
  struct Case {
    const char* nproc;
    std::string cpus;
  } cases[] = {{"3", "3"}, {"0", machine}, {"-2", machine}, {"abc", machine}, {"", machine}};
  for (const Case& c : cases) {
    // Set before the child starts, so that its first AvailableCPUs call sees this value. For "3"
    // the child prints "cpus 3 3", which shows that its own later change to 5 was ignored.
    setenv("NPROC", c.nproc, 1);
    EXPECT_EXIT(ReportAvailableCPUs(), testing::ExitedWithCode(0),
                absl::StrCat("cpus ", c.cpus, " ", c.cpus, "\n"))
        << c.nproc;
  }
  // Keeps the last value from reaching tests that run later in this process.
  unsetenv("NPROC");
}

// Counts the lines of standard error that hold `message`.
int CountLines(const std::string& text, const std::string& message) {
  int count = 0;
  for (absl::string_view line : absl::StrSplit(text, '\n')) {
    // Compares only the end of the line, because the logger puts its own prefix in front of the
    // message.
    if (absl::EndsWith(line, message)) ++count;
  }
  return count;
}

TEST(SysinfoTest, UnsupportedQueriesAnswerFixedValuesAndComplainThreeTimes) {
  // The output arguments start with recognisable values, so the lambdas below can tell that an
  // unsupported query left them alone.
  base::MemoryStats stats;
  stats.resident = 5;
  std::vector<int> pids = {4};
  int64_t faults[4] = {1, 2, 3, 4};
  char command_line[4] = "abc";
  struct Case {
    std::string message;
    std::function<bool()> answers_fixed_value;
  } cases[] = {
      {"VirtualProcessSize(): OS not supported", [] { return VirtualProcessSize() == 0; }},
      {"GetMemoryStats(): OS not supported",
       [&] { return !GetMemoryStats(1, &stats) && stats.resident == 5; }},
      {"GetProcessThreadCount(): OS not supported", [] { return GetProcessThreadCount(1) == -1; }},
      {"SystemLoadAverageForTimeRange(): OS not supported",
       [] { return SystemLoadAverageForTimeRange(LOAD_AVERAGE_FIVE_MINUTES) == 0.0; }},
      {"FreeMem(): OS not supported", [] { return FreeMem() == -1; }},
      {"MemoryUsage(): OS not supported", [] { return MemoryUsage(1) == -1; }},
      {"VirtualMemorySize(): OS not supported", [] { return VirtualMemorySize(1) == -1; }},
      {"CommandLine(): OS not supported",
       [&] {
         return CommandLine(1, command_line, sizeof(command_line)) == 0 &&
                std::string(command_line) == "abc";
       }},
      {"ProcessList: OS not supported",
       [&] { return !ProcessList(&pids) && pids == std::vector<int>{4}; }},
      {"ProcessGroup(): OS not supported", [] { return ProcessGroup(1) == 0; }},
      {"ProcessParent(): OS not supported", [] { return ProcessParent(1) == 0; }},
      {"ProcessExePath(): OS not supported", [] { return ProcessExePath(1).empty(); }},
      {"ThreadGroup(): OS not supported", [] { return ThreadGroup(1) == 0; }},
      {"ProcessName(): OS not supported", [] { return ProcessName(1).empty(); }},
      {"ProcessPageFaults(): OS not supported",
       [&] {
         return !ProcessPageFaults(1, &faults[0], &faults[1], &faults[2], &faults[3]) &&
                faults[0] == 1 && faults[3] == 4;
       }},
      {"NumOpenFDs: OS not supported", [] { return NumOpenFDs() == -1; }},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    bool fixed = true;
    // Four calls, one more than the log limit. The call stands left of && so that it runs each
    // time, even after a wrong answer; otherwise the count of messages would fall short.
    for (int i = 0; i < 4; ++i) fixed = c.answers_fixed_value() && fixed;
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fixed) << c.message;
    EXPECT_EQ(CountLines(logged, c.message), 3) << logged;
  }
}

TEST(SysinfoTest, DerivedAndExportedValues) {
  // Captured and discarded: how many of these messages appear depends on how often earlier tests
  // made the same calls.
  testing::internal::CaptureStderr();
  EXPECT_EQ(SystemLoadAverage(), 0.0);
  EXPECT_EQ(MemoryUsageForExport(), -1);
  // Comes from the cache, which keeps the -1 of the first call like a real measurement.
  EXPECT_EQ(MemoryUsageForExport(), -1);
  EXPECT_EQ(VirtualProcessSizeForExport(), 0);
  EXPECT_EQ(UncachedMemoryUsageForExport(), -1);
  base::MemoryStats stats;
  stats.vm_size = 9;
  // The clock is far beyond 60 seconds, so this reaches the unsupported query and vm_size keeps
  // its 9.
  EXPECT_FALSE(GetMemoryStatsForExport(&stats, 60));
  EXPECT_EQ(stats.vm_size, 9);
  // An age limit beyond the epoch's seconds accepts the never-filled cache.
  EXPECT_TRUE(GetMemoryStatsForExport(&stats, INT_MAX));
  EXPECT_EQ(stats.vm_size, 0);
  testing::internal::GetCapturedStderr();

  testing::internal::CaptureStderr();
  EXPECT_EQ(base::CPUUsage(getpid()), absl::ZeroDuration());
  EXPECT_EQ(base::ReapedCPUUsage(), absl::ZeroDuration());
  EXPECT_EQ(base::ProcessStartTime(), absl::InfinitePast());
  EXPECT_EQ(base::ProcessStartTime(), absl::InfinitePast());
  // Four calls give four lines, as these three functions log every time and have no limit of
  // three.
  EXPECT_EQ(CountLines(testing::internal::GetCapturedStderr(), "OS not supported"), 4);

  EXPECT_EQ(GetIdleTime(), -1.0);
  EXPECT_TRUE(HasPosixThreads());
  EXPECT_FALSE(base::internal::IsSeccompEnabled());
  EXPECT_EQ(NonKernelMem64(), 0);
  EXPECT_EQ(DescribeErr(ENOENT), "No such file or directory [2]");
}

TEST(SysinfoTest, MachineQueries) {
  EXPECT_EQ(PhysicalMem(), static_cast<int64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE));
  EXPECT_EQ(PhysicalMem(), PhysicalMem());
  const int64_t boot = BootTime();
  EXPECT_GT(boot, 946684800);  // after 2000
  EXPECT_LE(boot, time(nullptr));
  EXPECT_EQ(Nice(), getpriority(PRIO_PROCESS, 0));
  // `volatile` keeps the compiler from dropping the loop, which spends some processor time before
  // both clocks are read.
  volatile double sink = 0;
  for (int i = 0; i < 1000000; ++i) sink = sink + i;
  EXPECT_GT(base::CPUUsage(), absl::ZeroDuration());
  EXPECT_GT(base::ThreadCPUUsage(), absl::ZeroDuration());
}

// For a line holding "VmSize:", blanks and "1234 kB", the seven characters of the label, the
// blanks and the unit are removed, and 1234 * 1024 = 1263616 is returned. Without such a line the
// result is -1.
int64_t VmSizeBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    int64_t kib;
    if (absl::StartsWith(line, "VmSize:") &&
        absl::SimpleAtoi(absl::StripSuffix(absl::StripAsciiWhitespace(line.substr(7)), " kB"),
                         &kib)) {
      return kib * 1024;
    }
  }
  return -1;
}

// Runs in a child because a lowered hard limit cannot in general be raised again. The limit covers
// the address space already in use, so adding 64 MiB to it leaves about that much for the probe.
void ProbeUnderAddressSpaceLimit() {
  constexpr int64_t kRoom = 64 << 20;
  const int64_t used = VmSizeBytes();
  rlimit limit;
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(used + kRoom);
  // Exit code 2 marks a failed setup and fails the parent's expectation of 0.
  if (used < 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::exit(2);
  const int64_t area = MaxVMArea();
  // Only an upper bound is checked, since the process may itself map a little more before the
  // probe. The size must be whole pages because it is a sum of powers of two no smaller than a
  // page.
  const bool fits = area > 0 && area <= kRoom && area % sysconf(_SC_PAGESIZE) == 0;
  std::fprintf(stderr, "area %s\n", fits ? "fits" : "wrong");
  std::exit(0);
}

TEST(SysinfoDeathTest, MaxVMAreaFindsTheRoomLeftUnderTheLimit) {
  // The bracketed group also matches newlines, so the logged size and the verdict may stand on
  // different lines, in this order.
  EXPECT_EXIT(ProbeUnderAddressSpaceLimit(), testing::ExitedWithCode(0),
              "Max VM Area = [0-9]+(.|\n)*area fits");
}

TEST(SysinfoDeathTest, StartUpTimeIsReadOnlyAfterItWasStored) {
  // Must precede StartUpWallTimer, as a stored time cannot be taken back within the process.
  EXPECT_DEATH(GetInitOstrandTime(), "start-up time is read before");
  const absl::Time before = absl::Now();
  base::internal::StartUpWallTimer();
  // Wall-clock readings are interpolated and may step back a little.
  EXPECT_GE(GetInitOstrandTime(), before - absl::Milliseconds(1));
  EXPECT_LE(GetInitOstrandTime(), absl::Now() + absl::Milliseconds(1));
  EXPECT_GE(GetUptime(), -absl::Milliseconds(1));
}

TEST(SysinfoTest, DebuggerIsSeenOnlyWhenTraced) {
  // Holds only when the test program itself is not being traced.
  EXPECT_FALSE(IsDebuggerAttached());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Makes the parent the tracer, so the child's status file names the parent's process id. Exit
    // code 0 means the tracer was seen, 1 that it was not, and 2 that ptrace was refused, for
    // which the test is skipped.
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(2);
    // _exit ends the child without running exit handlers or flushing output buffers copied from
    // the parent.
    _exit(IsDebuggerAttached() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "ptrace is not allowed here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
