// Seed inputs of ip_address_fuzzer and ip_range_fuzzer.
#include <string>

#include "net/base/ip_address.h"
#include "net/base/ip_range.h"
#include "testing/fuzz/seed_support.h"

TOLVA_FUZZ_SEEDS(IpAddressSeeds) {
  auto address = [](const std::string& name, const std::string& bytes) {
    tolva_fuzz::Seed("net/base", "ip_address_fuzzer", name, bytes);
  };
  address("v4", "10.1.2.3");
  // Two zero runs of equal length; only the first is shortened when printed, giving
  // 2001:db8::1:0:0:1.
  address("v6", "2001:db8:0:0:1:0:0:1");
  address("v4_tail", "::ffff:1.2.3.4");
  address("zone", "fe80::1%3");
  address("socket", "[::1]:80");
  address("socket_zone", "[fe80::1%1]:443");
  address("ptr", net_base::IPAddressToPTRString(net_base::StringToIPAddressOrDie("2001:db8::1")));
  // The empty middle piece is read as an empty address, not as an error.
  address("list", "1.2.3.4,,::1");
  auto range = [](const std::string& name, const std::string& bytes) {
    tolva_fuzz::Seed("net/base", "ip_range_fuzzer", name, bytes);
  };
  range("v4", "10.0.0.0/8");
  range("netmask", "10.0.0.0/255.0.0.0");
  range("v6", "2001:db8::/32");
  range("interval", "10.0.0.1-10.0.0.6");
  // Packed ranges are raw bytes, hard to reach by mutating text, so the seed is made by parsing a
  // range and packing it.
  net_base::IPRange packed;
  net_base::StringToIPRange("10.1.0.0/16", &packed);
  range("packed", packed.ToPackedString());
}
