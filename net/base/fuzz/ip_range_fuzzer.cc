// The range parsers on any text and any packed bytes. Parsed ranges hold a
// network address, print and pack back to themselves, and their arithmetic
// stays inside them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/base/ip_range.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

void CheckRange(const net_base::IPRange& range) {
  net_base::IPRange back;
  FUZZ_CHECK(net_base::StringToIPRange(range.ToString(), &back) && back == range)
      << "text round trip of " << range.ToString();
  FUZZ_CHECK(net_base::PackedStringToIPRange(range.ToPackedString(), &back) && back == range)
      << "packed round trip of " << range.ToString();
  FUZZ_CHECK(net_base::IPRange(range.host(), range.length()) == range) << "host bits set";
  const net_base::IPAddress last = range.broadcast_address();
  FUZZ_CHECK(net_base::IPRange(last, range.length()) == range);
  std::vector<net_base::IPRange> subnets;
  FUZZ_CHECK(net_base::IPAddressIntervalToSubnets(range.host(), last, &subnets));
  // An interval that spans exactly one prefix must come back as that prefix, not as smaller
  // pieces.
  FUZZ_CHECK(subnets.size() == 1 && subnets[0] == range) << "interval of a prefix";
  const net_base::IPAddress random = net_base::ChooseRandomIPAddress(range);
  FUZZ_CHECK(net_base::IndexInRange(range, random) != ~absl::uint128(0));
  if (range.length() < (range.host().address_family() == AF_INET ? 32 : 128)) {
    const net_base::IPRange inner(last, range.length() + 1);
    FUZZ_CHECK(net_base::SubtractIPRange(range, inner, &subnets) && subnets.size() == 1);
  }
}

}  // namespace

TOLVA_FUZZ_TARGET(ip_range_fuzzer) {
  tolva_fuzz::QuietLogs();
  const std::string text(reinterpret_cast<const char*>(data), size);
  net_base::IPRange range;
  if (net_base::StringToIPRange(text, &range)) CheckRange(range);
  if (net_base::StringToIPRangeAndTruncate(text, &range)) CheckRange(range);
  if (net_base::PackedStringToIPRange(text, &range)) CheckRange(range);
  // Two addresses separated by "-" as an interval.
  const size_t dash = text.find('-');
  net_base::IPAddress first, last;
  std::vector<net_base::IPRange> subnets;
  if (dash != std::string::npos && net_base::StringToIPAddress(text.substr(0, dash), &first) &&
      net_base::StringToIPAddress(text.substr(dash + 1), &last) &&
      net_base::IPAddressIntervalToSubnets(first, last, &subnets)) {
    FUZZ_CHECK(subnets.front().host() == first && subnets.back().broadcast_address() == last);
    FUZZ_CHECK(subnets.size() <= 2 * 128u);
  }
  return 0;
}
