#include "base/profiling/profiling_hooks.h"

#include "base/context/context.h"
#include "base/context/trace_context.h"

namespace base {

void SubmitMutexProfileData(int64_t /*wait_cycles*/) {}
void SubmitMutexLockProfileData(const void* /*mutex*/, int64_t /*wait_cycles*/) {}
void SubmitMutexUnlockProfileData(const void* /*mutex*/, int64_t /*total_wait_cycles*/,
                                  int64_t /*longest_wait_cycles*/, int64_t /*waiters*/) {}
void SubmitSpinLockProfileData(const void* /*lock*/, int64_t /*wait_cycles*/) {}
void SampledTraceCV(const char* /*what*/, const void* /*cv*/) {}
void SampledTraceMutex(const char* /*what*/, const void* /*mutex*/, int64_t /*wait_cycles*/) {}

namespace internal {
void SetProfilingDirectories(const std::vector<std::string>& /*directories*/) {}
}  // namespace internal

const void* GetCensusRootIdentifierSignalSafe() {
  const TraceContext* context = CurrentTraceContextNoAlloc();
  if (context == nullptr) return nullptr;
  // The record must outlive the question even if the context lets go of it.
  const CensusHandle held = context->census_handle();
  return stats_census::weak::GetRootIdentifierSignalSafe(held);
}

void Profile::UnusedKeyMethod() {}

}  // namespace base

namespace stats_census {
namespace weak {

const void* GetRootIdentifierSignalSafe(const CensusHandle& /*handle*/) {
  return stats_census_get_root_identifier();
}

bool GetRootInfoSignalSafe(RootInfo* info) {
  return stats_census_experimental_export_root_scoped_data_signal_safe(info);
}

CensusHandle GetCensusHandleForMemoryStats() {
  return stats_census_get_census_handle_for_memory_stats();
}

}  // namespace weak
}  // namespace stats_census

const void* stats_census_get_root_identifier() { return nullptr; }

bool stats_census_experimental_export_root_scoped_data_signal_safe(
    stats_census::weak::RootInfo* /*info*/) {
  return false;
}

CensusHandle stats_census_get_census_handle_for_memory_stats() { return CensusHandle(); }
