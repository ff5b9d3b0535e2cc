// Domain names: top-level domains and the IDNA conversion of UTS #46.
//
//   webutil_url::ExtractTLD("Host.Name.COM.")      // "com"
//   webutil_url::ExtractTLD("[2001:db8::1]:443")   // "": no domain name
//   std::string ascii;
//   webutil_url::ToASCII("bücher.de", &ascii);     // "xn--bcher-kva.de"
#ifndef TOLVA_WEBUTIL_URL_URL_H_
#define TOLVA_WEBUTIL_URL_URL_H_

#include <string>

#include "absl/strings/string_view.h"

namespace webutil_url {

// True when `label` is a known top-level domain (lower case, "xn--" form);
// callers lower-case first.
bool IsTLD(absl::string_view label);

// The known top-level domain that ends `host` (a port and one trailing "."
// allowed; Unicode hosts are converted first), or "".
std::string ExtractTLD(absl::string_view host);

// UTS #46 conversions (transitional, with the bidi rule). True on success;
// `out` is untouched on failure.
bool ToASCII(absl::string_view name, std::string* out);
bool ToUTF8(absl::string_view name, std::string* out);

// A label of more than 4 bytes: two ASCII letters, then "--".
bool IsPunycodeLabel(const char* label, int length);
// True when any dot-separated label of the host is a punycode label.
bool IsPunycodeHost(const char* host, int length);

}  // namespace webutil_url

#endif  // TOLVA_WEBUTIL_URL_URL_H_
