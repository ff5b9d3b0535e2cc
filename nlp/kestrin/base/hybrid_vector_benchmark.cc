// Speed of the dot product and of the element-wise sum on 8 dense values and
// 0 to 64 sparse pairs, with keys pushed in order and out of order (the
// second pays the lazy sort on each fresh copy).
#include <cstdint>

#include "benchmark/benchmark.h"
#include "nlp/kestrin/base/hybrid_vector.h"

namespace kestrin_base {
namespace {

HybridVector Features(int sparse, bool sorted, uint64_t offset) {
  HybridVector v(8, sparse);
  for (int i = 0; i < 8; ++i) (*v.mutable_dense())[i] = 0.5 + i;
  for (int i = 0; i < sparse; ++i) {
    const uint64_t k = sorted ? i : (sparse - 1 - i);
    v.PushBackSparse({k * 3 + offset, 1.0 + i});
  }
  return v;
}

void BM_DotProduct(benchmark::State& state) {
  const int n = state.range(0);
  const bool sorted = state.range(1) != 0;
  const HybridVector weights = Features(n, true, 0);
  const HybridVector features = Features(n, sorted, 1);
  for (auto _ : state) {
    HybridVector copy = features;
    benchmark::DoNotOptimize(weights.DotProduct(copy));
  }
}

void BM_AssignOpTPlus(benchmark::State& state) {
  const int n = state.range(0);
  const bool sorted = state.range(1) != 0;
  const HybridVector a = Features(n, sorted, 0);
  const HybridVector b = Features(n, sorted, 1);
  for (auto _ : state) {
    HybridVector sum = a;
    HybridVector other = b;
    sum.AssignOpT(other, &HybridVector::Plus);
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(BM_DotProduct)->ArgsProduct({{0, 8, 64}, {0, 1}});
BENCHMARK(BM_AssignOpTPlus)->ArgsProduct({{0, 8, 64}, {0, 1}});

}  // namespace
}  // namespace kestrin_base
