// IPv4 and IPv6 addresses, socket addresses and address lists as values:
// strict text parsers, canonical text, packed and reverse-DNS forms,
// classification, embedded IPv4 addresses, ordering, hashing and conversion
// to and from platform socket addresses.
//
//   net_base::IPAddress ip;
//   if (net_base::StringToIPAddress("2001:db8:0:0:1:0:0:1", &ip))
//     ip.ToString();                                     // "2001:db8::1:0:0:1"
//   net_base::SocketAddress sa;
//   net_base::StringToSocketAddress("[::1]:80", &sa);   // ::1 port 80
//
// A link-local IPv6 address (fe80::/16 with bytes 2-3 zero, ff02::/16 the
// same) carries its scope id in bytes 4-7, so the id takes part in equality,
// ordering and hashing without widening the value.
#ifndef TOLVA_NET_BASE_IP_ADDRESS_H_
#define TOLVA_NET_BASE_IP_ADDRESS_H_

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "absl/numeric/int128.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"

namespace net_base {

class IPAddress {
 public:
  // Room for the longest canonical text and its NUL.
  static constexpr size_t kMaxTextLength = 46;

  IPAddress();  // empty: no address
  explicit IPAddress(const in_addr& address);
  // A scope id is kept only where the address can carry it (see above);
  // elsewhere a non-zero one is dropped with a warning.
  explicit IPAddress(const in6_addr& address, unsigned scope_id = 0);

  static IPAddress Any4();       // 0.0.0.0
  static IPAddress Loopback4();  // 127.0.0.1
  static IPAddress Any6();       // ::
  static IPAddress Loopback6();  // ::1

  // 0 (empty), AF_INET or AF_INET6.
  int address_family() const { return address_family_; }
  bool empty() const { return address_family_ == AF_UNSPEC; }

  // IPv4 bytes. On an IPv6 address: logged, and the coerced IPv4 address.
  in_addr ipv4_address() const;
  // IPv6 bytes without the scope id. On an IPv4 address: logged, and the
  // mapped form ::ffff:a.b.c.d.
  in6_addr ipv6_address() const;
  uint32_t scope_id() const;

  // Canonical text without scope id; the empty string for an empty address.
  std::string ToString() const;
  // Writes the canonical text and a NUL into `buffer` (kMaxTextLength
  // bytes); returns a pointer to the NUL.
  char* ToCharBuf(char* buffer) const;
  // 4 or 16 network-order bytes, without scope id.
  std::string ToPackedString() const;

  friend bool operator==(const IPAddress& a, const IPAddress& b);
  friend bool operator!=(const IPAddress& a, const IPAddress& b) { return !(a == b); }
  // Empty < IPv4 < IPv6; within a family numerically, then by scope id.
  friend bool operator<(const IPAddress& a, const IPAddress& b);

  // Raw bytes as stored (scope id included), and an IPv6 address made from
  // them. For this library's arithmetic only.
  const in6_addr& stored_bytes() const { return address_; }
  static IPAddress FromStoredBytes(const in6_addr& bytes) {
    IPAddress ip;
    ip.address_ = bytes;
    ip.address_family_ = AF_INET6;
    return ip;
  }

 private:
  in6_addr address_;
  uint16_t address_family_;
};

// The table hash of an address.
uint32_t HashIPAddress(const IPAddress& address);
struct IPAddressHash {
  size_t operator()(const IPAddress& address) const { return HashIPAddress(address); }
};

IPAddress HostUInt32ToIPAddress(uint32_t address);
// IPv6 whose bytes are the value big-endian, without scope id.
IPAddress UInt128ToIPAddress(absl::uint128 value);
// The IPv6 bytes (scope id removed) as a big-endian number.
absl::uint128 IPAddressToUInt128(const IPAddress& ipv6);
// The IPv4 address as a host-order number.
uint32_t IPAddressToHostUInt32(const IPAddress& ipv4);

// Fails for a non-zero scope id that the address cannot carry.
absl::StatusOr<IPAddress> MakeIPAddressWithScopeId(const in6_addr& address,
                                                   unsigned scope_id);
// The scope id of a named interface (at most 15 characters are used).
absl::StatusOr<IPAddress> MakeIPAddressWithScopeId(const in6_addr& address,
                                                   absl::string_view interface);

// Strict IPv4 or IPv6 text: no zone, no brackets, no space. `out` may be
// null; nothing is written on failure.
bool StringToIPAddress(absl::string_view text, IPAddress* out);
// As StringToIPAddress, plus an IPv6 zone after "%" (a name or an index).
absl::StatusOr<IPAddress> StringToIPAddressWithOptionalScope(absl::string_view text);
// A failure ends the process.
IPAddress StringToIPAddressOrDie(const char* text);
IPAddress StringToIPAddressOrDie(absl::string_view text);
// 4 bytes IPv4, 16 bytes IPv6.
bool PackedStringToIPAddress(absl::string_view packed, IPAddress* out);
// 32 hexadecimal digits.
bool ColonlessHexToIPv6Address(absl::string_view text, IPAddress* out);
// "d.c.b.a.in-addr.arpa" or the 32 nibbles of ip6.arpa; one trailing "."
// allowed.
bool PTRStringToIPAddress(absl::string_view text, IPAddress* out);

std::string IPAddressToStringWithScopeId(const IPAddress& address);
std::string IPAddressToStringWithInterfaceName(const IPAddress& address);
// IPv6 in brackets.
std::string IPAddressToURIString(const IPAddress& address);
std::string IPAddressToPTRString(const IPAddress& address);
std::string AddressFamilyToString(int family);

bool IsAnyIPAddress(const IPAddress& address);
bool IsV4MulticastIPAddress(const IPAddress& address);
// Exactly 127.0.0.1 or ::1 (or its mapped form).
bool IsCanonicalLoopbackIPAddress(const IPAddress& address);
// 127/8, ::1 and the loopback ULA /64.
bool IsLoopbackIPAddress(const IPAddress& address);
// As IsLoopbackIPAddress, plus the machine ULA /64.
bool IsMachineLoopbackIPAddress(const IPAddress& address);

// The two unique-local /64 prefixes treated as loopback.
const IPAddress& UlaIPv6LoopbackRange();
const IPAddress& UlaIPv6MachineRange();

// IPv4 addresses embedded in IPv6 addresses; the out-parameters may be null.
bool GetCompatIPv4Address(const IPAddress& ip6, IPAddress* ip4);
bool GetMappedIPv4Address(const IPAddress& ip6, IPAddress* ip4);
bool Get6to4IPv4Address(const IPAddress& ip6, IPAddress* ip4);
bool GetIsatapIPv4Address(const IPAddress& ip6, IPAddress* ip4);
bool GetTeredoInfo(const IPAddress& ip6, IPAddress* server, uint16_t* flags,
                   uint16_t* port, IPAddress* client);
bool GetEmbeddedIPv4ClientAddress(const IPAddress& ip6, IPAddress* ip4);

// Every address as an IPv4 one: IPv6 addresses hash into 224.0.0.0 and up.
IPAddress GetCoercedIPv4Address(const IPAddress& address);
// ::ffff:a.b.c.d becomes a.b.c.d.
IPAddress NormalizeIPAddress(const IPAddress& address);
// a.b.c.d becomes ::ffff:a.b.c.d.
IPAddress DualstackIPAddress(const IPAddress& address);

// Uniform choices; an empty list gives an empty address (logged).
IPAddress ChooseRandomAddress(const hostent* host);
IPAddress ChooseRandomIPAddress(absl::Span<const IPAddress> addresses);

class SocketAddress {
 public:
  SocketAddress() : port_(0) {}
  SocketAddress(const IPAddress& host, uint16_t port) : host_(host), port_(port) {}
  explicit SocketAddress(const sockaddr& address);

