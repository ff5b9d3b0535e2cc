/*
 * Applies process-wide limits through setrlimit and pins memory through mlock and mlockall.
 * InitResourceLimits reads its flag itself, while ApplyMlockStyle is handed the style and either
 * calls mlockall or goes through the public lock functions to LockPages. Both page lockers first
 * collect address ranges and then lock them one by one through an MLockWrapper, which lets a
 * caller substitute the system call. They stop at the first failure, and locks already taken stay
 * in place.
 */
#include "base/system/resource_limits.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "absl/base/internal/strerror.h"
#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/match.h"
#include "absl/strings/str_format.h"
#include "base/system/proc_maps_iterator.h"
#include "base/system/section_classification.h"
#include "base/flags/startup_flags.h"
#include "base/system/sysinfo.h"

ABSL_FLAG(int32_t, virtual_memory_limit_mb, 0, "Address-space limit in MiB; 0: none.");
ABSL_FLAG(std::string, mlock_style, "", "Which memory to lock at start-up.");

namespace {

// rlim_t was 32 bits wide where this limit was first set; it stays.
constexpr int64_t kMaxPhysicalMemoryLimit = 2147483647;

uintptr_t PageSize() { return static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)); }

// A given `error` is overwritten and nothing is logged, so a failure is reported in one place, not
// both.
void ReportLockFailure(std::string text, std::string* error) {
  if (error != nullptr) {
    *error = std::move(text);
  } else {
    LOG(ERROR) << text;
  }
}

}  // namespace

// Processes with vary_by_pid get 1.0, 0.95, 0.9 or 0.85 of the limit: process id 1235 leaves
// remainder 3 and takes 0.85.
int LimitPhysicalMemory(double fraction, bool vary_by_pid) {
  CHECK(fraction >= 0.01);
  // By process id modulo 4, sign kept: a negative remainder keeps 1.0.
  constexpr double kMultiplierByPid[] = {1.0, 0.95, 0.9, 0.85};
  double multiplier = 1.0;
  const int remainder = getpid() % 4;
  if (vary_by_pid && remainder > 0) multiplier = kMultiplierByPid[remainder];
  int64_t limit = static_cast<int64_t>(static_cast<double>(PhysicalMem()) * fraction * multiplier);
  if (limit > kMaxPhysicalMemoryLimit) {
    LOG(WARNING) << "Memory limit requested (" << limit
                 << ") exceed the maximum possible (due rlimit structure). ";
    // The multiplier is applied again to the cap, otherwise all capped processes would share one
    // limit. With 0.9 the enforced value is 1932735282.
    limit = static_cast<int64_t>(multiplier * kMaxPhysicalMemoryLimit);
    LOG(WARNING) << "Enforcing limit of " << limit << " instead.";
  }
  rlimit r;
  // The hard limit drops along with the soft one, so an unprivileged process cannot raise it again
  // afterwards.
  r.rlim_cur = r.rlim_max = static_cast<rlim_t>(limit);
  return setrlimit(RLIMIT_RSS, &r);
}

size_t GetPhysicalMemoryLimit() {
  rlimit r;
  if (getrlimit(RLIMIT_RSS, &r) != 0) return 0;
  // With no limit set this is RLIM_INFINITY converted to size_t, a huge value and not 0.
  return static_cast<size_t>(r.rlim_cur);
}

