/*
 * Asks the system for the host name on first use, trims the production suffix and keeps the result
 * in one heap string that is never freed. Both Hostname() functions hand out that string, so their
 * pointers stay valid until the process ends.
 */
#include "base/system/hostname.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "absl/log/log.h"
#include "absl/strings/str_format.h"

namespace base {
namespace hostname_internal {

void TrimProdHostname(std::string* hostname) {
  static_assert(kProdDomainSuffix.size() == 16);
  const size_t dot = hostname->find('.');
  if (dot == std::string::npos) return;
  if (absl::string_view(*hostname).substr(dot) == kProdDomainSuffix) {
    hostname->resize(dot);
  }
}

}  // namespace hostname_internal

namespace {

const std::string* MakeHostname() {
  constexpr size_t kMaxBuffer = size_t{1} << 20;
  std::vector<char> buffer(256);
  while (gethostname(buffer.data(), buffer.size()) != 0) {
    const int err = errno;
    if (err != ENAMETOOLONG) {
      LOG(FATAL) << absl::StrFormat("gethostname() failed with error %d", err);
    }
    // The buffer doubles from 256 bytes; a name that does not fit even 2^21 bytes ends the
    // process.
    if (buffer.size() > kMaxBuffer) {
      LOG(FATAL) << absl::StrFormat(
          "gethostname() failed with error %d and the buffer was already "
          "quite big",
          err);
    }
    buffer.resize(buffer.size() * 2);
  }
  // A truncated name may lack its terminating NUL, so the search stops at the buffer's end.
  const size_t length = strnlen(buffer.data(), buffer.size());
  auto* name = new std::string(buffer.data(), length);
  hostname_internal::TrimProdHostname(name);
  return name;
}

const std::string& CachedHostname() {
  static const std::string* const name = MakeHostname();
  return *name;
}

}  // namespace

absl::string_view Hostname() { return CachedHostname(); }

}  // namespace base

const char* Hostname() { return base::CachedHostname().c_str(); }
