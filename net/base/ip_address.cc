/*
 * Implements IP and socket addresses as values: parsing them from text, packed bytes, PTR names
 * and sockaddr, printing them back, classifying them and extracting IPv4 addresses embedded in
 * IPv6. An address is a 16-byte buffer with a family; IPv4 fills the first four bytes, and a
 * link-local IPv6 address keeps its scope id inside the buffer, in bytes 4 to 7. Code that wants
 * the plain address must therefore go through ipv6_address(), which clears those bytes, while
 * equality compares the buffer as it is. The bool parsers write their output only on success and
 * accept a null output. Text with a zone goes through getaddrinfo, limited to numeric hosts.
 */
#include "net/base/ip_address.h"

#include <arpa/inet.h>
#include <errno.h>
#include <net/if.h>

#include <cstdio>
#include <cstring>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/random/random.h"
#include "absl/status/status.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "strings/pieces/hostport.h"
#include "util/hash/jenkins_mix.h"
#include "util/hash/string_hash.h"
#include "util/status/status.h"

namespace net_base {
namespace {

using TOLVAx_util_hash::JenkinsMixInto;

// Our two loopback prefixes (fd00::/8, /64 each).
constexpr char kUlaLoopbackRange[] = "fd7f:7f7f:7f7f:1::";
// Membership is tested on the first 8 bytes only, so the two ranges differ just in their fourth
// group, 1 against 2.
constexpr char kUlaMachineRange[] = "fd7f:7f7f:7f7f:2::";

// Every IPv4 address that GetCoercedIPv4Address derives by hashing depends on this seed, so
// changing it changes them all.
constexpr uint32_t kCoerceSeed = 314159265;

in6_addr ZeroIn6() {
  in6_addr a;
  std::memset(&a, 0, sizeof(a));
  return a;
}

// True for fe80:0::/32 and ff02:0::/32, the addresses whose bytes 4 to 7 can hold a scope id.
// Those bytes are not looked at, because in a stored address they may already contain one.
bool IsScopedShape(const uint8_t* b) {
  return ((b[0] == 0xfe && b[1] == 0x80) || (b[0] == 0xff && b[1] == 0x02)) && b[2] == 0 &&
         b[3] == 0;
}

// Link-local unicast or link-local multicast.
bool UsesScopeIds(const uint8_t* b) {
  // The mask keeps the top two bits of the second byte, so fe80 through febf match. That is wider
  // than IsScopedShape: fe81::1 uses scope ids but has no room to store one here.
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return true;
  // The low four bits are the multicast scope, 2 for link-local, and the high four are flags. ff02
  // and ff12 match, while ff32 is left out.
  return b[0] == 0xff && (b[1] & 0x0f) == 2 && (b[1] >> 4) != 3;
}

uint32_t ReadBig32(const uint8_t* b) {
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}
void WriteBig32(uint32_t v, uint8_t* b) {
  b[0] = v >> 24;
  b[1] = v >> 16;
  b[2] = v >> 8;
  b[3] = v;
}
// Feeds the hash functions. Assembling the number with shifts gives the same hash on hosts of
// either byte order.
uint32_t ReadLittle32(const uint8_t* b) {
  return (uint32_t{b[3]} << 24) | (uint32_t{b[2]} << 16) | (uint32_t{b[1]} << 8) | b[0];
}

// The pointer leads into `a` and is valid only as long as `a` is. Callers therefore put the result
// of ipv6_address() into a local before taking its bytes.
const uint8_t* Bytes(const in6_addr& a) { return a.s6_addr; }

[[noreturn]] void UnknownFamily(int family) {
  LOG(FATAL) << "Unknown address family " << family;
  abort();
}

IPAddress FromIPv4Bytes(const uint8_t* b) {
  in_addr a;
  std::memcpy(&a, b, 4);
  return IPAddress(a);
}

// Strict dotted quad into 4 bytes.
bool ParseIPv4(absl::string_view text, uint8_t out[4]) {
  int part = 0;
  size_t i = 0;
  uint8_t bytes[4];
  while (part < 4) {
    if (i >= text.size() || !absl::ascii_isdigit(text[i])) return false;
    // A lone "0" is accepted but "01" is not, since some parsers read a leading zero as octal.
    if (text[i] == '0' && i + 1 < text.size() && absl::ascii_isdigit(text[i + 1])) return false;
    int value = 0;
    while (i < text.size() && absl::ascii_isdigit(text[i])) {
      value = value * 10 + (text[i] - '0');
      // Checking inside the loop also stops a long run of digits before `value` can overflow.
      if (value > 255) return false;
      ++i;
    }
    bytes[part++] = static_cast<uint8_t>(value);
    if (part < 4) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
  }
  if (i != text.size()) return false;
  std::memcpy(out, bytes, 4);
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Strict IPv6 text into 16 bytes.
bool ParseIPv6(absl::string_view text, uint8_t out[16]) {
  if (text.size() < 2) return false;
  uint16_t groups[8] = {0};
  int count = 0;
  int gap = -1;  // group index where "::" stands
  size_t i = 0;
  // A leading colon is valid only as part of "::". The gap then stands before group 0, and "::"
  // alone is the all-zero address.
  if (text[0] == ':') {
    if (text[1] != ':') return false;
    gap = 0;
    i = 2;
    if (i == text.size()) {
      std::memset(out, 0, 16);
      return true;
    }
  }
  uint8_t v4[4];
  bool has_v4 = false;
  while (true) {
    // One group (or an IPv4 tail) starts at i.
    const size_t start = i;
    int value = 0;
    int digits = 0;
    // Reads up to four hexadecimal digits. The first number of an IPv4 tail passes through here
    // too, since its decimal digits are also hexadecimal ones.
    for (int h; i < text.size() && (h = HexValue(text[i])) >= 0; ++i) {
      if (++digits > 4) return false;
      value = value * 16 + h;
    }
    if (i < text.size() && text[i] == '.') {
      // The tail is parsed again from its start as decimal. It takes the place of two groups, so
      // at most six may come before it.
      if (count > 6 || !ParseIPv4(text.substr(start), v4)) return false;
      has_v4 = true;
      count += 2;
      break;
    }
    if (digits == 0) return false;
    if (count >= 8) return false;
    groups[count++] = static_cast<uint16_t>(value);
    if (i == text.size()) break;
    if (text[i] != ':') return false;
    ++i;
    if (i < text.size() && text[i] == ':') {
      // A second "::" would leave it open how many zero groups each one stands for.
      if (gap >= 0) return false;
      gap = count;
      ++i;
      if (i == text.size()) break;
    } else if (i == text.size()) {
      return false;  // a lone trailing ":"
    }
    if (count >= 8) return false;  // a ":" after the eighth group
  }
  if (count > 8) return false;
  // With a gap at least one group must be missing, so at most seven are written; without one there
  // must be exactly eight.
  if (gap >= 0 ? count >= 8 : count != 8) return false;
  uint8_t bytes[16] = {0};
  const int groups_only = has_v4 ? count - 2 : count;
  // Groups before the gap at the front, the rest at the back.
  const int before = gap >= 0 ? gap : groups_only;
  for (int g = 0; g < before; ++g) {
    bytes[2 * g] = groups[g] >> 8;
    bytes[2 * g + 1] = groups[g] & 0xff;
  }
  const int after = groups_only - before;
  const int tail_start = 8 - (has_v4 ? 2 : 0) - after;
  for (int g = 0; g < after; ++g) {
    bytes[2 * (tail_start + g)] = groups[before + g] >> 8;
    bytes[2 * (tail_start + g) + 1] = groups[before + g] & 0xff;
  }
  if (has_v4) std::memcpy(bytes + 12, v4, 4);
  std::memcpy(out, bytes, 16);
  return true;
}

// Writes 1 to 3 digits and returns the position after them. Past 99 the tens digit is written even
// when it is 0, so 105 gives '1', '0', '5'.
char* WriteOctet(unsigned v, char* p) {
  if (v >= 100) {
    *p++ = static_cast<char>('0' + v / 100);
    v %= 100;
    *p++ = static_cast<char>('0' + v / 10);
  } else if (v >= 10) {
    *p++ = static_cast<char>('0' + v / 10);
  }
  *p++ = static_cast<char>('0' + v % 10);
  return p;
}

char* WriteIPv4(const uint8_t* b, char* p) {
  for (int k = 0; k < 4; ++k) {
    if (k > 0) *p++ = '.';
    p = WriteOctet(b[k], p);
  }
  *p = '\0';
  // Points at the terminating NUL, so a caller can get the length by subtraction.
  return p;
}

// A group in lower-case hexadecimal without leading zeros.
char* WriteGroup(unsigned v, char* p) {
  static constexpr char kHex[] = "0123456789abcdef";
  bool started = false;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const unsigned nibble = (v >> shift) & 0xf;
    // Zeros are skipped until a digit has been written, but the last one is always written: 0x0db8
    // gives "db8" and 0 gives "0".
    if (nibble != 0 || started || shift == 0) {
      *p++ = kHex[nibble];
      started = true;
    }
  }
  return p;
}

char* WriteIPv6(const uint8_t* b, char* p) {
  bool zero8 = true;
  for (int k = 0; k < 8; ++k) zero8 = zero8 && b[k] == 0;
  if (zero8) {
    // An IPv4-mapped address prints with a dotted tail, as ::ffff:1.2.3.4.
    if (b[8] == 0 && b[9] == 0 && b[10] == 0xff && b[11] == 0xff) {
      std::memcpy(p, "::ffff:", 7);
      return WriteIPv4(b + 12, p + 7);
    }
    // Other addresses with 12 leading zero bytes get the dotted form only if byte 12 or 13 is set.
    // This keeps "::" and "::1" in their usual spelling.
    if (b[8] == 0 && b[9] == 0 && b[10] == 0 && b[11] == 0 && (b[12] != 0 || b[13] != 0)) {
      *p++ = ':';
      *p++ = ':';
      return WriteIPv4(b + 12, p);
    }
  }
  uint16_t g[8];
  for (int k = 0; k < 8; ++k) g[k] = static_cast<uint16_t>((b[2 * k] << 8) | b[2 * k + 1]);
  // Starting at length 1 means that a single zero group is never shortened. The strict comparison
  // below keeps the first of several equally long runs.
  int best = -1, best_len = 1;
  for (int k = 0; k < 8;) {
    if (g[k] != 0) {
      ++k;
      continue;
    }
    int e = k;
    while (e < 8 && g[e] == 0) ++e;
    if (e - k > best_len) {
      best = k;
      best_len = e - k;
    }
    k = e;
  }
  for (int k = 0; k < 8; ++k) {
    // The group before the gap has already written one colon, so one more completes "::"; at the
    // very start both are needed. The loop's own ++k accounts for the last group of the run.
    if (k == best) {
      *p++ = ':';
      if (k == 0) *p++ = ':';
      k += best_len - 1;
      continue;
    }
    p = WriteGroup(g[k], p);
    if (k != 7) *p++ = ':';
  }
  *p = '\0';
  return p;
}

// Puts the EAI name in front of the resolver's text. Only EAI_AGAIN becomes Unavailable, the code
// that suggests a retry.
absl::Status ResolverError(int code) {
  const std::string text = gai_strerror(code);
  switch (code) {
    case EAI_AGAIN: return absl::UnavailableError("EAI_AGAIN: " + text);
    case EAI_BADFLAGS: return absl::InvalidArgumentError("EAI_BADFLAGS: " + text);
    case EAI_FAIL: return absl::NotFoundError("EAI_FAIL: " + text);
    case EAI_FAMILY: return absl::InvalidArgumentError("EAI_FAMILY: " + text);
    case EAI_MEMORY: return absl::ResourceExhaustedError("EAI_MEMORY: " + text);
    case EAI_NONAME: return absl::NotFoundError("EAI_NONAME: " + text);
    case EAI_SERVICE: return absl::InvalidArgumentError("EAI_SERVICE: " + text);
    case EAI_SOCKTYPE: return absl::InvalidArgumentError("EAI_SOCKTYPE: " + text);
    // For this code the actual cause is in errno, so the status is derived from that.
    case EAI_SYSTEM: return util::ErrnoToCanonicalStatus(errno, "getaddrinfo EAI_SYSTEM");
    default:
      return absl::UnknownError(absl::StrCat("getaddrinfo returned ", code, " (", text, ")"));
  }
}

enum class LoopbackMode { kCanonical, kLoopback, kMachine };

bool IsLoopbackIn(const IPAddress& a, LoopbackMode mode) {
  switch (a.address_family()) {
    case AF_INET: {
      const uint8_t* b = Bytes(a.stored_bytes());
      if (mode == LoopbackMode::kCanonical) return ReadBig32(b) == 0x7f000001;
      return b[0] == 127;
    }
    case AF_INET6: {
      if (a == IPAddress::Loopback6()) return true;
      const in6_addr bytes = a.ipv6_address();
      if (mode != LoopbackMode::kCanonical &&
          std::memcmp(bytes.s6_addr, Bytes(UlaIPv6LoopbackRange().stored_bytes()), 8) == 0) {
        return true;
      }
      if (mode == LoopbackMode::kMachine &&
          std::memcmp(bytes.s6_addr, Bytes(UlaIPv6MachineRange().stored_bytes()), 8) == 0) {
        return true;
      }
      IPAddress v4;
      return GetMappedIPv4Address(a, &v4) && IsLoopbackIn(v4, mode);
    }
    case AF_UNSPEC:
      LOG(ERROR) << "Calling IsLoopbackIPAddress() on an empty IPAddress";
      return false;
    default:
      LOG(ERROR) << "Calling IsLoopbackIPAddress() on an IPAddress "
                 << "with unknown address family " << a.address_family();
      return false;
  }
}

bool ToFamily(int family, const SocketAddress& address, bool for_bind,
              sockaddr_storage* storage, unsigned* length) {
  std::memset(storage, 0, sizeof(*storage));
  const IPAddress& host = address.host();
  const int own = host.address_family();
  // Family 0 asks for the address's own family.
  const int target = family == 0 ? own : family;
  // An empty address is given port 0 without calling port(), which would log an error.
  const uint16_t port = htons(host.empty() ? 0 : address.port());
  if (target == AF_INET6 && (own == AF_INET || own == AF_INET6)) {
    auto* sin6 = reinterpret_cast<sockaddr_in6*>(storage);
    sin6->sin6_family = AF_INET6;
    sin6->sin6_port = port;
    if (own == AF_INET) {
      sin6->sin6_addr = (for_bind && IsAnyIPAddress(host)) ? in6addr_any
                                                           : DualstackIPAddress(host).ipv6_address();
    } else {
      sin6->sin6_addr = host.ipv6_address();
      sin6->sin6_scope_id = host.scope_id();
    }
    *length = sizeof(sockaddr_in6);
    return true;
  }
  // The only IPv6 address that converts to IPv4 is "::". Its sin_addr is left as the memset above
  // made it, which is 0.0.0.0.
  if (target == AF_INET && (own == AF_INET || (own == AF_INET6 && IsAnyIPAddress(host)))) {
    auto* sin = reinterpret_cast<sockaddr_in*>(storage);
    sin->sin_family = AF_INET;
    sin->sin_port = port;
    if (own == AF_INET) sin->sin_addr = host.ipv4_address();
    *length = sizeof(sockaddr_in);
    return true;
  }
  LOG(WARNING) << "Can't convert address family " << own << " to " << target;
  // On failure the storage does not stay all zero, which would read as AF_UNSPEC: the family is
  // set to 255 and the length to 0.
  storage->ss_family = 255;
  *length = 0;
  return false;
}

bool SplitSocketText(absl::string_view text, int default_port, absl::string_view* host,
                     uint16_t* port) {
  return TOLVAx_strings::ParseHostOptionalPort(text, default_port, host, port);
}

bool ParseSocket(absl::string_view text, int default_port, SocketAddress* out) {
  absl::string_view host;
  uint16_t port;
  if (!SplitSocketText(text, default_port, &host, &port)) return false;
  IPAddress ip;
  if (!StringToIPAddress(host, &ip)) return false;
  const bool bracketed = !text.empty() && text.front() == '[';
  if (bracketed != (ip.address_family() == AF_INET6)) return false;
  if (out != nullptr) *out = SocketAddress(ip, port);
  return true;
}

}  // namespace

IPAddress::IPAddress() : address_(ZeroIn6()), address_family_(AF_UNSPEC) {}

// IPv4 occupies the first four bytes, in network order; the other twelve stay zero.
IPAddress::IPAddress(const in_addr& address) : address_(ZeroIn6()), address_family_(AF_INET) {
  std::memcpy(address_.s6_addr, &address, 4);
}

IPAddress::IPAddress(const in6_addr& address, unsigned scope_id)
    : address_(address), address_family_(AF_INET6) {
  uint8_t* b = address_.s6_addr;
  // A scope id given for an address that does not use them is dropped without a message.
  if (!UsesScopeIds(b)) return;
  if (IsScopedShape(b)) {
    // Written even when scope_id is 0, so that in an address of this shape bytes 4 to 7 always
    // mean the scope id. Whatever the caller's address held there is replaced;
    // MakeIPAddressWithScopeId checks for that before it stores a non-zero id.
    WriteBig32(scope_id, b + 4);
  } else if (scope_id != 0) {
    LOG(WARNING) << "Discarding scope_id; cannot be compactly stored.";
  }
}

IPAddress IPAddress::Any4() { return HostUInt32ToIPAddress(INADDR_ANY); }
IPAddress IPAddress::Loopback4() { return HostUInt32ToIPAddress(INADDR_LOOPBACK); }
IPAddress IPAddress::Any6() { return IPAddress(in6addr_any); }
IPAddress IPAddress::Loopback6() { return IPAddress(in6addr_loopback); }

// Must not be called on an empty address, which fails the CHECK. An IPv6 address is logged and
// coerced instead; the nested call then sees AF_INET and does not recurse further.
in_addr IPAddress::ipv4_address() const {
  CHECK(address_family_ == AF_INET || address_family_ == AF_INET6)
      << "AF_INET == address_family_";
  if (address_family_ == AF_INET6) {
    LOG(ERROR) << "Trying to call ipv4_address() on the IPv6 address " << ToString()
               << " -- returning IPv4-coerced address as a last measure.";
    return GetCoercedIPv4Address(*this).ipv4_address();
  }
  in_addr a;
  std::memcpy(&a, address_.s6_addr, 4);
  return a;
}

// Returns the address without its scope id. An IPv4 address is logged and returned in mapped form,
// and an empty one fails the CHECK.
in6_addr IPAddress::ipv6_address() const {
  CHECK(address_family_ == AF_INET || address_family_ == AF_INET6)
      << "AF_INET6 == address_family_";
  if (address_family_ == AF_INET) {
    LOG(ERROR) << "Trying to call ipv6_address() on the IPv4 address " << ToString()
               << " -- returning IPv6 mapped address as a last measure.";
    return DualstackIPAddress(*this).ipv6_address();
  }
  in6_addr a = address_;
  if (IsScopedShape(a.s6_addr)) std::memset(a.s6_addr + 4, 0, 4);
  return a;
}

uint32_t IPAddress::scope_id() const {
  if (address_family_ != AF_INET6 || !IsScopedShape(address_.s6_addr)) return 0;
  return ReadBig32(address_.s6_addr + 4);
}

std::string IPAddress::ToString() const {
  char buffer[kMaxTextLength];
  // The length comes from the pointer ToCharBuf returns, which stands at the terminating NUL.
  return std::string(buffer, ToCharBuf(buffer) - buffer);
}

// Writes the text and a NUL into `buffer`, which must hold kMaxTextLength bytes, and returns the
// position of the NUL. The scope id is left out; an empty address gives an empty string and an
// error in the log.
char* IPAddress::ToCharBuf(char* buffer) const {
  switch (address_family_) {
    case AF_INET:
      return WriteIPv4(address_.s6_addr, buffer);
    case AF_INET6: {
      const in6_addr a = ipv6_address();
      return WriteIPv6(a.s6_addr, buffer);
    }
    case AF_UNSPEC:
      LOG(ERROR) << "Calling ToCharBuf() on an empty IPAddress";
      *buffer = '\0';
      return buffer;
    default:
      UnknownFamily(address_family_);
  }
}

// Gives 4 or 16 bytes in network order, and that length is how PackedStringToIPAddress tells the
// families apart. The scope id does not survive packing.
std::string IPAddress::ToPackedString() const {
  switch (address_family_) {
    case AF_INET:
      return std::string(reinterpret_cast<const char*>(address_.s6_addr), 4);
    case AF_INET6: {
      if (scope_id() != 0) VLOG(2) << "ToPackedString() dropping scope ID";
      const in6_addr a = ipv6_address();
      return std::string(reinterpret_cast<const char*>(a.s6_addr), 16);
    }
    case AF_UNSPEC:
      LOG(ERROR) << "Calling ToPackedString() on an empty IPAddress";
      return "";
    default:
      UnknownFamily(address_family_);
  }
}

bool operator==(const IPAddress& a, const IPAddress& b) {
  if (a.address_family_ != b.address_family_) return false;
  switch (a.address_family_) {
    case AF_INET: return std::memcmp(a.address_.s6_addr, b.address_.s6_addr, 4) == 0;
    // The buffer includes the scope id, so fe80::1 on interface 1 differs from fe80::1 on
    // interface 2.
    case AF_INET6: return std::memcmp(a.address_.s6_addr, b.address_.s6_addr, 16) == 0;
    default: return true;
  }
}

// Orders by family, then by numeric value, then by scope id. The last step is needed to agree with
// ==, because the 128-bit number leaves the scope id out.
bool operator<(const IPAddress& a, const IPAddress& b) {
  if (a.address_family_ != b.address_family_) return a.address_family_ < b.address_family_;
  switch (a.address_family_) {
    case AF_UNSPEC: return false;
    case AF_INET: return IPAddressToHostUInt32(a) < IPAddressToHostUInt32(b);
    case AF_INET6: {
      const absl::uint128 x = IPAddressToUInt128(a), y = IPAddressToUInt128(b);
      if (x != y) return x < y;
      return a.scope_id() < b.scope_id();
    }
    default: UnknownFamily(a.address_family_);
  }
}

uint32_t HashIPAddress(const IPAddress& address) {
  switch (address.address_family()) {
    case AF_UNSPEC: return 0;
    case AF_INET: return JenkinsMixInto(ReadLittle32(Bytes(address.stored_bytes())), AF_INET);
    case AF_INET6: {
      const in6_addr a = address.ipv6_address();
      const uint8_t* b = a.s6_addr;
      uint32_t h = JenkinsMixInto(ReadLittle32(b), ReadLittle32(b + 4)) ^
                   JenkinsMixInto(ReadLittle32(b + 8), ReadLittle32(b + 12));
      // The bytes hashed above are free of the scope id, so it is mixed in separately, and only
      // when there is one.
      if (address.scope_id() != 0) h ^= JenkinsMixInto(address.scope_id(), AF_INET6);
      return h;
    }
    default: UnknownFamily(address.address_family());
  }
}

IPAddress HostUInt32ToIPAddress(uint32_t address) {
  in_addr a;
  a.s_addr = htonl(address);
  return IPAddress(a);
}

IPAddress UInt128ToIPAddress(absl::uint128 value) {
  in6_addr a;
  // Fills from the last byte, taking the lowest 8 bits each time, so the value 1 becomes ::1.
  for (int k = 15; k >= 0; --k) {
    a.s6_addr[k] = static_cast<uint8_t>(absl::Uint128Low64(value) & 0xff);
    value >>= 8;
  }
  return IPAddress(a, 0);
}

// The scope id is not part of the number. An IPv4 argument is converted in its mapped form, with
// an error logged by ipv6_address().
absl::uint128 IPAddressToUInt128(const IPAddress& ipv6) {
  const in6_addr a = ipv6.ipv6_address();
  absl::uint128 v = 0;
  for (int k = 0; k < 16; ++k) v = (v << 8) | a.s6_addr[k];
  return v;
}

uint32_t IPAddressToHostUInt32(const IPAddress& ipv4) {
  const in_addr a = ipv4.ipv4_address();
  return ntohl(a.s_addr);
}

// Reports as an error what the constructor would silently drop or overwrite. A scope id of 0 skips
// all the checks.
absl::StatusOr<IPAddress> MakeIPAddressWithScopeId(const in6_addr& address, unsigned scope_id) {
  if (scope_id == 0) return IPAddress(address, 0);
  const uint8_t* b = address.s6_addr;
  if (!UsesScopeIds(b)) return absl::InvalidArgumentError("address does not use scope_ids");
  if (!IsScopedShape(b)) return absl::InvalidArgumentError("address cannot use compact scope_ids");
  // Bytes 4 to 7 belong to the address itself here, and storing the scope id would destroy them.
  if (ReadBig32(b + 4) != 0) {
    return absl::InvalidArgumentError("address cannot safely compact scope_id");
  }
  return IPAddress(address, scope_id);
}

absl::StatusOr<IPAddress> MakeIPAddressWithScopeId(const in6_addr& address,
                                                   absl::string_view interface) {
  // if_nametoindex needs a NUL-terminated string, which a string_view does not promise, hence the
  // copy.
  const std::string name(interface.substr(0, IF_NAMESIZE - 1));
  const unsigned index = if_nametoindex(name.c_str());
  if (index == 0) return absl::InvalidArgumentError(absl::StrCat("bad interface: ", interface));
  return MakeIPAddressWithScopeId(address, index);
}

bool StringToIPAddress(absl::string_view text, IPAddress* out) {
  uint8_t bytes[16];
  // Trying IPv4 first cannot take text away from IPv6, because a valid IPv6 text contains a colon
  // and ParseIPv4 refuses it.
  if (ParseIPv4(text, bytes)) {
    if (out != nullptr) *out = FromIPv4Bytes(bytes);
    return true;
  }
  if (!ParseIPv6(text, bytes)) return false;
  in6_addr a;
  std::memcpy(a.s6_addr, bytes, 16);
  if (out != nullptr) *out = IPAddress(a, 0);
  return true;
}

absl::StatusOr<IPAddress> StringToIPAddressWithOptionalScope(absl::string_view text) {
  const size_t percent = text.rfind('%');
  // Without a zone the strict parser decides, and getaddrinfo is not involved.
  if (percent == absl::string_view::npos) {
    IPAddress ip;
    if (!StringToIPAddress(text, &ip)) return absl::InvalidArgumentError("bad IP string literal");
    return ip;
  }
  if (percent + 1 == text.size()) return absl::InvalidArgumentError("missing zone_id");
  // Numeric only: nothing is looked up beyond the interface table.
  addrinfo hints;
  std::memset(&hints, 0, sizeof(hints));
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  hints.ai_family = AF_INET6;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  addrinfo* result = nullptr;
  const std::string host(text);
  // c_str() ends at the first NUL, so anything after one would be ignored instead of refused.
  if (host.find('\0') != std::string::npos) return absl::InvalidArgumentError("bad IP string literal");
  const int code = getaddrinfo(host.c_str(), nullptr, &hints, &result);
  if (code != 0) return ResolverError(code);
  // Stays in place as the answer if getaddrinfo reports success but returns no usable IPv6
  // address.
  absl::StatusOr<IPAddress> out =
      absl::InternalError("getaddrinfo returned nonsensical response");
  if (result != nullptr && result->ai_addr != nullptr &&
      result->ai_addrlen >= sizeof(sockaddr_in6)) {
    const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(result->ai_addr);
    out = MakeIPAddressWithScopeId(sin6->sin6_addr, sin6->sin6_scope_id);
  }
  // `sin6` points into this list, so it is freed only after the address has been copied into
  // `out`.
  freeaddrinfo(result);
  return out;
}

// Ends the program when the text does not parse, so it is meant for text known to be valid, like
// the range constants above.
IPAddress StringToIPAddressOrDie(absl::string_view text) {
  IPAddress ip;
  CHECK(StringToIPAddress(text, &ip)) << "Invalid IP " << text;
  return ip;
}
IPAddress StringToIPAddressOrDie(const char* text) {
  return StringToIPAddressOrDie(absl::string_view(text));
}

// The length alone chooses the family: 4 bytes are IPv4, 16 are IPv6, and any other size is
// refused.
bool PackedStringToIPAddress(absl::string_view packed, IPAddress* out) {
  if (packed.size() == 4) {
    if (out != nullptr) *out = FromIPv4Bytes(reinterpret_cast<const uint8_t*>(packed.data()));
    return true;
  }
  if (packed.size() != 16) return false;
  in6_addr a;
  std::memcpy(a.s6_addr, packed.data(), 16);
  if (out != nullptr) *out = IPAddress(a, 0);
  return true;
}

// Takes exactly 32 hexadecimal digits in either case, two per byte, with no separators.
bool ColonlessHexToIPv6Address(absl::string_view text, IPAddress* out) {
  if (text.size() != 32) return false;
  uint8_t bytes[16];
  for (int k = 0; k < 16; ++k) {
    const int hi = HexValue(text[2 * k]), lo = HexValue(text[2 * k + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[k] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return PackedStringToIPAddress(absl::string_view(reinterpret_cast<char*>(bytes), 16), out);
}

bool PTRStringToIPAddress(absl::string_view text, IPAddress* out) {
  if (text.empty()) return false;
  // One final dot, as in a fully qualified DNS name, is accepted.
  if (text.back() == '.') text.remove_suffix(1);
  if (absl::ConsumeSuffix(&text, ".in-addr.arpa")) {
    uint8_t b[4];
    if (!ParseIPv4(text, b)) return false;
    // PTR names list the bytes last to first, so "3.2.1.10.in-addr.arpa" means 10.1.2.3.
    const uint8_t r[4] = {b[3], b[2], b[1], b[0]};
    if (out != nullptr) *out = FromIPv4Bytes(r);
    return true;
  }
  // 32 digits with 31 dots between them make the 63 characters.
  if (!absl::ConsumeSuffix(&text, ".ip6.arpa") || text.size() != 63) return false;
  std::string hex(32, '0');
  for (int k = 0; k < 32; ++k) {
    if (k > 0 && text[2 * k - 1] != '.') return false;
    // The name starts with the lowest digit, so digit k goes to place 31 - k of the ordinary
    // order. Characters that are not hexadecimal are caught by the call below.
    hex[31 - k] = text[2 * k];
  }
  return ColonlessHexToIPv6Address(hex, out);
}

std::string IPAddressToStringWithScopeId(const IPAddress& address) {
  std::string text = address.ToString();
  if (address.scope_id() != 0) absl::StrAppend(&text, "%", address.scope_id());
  return text;
}

std::string IPAddressToStringWithInterfaceName(const IPAddress& address) {
  std::string text = address.ToString();
  const uint32_t scope = address.scope_id();
  if (scope == 0) return text;
  char name[IF_NAMESIZE];
  // If the index has no interface any more, the number is printed instead, so the scope is still
  // visible.
  if (if_indextoname(scope, name) != nullptr) return absl::StrCat(text, "%", name);
  return absl::StrCat(text, "%", scope);
}

// Adds the brackets a URI needs to tell the address's colons from the one before a port. The scope
// id is left out.
std::string IPAddressToURIString(const IPAddress& address) {
  if (address.address_family() == AF_INET6) return absl::StrCat("[", address.ToString(), "]");
  return address.ToString();
}

std::string IPAddressToPTRString(const IPAddress& address) {
  switch (address.address_family()) {
    case AF_INET: {
      const uint8_t* b = Bytes(address.stored_bytes());
      return absl::StrCat(b[3], ".", b[2], ".", b[1], ".", b[0], ".in-addr.arpa");
    }
    case AF_INET6: {
      const in6_addr a = address.ipv6_address();
      std::string text;
      // 64 characters of digits and dots plus the 8 of "ip6.arpa".
      text.reserve(72);
      static constexpr char kHex[] = "0123456789abcdef";
      for (int k = 15; k >= 0; --k) {
        // Within each byte the low digit comes first, so that all 32 digits run in reverse.
        // PTRStringToIPAddress undoes exactly this.
        text += kHex[a.s6_addr[k] & 0xf];
        text += '.';
        text += kHex[a.s6_addr[k] >> 4];
        text += '.';
      }
      return text + "ip6.arpa";
    }
    case AF_UNSPEC:
      LOG(ERROR) << "Calling IPAddressToPTRString() on an empty IPAddress";
      return "unspecified.arpa";
    default:
      UnknownFamily(address.address_family());
  }
}

std::string AddressFamilyToString(int family) {
  switch (family) {
    case AF_UNSPEC: return "unspecified";
    case AF_INET: return "IPv4";
    case AF_INET6: return "IPv6";
    default: return "unknown";
  }
}

bool IsAnyIPAddress(const IPAddress& address) {
  switch (address.address_family()) {
    case AF_INET: return IPAddressToHostUInt32(address) == 0;
    case AF_INET6: {
      static const in6_addr kZero = ZeroIn6();
      return std::memcmp(Bytes(address.stored_bytes()), kZero.s6_addr, 16) == 0;
    }
    case AF_UNSPEC:
      LOG(ERROR) << "Calling IsAnyIPAddress() on an empty IPAddress";
      return false;
    default:
      LOG(ERROR) << "Calling IsAnyIPAddress() on an IPAddress "
                 << "with unknown address family " << address.address_family();
      return false;
  }
}

bool IsV4MulticastIPAddress(const IPAddress& address) {
  if (address.address_family() != AF_INET) return false;
  const uint8_t first = Bytes(address.stored_bytes())[0];
  return first >= 224 && first <= 239;
}

bool IsCanonicalLoopbackIPAddress(const IPAddress& address) {
  return IsLoopbackIn(address, LoopbackMode::kCanonical);
}
bool IsLoopbackIPAddress(const IPAddress& address) {
  return IsLoopbackIn(address, LoopbackMode::kLoopback);
}
bool IsMachineLoopbackIPAddress(const IPAddress& address) {
  return IsLoopbackIn(address, LoopbackMode::kMachine);
}

// The range is parsed on first use and kept in a function-local static, so it does not depend on
// the initialization order of other globals.
const IPAddress& UlaIPv6LoopbackRange() {
  static const IPAddress range = StringToIPAddressOrDie(kUlaLoopbackRange);
  return range;
}
const IPAddress& UlaIPv6MachineRange() {
  static const IPAddress range = StringToIPAddressOrDie(kUlaMachineRange);
  return range;
}

bool GetCompatIPv4Address(const IPAddress& ip6, IPAddress* ip4) {
  if (ip6.address_family() != AF_INET6) return false;
  const in6_addr a = ip6.ipv6_address();
  for (int k = 0; k < 12; ++k) {
    if (a.s6_addr[k] != 0) return false;
  }
  // The values 0 and 1 are "::" and "::1", addresses in their own right and not embedded IPv4.
  if (ReadBig32(a.s6_addr + 12) <= 1) return false;
  if (ip4 != nullptr) *ip4 = FromIPv4Bytes(a.s6_addr + 12);
  return true;
}

bool GetMappedIPv4Address(const IPAddress& ip6, IPAddress* ip4) {
  if (ip6.address_family() != AF_INET6) return false;
  const in6_addr a = ip6.ipv6_address();
  for (int k = 0; k < 10; ++k) {
    if (a.s6_addr[k] != 0) return false;
  }
  if (a.s6_addr[10] != 0xff || a.s6_addr[11] != 0xff) return false;
  if (ip4 != nullptr) *ip4 = FromIPv4Bytes(a.s6_addr + 12);
  return true;
}

bool Get6to4IPv4Address(const IPAddress& ip6, IPAddress* ip4) {
  if (ip6.address_family() != AF_INET6) return false;
  const in6_addr a = ip6.ipv6_address();
  if (a.s6_addr[0] != 0x20 || a.s6_addr[1] != 0x02) return false;
  // In a 2002::/16 address the IPv4 address follows the prefix directly: 2002:a01:203:: holds
  // 10.1.2.3.
  if (ip4 != nullptr) *ip4 = FromIPv4Bytes(a.s6_addr + 2);
  return true;
}

bool GetIsatapIPv4Address(const IPAddress& ip6, IPAddress* ip4) {
  if (ip6.address_family() != AF_INET6) return false;
  const in6_addr a = ip6.ipv6_address();
  const uint8_t* b = a.s6_addr;
  // Teredo addresses are left to GetTeredoInfo, whatever their lower half looks like.
  if (ReadBig32(b) == 0x20010000) return false;
  // The interface id must start with 0000:5efe. The mask lets the two lowest bits of byte 8 vary,
  // so 0200:5efe matches too.
  if ((b[8] & ~3) != 0 || b[9] != 0 || b[10] != 0x5e || b[11] != 0xfe) return false;
  if (ip4 != nullptr) *ip4 = FromIPv4Bytes(b + 12);
  return true;
}

bool GetTeredoInfo(const IPAddress& ip6, IPAddress* server, uint16_t* flags, uint16_t* port,
                   IPAddress* client) {
  if (ip6.address_family() != AF_INET6) return false;
  const in6_addr a = ip6.ipv6_address();
  const uint8_t* b = a.s6_addr;
  if (ReadBig32(b) != 0x20010000) return false;
  if (server != nullptr) *server = FromIPv4Bytes(b + 4);
  if (flags != nullptr) *flags = static_cast<uint16_t>((b[8] << 8) | b[9]);
  // Teredo stores the client's port and address with all bits inverted: port 40000, 0x9c40,
  // appears as 0x63bf. Server and flags are stored plainly.
  if (port != nullptr) *port = static_cast<uint16_t>(~((b[10] << 8) | b[11]));
  if (client != nullptr) *client = HostUInt32ToIPAddress(~ReadBig32(b + 12));
  return true;
}

// The first form that matches wins, and the others do not touch `ip4`. For Teredo it is the
// client's address that is returned, not the server's. ISATAP addresses are not considered.
bool GetEmbeddedIPv4ClientAddress(const IPAddress& ip6, IPAddress* ip4) {
  return GetCompatIPv4Address(ip6, ip4) || GetMappedIPv4Address(ip6, ip4) ||
         Get6to4IPv4Address(ip6, ip4) || GetTeredoInfo(ip6, nullptr, nullptr, nullptr, ip4);
}

IPAddress GetCoercedIPv4Address(const IPAddress& address) {
  const int family = address.address_family();
  CHECK(family == AF_INET || family == AF_INET6) << "Unknown address family " << family;
  if (family == AF_INET) return address;
  if (IsAnyIPAddress(address)) return IPAddress::Any4();
  if (address == IPAddress::Loopback6()) return IPAddress::Loopback4();
  uint32_t h;
  IPAddress embedded;
  if (GetEmbeddedIPv4ClientAddress(address, &embedded)) {
    h = TOLVAx_Hash32StringWithSeed(reinterpret_cast<const char*>(Bytes(embedded.stored_bytes())),
                                    4, kCoerceSeed);
  } else {
    const in6_addr a = address.ipv6_address();
    // Only the first 8 bytes are hashed, so all hosts of one /64 network get the same result.
    h = TOLVAx_Hash32StringWithSeed(reinterpret_cast<const char*>(a.s6_addr), 8, kCoerceSeed);
  }
  if (h >= 0xfffffffe) h = 0xfffffffe;
  // The low byte of `h` becomes the first octet, so setting its top three bits makes that 224 or
  // more. A hash of 0x12345601 turns into 0x123456e1, which is 225.86.52.18.
  h |= 0xe0;
  if (h == 0xffffffff) h = 0xfeffffff;
  const uint8_t octets[4] = {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8),
                             static_cast<uint8_t>(h >> 16), static_cast<uint8_t>(h >> 24)};
  return FromIPv4Bytes(octets);
}

// Unwraps only the ::ffff:a.b.c.d form; other addresses, including empty ones, come back
// unchanged.
IPAddress NormalizeIPAddress(const IPAddress& address) {
  IPAddress v4;
  if (GetMappedIPv4Address(address, &v4)) return v4;
  return address;
}

// The reverse of NormalizeIPAddress for IPv4. IPv6 passes through with its scope id, and an empty
// address fails the CHECK.
IPAddress DualstackIPAddress(const IPAddress& address) {
  const int family = address.address_family();
  CHECK(family == AF_INET || family == AF_INET6) << "Unknown address family " << family;
  if (family == AF_INET6) return address;
  in6_addr a = ZeroIn6();
  a.s6_addr[10] = a.s6_addr[11] = 0xff;
  std::memcpy(a.s6_addr + 12, Bytes(address.stored_bytes()), 4);
  return IPAddress(a);
}

IPAddress ChooseRandomAddress(const hostent* host) {
  int count = 0;
  while (host->h_addr_list[count] != nullptr) ++count;
  if (count == 0) {
    LOG(ERROR) << "Cannot choose from an empty list";
    return IPAddress();
  }
  int index = 0;
  if (count > 1) {
    absl::BitGen gen;
    // The upper bound is excluded, so the index stays below `count`.
    index = absl::Uniform(gen, 0, count);
  }
  const char* entry = host->h_addr_list[index];
  if (host->h_addrtype == AF_INET6) {
    in6_addr a;
    // The list entries are plain char pointers with no promise of alignment, so the address is
    // copied rather than cast.
    std::memcpy(&a, entry, sizeof(a));
    return IPAddress(a);
  }
  if (host->h_addrtype == AF_INET) {
    in_addr a;
    std::memcpy(&a, entry, sizeof(a));
    return IPAddress(a);
  }
  LOG(ERROR) << "Unknown address family " << host->h_addrtype;
  return IPAddress();
}

IPAddress ChooseRandomIPAddress(absl::Span<const IPAddress> addresses) {
  if (addresses.empty()) {
    LOG(ERROR) << "Cannot choose from an empty list";
    return IPAddress();
  }
  if (addresses.size() == 1) return addresses[0];
  absl::BitGen gen;
  // Both ends are included, hence size() - 1, which cannot wrap because the empty span has
  // returned already.
  return addresses[absl::Uniform<size_t>(absl::IntervalClosed, gen, 0, addresses.size() - 1)];
}

// `address` must be the start of a structure large enough for its family, since it is read as
// sockaddr_in or sockaddr_in6. AF_UNSPEC and unknown families give an empty address with port 0.
SocketAddress::SocketAddress(const sockaddr& address) : port_(0) {
  switch (address.sa_family) {
    case AF_INET6: {
      const auto& sin6 = reinterpret_cast<const sockaddr_in6&>(address);
      absl::StatusOr<IPAddress> ip = MakeIPAddressWithScopeId(sin6.sin6_addr, sin6.sin6_scope_id);
      if (ip.ok()) {
        host_ = *ip;
      } else {
        LOG(WARNING) << ip.status() << "; possibly uninitialized sockaddr?";
        // If the scope id cannot be stored, the address is kept without it rather than lost.
        host_ = IPAddress(sin6.sin6_addr, 0);
      }
      port_ = ntohs(sin6.sin6_port);
      break;
    }
    case AF_INET: {
      const auto& sin = reinterpret_cast<const sockaddr_in&>(address);
      host_ = IPAddress(sin.sin_addr);
      port_ = ntohs(sin.sin_port);
      break;
    }
    case AF_UNSPEC:
      break;
    default:
      LOG(ERROR) << "Unknown address family " << address.sa_family;
  }
}

uint16_t SocketAddress::port() const {
  if (host_.empty()) LOG(ERROR) << "Trying to take port() of an empty SocketAddress";
  return port_;
}

// Leaves out the scope id. ToStringWithScopeId() is the form that reads back to an equal value
// when there is one.
std::string SocketAddress::ToString() const {
  if (host_.empty()) {
    LOG(ERROR) << "Calling ToString() on an empty SocketAddress";
    return "";
  }
  return absl::StrCat(IPAddressToURIString(host_), ":", port_);
}

std::string SocketAddress::ToStringWithScopeId() const {
  if (host_.empty()) {
    LOG(ERROR) << "Calling ToStringWithScopeId() on an empty SocketAddress";
    return "";
  }
  if (host_.address_family() == AF_INET6) {
    return absl::StrCat("[", IPAddressToStringWithScopeId(host_), "]:", port_);
  }
  return absl::StrCat(host_.ToString(), ":", port_);
}

std::string SocketAddress::ToPackedString() const {
  std::string packed = host_.ToPackedString();
  packed += static_cast<char>(port_ >> 8);
  packed += static_cast<char>(port_ & 0xff);
  return packed;
}

// An empty address has no sockaddr form and fails the CHECK.
sockaddr_storage SocketAddress::generic_address() const {
  sockaddr_storage storage;
  unsigned length;
  CHECK(SocketAddressToFamily(0, *this, &storage, &length))
      << "Called generic_address() on " << SocketAddressLogText(*this);
  return storage;
}

// Empty addresses sort first and are equal to each other whatever their port. Testing `b` first
// makes the comparison of two empty ones false, as a strict order requires.
bool operator<(const SocketAddress& a, const SocketAddress& b) {
  if (b.host_.empty()) return false;
  if (a.host_.empty()) return true;
  if (a.host_ != b.host_) return a.host_ < b.host_;
  return a.port_ < b.port_;
}

uint32_t HashSocketAddress(const SocketAddress& address) {
  const uint32_t h = HashIPAddress(address.host());
  // port() logs an error on an empty address, so the port is left out of the hash there.
  if (address.empty()) return h;
  return JenkinsMixInto(h, address.port());
}

bool StringToSocketAddress(absl::string_view text, SocketAddress* out) {
  return ParseSocket(text, -1, out);
}

bool StringToSocketAddressWithDefaultPort(absl::string_view text, uint16_t default_port,
                                          SocketAddress* out) {
  return ParseSocket(text, default_port, out);
}

absl::StatusOr<SocketAddress> StringToSocketAddressWithOptionalScope(absl::string_view text) {
  absl::string_view host;
  uint16_t port;
  if (!SplitSocketText(text, -1, &host, &port)) {
    return absl::InvalidArgumentError("bad port specification in socket string literal");
  }
  absl::StatusOr<IPAddress> ip = StringToIPAddressWithOptionalScope(host);
  if (!ip.ok()) return ip.status();
  const bool bracketed = !text.empty() && text.front() == '[';
  // The same bracket rule as in ParseSocket, reported with a message of its own.
  if (bracketed != (ip->address_family() == AF_INET6)) {
    return absl::InvalidArgumentError(
        "bad IP string literal: braces can only be used for IPv6 addresses");
  }
  return SocketAddress(*ip, port);
}

bool PackedStringToSocketAddress(absl::string_view packed, SocketAddress* out) {
  if (packed.size() < 2) return false;
  IPAddress ip;
  // The last two bytes are the port, so only 6 or 18 bytes in total can succeed.
  if (!PackedStringToIPAddress(packed.substr(0, packed.size() - 2), &ip)) return false;
  // Converting to uint8_t first keeps a char of 0x80 or more from being sign-extended in the shift
  // and OR below.
  const uint8_t hi = packed[packed.size() - 2], lo = packed[packed.size() - 1];
  if (out != nullptr) *out = SocketAddress(ip, static_cast<uint16_t>((hi << 8) | lo));
  return true;
}

bool SocketAddressToFamily(int family, const SocketAddress& address, sockaddr_storage* storage,
                           unsigned* length) {
  return ToFamily(family, address, false, storage, length);
}

bool SocketAddressToFamilyForBind(int family, const SocketAddress& address,
                                  sockaddr_storage* storage, unsigned* length) {
  return ToFamily(family, address, true, storage, length);
}

// Empty text means the empty address, the counterpart of AbslUnparseFlag, so an unset flag reads
// back as unset.
bool AbslParseFlag(absl::string_view text, IPAddress* out, std::string* error) {
  if (text.empty()) {
    *out = IPAddress();
    return true;
  }
  if (StringToIPAddress(text, out)) return true;
  *error = absl::StrCat("not an IP address: ", text);
  return false;
}

std::string AbslUnparseFlag(const IPAddress& address) {
  return address.empty() ? "" : address.ToString();
}

bool AbslParseFlag(absl::string_view text, SocketAddress* out, std::string* error) {
  if (text.empty()) {
    *out = SocketAddress();
    return true;
  }
  // The scoped parser is used because AbslUnparseFlag prints the scope id.
  absl::StatusOr<SocketAddress> parsed = StringToSocketAddressWithOptionalScope(text);
  if (!parsed.ok()) {
    *error = std::string(parsed.status().message());
    return false;
  }
  *out = *parsed;
  return true;
}

std::string AbslUnparseFlag(const SocketAddress& address) {
  return address.empty() ? "" : address.ToStringWithScopeId();
}

bool AbslParseFlag(absl::string_view text, IPAddressList* out, std::string* error) {
  // Addresses are collected here first, so a bad piece leaves `out` as it was.
  std::vector<IPAddress> addresses;
  if (!text.empty()) {
    for (absl::string_view piece : absl::StrSplit(text, ',')) {
      IPAddress ip;
      if (!piece.empty() && !StringToIPAddress(piece, &ip)) {
        *error = absl::StrCat("not an IP address: ", piece);
        return false;
      }
      addresses.push_back(ip);
    }
  }
  out->addresses = std::move(addresses);
  return true;
}

std::string AbslUnparseFlag(const IPAddressList& list) {
  return absl::StrJoin(list.addresses, ",", [](std::string* out, const IPAddress& ip) {
    out->append(AbslUnparseFlag(ip));
  });
}

// Handles empty and corrupt values without logging or ending the program, unlike ToString(), so
// the stream operators can print any address, even inside another log message.
std::string IPAddressLogText(const IPAddress& address) {
  switch (address.address_family()) {
    case AF_UNSPEC: return "<uninitialized IPAddress>";
    case AF_INET:
    case AF_INET6: return address.ToString();
    default: return absl::StrCat("<corrupt IPAddress with family=", address.address_family(), ">");
  }
}

std::string SocketAddressLogText(const SocketAddress& address) {
  return address.empty() ? "<uninitialized SocketAddress>" : address.ToString();
}

std::ostream& operator<<(std::ostream& os, const IPAddress& address) {
  return os << IPAddressLogText(address);
}
std::ostream& operator<<(std::ostream& os, const SocketAddress& address) {
  return os << SocketAddressLogText(address);
}

}  // namespace net_base
