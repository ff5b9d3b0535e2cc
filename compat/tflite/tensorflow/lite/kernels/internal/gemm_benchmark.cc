// Gemm beside OpenBLAS's cblas_sgemm and Eigen compiled for AVX-512, one
// thread, on the products of a fully connected layer (weights stored
// [n, k]). "Cold" rotates through enough weight copies that each call reads
// its weights from memory, as a decode step does; "hot" reuses one copy.
// Run OpenBLAS's AVX-512 kernels with OPENBLAS_CORETYPE=SkylakeX (only on a
// processor with AVX-512: elsewhere they stop it). Ours is
// labelled with the kernel it chose, and the context names the processor.
// BM_StreamRead measures the read bandwidth a plain streaming loop reaches
// on the same core over the cold weights (the mark of a cold single row),
// BM_StreamFresh the same loop over fresh memory; BM_StreamCopy is the
// memory traffic of another core for the process-spread run.
#include <cblas.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "tensorflow/lite/kernels/internal/eigen_avx512_gemm.h"
#include "tensorflow/lite/kernels/internal/gemm.h"
#include "testing/inference/tflite_kernel_harness.h"

namespace tflite {
namespace gemm {
namespace {

enum Impl { kTolva, kOpenBlas, kEigenAvx512 };

// Bytes of weights a cold run rotates through: well past any cache.
constexpr int64_t kColdBytes = int64_t{192} << 20;

// The cold runs' weights: as many copies of one shape's weights as fill
// kColdBytes, made once per shape and read in turn across the runs of all
// three products, so that each call reads the copy touched longest ago and
// no run waits for hundreds of megabytes to be copied.
struct ColdWeights {
  int64_t size = 0;
  int copies = 0;
  int next = 0;
  std::vector<float> data;

  // The copy touched longest ago; the one after it comes next.
  const float* Next() {
    const float* copy = data.data() + next * size;
    next = next + 1 == copies ? 0 : next + 1;
    return copy;
  }
};

ColdWeights& ColdPool(int64_t weight_size) {
  static ColdWeights pool;
  if (pool.size != weight_size) {
    pool.size = weight_size;
    pool.copies = static_cast<int>(std::max<int64_t>(2, kColdBytes / (weight_size * 4)));
    pool.next = 0;
    const std::vector<float> one = tolva_testing::RandomFloats(weight_size, 2);
    pool.data.resize(static_cast<size_t>(weight_size * pool.copies));
    for (int i = 0; i < pool.copies; ++i) {
      std::memcpy(pool.data.data() + i * weight_size, one.data(), weight_size * sizeof(float));
    }
  }
  return pool;
}

void BM_Gemm(benchmark::State& state) {
  const auto impl = static_cast<Impl>(state.range(0));
  const int m = static_cast<int>(state.range(1));
  const int k = static_cast<int>(state.range(2));
  const int n = static_cast<int>(state.range(3));
  const bool cold = state.range(4) != 0;
  if (impl == kEigenAvx512 && !IsaSupported(Isa::kAvx512)) {
    state.SkipWithError("no AVX-512 here");
    return;
  }
  const int64_t weight_size = int64_t{n} * k;
  const std::vector<float> hot =
      cold ? std::vector<float>() : tolva_testing::RandomFloats(weight_size, 2);
  ColdWeights* pool = cold ? &ColdPool(weight_size) : nullptr;
  const std::vector<float> a = tolva_testing::RandomFloats(int64_t{m} * k, 1);
  std::vector<float> c(static_cast<size_t>(m) * n);
  openblas_set_num_threads(1);
  for (auto _ : state) {
    const float* b = pool != nullptr ? pool->Next() : hot.data();
    switch (impl) {
      case kTolva: Gemm({m, n, k, a.data(), k, false, b, k, true, c.data(), n}); break;
      case kOpenBlas:
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, m, n, k, 1.0f, a.data(), k, b, k,
                    0.0f, c.data(), n);
        break;
      case kEigenAvx512: EigenAvx512Gemm(m, n, k, a.data(), b, true, c.data()); break;
    }
    benchmark::DoNotOptimize(c.data());
    benchmark::ClobberMemory();
  }
  state.counters["GFlops"] = benchmark::Counter(2.0 * m * n * k, benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
  const GemmParams shape = {m, n, k, a.data(), k, false, nullptr, k, true, c.data(), n};
  state.SetLabel(impl == kTolva      ? KernelName(shape)
                 : impl == kOpenBlas ? std::string("OpenBLAS ") + openblas_get_corename()
                                     : std::string("Eigen AVX-512"));
}

// Sums the cold runs' weight copies of one shape's size, one copy per
// iteration in the order the products read them, with RowSums, the widest
// vectors this processor runs on four accumulators: as fast as one core
// reads that memory with nothing to compute, the mark of a cold single row.
// The same loop's speed differs by several percent between buffers (pages
// freshly mapped stream faster here than pages the pool has held), so the
// mark reads the very pages the products read.
void BM_StreamRead(benchmark::State& state) {
  const int64_t floats = state.range(0) / static_cast<int64_t>(sizeof(float));
  ColdWeights& pool = ColdPool(floats);
  float sum = 0;
  for (auto _ : state) {
    RowSums(pool.Next(), 1, floats, &sum);
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * floats * sizeof(float));
}

// The same loop over kColdBytes freshly allocated for each run: printed
// beside the mark, so that a table shows how far the pool's pages lag.
void BM_StreamFresh(benchmark::State& state) {
  constexpr int64_t kRows = 48;
  const int64_t cols = kColdBytes / sizeof(float) / kRows;
  const std::vector<float> data(static_cast<size_t>(kRows * cols), 1.0f);
  std::vector<float> sums(kRows);
  for (auto _ : state) {
    RowSums(data.data(), kRows, cols, sums.data());
    benchmark::DoNotOptimize(sums.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kColdBytes);
}

// Copies 64 MiB back and forth: the memory traffic of a busy neighbour.
void BM_StreamCopy(benchmark::State& state) {
  constexpr size_t kBytes = size_t{64} << 20;
  std::vector<char> from(kBytes, 1), to(kBytes, 2);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kBytes);
    std::swap(from, to);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

// Shapes x {cold, hot}, the three products of one shape side by side.
void Shapes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"impl", "m", "k", "n", "cold"});
  for (int cold : {1, 0}) {
    for (int m : {1, 8, 20, 32, 128}) {
      for (const auto& [k, n] : {std::pair{512, 512}, std::pair{512, 2048}, std::pair{2048, 512}}) {
        for (int impl : {kTolva, kOpenBlas, kEigenAvx512}) b->Args({impl, m, k, n, cold});
      }
    }
  }
}

BENCHMARK(BM_Gemm)->Apply(Shapes);
// The weight sizes of the cold shapes (512x2048 and 2048x512 share one).
BENCHMARK(BM_StreamRead)->ArgName("bytes")->Arg(512 * 512 * 4)->Arg(512 * 2048 * 4);
BENCHMARK(BM_StreamFresh);
BENCHMARK(BM_StreamCopy);

[[maybe_unused]] const int kNamesProcessor =
    (benchmark::AddCustomContext("processor", DescribeProcessor(HostProcessor())), 0);

}  // namespace
}  // namespace gemm
}  // namespace tflite
