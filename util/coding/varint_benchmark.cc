// Speed of varint and two-values varint coding over values of mixed sizes.
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "util/coding/two_values_varint.h"
#include "util/coding/varint.h"

namespace {

// Values whose encodings take 1 to `max_bytes` bytes, evenly mixed.
std::vector<uint64_t> Values(int max_bytes, size_t n) {
  // The fixed seed gives every run the same values, so timings can be compared.
  std::mt19937_64 rng(42);
  std::vector<uint64_t> v(n);
  for (auto& x : v) {
    const int bits = 7 * (1 + rng() % max_bytes);
    // Ten groups make 70 bits, and shifting a 64-bit one by 64 or more is undefined, hence the
    // separate full mask. The mask sets only an upper bound: a 14-bit draw may still come out
    // below 128 and take one byte.
    x = rng() & (bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1);
  }
  return v;
}

void BM_Encode32(benchmark::State& state) {
  const auto values = Values(state.range(0), 4096);
  // Sized for the longest encoding of every value, since Encode32 does no bounds check.
  std::vector<char> buf(values.size() * Varint::kMax32);
  for (auto _ : state) {
    char* p = buf.data();
    // With an argument of 5 the values have up to 35 bits, and the cast keeps the low 32.
    for (uint64_t v : values) p = Varint::Encode32(p, static_cast<uint32_t>(v));
    benchmark::DoNotOptimize(p);
  }
  state.SetItemsProcessed(state.iterations() * values.size());
}

void BM_Encode64(benchmark::State& state) {
  const auto values = Values(state.range(0), 4096);
  std::vector<char> buf(values.size() * Varint::kMax64);
  for (auto _ : state) {
    char* p = buf.data();
    for (uint64_t v : values) p = Varint::Encode64(p, v);
    // Using the final position keeps the compiler from dropping the encoding loop.
    benchmark::DoNotOptimize(p);
  }
  state.SetItemsProcessed(state.iterations() * values.size());
}

void BM_Parse32(benchmark::State& state) {
  std::string encoded;
  const auto values = Values(state.range(0), 4096);
  // Encoding happens once, outside the timed loop, so only parsing is measured.
  for (uint64_t v : values) Varint::Append32(&encoded, static_cast<uint32_t>(v));
  for (auto _ : state) {
    const char* p = encoded.data();
    uint32_t sum = 0;
    for (size_t i = 0; i < values.size(); ++i) {
      uint32_t v;
      // Each call returns the start of the next varint. The null result needs no test because
      // Append32 wrote all of the input.
      p = Varint::Parse32(p, &v);
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * values.size());
}

void BM_Parse64WithLimit(benchmark::State& state) {
  std::string encoded;
  const auto values = Values(state.range(0), 4096);
  for (uint64_t v : values) Varint::Append64(&encoded, v);
  // The limit is the end of the whole buffer, so Parse64WithLimit takes its unbounded branch
  // except for varints starting in the last nine bytes.
  const char* limit = encoded.data() + encoded.size();
  for (auto _ : state) {
    const char* p = encoded.data();
    uint64_t sum = 0;
    for (size_t i = 0; i < values.size(); ++i) {
      uint64_t v;
      p = Varint::Parse64WithLimit(p, limit, &v);
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * values.size());
}

void BM_Append64(benchmark::State& state) {
  const auto values = Values(state.range(0), 4096);
  std::string out;
  for (auto _ : state) {
    // Clearing normally keeps the capacity, so later iterations measure appending with little or
    // no reallocation.
    out.clear();
    for (uint64_t v : values) Varint::Append64(&out, v);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * values.size());
}

void BM_TwoValues32RoundTrip(benchmark::State& state) {
  const auto values = Values(state.range(0), 4096);
  std::string out;
  for (auto _ : state) {
    out.clear();
    // Values are taken in pairs; testing i + 1 keeps the second index in range for an odd count
    // too.
    for (size_t i = 0; i + 1 < values.size(); i += 2) {
      util::coding::TwoValuesVarint::Encode32(
          &out, static_cast<uint32_t>(values[i]),
          static_cast<uint32_t>(values[i + 1]));
    }
    const char* p = out.data();
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < values.size(); i += 2) {
      uint32_t a, b;
      p = util::coding::TwoValuesVarint::Decode32(p, &a, &b);
      // Combining a and b makes both decoded outputs count towards the result.
      sum += a ^ b;
    }
    benchmark::DoNotOptimize(sum);
  }
  // Counts single values, not pairs: 4096 for each iteration, which both encodes and decodes them.
  state.SetItemsProcessed(state.iterations() * values.size());
}

// The argument is the max_bytes given to Values; 5 and 10 are the longest 32-bit and 64-bit
// encodings.
BENCHMARK(BM_Encode32)->Arg(1)->Arg(3)->Arg(5);
BENCHMARK(BM_Encode64)->Arg(1)->Arg(5)->Arg(10);
BENCHMARK(BM_Parse32)->Arg(1)->Arg(3)->Arg(5);
BENCHMARK(BM_Parse64WithLimit)->Arg(1)->Arg(5)->Arg(10);
BENCHMARK(BM_Append64)->Arg(1)->Arg(5)->Arg(10);
BENCHMARK(BM_TwoValues32RoundTrip)->Arg(1)->Arg(3)->Arg(5);

}  // namespace
