/*
 * Answers queries about the machine and the process from system calls, /proc and the environment,
 * and gives fixed results where a query is not supported. Most queries stand alone and report
 * failure through their return value, often with a log message limited to three per query. The
 * start-up time is the exception: StartUpWallTimer must store it before GetInitOstrandTime or
 * GetUptime runs, or the process aborts. The processor count and physical memory are worked out
 * once, while two of the export functions keep a measurement for a limited time.
 */
#include "base/system/sysinfo.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "absl/base/const_init.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/internal/spinlock.h"
#include "absl/base/internal/strerror.h"
#include "absl/base/internal/sysinfo.h"
#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "base/sync/call_once.h"

namespace {

// The lock and the pointer below are constant-initialised because the flag's update callback can
// run while other static objects are still being constructed.
ABSL_CONST_INIT absl::base_internal::SpinLock prefix_lock(
    absl::kConstInit, absl::base_internal::SCHEDULE_KERNEL_ONLY);
std::string* procfs_prefix_copy ABSL_GUARDED_BY(prefix_lock) = nullptr;

void OnProcfsPrefixChange();

}  // namespace

ABSL_FLAG(std::string, procfs_prefix, "", "Prefix of the procfs location.")
    .OnUpdate(OnProcfsPrefixChange);

namespace {

void OnProcfsPrefixChange() {
  // Read before the spin lock is taken, so no flag library work happens while it is held. An empty
  // value allocates nothing as long as no copy exists; once there is one, an empty value
  // overwrites it like any other.
  const std::string value = absl::GetFlag(FLAGS_procfs_prefix);
  absl::base_internal::SpinLockHolder holder(&prefix_lock);
  if (!value.empty() && procfs_prefix_copy == nullptr) procfs_prefix_copy = new std::string;
  if (procfs_prefix_copy != nullptr) *procfs_prefix_copy = value;
}

// Logs the message of an unsupported query the first three times.
void ReportUnsupported(std::atomic<int>* count, const char* message) {
  // fetch_add returns the count before this call, so calls that see 0, 1 and 2 log and the fourth
  // is silent. Relaxed order is enough, as the counter guards no other data.
  if (count->fetch_add(1, std::memory_order_relaxed) < 3) ABSL_RAW_LOG(ERROR, "%s", message);
}

// A macro, so that each place it is expanded gets its own static counter; the limit of three then
// applies to each query separately.
#define TOLVA_UNSUPPORTED(message)         \
  do {                                     \
    static std::atomic<int> reported{0};   \
    ReportUnsupported(&reported, message); \
  } while (0)

absl::Duration ClockUsage(clockid_t clock) {
  timespec ts;
  if (clock_gettime(clock, &ts) != 0) {
    // EINVAL means the system does not know this clock and is passed over silently; other errors
    // are logged. Either way the caller gets zero.
    if (errno != EINVAL) ABSL_RAW_LOG(ERROR, "Got bad error code from clock_gettime: %d", errno);
    return absl::ZeroDuration();
  }
  return absl::DurationFromTimespec(ts);
}

// Null until StartUpWallTimer has run. Its release store pairs with the acquire load in
// GetInitOstrandTime, so a reader that sees the pointer also sees the finished time behind it.
std::atomic<absl::Time*> start_up_time{nullptr};

std::atomic<uint32_t> cpus_once{0};
int available_cpus = 0;

void ComputeAvailableCPUs() {
  const char* nproc = std::getenv("NPROC");
  int32_t count;
  // SimpleAtoi rejects text such as "abc", an empty string and numbers that do not fit 32 bits.
  // "0" and "-2" parse but fail the last test, so these too fall back to the machine's count.
  if (nproc != nullptr && absl::SimpleAtoi(nproc, &count) && count > 0) {
    available_cpus = count;
  } else {
    available_cpus = absl::base_internal::NumCPUs();
  }
}

// Export caches, refreshed at most every kExportCacheSeconds.
constexpr time_t kExportCacheSeconds = 300;

// Holds one measurement and the time it was taken. As measured_at starts at 0, the first Get
// measures under any present-day clock. A value taken at second 1000 is returned through second
// 1299 and replaced by the first call from 1300 on.
struct ExportCache {
  absl::Mutex mu;
  time_t measured_at ABSL_GUARDED_BY(mu) = 0;
  int64_t value ABSL_GUARDED_BY(mu) = 0;

  // The lock is held during `measure`, so callers arriving together wait for one measurement and
  // share it. A failure value such as -1 is kept like any other.
  int64_t Get(int64_t (*measure)()) {
    absl::MutexLock lock(&mu);
    const time_t now = time(nullptr);
    if (now - measured_at >= kExportCacheSeconds) {
      value = measure();
      measured_at = now;
    }
    return value;
  }
};

}  // namespace

