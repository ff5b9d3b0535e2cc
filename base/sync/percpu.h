// Per-processor memory and restartable sequences: stubs on this platform.
//
// Linux restartable sequences are not used here. Allocation gives the null
// handle, the current processor is reported as 0, and every
// restartable-sequence entry point ends the process. Nothing may rely on
// per-processor data; test kSupported first.
#ifndef TOLVA_BASE_SYNC_PERCPU_H_
#define TOLVA_BASE_SYNC_PERCPU_H_

#include <cstddef>
#include <cstdint>

namespace base {
namespace subtle {
namespace percpu {

inline constexpr bool kSupported = false;

using PerCpuHandle = void*;

// Always the null handle.
PerCpuHandle AllocateHandle(size_t bytes_per_cpu);
// Does nothing.
void FreeHandle(PerCpuHandle handle);
// Always 0.
int CurrentCpu();

// Restartable-sequence entry points: each ends the process with
// "RSEQ function called on unsupported platform.".
bool TryLock(PerCpuHandle handle, int cpu);
int64_t FetchAdd(PerCpuHandle handle, int64_t delta);
bool CompareExchange(PerCpuHandle handle, int64_t expected, int64_t desired);
bool CompareExchangeWithCheck(PerCpuHandle handle, int64_t expected,
                              int64_t desired, int cpu);
uint64_t ReadCycleCounter();

}  // namespace percpu
}  // namespace subtle
}  // namespace base

#endif  // TOLVA_BASE_SYNC_PERCPU_H_
