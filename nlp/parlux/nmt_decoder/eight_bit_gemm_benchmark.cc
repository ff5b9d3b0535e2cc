// EightBitIntGemmInt32 (the path chosen for this processor, and each path)
// against gemmlowp called directly as the build compiles it, at the legacy
// decoder's shapes: a cell step (4N x B x 3N) and the output projection
// (Vt x B x N) for N 256, Vt 8000, B 8.
#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include <gemmlowp/public/gemmlowp.h>

#include "benchmark/benchmark.h"
#include "nlp/parlux/nmt_decoder/eight_bit_gemm.h"

namespace {

struct GemmOperands {
  GemmOperands(int m, int n, int k) : lhs(int64_t{m} * k), rhs(int64_t{k} * n), bias(m) {
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> byte(1, 255);
    for (uint8_t& v : lhs) v = static_cast<uint8_t>(byte(rng));
    for (uint8_t& v : rhs) v = static_cast<uint8_t>(byte(rng));
    for (int32_t& b : bias) b = byte(rng) * 100;
    result.resize(int64_t{m} * n);
  }
  std::vector<uint8_t> lhs, rhs;
  std::vector<int32_t> bias, result;
};

void SetLabel(benchmark::State& state, int m, int n, int k) {
  state.counters["MACs/s"] = benchmark::Counter(double(m) * n * k * state.iterations(),
                                                benchmark::Counter::kIsRate);
}

void BM_EightBitIntGemmInt32(benchmark::State& state) {
  const int m = state.range(0), n = state.range(1), k = state.range(2);
  GemmOperands x(m, n, k);
  nlp::nmt::EightBitGemmContext context;
  for (auto _ : state) {
    nlp::nmt::EightBitIntGemmInt32(m, n, k, x.lhs.data(), -128, x.rhs.data(), -127,
                                   x.bias.data(), /*narrow=*/true, &context, x.result.data());
    benchmark::DoNotOptimize(x.result.data());
  }
  state.SetLabel(nlp::nmt::EightBitGemmPathName(nlp::nmt::SelectedEightBitGemmPath()));
  SetLabel(state, m, n, k);
}

void BM_EightBitIntGemmInt32OnPath(benchmark::State& state) {
  const auto path = static_cast<nlp::nmt::EightBitGemmPath>(state.range(3));
  if (!nlp::nmt::EightBitGemmPathSupported(path)) {
    state.SkipWithError("path not supported here");
    return;
  }
  const int m = state.range(0), n = state.range(1), k = state.range(2);
  GemmOperands x(m, n, k);
  nlp::nmt::EightBitGemmContext context;
  for (auto _ : state) {
    nlp::nmt::EightBitIntGemmInt32OnPath(path, m, n, k, x.lhs.data(), -128, x.rhs.data(), -127,
                                         x.bias.data(), /*narrow=*/true, &context,
                                         x.result.data());
    benchmark::DoNotOptimize(x.result.data());
  }
  state.SetLabel(nlp::nmt::EightBitGemmPathName(path));
  SetLabel(state, m, n, k);
}

// The baseline: gemmlowp's own entry point with the same operands.
void BM_GemmlowpDirect(benchmark::State& state) {
  const int m = state.range(0), n = state.range(1), k = state.range(2);
  GemmOperands x(m, n, k);
  gemmlowp::GemmContext context;
  using BiasVector = gemmlowp::VectorMap<const int32_t, gemmlowp::VectorShape::Col>;
  gemmlowp::OutputStageBiasAddition<BiasVector> bias_stage;
  bias_stage.bias_vector = BiasVector(x.bias.data(), m);
  const auto pipeline = std::make_tuple(bias_stage);
  for (auto _ : state) {
    const gemmlowp::MatrixMap<const uint8_t, gemmlowp::MapOrder::RowMajor> lhs(x.lhs.data(), m,
                                                                              k);
    const gemmlowp::MatrixMap<const uint8_t, gemmlowp::MapOrder::ColMajor> rhs(x.rhs.data(), k,
                                                                              n);
    gemmlowp::MatrixMap<int32_t, gemmlowp::MapOrder::ColMajor> result(x.result.data(), m, n);
    gemmlowp::GemmWithOutputPipeline<uint8_t, int32_t,
                                     gemmlowp::L8R8WithLhsNonzeroBitDepthParams>(
        &context, lhs, rhs, &result, -128, -127, pipeline);
    benchmark::DoNotOptimize(x.result.data());
  }
  SetLabel(state, m, n, k);
}

void DecoderShapes(benchmark::internal::Benchmark* b) {
  b->Args({1024, 8, 768})->Args({8000, 8, 256});
}

void DecoderShapesOnPaths(benchmark::internal::Benchmark* b) {
  for (int path = 0; path < 3; ++path) {
    b->Args({1024, 8, 768, path})->Args({8000, 8, 256, path});
  }
}

BENCHMARK(BM_EightBitIntGemmInt32)->Apply(DecoderShapes);
BENCHMARK(BM_EightBitIntGemmInt32OnPath)->Apply(DecoderShapesOnPaths);
BENCHMARK(BM_GemmlowpDirect)->Apply(DecoderShapes);

}  // namespace
