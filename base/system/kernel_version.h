// The operating-system kernel's version, read once per process: the first
// line of "/proc/version", or built from uname() where that file does not
// exist, with the numbers parsed from it.
//
//   KernelVersion v;
//   if (GetKernelVersion(&v) && v.major >= 5) { ... }
//   LOG(INFO) << GetKernelVersionString();
#ifndef TOLVA_BASE_SYSTEM_KERNEL_VERSION_H_
#define TOLVA_BASE_SYSTEM_KERNEL_VERSION_H_

#include <cstdint>
#include <memory>
#include <string>

struct KernelVersion {
  int32_t major;
  int32_t minor;
  int32_t revision;
  int32_t patch_major;
  int32_t patch_minor;
};

// The kernel's version text.
const char* GetKernelVersionString();

// Copies the parsed numbers to *out and returns true when a valid version is
// known; otherwise returns false and leaves *out alone.
bool GetKernelVersion(KernelVersion* out);

namespace base {
namespace internal {

inline constexpr char kDefaultKernelVersionString[] =
    "<The kernel version is not available on this platform>";

struct KernelVersionInfo {
  std::string text = kDefaultKernelVersionString;
  // A negative major means that no valid version is known.
  KernelVersion version = {-1, -1, -1, -1, -1};
};

// The process-wide record, made on first use.
const KernelVersionInfo& GetKernelVersionInfo();

bool GetKernelVersionIfValid(const KernelVersionInfo& info, KernelVersion* out);

// Reads the first line of `path` (or, when it does not open, the uname()
// text) and parses it; a text that does not parse leaves -1 in every number
// and is logged.
std::unique_ptr<KernelVersionInfo> ReadAndParseKernelVersionString(const char* path);

// Parses "<anything> <major>.<minor>[.<revision>] ... [#<patch>[.<minor>]]".
// Fills major, minor and revision, and the patch numbers when a "#" follows;
// false when the text has no version.
bool ParseKernelVersionString(const std::string& text, KernelVersion* out);

}  // namespace internal
}  // namespace base

#endif  // TOLVA_BASE_SYSTEM_KERNEL_VERSION_H_
