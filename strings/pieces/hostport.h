// Text forms of host:port pairs (with bracketed IPv6 literals), lists of
// them, and IPv4 ranges. Only text is handled; nothing is resolved.
//
//   absl::string_view host;
//   uint16_t port;
//   ParseHostOptionalPort("[::1]:443", 80, &host, &port);  // "::1", 443
//   HostPortString("::1", 80);                             // "[::1]:80"
//   ParseIpRange("10.0.0.0/8", &low, &high);
#ifndef STRINGS_HOSTPORT_H_
#define STRINGS_HOSTPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"

namespace TOLVAx_strings {

// A host (a NUL-terminated copy from the C allocator, owned by the list
// that holds the pair) and a port.
struct HostPortPair {
  char* host;
  uint16_t port;
};

// Splits "host", "host:port", "[v6]" or "[v6]:port"; a text with two or
// more ":" and no brackets is a bare IPv6 host. The port must be decimal
// and at most 65535; without one, default_port is used, which must be 0 to
// 65535 (so -1 makes a port required). False on malformed text.
bool ParseHostOptionalPort(absl::string_view text, int default_port,
                           absl::string_view* host, uint16_t* port);
bool ParseHostOptionalPortString(absl::string_view text, int default_port,
                                 std::string* host, uint16_t* port);

// Parses entries separated by spaces, tabs, line feeds or commas, each with
// an explicit port, appending them to *out (when non-null). Returns how
// many were parsed; on the first bad entry clears *out and returns 0.
int ParseHostPortList(const char* text, std::vector<HostPortPair>* out);

// Frees every host copy and empties the vector; null is ignored.
void HostPortPairVectorClear(std::vector<HostPortPair>* pairs);

// "[host]" for an unbracketed host holding ":", else the host.
std::string HostOnlyString(absl::string_view host);
// HostOnlyString(host) + ":" + port.
std::string HostPortString(absl::string_view host, int port);

// "a.b.c.d" (a single trailing "." allowed) as a 32-bit address, first
// part most significant. "*" stands for wildcard_value; parts above 255
// count as 255.
bool ParseIpQuarduple(absl::string_view text, uint32_t wildcard_value,
                      uint32_t* address);

// "a-b", "a/n" (n from 8 to 32) or a single address with wildcards
// ("10.*.*.*"), as an inclusive range.
bool ParseIpRange(absl::string_view text, uint32_t* low, uint32_t* high);

}  // namespace TOLVAx_strings

#endif  // STRINGS_HOSTPORT_H_
