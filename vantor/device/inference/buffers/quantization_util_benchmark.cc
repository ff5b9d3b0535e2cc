// float32 -> uint8 quantization and uint8 -> float32 dequantization of 1 Mi
// elements by the runtime's kernels, beside an Eigen array expression of the
// same arithmetic (plain x86-64 Eigen: its multiply and add are not fused).
#include <cstdint>
#include <random>
#include <vector>

#include <Eigen/Core>

#include "benchmark/benchmark.h"
#include "vantor/device/inference/buffers/quantization_util.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

constexpr size_t kElements = size_t{1} << 20;
// Scale 1/64 and zero point 128 map the reals from -3 to 3 onto -64 to 320, so inputs below -2 or
// from about 2 upwards saturate and the clamping is part of what is timed.
const QuantizationParams kParams(128, 1.0 / 64);

// The fixed seed gives both quantizing benchmarks the same input on each run, which keeps their
// times comparable.
std::vector<float> Reals() {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(-3, 3);
  std::vector<float> values(kElements);
  for (float& v : values) v = uniform(random);
  return values;
}

std::vector<uint8_t> Quantized() {
  std::mt19937 random(7);
  std::vector<uint8_t> values(kElements);
  // The cast keeps the low 8 bits of each 32-bit random number, so the whole uint8_t range turns
  // up.
  for (uint8_t& v : values) v = static_cast<uint8_t>(random());
  return values;
}

void SetBytes(benchmark::State& state) {
  // Lets the library report elements per second, which can be compared across benchmarks whatever
  // their iteration counts.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kElements));
}

void BM_QuantizeBuffer(benchmark::State& state) {
  const std::vector<float> src = Reals();
  std::vector<uint8_t> dst(kElements);
  for (auto _ : state) {
    QuantizeBuffer<float, uint8_t>(src, kParams, absl::MakeSpan(dst));
    // Nothing reads `dst` afterwards. Exposing its pointer and then clobbering memory makes the
    // compiler treat the stores as observed, so it cannot drop the work or move it out of the
    // loop.
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}
BENCHMARK(BM_QuantizeBuffer);

void BM_QuantizeEigen(benchmark::State& state) {
  const std::vector<float> src_values = Reals();
  std::vector<uint8_t> dst_values(kElements);
  // The maps view the vectors without copying, so the Eigen versions also read and write ordinary
  // vector storage.
  Eigen::Map<const Eigen::ArrayXf> src(src_values.data(), kElements);
  Eigen::Map<Eigen::Array<uint8_t, Eigen::Dynamic, 1>> dst(dst_values.data(), kElements);
  const double reciprocal = 1.0 / kParams.scale;
  const double zero_point = kParams.zero_point;
  for (auto _ : state) {
    // The clamp to 0..255 must come before the last cast, since converting an out-of-range float
    // to uint8_t is undefined. Eigen's round() takes halves away from zero, as the kernels do.
    dst = (src.cast<double>() * reciprocal + zero_point)
              .cast<float>()
              .round()
              .max(0.0f)
              .min(255.0f)
              .cast<uint8_t>();
    benchmark::DoNotOptimize(dst_values.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}
BENCHMARK(BM_QuantizeEigen);

void BM_DequantizeBuffer(benchmark::State& state) {
  const std::vector<uint8_t> src = Quantized();
  std::vector<float> dst(kElements);
  for (auto _ : state) {
    DequantizeBuffer<uint8_t, float>(kParams, src, absl::MakeSpan(dst));
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}
BENCHMARK(BM_DequantizeBuffer);

void BM_DequantizeEigen(benchmark::State& state) {
  const std::vector<uint8_t> src_values = Quantized();
  std::vector<float> dst_values(kElements);
  Eigen::Map<const Eigen::Array<uint8_t, Eigen::Dynamic, 1>> src(src_values.data(), kElements);
  Eigen::Map<Eigen::ArrayXf> dst(dst_values.data(), kElements);
  const double scale = kParams.scale;
  const int32_t zero_point = kParams.zero_point;
  for (auto _ : state) {
    // Widening to int32_t comes before the subtraction so that it can go negative: 0 - 128 has to
    // be -128 and not wrap to 128.
    dst = ((src.cast<int32_t>() - zero_point).cast<double>() * scale).cast<float>();
    benchmark::DoNotOptimize(dst_values.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}
BENCHMARK(BM_DequantizeEigen);

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