  const IPAddress& host() const { return host_; }
  uint16_t port() const;
  bool empty() const { return host_.empty(); }

  // "1.2.3.4:80", "[::1]:80".
  std::string ToString() const;
  // IPv6 with "%" and the scope id inside the brackets.
  std::string ToStringWithScopeId() const;
  // The packed address and the port big-endian.
  std::string ToPackedString() const;
  // The platform socket address of the address's own family.
  sockaddr_storage generic_address() const;

  friend bool operator==(const SocketAddress& a, const SocketAddress& b) {
    return a.host_ == b.host_ && a.port_ == b.port_;
  }
  friend bool operator!=(const SocketAddress& a, const SocketAddress& b) { return !(a == b); }
  friend bool operator<(const SocketAddress& a, const SocketAddress& b);

 private:
  IPAddress host_;
  uint16_t port_;
};

uint32_t HashSocketAddress(const SocketAddress& address);
struct SocketAddressHash {
  size_t operator()(const SocketAddress& address) const { return HashSocketAddress(address); }
};

// "host:port" or "[ipv6]:port"; brackets exactly for IPv6.
bool StringToSocketAddress(absl::string_view text, SocketAddress* out);
bool StringToSocketAddressWithDefaultPort(absl::string_view text, uint16_t default_port,
                                          SocketAddress* out);
// As StringToSocketAddress, with an optional IPv6 zone inside the brackets.
absl::StatusOr<SocketAddress> StringToSocketAddressWithOptionalScope(absl::string_view text);
bool PackedStringToSocketAddress(absl::string_view packed, SocketAddress* out);

// Writes the address as a platform socket address of `family` (0: its own)
// into the cleared storage. On failure the family byte is 255, the length 0.
bool SocketAddressToFamily(int family, const SocketAddress& address,
                           sockaddr_storage* storage, unsigned* length);
// As SocketAddressToFamily, but 0.0.0.0 becomes :: for AF_INET6.
bool SocketAddressToFamilyForBind(int family, const SocketAddress& address,
                                  sockaddr_storage* storage, unsigned* length);

// A flag value: addresses separated by ",", empty pieces kept as empty
// addresses.
struct IPAddressList {
  std::vector<IPAddress> addresses;
};

bool AbslParseFlag(absl::string_view text, IPAddress* out, std::string* error);
std::string AbslUnparseFlag(const IPAddress& address);
bool AbslParseFlag(absl::string_view text, SocketAddress* out, std::string* error);
std::string AbslUnparseFlag(const SocketAddress& address);
bool AbslParseFlag(absl::string_view text, IPAddressList* out, std::string* error);
std::string AbslUnparseFlag(const IPAddressList& list);

// The text of an address in logs: its canonical text, or a note for an
// empty or corrupt one.
std::string IPAddressLogText(const IPAddress& address);
std::string SocketAddressLogText(const SocketAddress& address);
std::ostream& operator<<(std::ostream& os, const IPAddress& address);
std::ostream& operator<<(std::ostream& os, const SocketAddress& address);
template <typename Sink>
void AbslStringify(Sink& sink, const IPAddress& address) {
  sink.Append(IPAddressLogText(address));
}
template <typename Sink>
void AbslStringify(Sink& sink, const SocketAddress& address) {
  sink.Append(SocketAddressLogText(address));
}

}  // namespace net_base

#endif  // TOLVA_NET_BASE_IP_ADDRESS_H_
