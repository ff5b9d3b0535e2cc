// The resource limits and memory locking that process start-up applies: an
// optional address-space limit (--virtual_memory_limit_mb), an optional
// memory-locking style (--mlock_style), and the locking of the pages of the
// build identifier; also a resident-memory limit by fraction of physical
// memory.
//
//   base::internal::InitResourceLimits();
//   std::string error;
//   if (!base::LockHotExecutablePages(&error)) LOG(WARNING) << error;
//
// The locking functions put their failure text into `error` when given one,
// else log it at ERROR; they never end the process.
#ifndef TOLVA_BASE_SYSTEM_RESOURCE_LIMITS_H_
#define TOLVA_BASE_SYSTEM_RESOURCE_LIMITS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/flags/declare.h"
#include "absl/strings/string_view.h"

// Address-space limit in MiB; 0 or less: none.
ABSL_DECLARE_FLAG(int32_t, virtual_memory_limit_mb);
// What to lock at start-up: "" or "none", "startup" (mlockall of the current
// pages), "all" (current and future pages), "executable" or "executable-hot"
// (the mapped files), "executable-all" (the same).
ABSL_DECLARE_FLAG(std::string, mlock_style);

// Sets the resident-memory limit (soft and hard) to `fraction` (at least
// 0.01) of physical memory, a little less for some process ids when
// `vary_by_pid`, so that processes started together do not all reach it at
// once. Returns setrlimit's result.
int LimitPhysicalMemory(double fraction, bool vary_by_pid);
// The soft resident-memory limit; 0 when it cannot be read.
size_t GetPhysicalMemoryLimit();

namespace base {

// Locks memory like mlock(): 0 on success, else -1 with errno set.
class MLockWrapper {
 public:
  virtual int MLock(void* address, size_t length) = 0;
  virtual ~MLockWrapper() = default;
  virtual void UnusedKeyMethod();
};

class MLockWrapperImpl : public MLockWrapper {
 public:
  int MLock(void* address, size_t length) override;
};

// Lock the pages of every mapped file; both lock the same mappings.
bool LockHotExecutablePages(std::string* error);
bool LockAllExecutablePages(std::string* error);
// Locks the build identifier's sections (none on this platform: true).
bool LockBuildID();

class MlockOnTmpfs {
 public:
  static void MlockAllowOnTmpfs(bool allow);  // does nothing
};

namespace internal {

// Applies --virtual_memory_limit_mb to both address-space limits; a limit
// that cannot be set is fatal.
void InitResourceLimits();

// True for "", "none", "startup", "all", "executable", "executable-hot" and
// "executable-all".
bool IsValidMlockStyle(absl::string_view style);
// Locks memory as a valid style says.
void ApplyMlockStyle(absl::string_view style);

enum class MappingType { kHot, kAll };
bool LockPages(MappingType type, MLockWrapper* locker, std::string* error);
bool LockBuildIDPages(MLockWrapper* locker, std::string* error);

}  // namespace internal
}  // namespace base

#endif  // TOLVA_BASE_SYSTEM_RESOURCE_LIMITS_H_
