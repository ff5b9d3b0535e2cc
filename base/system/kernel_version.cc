/*
 * Finds the running kernel's version and keeps it in one process-wide record. The first request
 * reads the text from the proc file or, failing that, builds it from uname(), then parses it into
 * numbers. A text that does not parse is still served as text, while GetKernelVersion() returns
 * false.
 */
#include "base/system/kernel_version.h"

#include <sys/utsname.h>

#include <cstdio>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/match.h"
#include "absl/strings/str_format.h"

namespace {
constexpr char kProcVersionPath[] = "/proc/version";
}  // namespace

namespace base {
namespace internal {

const KernelVersionInfo& GetKernelVersionInfo() {
  // release() gives up ownership for good, so the text pointer handed out by
  // GetKernelVersionString() stays valid.
  static const KernelVersionInfo* info = ReadAndParseKernelVersionString(kProcVersionPath).release();
  return *info;
}

bool GetKernelVersionIfValid(const KernelVersionInfo& info, KernelVersion* out) {
  if (info.version.major < 0) return false;
  *out = info.version;
  return true;
}

std::unique_ptr<KernelVersionInfo> ReadAndParseKernelVersionString(const char* path) {
  auto info = std::make_unique<KernelVersionInfo>();
  std::string source;
  if (FILE* fp = std::fopen(path, "r")) {
    constexpr int kBufferSize = 1024;
    char buffer[kBufferSize];
    PCHECK(fgets(buffer, kBufferSize, fp) != nullptr)
        << "Failed to read kernel version string from " << path;
    std::fclose(fp);
    info->text = buffer;
    source = path;
  } else {
    struct utsname u;
    PCHECK(uname(&u) != -1) << "Failed to read kernel version from uname";
    info->text = absl::StrFormat("%s version %s %s", u.sysname, u.release, u.version);
    source = "uname()";
  }
  if (!ParseKernelVersionString(info->text, &info->version)) {
    // The parser may have stored major, minor and revision before failing on the patch, so all
    // five are cleared; the negative major marks the record invalid.
    info->version = {-1, -1, -1, -1, -1};
    LOG(ERROR) << "Failed to parse version string read from " << source << ": " << info->text;
  }
  return info;
}

bool ParseKernelVersionString(const std::string& text, KernelVersion* out) {
  const size_t dot = text.find('.');
  if (dot == std::string::npos) return false;
  // The version starts after the last space before the first dot. In "Linux version
  // 6.1.0-18-amd64" that is the 6, and the scan below stops at the hyphen with 6, 1 and 0.
  const size_t space = text.rfind(' ', dot);
  if (space == std::string::npos) return false;

  int major = -1, minor = -1, revision = -1;
  const int read = std::sscanf(text.c_str() + space + 1, "%d.%d.%d", &major, &minor, &revision);
  switch (read) {
    case -1:
    case 0:
    case 1:
      return false;
    case 2:
      if (major < 0 || minor < 0) return false;
      revision = 0;
      break;
    case 3:
      if (major < 0 || minor < 0 || revision < 0) return false;
      break;
    default:
      LOG(FATAL) << "unexpected parse result " << read;
  }
  out->major = major;
  out->minor = minor;
  out->revision = revision;

  const size_t hash = text.find('#', space);
  // Without a "#" the patch numbers keep whatever the caller put there.
  if (hash == std::string::npos) return true;
  const char* patch = text.c_str() + hash + 1;
  // Development and release-candidate kernels carry no patch number.
  if (absl::StartsWith(patch, "DEV") || absl::StartsWith(patch, "RC")) {
    out->patch_major = 0;
    return true;
  }
  // "#3.7" yields 3 and 7. "#1 SMP" matches only one number, so the minor becomes 0 and the second
  // scan decides whether there was a number at all.
  if (std::sscanf(patch, "%d.%d", &out->patch_major, &out->patch_minor) != 2) {
    out->patch_minor = 0;
    if (std::sscanf(patch, "%d", &out->patch_major) != 1) {
      LOG(ERROR) << "Unknown kernel patch version " << patch;
      return false;
    }
  }
  return true;
}

}  // namespace internal
}  // namespace base

const char* GetKernelVersionString() {
  return base::internal::GetKernelVersionInfo().text.c_str();
}

bool GetKernelVersion(KernelVersion* out) {
  return base::internal::GetKernelVersionIfValid(base::internal::GetKernelVersionInfo(), out);
}
