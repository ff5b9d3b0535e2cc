// The hooks through which the concurrency runtime would hand lock-contention
// samples to a profiler and read census data for stack dumps. There is no
// profiler or census exporter on this platform: the hooks do nothing and the
// census queries answer "none".
//
//   base::SubmitMutexProfileData(cycles_waited);          // ignored
//   stats_census::weak::RootInfo info;
//   if (stats_census::weak::GetRootInfoSignalSafe(&info)) { ... }   // false
#ifndef TOLVA_BASE_PROFILING_PROFILING_HOOKS_H_
#define TOLVA_BASE_PROFILING_PROFILING_HOOKS_H_

#include <cstdint>
#include <string>
#include <vector>

class CensusHandle;

namespace base {

void SubmitMutexProfileData(int64_t wait_cycles);
void SubmitMutexLockProfileData(const void* mutex, int64_t wait_cycles);
void SubmitMutexUnlockProfileData(const void* mutex, int64_t total_wait_cycles,
                                  int64_t longest_wait_cycles, int64_t waiters);
void SubmitSpinLockProfileData(const void* lock, int64_t wait_cycles);
void SampledTraceCV(const char* what, const void* cv);
void SampledTraceMutex(const char* what, const void* mutex, int64_t wait_cycles);

namespace internal {
void SetProfilingDirectories(const std::vector<std::string>& directories);
}  // namespace internal

// The census root of the calling thread's trace context; null without one,
// and null with one too, since no exporter answers. Async-signal-safe as
// long as the context is not the last holder of its census record.
const void* GetCensusRootIdentifierSignalSafe();

// A collected profile.
class Profile {
 public:
  struct Entry {
    int64_t weight;  // count × period
    int64_t count;
    int64_t depth;
    void* const* stack;  // `depth` program counters
  };

  virtual ~Profile() = default;
  // Calls `callback(arg, entry)` for every entry.
  virtual void Iterate(void* arg, void (*callback)(void*, const Entry&)) const = 0;
  // The sampling period; 0 when not sampled.
  virtual int64_t period() const { return 0; }
  virtual void UnusedKeyMethod();
};

}  // namespace base

namespace stats_census {
namespace weak {

// The current request's root id and start time.
struct RootInfo {
  uint64_t root_id = 0;
  int64_t start_time_ns = 0;
};

const void* GetRootIdentifierSignalSafe(const CensusHandle& handle);  // null
bool GetRootInfoSignalSafe(RootInfo* info);                           // false, untouched
CensusHandle GetCensusHandleForMemoryStats();                         // empty

}  // namespace weak
}  // namespace stats_census

// The exporter's entry points; empty on this platform.
const void* stats_census_get_root_identifier();
bool stats_census_experimental_export_root_scoped_data_signal_safe(
    stats_census::weak::RootInfo* info);
CensusHandle stats_census_get_census_handle_for_memory_stats();

#endif  // TOLVA_BASE_PROFILING_PROFILING_HOOKS_H_
