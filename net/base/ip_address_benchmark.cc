// Parsing and printing 10,000 mixed addresses beside the C library's
// inet_pton and inet_ntop over the same texts.
#include <arpa/inet.h>

#include <string>
#include <vector>

#include "absl/random/random.h"
#include "absl/strings/str_cat.h"
#include "benchmark/benchmark.h"
#include "net/base/ip_address.h"

namespace {

// Half IPv4, half IPv6 of assorted shapes (runs of zeros, IPv4 tails).
const std::vector<std::string>& Texts() {
  // The list is built once, on the first call, and never freed. Both benchmarks call this before
  // their timed loop, so they walk the same strings and building them costs no measured time.
  static const std::vector<std::string>* texts = [] {
    auto* out = new std::vector<std::string>;
    absl::BitGen gen;
    while (out->size() < 10000) {
      // The size before each push picks the shape: remainders 0 and 1 give IPv4, 2 and 3 give
      // IPv6.
      switch (out->size() % 4) {
        case 0:
        case 1:
          out->push_back(absl::StrCat(absl::Uniform(gen, 0, 256), ".", absl::Uniform(gen, 0, 256),
                                      ".", absl::Uniform(gen, 0, 256), ".",
                                      absl::Uniform(gen, 0, 256)));
          break;
        case 2: {
          in6_addr a{};
          for (int k = 0; k < 16; ++k) {
            // At 0.4 per byte, a 16-bit group is zero about 0.16 of the time, so some addresses
            // print with a :: in them.
            a.s6_addr[k] = absl::Bernoulli(gen, 0.4) ? 0 : absl::Uniform<uint8_t>(gen);
          }
          char text[INET6_ADDRSTRLEN];
          inet_ntop(AF_INET6, &a, text, sizeof(text));
          out->push_back(text);
          break;
        }
        default:
          out->push_back(absl::StrCat("2001:db8::", absl::Hex(absl::Uniform<uint16_t>(gen)), ":",
                                      absl::Hex(absl::Uniform<uint16_t>(gen))));
      }
    }
    return out;
  }();
  return *texts;
}

void BM_StringToIPAddressAndToString(benchmark::State& state) {
  const std::vector<std::string>& texts = Texts();
  char buffer[net_base::IPAddress::kMaxTextLength];
  for (auto _ : state) {
    for (const std::string& text : texts) {
      net_base::IPAddress ip;
      net_base::StringToIPAddress(text, &ip);
      // Keeps the printed result in use, so that the compiler can't drop the work.
      benchmark::DoNotOptimize(ip.ToCharBuf(buffer));
    }
  }
  // One item is one address parsed and printed, which makes the two rates comparable.
  state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_StringToIPAddressAndToString);

void BM_InetPtonAndInetNtop(benchmark::State& state) {
  const std::vector<std::string>& texts = Texts();
  char buffer[INET6_ADDRSTRLEN];
  for (auto _ : state) {
    for (const std::string& text : texts) {
      // Sixteen bytes also hold the four that inet_pton writes for AF_INET.
      in6_addr a;
      // inet_pton must be told the family, so this search is part of the measured work.
      const int family = text.find(':') == std::string::npos ? AF_INET : AF_INET6;
      inet_pton(family, text.c_str(), &a);
      benchmark::DoNotOptimize(inet_ntop(family, &a, buffer, sizeof(buffer)));
    }
  }
  state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_InetPtonAndInetNtop);

}  // namespace
