// IPv4 and IPv6 prefixes (CIDR blocks) and address arithmetic.
//
//   net_base::IPRange range;
//   net_base::StringToIPRange("10.0.0.0/8", &range);      // true
//   net_base::StringToIPRange("10.0.0.1/8", &range);      // false: host bits
//   net_base::IndexInRange(range, StringToIPAddressOrDie("10.0.1.5"));  // 261
//
// Arithmetic treats an address as a 32- or 128-bit big-endian number; the
// scope id of a link-local address is set aside and put back on results
// that can carry it.
#ifndef TOLVA_NET_BASE_IP_RANGE_H_
#define TOLVA_NET_BASE_IP_RANGE_H_

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "absl/numeric/int128.h"
#include "absl/strings/string_view.h"
#include "net/base/ip_address.h"

namespace net_base {

class IPRange {
 public:
  IPRange() : length_(-1) {}  // empty
  // Truncates `host` to `length` bits.
  IPRange(const IPAddress& host, int length);

  const IPAddress& host() const { return address_; }
  int length() const { return length_; }
  bool empty() const { return length_ < 0; }

  const IPAddress& network_address() const;
  IPAddress broadcast_address() const;

  // "10.0.0.0/8".
  std::string ToString() const;
  // The length (IPv4: plus 200), then the significant address bytes
  // without trailing zeros.
  std::string ToPackedString() const;

  friend bool operator==(const IPRange& a, const IPRange& b) {
    return a.length_ == b.length_ && a.address_ == b.address_;
  }
  friend bool operator!=(const IPRange& a, const IPRange& b) { return !(a == b); }
  friend bool operator<(const IPRange& a, const IPRange& b);

 private:
  IPAddress address_;
  int16_t length_;
};

uint32_t HashIPRange(const IPRange& range);
struct IPRangeHash {
  size_t operator()(const IPRange& range) const { return HashIPRange(range); }
};

// "address", "address/length" or (IPv4) "address/netmask"; the address must
// be the network address.
bool StringToIPRange(absl::string_view text, IPRange* out);
// As StringToIPRange, clearing host bits instead of refusing them.
bool StringToIPRangeAndTruncate(absl::string_view text, IPRange* out);
bool PackedStringToIPRange(absl::string_view packed, IPRange* out);

bool NetMaskToMaskLength(const IPAddress& mask, int* length);
bool MaskLengthToIPAddress(int family, int length, IPAddress* mask);

// address + n; false when the result wrapped (it is written all the same)
// or, for IPv4, n is out of range (nothing written).
bool IPAddressPlusN(const IPAddress& address, absl::int128 n, IPAddress* result);

bool IsRangeIndexValid(const IPRange& range, absl::uint128 index);
// Empty (logged) for an index outside the range.
IPAddress NthAddressInRange(const IPRange& range, absl::uint128 index);
// All ones (logged) for an address outside the range.
absl::uint128 IndexInRange(const IPRange& range, const IPAddress& address);

// The fewest prefixes covering [first, last], ascending.
bool IPAddressIntervalToSubnets(const IPAddress& first, const IPAddress& last,
                                std::vector<IPRange>* out);
// What is left of `outer` without `inner`, smallest prefix first.
bool SubtractIPRange(const IPRange& outer, const IPRange& inner, std::vector<IPRange>* out);

IPAddress ChooseRandomIPAddress(const IPRange& range);

// a.b.c.d/n as 2002:aabb:ccdd::/(n + 16).
bool Get6to4IPv6Range(const IPRange& ipv4_range, IPRange* ipv6_range);

namespace ipaddress_internal {
// `address` truncated to *length bits; *length is normalised (-1 for an
// empty address or a negative length).
IPAddress TruncateIPAndLength(const IPAddress& address, int* length);
}  // namespace ipaddress_internal

bool AbslParseFlag(absl::string_view text, IPRange* out, std::string* error);
std::string AbslUnparseFlag(const IPRange& range);
std::string IPRangeLogText(const IPRange& range);
std::ostream& operator<<(std::ostream& os, const IPRange& range);
template <typename Sink>
void AbslStringify(Sink& sink, const IPRange& range) {
  sink.Append(IPRangeLogText(range));
}

}  // namespace net_base

#endif  // TOLVA_NET_BASE_IP_RANGE_H_