namespace base {

absl::Duration CPUUsage() { return ClockUsage(CLOCK_PROCESS_CPUTIME_ID); }

absl::Duration ThreadCPUUsage() { return ClockUsage(CLOCK_THREAD_CPUTIME_ID); }

int AvailableCPUs() {
  // NPROC is looked at only in the first call; later changes to the environment have no effect on
  // the result.
  base::CallOnce(&cpus_once, ComputeAvailableCPUs);
  return available_cpus;
}

absl::Duration CPUUsage(int /*pid*/) {
  ABSL_RAW_LOG(ERROR, "OS not supported");
  return absl::ZeroDuration();
}

absl::Duration ReapedCPUUsage() {
  ABSL_RAW_LOG(ERROR, "OS not supported");
  return absl::ZeroDuration();
}

absl::Time ProcessStartTime() {
  ABSL_RAW_LOG(ERROR, "OS not supported");
  return absl::InfinitePast();
}

namespace internal {

void StartUpWallTimer() {
  start_up_time.store(new absl::Time(absl::Now()), std::memory_order_release);
}

bool IsSeccompEnabled() { return false; }

}  // namespace internal
}  // namespace base

int64_t PhysicalMem() {
  static absl::Mutex mu(absl::kConstInit);
  static bool known = false;
  static int64_t bytes = 0;
  absl::MutexLock lock(&mu);
  // A separate flag, not a test for bytes being 0, so that a failed reading is remembered too and
  // sysconf is not asked again.
  if (!known) {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    bytes = pages > 0 && page_size > 0 ? static_cast<int64_t>(pages) * page_size : 0;
    known = true;
  }
  return bytes;
}

// Builds the size from the highest bit down, keeping each step that can still be mapped together
// with what was found so far. With 4096-byte pages and room for 0x5000 bytes, 0x4000 succeeds,
// 0x6000 fails and 0x5000 succeeds. The steps sum to less than 2^63, so the result fits int64_t.
int64_t MaxVMArea() {
  const uint64_t page_size = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  uint64_t size = 0;
  for (uint64_t step = uint64_t{1} << 62; step >= page_size; step >>= 1) {
    void* area = mmap(nullptr, size + step, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) continue;
    // Released at once, because the next probe asks for the whole size again and would otherwise
    // compete with this mapping for address space.
    munmap(area, size + step);
    size += step;
  }
  ABSL_RAW_LOG(INFO, "Max VM Area = %llu", static_cast<unsigned long long>(size));
  return static_cast<int64_t>(size);
}

int64_t BootTime() {
  static std::atomic<int> failures{0};
  int error = 0;
  if (FILE* file = std::fopen("/proc/stat", "re")) {
    char line[256];
    long long seconds = -1;
    // A line longer than 255 characters arrives in pieces; only a piece beginning with "btime" and
    // a number ends the loop. Otherwise `seconds` stays -1 and the error becomes ENODATA.
    while (std::fgets(line, sizeof(line), file) != nullptr) {
      if (std::sscanf(line, "btime %lld", &seconds) == 1) break;
    }
    std::fclose(file);
    if (seconds >= 0) return seconds;
    error = ENODATA;
  } else {
    error = errno;
  }
  if (failures.fetch_add(1, std::memory_order_relaxed) < 3) {
    ABSL_RAW_LOG(ERROR, "BootTime(): reading btime from /proc/stat failed: %s",
                 DescribeErr(error).c_str());
  }
  return 0;
}

int Nice() {
  static std::atomic<int> failures{0};
  // -1 is also a valid priority, so only errno can tell it from a failure, and it has to be
  // cleared before the call.
  errno = 0;
  const int priority = getpriority(PRIO_PROCESS, 0);
  if (priority == -1 && errno != 0) {
    // Saved first, since the logging calls may overwrite errno. The value returned below lies far
    // outside the range of real priorities.
    const int error = errno;
    if (failures.fetch_add(1, std::memory_order_relaxed) < 3) {
      ABSL_RAW_LOG(ERROR, "Nice(): getpriority(): %s", DescribeErr(error).c_str());
    }
    return -2147483647;
  }
  return priority;
}

std::string DescribeErr(int error) {
  return absl::StrCat(absl::base_internal::StrError(error), " [", error, "]");
}

absl::Time GetInitOstrandTime() {
  const absl::Time* time = start_up_time.load(std::memory_order_acquire);
  CHECK(time != nullptr) << "the start-up time is read before process initialisation stored it";
  return *time;
}

absl::Duration GetUptime() { return absl::Now() - GetInitOstrandTime(); }

double GetIdleTime() {
  static std::atomic<uint32_t> once{0};
  static double idle_time_base;
  base::CallOnce(&once, [] { idle_time_base = -1.0; });
  return idle_time_base;
}

