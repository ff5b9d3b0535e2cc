/*
 * Handles address ranges, each a network address with a prefix length: reading and printing them,
 * packing them into bytes, and computing with the addresses inside them. An address is turned into
 * a 128-bit number, masked or added to, and turned back, so both families share the same steps
 * with a width of 32 or 128 bits. The range constructor clears the bits after the prefix, and the
 * membership checks rely on that when they cut an address and compare it with the range's own. A
 * length of -1 is the result of a failed or empty truncation.
 */
#include "net/base/ip_range.h"

#include <cstring>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/random/random.h"
#include "absl/strings/ascii.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "util/hash/jenkins_mix.h"

namespace net_base {
namespace {

constexpr int kPackedIPv4Offset = 200;
constexpr absl::uint128 kAllOnes = ~absl::uint128(0);

int AddressBits(int family) {
  switch (family) {
    case AF_INET: return 32;
    case AF_INET6: return 128;
    default:
      LOG(ERROR) << "IPAddressLength() of object with invalid address family: " << family;
      return -1;
  }
}

// The address as a number. IPv6 takes the stored bytes, a compact scope id
// included, so that results keep it where the prefix covers bytes 4-7 and
// every value of a range has an address of its own.
absl::uint128 ToNumber(const IPAddress& ip) {
  if (ip.address_family() == AF_INET) return IPAddressToHostUInt32(ip);
  absl::uint128 v = 0;
  // The first byte ends up highest, so the prefix bits are the top bits of the number.
  for (uint8_t b : ip.stored_bytes().s6_addr) v = (v << 8) | b;
  return v;
}

// The address of `family` with value `v`.
IPAddress FromNumber(int family, absl::uint128 v) {
  if (family == AF_INET) return HostUInt32ToIPAddress(static_cast<uint32_t>(v));
  in6_addr a;
  // Fills from the last byte backwards, taking the lowest eight bits each time.
  for (int k = 15; k >= 0; --k) {
    a.s6_addr[k] = static_cast<uint8_t>(absl::Uint128Low64(v) & 0xff);
    v >>= 8;
  }
  return IPAddress::FromStoredBytes(a);
}

// The low bits after a prefix of `length` bits.
absl::uint128 HostMask(int bits, int length) {
  if (length >= bits) return 0;
  // A shift by 128 is not defined for a 128-bit value, so an IPv6 length of 0 is handled apart.
  // For 32 bits and length 24 this gives (1 << 8) - 1, or 0xff.
  return bits - length == 128 ? kAllOnes : (absl::uint128(1) << (bits - length)) - 1;
}

// The top `length` of `bits` bits set.
absl::uint128 PrefixMask(int bits, int length) {
  // Keeps the result within the family's width: for 32 and 24 it is 0xffffff00, whereas the plain
  // complement of 0xff would also set the bits above 32.
  const absl::uint128 field = bits == 128 ? kAllOnes : (absl::uint128(1) << bits) - 1;
  return field & ~HostMask(bits, length);
}

bool ParseRangeText(absl::string_view text, bool truncate, IPRange* out) {
  const size_t slash = text.find('/');
  IPAddress ip;
  // Without a slash, substr takes the whole text and the length stays at the full width, which
  // makes a bare address a range of one.
  if (!StringToIPAddress(text.substr(0, slash), &ip)) return false;
  const int bits = AddressBits(ip.address_family());
  int length = bits;
  if (slash != absl::string_view::npos) {
    const absl::string_view rest = text.substr(slash + 1);
    // SimpleAtoi would accept surrounding blanks and a sign, so "/ 8" and "/+8" have to be refused
    // here.
    if (rest.empty() || !absl::ascii_isdigit(rest.front()) || !absl::ascii_isdigit(rest.back())) {
      return false;
    }
    int32_t n;
    if (absl::SimpleAtoi(rest, &n)) {
      if (n < 0 || n > bits) return false;
      length = n;
    } else {
      IPAddress mask;
      if (ip.address_family() != AF_INET || !StringToIPAddress(rest, &mask) ||
          mask.address_family() != AF_INET || !NetMaskToMaskLength(mask, &length)) {
        return false;
      }
    }
  }
  const IPAddress truncated = ipaddress_internal::TruncateIPAndLength(ip, &length);
  if (!truncate && truncated != ip) return false;
  if (out != nullptr) *out = IPRange(truncated, length);
  return true;
}

}  // namespace

namespace ipaddress_internal {

IPAddress TruncateIPAndLength(const IPAddress& address, int* length) {
  const int family = address.address_family();
  // An empty address gives an empty result without a log message; an unknown family or a negative
  // length is logged.
  if (family == AF_UNSPEC) {
    *length = -1;
    return address;
  }
  const int bits = AddressBits(family);
  if (bits < 0 || *length < 0) {
    LOG(ERROR) << "Invalid truncation: " << address << "/" << *length;
    *length = -1;
    return IPAddress();
  }
  // A length beyond the width is cut to it, so 40 becomes 32 for IPv4.
  if (*length >= bits) {
    *length = bits;
    return address;
  }
  return FromNumber(family, ToNumber(address) & PrefixMask(bits, *length));
}

}  // namespace ipaddress_internal

IPRange::IPRange(const IPAddress& host, int length) {
  // Has to run before the length is stored, because it may change it.
  address_ = ipaddress_internal::TruncateIPAndLength(host, &length);
  length_ = static_cast<int16_t>(length);
}

const IPAddress& IPRange::network_address() const {
  if (address_.address_family() != AF_INET && address_.address_family() != AF_INET6) {
    LOG(ERROR) << "Unknown address family " << address_.address_family();
    // The result is a reference, so the empty address must outlive the call; it is never deleted.
    static const IPAddress* const kEmpty = new IPAddress();
    return *kEmpty;
  }
  return address_;
}

IPAddress IPRange::broadcast_address() const {
  const int family = address_.address_family();
  if (family != AF_INET && family != AF_INET6) {
    LOG(ERROR) << "Unknown address family " << family;
    return IPAddress();
  }
  const int bits = AddressBits(family);
  return FromNumber(family, ToNumber(address_) | HostMask(bits, length_));
}

std::string IPRange::ToString() const { return absl::StrCat(address_.ToString(), "/", length_); }

std::string IPRange::ToPackedString() const {
  if (empty() || address_.empty()) {
    LOG(ERROR) << "Uninitialized address in IPRange.";
    return "";
  }
  std::string packed(1, static_cast<char>(address_.address_family() == AF_INET
                                              ? length_ + kPackedIPv4Offset
                                              : length_));
  const std::string bytes = address_.ToPackedString();
  size_t n = (length_ + 7) / 8;
  while (n > 0 && bytes[n - 1] == 0) --n;
  packed.append(bytes, 0, n);
  return packed;
}

bool operator<(const IPRange& a, const IPRange& b) {
  // Looking at b first makes two empty ranges equal in order, since neither is less than the
  // other.
  if (b.empty()) return false;
  if (a.empty()) return true;
  if (a.address_ == b.address_) return a.length_ < b.length_;
  return a.address_ < b.address_;
}

uint32_t HashIPRange(const IPRange& range) {
  const uint32_t h = HashIPAddress(range.host());
  if (range.empty()) return h;
  return TOLVAx_util_hash::JenkinsMixInto(h, static_cast<uint32_t>(range.length()));
}

bool StringToIPRange(absl::string_view text, IPRange* out) {
  return ParseRangeText(text, false, out);
}

bool StringToIPRangeAndTruncate(absl::string_view text, IPRange* out) {
  return ParseRangeText(text, true, out);
}

bool PackedStringToIPRange(absl::string_view packed, IPRange* out) {
  if (packed.empty()) return false;
  const int first = static_cast<uint8_t>(packed[0]);
  int length;
  size_t size;
  // The values 129 to 199 and those above 232 stand for no length and are refused.
  if (first <= 128) {
    length = first;
    size = 16;
  } else if (first >= kPackedIPv4Offset && first <= kPackedIPv4Offset + 32) {
    length = first - kPackedIPv4Offset;
    size = 4;
  } else {
    LOG(ERROR) << "Invalid netmask " << first
               << " passed to PackedStringToIPRange. Valid ranges are: 0-" << 128 << " and "
               << kPackedIPv4Offset << "-" << kPackedIPv4Offset + 32 << ".";
    return false;
  }
  const absl::string_view rest = packed.substr(1);
  if (rest.size() > size) return false;
  std::string bytes(rest);
  // Puts back the zero bytes that ToPackedString left out, which also gives the parser one of the
  // two sizes it takes.
  bytes.resize(size, '\0');
  IPAddress ip;
  CHECK(PackedStringToIPAddress(bytes, &ip)) << "Invalid packed IP address of length " << size;
  int truncated_length = length;
  if (ipaddress_internal::TruncateIPAndLength(ip, &truncated_length) != ip) return false;
  if (out != nullptr) *out = IPRange(ip, length);
  return true;
}

bool NetMaskToMaskLength(const IPAddress& mask, int* length) {
  const int family = mask.address_family();
  if (family != AF_INET && family != AF_INET6) return false;
  const int bits = AddressBits(family);
  const absl::uint128 v = ToNumber(mask);
  int ones = 0;
  while (ones < bits && ((v >> (bits - 1 - ones)) & 1) != 0) ++ones;
  if (v != PrefixMask(bits, ones)) return false;
  *length = ones;
  return true;
}

bool MaskLengthToIPAddress(int family, int length, IPAddress* mask) {
  if ((family != AF_INET && family != AF_INET6) || length < 0) return false;
  const int bits = family == AF_INET ? 32 : 128;
  if (length > bits) return false;
  *mask = FromNumber(family, PrefixMask(bits, length));
  return true;
}

bool IPAddressPlusN(const IPAddress& address, absl::int128 n, IPAddress* result) {
  const int family = address.address_family();
  if (family != AF_INET && family != AF_INET6) {
    LOG(ERROR) << "Invalid address family " << family;
    return false;
  }
  if (n == 0) {
    *result = address;
    return true;
  }
  const absl::uint128 v = ToNumber(address);
  absl::uint128 r;
  if (family == AF_INET) {
    const absl::int128 limit = (absl::int128(1) << 32) - 1;
    // Larger steps would go round the IPv4 space at least once, which the comparison at the end
    // could not detect.
    if (n > limit || n < -limit) return false;
    r = (v + static_cast<absl::uint128>(n)) & 0xffffffffu;
  } else {
    r = v + static_cast<absl::uint128>(n);
  }
  *result = FromNumber(family, r);
  return n > 0 ? r > v : r <= v;
}

bool IsRangeIndexValid(const IPRange& range, absl::uint128 index) {
  const int bits = AddressBits(range.host().address_family());
  if (bits < 0) return false;
  if (bits == 128 && range.length() == 0) return true;
  return index <= HostMask(bits, range.length());
}

IPAddress NthAddressInRange(const IPRange& range, absl::uint128 index) {
  const int family = range.host().address_family();
  if (family != AF_INET && family != AF_INET6) {
    LOG(ERROR) << "NthAddressInRange of IPRange with invalid address family: " << family;
    return IPAddress();
  }
  if (!IsRangeIndexValid(range, index)) {
    LOG(ERROR) << range << " does not contain index " << index;
    return IPAddress();
  }
  // The index fits in the bits after the prefix, so the sum can't carry into it.
  return FromNumber(family, ToNumber(range.host()) + index);
}

absl::uint128 IndexInRange(const IPRange& range, const IPAddress& address) {
  const int family = range.host().address_family();
  if (family != AF_INET && family != AF_INET6) {
    LOG(ERROR) << "IPRange with invalid address family: " << family;
    return kAllOnes;
  }
  // A copy, because the truncation writes to it. An address belongs to the range if cutting it to
  // this length gives the range's network address.
  int length = range.length();
  if (address.address_family() != family ||
      ipaddress_internal::TruncateIPAndLength(address, &length) != range.host()) {
    LOG(ERROR) << address << " is not within " << range;
    return kAllOnes;
  }
  return ToNumber(address) - ToNumber(range.host());
}

bool IPAddressIntervalToSubnets(const IPAddress& first, const IPAddress& last,
                                std::vector<IPRange>* out) {
  out->clear();
  if (first.empty() || first.address_family() != last.address_family()) return false;
  const int bits = AddressBits(first.address_family());
  if (bits < 0) return false;
  // On numbers: the stored IPv6 bytes order otherwise than addresses do
  // where a compact scope id lies in them.
  const absl::uint128 top = HostMask(bits, 0);
  const absl::uint128 high = ToNumber(last);
  absl::uint128 cur = ToNumber(first);
  while (cur <= high) {
    int best = bits;
    for (int length = bits - 1; length >= 0; --length) {
      const absl::uint128 host = HostMask(bits, length);
      // A shorter prefix can't pass once a longer one fails, since its block has more low bits to
      // be clear and ends no earlier.
      if ((cur & host) != 0 || (cur | host) > high) break;
      best = length;
    }
    out->push_back(IPRange(FromNumber(first.address_family(), cur), best));
    const absl::uint128 end = cur | HostMask(bits, best);
    // After the last IPv6 address, end + 1 would wrap to 0 and the loop would start over.
    if (end == top) break;
    cur = end + 1;
  }
  // Empty when first lies after last, as the loop then doesn't run.
  return !out->empty();
}

bool SubtractIPRange(const IPRange& outer, const IPRange& inner, std::vector<IPRange>* out) {
  out->clear();
  if (outer.empty() || inner.empty() || outer.length() >= inner.length() ||
      outer.host().address_family() != inner.host().address_family()) {
    return false;
  }
  int outer_length = outer.length();
  if (ipaddress_internal::TruncateIPAndLength(inner.host(), &outer_length) != outer.host()) {
    return false;
  }
  const int family = inner.host().address_family();
  if (family != AF_INET && family != AF_INET6) {
    LOG(FATAL) << "Unknown address family " << family;
  }
  const int bits = AddressBits(family);
  const absl::uint128 v = ToNumber(inner.host());
  for (int length = inner.length(); length > outer.length(); --length) {
    const absl::uint128 sibling =
        (v & PrefixMask(bits, length)) ^ (absl::uint128(1) << (bits - length));
    out->push_back(IPRange(FromNumber(family, sibling), length));
  }
  return true;
}

IPAddress ChooseRandomIPAddress(const IPRange& range) {
  const int family = range.host().address_family();
  if (range.empty() || (family != AF_INET && family != AF_INET6)) {
    LOG(ERROR) << "Cannot choose from uninitialized range";
    return IPAddress();
  }
  absl::BitGen gen;
  const int length = range.length();
  // Stays 0 for an IPv6 /128, which holds just its own address.
  absl::uint128 index = 0;
  if (family == AF_INET) {
    index = length == 0 ? absl::Uniform<uint32_t>(gen)
                        : absl::Uniform<uint64_t>(gen, 0, uint64_t{1} << (32 - length));
  } else if (length == 0) {
    index = absl::MakeUint128(absl::Uniform<uint64_t>(gen), absl::Uniform<uint64_t>(gen));
  } else if (length < 64) {
    // The index has 128 - length bits: the low 64 are drawn whole and the rest here, from 0 to
    // 65535 for a /48.
    const uint64_t high = absl::Uniform<uint64_t>(absl::IntervalClosed, gen, 0,
                                                  (uint64_t{1} << (64 - length)) - 1);
    index = absl::MakeUint128(high, absl::Uniform<uint64_t>(gen));
  } else if (length == 64) {
    // Kept apart because the next branch would shift a 64-bit one by 64, which is undefined;
    // length 0 has its own branch for the same reason.
    index = absl::Uniform<uint64_t>(gen);
  } else if (length < 128) {
    index = absl::Uniform<uint64_t>(absl::IntervalClosed, gen, 0,
                                    (uint64_t{1} << (128 - length)) - 1);
  }
  return NthAddressInRange(range, index);
}

bool Get6to4IPv6Range(const IPRange& ipv4_range, IPRange* ipv6_range) {
  if (ipv4_range.host().address_family() != AF_INET || ipv4_range.empty()) return false;
  in6_addr a;
  std::memset(&a, 0, sizeof(a));
  a.s6_addr[0] = 0x20;
  a.s6_addr[1] = 0x02;
  const in_addr v4 = ipv4_range.host().ipv4_address();
  std::memcpy(a.s6_addr + 2, &v4, 4);
  *ipv6_range = IPRange(IPAddress(a), ipv4_range.length() + 16);
  return true;
}

bool AbslParseFlag(absl::string_view text, IPRange* out, std::string* error) {
  if (text.empty()) {
    *out = IPRange();
    return true;
  }
  // Bits after the prefix are refused here, not cut off, and a failed parse leaves the old value
  // in place.
  if (StringToIPRange(text, out)) return true;
  *error = absl::StrCat("not an IP range: ", text);
  return false;
}

std::string AbslUnparseFlag(const IPRange& range) {
  return range.empty() ? "" : range.ToString();
}

std::string IPRangeLogText(const IPRange& range) {
  return range.empty() ? "<uninitialized IPRange>" : range.ToString();
}

std::ostream& operator<<(std::ostream& os, const IPRange& range) {
  return os << IPRangeLogText(range);
}

}  // namespace net_base
