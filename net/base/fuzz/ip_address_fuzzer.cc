// The address parsers on any text. What parses prints back to text that
// parses to the same value; packed forms and reverse-DNS names round-trip.
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/base/ip_address.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

// Needs a non-empty address. Comparisons go through the printed text, which leaves out the scope
// id just as the packed and PTR forms do.
void CheckAddressRoundTrips(const net_base::IPAddress& ip) {
  net_base::IPAddress back;
  FUZZ_CHECK(net_base::StringToIPAddress(ip.ToString(), &back)) << ip.ToString();
  FUZZ_CHECK(net_base::PackedStringToIPAddress(ip.ToPackedString(), &back));
  FUZZ_CHECK(back.ToString() == ip.ToString()) << "packed round trip";
  FUZZ_CHECK(net_base::PTRStringToIPAddress(net_base::IPAddressToPTRString(ip), &back));
  FUZZ_CHECK(back.ToString() == ip.ToString()) << "reverse-DNS round trip";
  // The strict comparison leaves room for the terminating NUL that ToCharBuf writes.
  FUZZ_CHECK(ip.ToString().size() < net_base::IPAddress::kMaxTextLength);
  // These two results are ignored; the calls only have to return without failing a CHECK.
  net_base::GetCoercedIPv4Address(ip);
  net_base::IsMachineLoopbackIPAddress(ip);
}

}  // namespace

TOLVA_FUZZ_TARGET(ip_address_fuzzer) {
  tolva_fuzz::QuietLogs();
  const std::string text(reinterpret_cast<const char*>(data), size);

  net_base::IPAddress ip;
  if (net_base::StringToIPAddress(text, &ip)) {
    CheckAddressRoundTrips(ip);
    // ToString() omits the scope id, so only an address without one can compare equal after being
    // parsed again.
    if (ip.scope_id() == 0) {
      net_base::IPAddress again;
      net_base::StringToIPAddress(ip.ToString(), &again);
      FUZZ_CHECK(again == ip) << "canonical text changed the value";
    }
  }
  absl::StatusOr<net_base::IPAddress> scoped = net_base::StringToIPAddressWithOptionalScope(text);
  if (scoped.ok()) {
    // This form prints the scope as "%3", so here the full values are compared, scope included.
    absl::StatusOr<net_base::IPAddress> again = net_base::StringToIPAddressWithOptionalScope(
        net_base::IPAddressToStringWithScopeId(*scoped));
    FUZZ_CHECK(again.ok() && *again == *scoped) << "scoped round trip";
  }
  if (net_base::PTRStringToIPAddress(text, &ip)) CheckAddressRoundTrips(ip);
  if (net_base::PackedStringToIPAddress(text, &ip)) CheckAddressRoundTrips(ip);
  if (net_base::ColonlessHexToIPv6Address(text, &ip)) CheckAddressRoundTrips(ip);

  net_base::SocketAddress sa;
  if (net_base::StringToSocketAddress(text, &sa)) {
    net_base::SocketAddress back;
    FUZZ_CHECK(net_base::StringToSocketAddress(sa.ToString(), &back) && back == sa)
        << "socket address round trip";
    FUZZ_CHECK(net_base::PackedStringToSocketAddress(sa.ToPackedString(), &back));
    sockaddr_storage storage;
    unsigned length;
    // Every parsed address must fit an IPv6 sockaddr: IPv4 is mapped to ::ffff:a.b.c.d and IPv6 is
    // copied.
    FUZZ_CHECK(net_base::SocketAddressToFamily(AF_INET6, sa, &storage, &length));
  }
  net_base::PackedStringToSocketAddress(text, &sa);
  absl::StatusOr<net_base::SocketAddress> scoped_sa =
      net_base::StringToSocketAddressWithOptionalScope(text);
  if (scoped_sa.ok()) {
    absl::StatusOr<net_base::SocketAddress> again =
        net_base::StringToSocketAddressWithOptionalScope(scoped_sa->ToStringWithScopeId());
    FUZZ_CHECK(again.ok() && *again == *scoped_sa) << "scoped socket address round trip";
  }

  net_base::IPAddressList list;
  std::string error;
  // Empty pieces survive as empty addresses. A list of exactly one empty address would print as ""
  // and read back as no address, but parsing cannot produce it: "" gives none and "," gives two.
  if (net_base::AbslParseFlag(text, &list, &error)) {
    net_base::IPAddressList again;
    FUZZ_CHECK(net_base::AbslParseFlag(net_base::AbslUnparseFlag(list), &again, &error));
    FUZZ_CHECK(again.addresses == list.addresses) << "list round trip";
  }
  return 0;
}