// Looks for the TracerPid field in the first 150 bytes of the status file. An unreadable file or a
// field not found there counts as no debugger.
bool IsDebuggerAttached() {
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[151];
  ssize_t length = read(fd, text, sizeof(text) - 1);
  close(fd);
  if (length <= 0) return false;
  const absl::string_view status(text, static_cast<size_t>(length));
  constexpr absl::string_view kTracer = "TracerPid:\t";
  const size_t at = status.find(kTracer);
  if (at == absl::string_view::npos) return false;
  // Two characters are enough: an untraced process shows "0" and a newline, while a tracer such as
  // 4321 yields "43".
  return status.substr(at + kTracer.size(), 2) != "0\n";
}

bool HasPosixThreads() { return true; }

int64_t NonKernelMem64() { return 0; }

// This query and those down to NumOpenFDs ignore their arguments and leave output parameters as
// they were, so callers must check the result before reading them.
int64_t VirtualProcessSize() {
  TOLVA_UNSUPPORTED("VirtualProcessSize(): OS not supported");
  return 0;
}

bool GetMemoryStats(int /*pid*/, base::MemoryStats* /*stats*/) {
  TOLVA_UNSUPPORTED("GetMemoryStats(): OS not supported");
  return false;
}

int GetProcessThreadCount(int /*pid*/) {
  TOLVA_UNSUPPORTED("GetProcessThreadCount(): OS not supported");
  return -1;
}

double SystemLoadAverageForTimeRange(SystemLoadAverageTimeRange /*range*/) {
  TOLVA_UNSUPPORTED("SystemLoadAverageForTimeRange(): OS not supported");
  return 0.0;
}

int64_t FreeMem() {
  TOLVA_UNSUPPORTED("FreeMem(): OS not supported");
  return -1;
}

int64_t MemoryUsage(int /*pid*/) {
  TOLVA_UNSUPPORTED("MemoryUsage(): OS not supported");
  return -1;
}

int64_t VirtualMemorySize(int /*pid*/) {
  TOLVA_UNSUPPORTED("VirtualMemorySize(): OS not supported");
  return -1;
}

int CommandLine(int /*pid*/, char* /*buffer*/, int /*size*/) {
  TOLVA_UNSUPPORTED("CommandLine(): OS not supported");
  return 0;
}

bool ProcessList(std::vector<int>* /*pids*/) {
  TOLVA_UNSUPPORTED("ProcessList: OS not supported");
  return false;
}

int ProcessGroup(int /*pid*/) {
  TOLVA_UNSUPPORTED("ProcessGroup(): OS not supported");
  return 0;
}

int ProcessParent(int /*pid*/) {
  TOLVA_UNSUPPORTED("ProcessParent(): OS not supported");
  return 0;
}

std::string ProcessExePath(int /*pid*/) {
  TOLVA_UNSUPPORTED("ProcessExePath(): OS not supported");
  return "";
}

int ThreadGroup(int /*pid*/) {
  TOLVA_UNSUPPORTED("ThreadGroup(): OS not supported");
  return 0;
}

std::string ProcessName(int /*pid*/) {
  TOLVA_UNSUPPORTED("ProcessName(): OS not supported");
  return "";
}

bool ProcessPageFaults(int /*pid*/, int64_t* /*minor*/, int64_t* /*major*/,
                       int64_t* /*child_minor*/, int64_t* /*child_major*/) {
  TOLVA_UNSUPPORTED("ProcessPageFaults(): OS not supported");
  return false;
}

int NumOpenFDs() {
  TOLVA_UNSUPPORTED("NumOpenFDs: OS not supported");
  return -1;
}

double SystemLoadAverage() { return SystemLoadAverageForTimeRange(LOAD_AVERAGE_ONE_MINUTE); }

int64_t VirtualProcessSizeForExport() {
  // Belongs to this function alone and is never freed, so it can still be used while the process
  // exits.
  static ExportCache* cache = new ExportCache;
  return cache->Get([] { return VirtualProcessSize(); });
}

int64_t MemoryUsageForExport() {
  static ExportCache* cache = new ExportCache;
  return cache->Get([] { return MemoryUsage(getpid()); });
}

int64_t UncachedMemoryUsageForExport() { return MemoryUsage(getpid()); }

// With a present-day clock a limit such as 60 is far below the seconds since the epoch, so the
// call goes on to GetMemoryStats, which returns false and leaves *stats alone.
bool GetMemoryStatsForExport(base::MemoryStats* stats, int max_age_seconds) {
  // The cache is never filled and counts as measured at time 0.
  if (time(nullptr) < max_age_seconds) {
    *stats = base::MemoryStats();
    return true;
  }
  return GetMemoryStats(getpid(), stats);
}

#undef TOLVA_UNSUPPORTED
