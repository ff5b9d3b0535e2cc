/*
 * Stands in for per-processor memory where restartable sequences are not used. The allocation
 * calls and the processor query return fixed answers, while the sequence operations and the cycle
 * counter all go through one fatal helper.
 */
#include "base/sync/percpu.h"

#include <cstdlib>

#include "absl/base/internal/raw_logging.h"

namespace base {
namespace subtle {
namespace percpu {
namespace {

// Being noreturn, it lets the callers below omit a return value.
[[noreturn]] void Unsupported() {
  ABSL_RAW_LOG(FATAL, "RSEQ function called on unsupported platform.");
  std::abort();  // not reached; FATAL raw logs abort
}

}  // namespace

PerCpuHandle AllocateHandle(size_t bytes_per_cpu) { return nullptr; }
void FreeHandle(PerCpuHandle handle) {}
int CurrentCpu() { return 0; }

bool TryLock(PerCpuHandle handle, int cpu) { Unsupported(); }
int64_t FetchAdd(PerCpuHandle handle, int64_t delta) { Unsupported(); }
bool CompareExchange(PerCpuHandle handle, int64_t expected, int64_t desired) {
  Unsupported();
}
bool CompareExchangeWithCheck(PerCpuHandle handle, int64_t expected,
                              int64_t desired, int cpu) {
  Unsupported();
}
uint64_t ReadCycleCounter() { Unsupported(); }

}  // namespace percpu
}  // namespace subtle
}  // namespace base