namespace base {

void MLockWrapper::UnusedKeyMethod() {}

int MLockWrapperImpl::MLock(void* address, size_t length) { return mlock(address, length); }

bool LockHotExecutablePages(std::string* error) {
  MLockWrapperImpl locker;
  return internal::LockPages(internal::MappingType::kHot, &locker, error);
}

bool LockAllExecutablePages(std::string* error) {
  MLockWrapperImpl locker;
  return internal::LockPages(internal::MappingType::kAll, &locker, error);
}

// There is no error parameter, so a failure is logged and the caller learns only the result.
bool LockBuildID() {
  MLockWrapperImpl locker;
  return internal::LockBuildIDPages(&locker, nullptr);
}

void MlockOnTmpfs::MlockAllowOnTmpfs(bool /*allow*/) {}

namespace internal {

void InitResourceLimits() {
  const int32_t megabytes = absl::GetFlag(FLAGS_virtual_memory_limit_mb);
  if (megabytes <= 0) return;
  // Widened before multiplying: 4096 MiB is 4294967296 bytes, which would overflow 32 bits.
  const int64_t memory_limit = int64_t{megabytes} * 1048576;
  CHECK(memory_limit > 0);
  rlimit r;
  r.rlim_cur = r.rlim_max = static_cast<rlim_t>(memory_limit);
  CHECK(setrlimit(RLIMIT_AS, &r) == 0) << ": cannot set virtual memory limit to " << memory_limit
                                       << " bytes: " << absl::base_internal::StrError(errno);
  if (!FLAGS_silent_init) LOG(INFO) << "Virtual memory limit is " << memory_limit << " bytes";
}

bool IsValidMlockStyle(absl::string_view style) {
  return style.empty() || style == "none" || style == "startup" || style == "all" ||
         style == "executable" || style == "executable-hot" || style == "executable-all";
}

// "" and "none" match no branch and lock nothing. The executable styles pass a null error and drop
// the result, so their failures appear in the log only.
void ApplyMlockStyle(absl::string_view style) {
  int mlockall_flags = 0;
  if (style == "startup") {
    mlockall_flags = MCL_CURRENT;
  } else if (style == "all") {
    mlockall_flags = MCL_CURRENT | MCL_FUTURE;
  } else if (style == "executable" || style == "executable-hot") {
    LockHotExecutablePages(nullptr);
  } else if (style == "executable-all") {
    LockAllExecutablePages(nullptr);
  }
  // Only "startup" and "all" set flags, so the other styles never reach mlockall.
  if (mlockall_flags != 0 && mlockall(mlockall_flags) != 0) {
    LOG(ERROR) << "mlockall() failed: " << absl::base_internal::StrError(errno);
  }
}

bool LockPages(MappingType /*type*/, MLockWrapper* locker, std::string* error) {
  ProcMapsIterator it(0);
  if (!it.Valid()) {
    ReportLockFailure("Invalid ProcMapsIterator; can't mlock anything", error);
    return false;
  }
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  uint64_t start, end;
  char* flags;
  char* filename;
  while (it.Next(&start, &end, &flags, nullptr, nullptr, &filename)) {
    // Keeps images whose name is an absolute path. The kernel's vDSO, which has no file behind it,
    // is named without a leading slash and drops out.
    if (filename[0] == '/' && !absl::StartsWith(flags, "---p")) ranges.emplace_back(start, end);
  }
  const uint64_t page_size = PageSize();
  int64_t bytes = 0;
  int calls = 0;
  for (const auto& [range_start, range_end] : ranges) {
    // The start is rounded down and the length runs to the unrounded end, because mlock covers
    // every page it touches. With 0x1000-byte pages, 0x1234 to 0x3010 becomes address 0x1000 and
    // length 0x2010, which locks three pages.
    const uint64_t aligned = range_start / page_size * page_size;
    const size_t length = static_cast<size_t>(range_end - aligned);
    ++calls;
    if (locker->MLock(reinterpret_cast<void*>(aligned), length) != 0) {
      // Saved at once, since building the message may change errno.
      const int err = errno;
      ReportLockFailure(absl::StrFormat("Could not lock page starting at %p: %s [%d]",
                                        reinterpret_cast<void*>(aligned),
                                        absl::base_internal::StrError(err), err),
                        error);
      return false;
    }
    bytes += static_cast<int64_t>(length);
  }
  if (!FLAGS_silent_init) {
    LOG(INFO) << "mlock()-ed " << bytes << " bytes using " << calls << " syscalls.";
  }
  return true;
}

// Rounds the sections outward to whole pages and removes the overlap this creates, so no page is
// passed to MLock twice. An empty section list makes no calls and succeeds.
bool LockBuildIDPages(MLockWrapper* locker, std::string* error) {
  using program_image_remapper::classification::GetSections;
  using program_image_remapper::classification::MemoryImportance;
  using program_image_remapper::classification::Section;
  using program_image_remapper::classification::SortAndCoalesce;

  const uintptr_t page_size = PageSize();
  // Page-aligned ranges, each starting where the pages locked before it
  // end: a range that only touches or overlaps the last one keeps the part
  // beyond it.
  std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
  // The overlap check below looks only at the last range, which is enough because the sections
  // arrive in ascending order.
  for (const Section& section : SortAndCoalesce(GetSections(MemoryImportance::kLocked))) {
    uintptr_t start = section.start / page_size * page_size;
    const uintptr_t end = (section.end + page_size - 1) / page_size * page_size;
    if (!ranges.empty()) {
      // Every page of this section is already in the list.
      if (end <= ranges.back().second) continue;
      // With 0x1000-byte pages and a last range ending at 0x2000, a section from 0x1080 to 0x2010
      // rounds to 0x1000 to 0x3000 and keeps only 0x2000 to 0x3000.
      start = std::max(start, ranges.back().second);
    }
    // An empty section on a page boundary rounds to an empty range and is left out.
    if (start < end) ranges.emplace_back(start, end);
  }
  int64_t bytes = 0;
  int calls = 0;
  for (const auto& [start, end] : ranges) {
    const size_t length = end - start;
    ++calls;
    if (locker->MLock(reinterpret_cast<void*>(start), length) != 0) {
      const int err = errno;
      ReportLockFailure(
          absl::StrFormat("Could not lock 0x%lx bytes starting at %p: %s [%d]",
                          static_cast<unsigned long>(length), reinterpret_cast<void*>(start),
                          absl::base_internal::StrError(err), err),
          error);
      return false;
    }
    bytes += static_cast<int64_t>(length);
  }
  if (!FLAGS_silent_init) {
    LOG(INFO) << "mlock()-ed " << bytes << " bytes for BuildID, using " << calls << " syscalls.";
  }
  return true;
}

}  // namespace internal
}  // namespace base
