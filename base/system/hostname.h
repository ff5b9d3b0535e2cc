// The host name of this machine, asked once and kept for the life of the
// process. A production-domain suffix is trimmed off.
//
//   absl::string_view host = base::Hostname();
#ifndef BASE_HOSTNAME_H_
#define BASE_HOSTNAME_H_

#include <string>

#include "absl/strings/string_view.h"

namespace base {

absl::string_view Hostname();

namespace hostname_internal {

// The domain that TrimProdHostname removes (16 characters).
inline constexpr absl::string_view kProdDomainSuffix = ".prod.ostrand.co";

// Removes everything from the first "." when that part is exactly the
// production-domain suffix.
void TrimProdHostname(std::string* hostname);

}  // namespace hostname_internal
}  // namespace base

// The same name as a NUL-terminated text.
const char* Hostname();

#endif  // BASE_HOSTNAME_H_
