// What the process can learn about the machine and itself: physical memory,
// the largest mapping it can make, processor counts and CPU time, boot and
// start-up times, priority and debugger presence.
//
//   int threads = base::AvailableCPUs();        // NPROC overrides the count
//   absl::Duration used = base::CPUUsage();
//
// Queries that would need a process table keep fixed answers here and log
// at ERROR, the first three times each is called, "<name>(): OS not
// supported" (see the list below); nothing in the system relies on them.
#ifndef TOLVA_BASE_SYSTEM_SYSINFO_H_
#define TOLVA_BASE_SYSTEM_SYSINFO_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/flags/declare.h"
#include "absl/time/time.h"

// A copy of a procfs location prefix; nothing on this platform reads it.
ABSL_DECLARE_FLAG(std::string, procfs_prefix);

namespace base {

// Memory statistics of a process; only ever zeroed on this platform.
struct MemoryStats {
  int64_t vm_size = 0;
  int64_t resident = 0;
  int64_t shared = 0;
  int64_t text = 0;
  int64_t data = 0;
};

// CPU time of the process and of the calling thread; zero when the clock
// cannot be read.
absl::Duration CPUUsage();
absl::Duration ThreadCPUUsage();

// The processors to size default thread pools for: the environment variable
// NPROC when it is a decimal number above 0, else the machine's count.
// Computed once per process.
int AvailableCPUs();

// Not supported: raw-log "OS not supported" on every call.
absl::Duration CPUUsage(int pid);  // zero
absl::Duration ReapedCPUUsage();   // zero
absl::Time ProcessStartTime();     // the infinite past

namespace internal {

// Records the start-up time; process initialisation calls it once.
void StartUpWallTimer();

// Whether a system-call filter is active: false.
bool IsSeccompEnabled();

}  // namespace internal
}  // namespace base

// Physical memory in bytes; asked once per process and cached (0 when it
// cannot be read).
int64_t PhysicalMem();

// The largest private read-only anonymous mapping the process can make,
// found by probing; logged at INFO.
int64_t MaxVMArea();

// Seconds since the epoch at which the machine booted ("btime" of
// /proc/stat); 0 when unknown.
int64_t BootTime();

// The process's scheduling priority; -2147483647 when it cannot be read.
int Nice();

// The error's text followed by " [<number>]".
std::string DescribeErr(int error);

// The start-up time and the time since; only after StartUpWallTimer().
absl::Time GetInitOstrandTime();
absl::Duration GetUptime();

double GetIdleTime();  // -1.0
// Whether /proc/self/status names a tracer.
bool IsDebuggerAttached();
bool HasPosixThreads();    // true
int64_t NonKernelMem64();  // 0

enum SystemLoadAverageTimeRange {
  LOAD_AVERAGE_ONE_MINUTE = 0,
  LOAD_AVERAGE_FIVE_MINUTES = 1,
  LOAD_AVERAGE_FIFTEEN_MINUTES = 2,
};

// Not supported on this platform: the fixed results below.
int64_t VirtualProcessSize();                                            // 0
bool GetMemoryStats(int pid, base::MemoryStats* stats);                  // false, untouched
int GetProcessThreadCount(int pid);                                      // -1
double SystemLoadAverageForTimeRange(SystemLoadAverageTimeRange range);  // 0.0
int64_t FreeMem();                                                       // -1
int64_t MemoryUsage(int pid);                                            // -1
int64_t VirtualMemorySize(int pid);                                      // -1
int CommandLine(int pid, char* buffer, int size);                        // 0, untouched
bool ProcessList(std::vector<int>* pids);                                // false
int ProcessGroup(int pid);                                               // 0
int ProcessParent(int pid);                                              // 0
std::string ProcessExePath(int pid);                                     // ""
int ThreadGroup(int pid);                                                // 0
std::string ProcessName(int pid);                                        // ""
bool ProcessPageFaults(int pid, int64_t* minor, int64_t* major, int64_t* child_minor,
                       int64_t* child_major);  // false, untouched
int NumOpenFDs();                              // -1

// The one-minute load average: 0.0.
double SystemLoadAverage();

// Cached measurements, taken again once 300 seconds have passed: 0 and -1.
int64_t VirtualProcessSizeForExport();
int64_t MemoryUsageForExport();
int64_t UncachedMemoryUsageForExport();  // -1
// Zeroes *stats and answers true while the (never filled) cache counts as
// younger than `max_age_seconds`; otherwise asks GetMemoryStats: false.
bool GetMemoryStatsForExport(base::MemoryStats* stats, int max_age_seconds);

#endif  // TOLVA_BASE_SYSTEM_SYSINFO_H_
