// security::SHA256 beside OpenSSL's own one-shot loop over the same bytes.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <openssl/sha.h>

#include <string>

#include "benchmark/benchmark.h"
#include "security/util/sha256.h"

namespace {

// A fixed pattern modulo 256 (7, 138, 13, ...), so both benchmarks hash the same bytes.
std::string DigestInput(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 131 + 7);
  return s;
}

void BM_SecuritySHA256(benchmark::State& state) {
  const std::string data = DigestInput(state.range(0));
  security::SHA256 h;
  for (auto _ : state) {
    // Needed on each pass: DigestData finalizes h, and without a Reset the next pass would get the
    // stored digest back.
    h.Reset();
    h.Update(data);
    benchmark::DoNotOptimize(h.DigestData());
  }
  state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_SecuritySHA256)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_OpenSslSHA256(benchmark::State& state) {
  const std::string data = DigestInput(state.range(0));
  unsigned char out[SHA256_DIGEST_LENGTH];
  for (auto _ : state) {
    // The global OpenSSL function, not security::SHA256; it runs init, update and final in one
    // call.
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
           out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_OpenSslSHA256)->Arg(64)->Arg(4096)->Arg(1 << 20);

}  // namespace
