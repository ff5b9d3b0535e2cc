#include "tensorflow/lite/kernels/internal/gemm.h"

#include <algorithm>
#include <cstdint>

#include "tensorflow/lite/kernels/cpu_backend_context.h"

namespace tflite {
namespace gemm {
namespace tflite_gemm_generic {
void Run(const GemmParams& p);
void RowSums(const float* x, int64_t rows, int64_t cols, float* sums);
}
namespace tflite_gemm_avx2 {
void Run(const GemmParams& p);
void RowSums(const float* x, int64_t rows, int64_t cols, float* sums);
}
namespace tflite_gemm_avx512 {
void Run(const GemmParams& p);
void RowSums(const float* x, int64_t rows, int64_t cols, float* sums);
}

namespace {

Isa DetectIsa() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("fma")) {
    return Isa::kAvx512;
  }
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return Isa::kAvx2Fma;
  return Isa::kGeneric;
}

// Below this many multiply-adds per thread a split costs more than it saves.
constexpr int64_t kMinWorkPerThread = int64_t{1} << 17;
// Columns of C per task are kept a multiple of this, for whole SIMD tiles.
constexpr int kColumnGrain = 16;

}  // namespace

Isa SelectedIsa() {
  static const Isa isa = DetectIsa();
  return isa;
}

const char* IsaName(Isa isa) {
  switch (isa) {
    case Isa::kGeneric: return "x86-64";
    case Isa::kAvx2Fma: return "AVX2+FMA";
    case Isa::kAvx512: return "AVX-512";
  }
  return "?";
}

bool IsaSupported(Isa isa) {
  switch (SelectedIsa()) {
    case Isa::kAvx512: return true;
    case Isa::kAvx2Fma: return isa != Isa::kAvx512;
    case Isa::kGeneric: return isa == Isa::kGeneric;
  }
  return false;
}

void GemmWithIsa(Isa isa, const GemmParams& p) {
  if (p.m <= 0 || p.n <= 0) return;
  switch (isa) {
    case Isa::kAvx512: tflite_gemm_avx512::Run(p); return;
    case Isa::kAvx2Fma: tflite_gemm_avx2::Run(p); return;
    case Isa::kGeneric: tflite_gemm_generic::Run(p); return;
  }
}

void Gemm(const GemmParams& p) { GemmWithIsa(SelectedIsa(), p); }

void RowSums(const float* x, int64_t rows, int64_t cols, float* sums) {
  switch (SelectedIsa()) {
    case Isa::kAvx512: tflite_gemm_avx512::RowSums(x, rows, cols, sums); return;
    case Isa::kAvx2Fma: tflite_gemm_avx2::RowSums(x, rows, cols, sums); return;
    case Isa::kGeneric: tflite_gemm_generic::RowSums(x, rows, cols, sums); return;
  }
}

void Gemm(const GemmParams& p, CpuBackendContext* cpu) {
  const int64_t work = int64_t{p.m} * p.n * p.k;
  int threads = cpu == nullptr ? 1 : cpu->max_num_threads();
  threads = static_cast<int>(std::min<int64_t>(threads, work / kMinWorkPerThread));
  threads = std::min(threads, (p.n + kColumnGrain - 1) / kColumnGrain);
  if (threads <= 1) {
    Gemm(p);
    return;
  }
  const int grains = (p.n + kColumnGrain - 1) / kColumnGrain;
  cpu->ParallelFor(threads, [&](int t) {
    const int begin = std::min(p.n, grains * t / threads * kColumnGrain);
    const int end = std::min(p.n, grains * (t + 1) / threads * kColumnGrain);
    if (begin >= end) return;
    GemmParams part = p;
    part.n = end - begin;
    part.b = p.transpose_b ? p.b + static_cast<int64_t>(begin) * p.ldb : p.b + begin;
    part.c = p.c + begin;
    Gemm(part);
  });
}

}  // namespace gemm
}  // namespace tflite
