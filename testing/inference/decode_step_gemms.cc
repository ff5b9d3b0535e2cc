/*
 * Multiplies row-major float matrices with Eigen and sets up the operands of a decode step. Both
 * public gemms go through one helper that fills a range of C's columns: the plain one asks for all
 * n at once, the pooled one gives each task its own range, so tasks write disjoint elements and
 * need no lock.
 */
#include "testing/inference/decode_step_gemms.h"

#include <algorithm>

#include <Eigen/Core>

#include "tensorflow/lite/kernels/cpu_backend_context.h"
#include "testing/inference/tflite_kernel_harness.h"

namespace tolva_testing {
namespace {

using StepRowMajor = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using StepConstRowMap = Eigen::Map<const StepRowMajor, Eigen::Unaligned, Eigen::OuterStride<>>;
using StepRowMap = Eigen::Map<StepRowMajor, Eigen::Unaligned, Eigen::OuterStride<>>;

// Columns [begin, end) of C.
void EigenGemmColumns(int m, int n, int k, const float* a, const float* b, bool transpose_b,
                      float* c, int begin, int end) {
  const StepConstRowMap x(a, m, k, Eigen::OuterStride<>(k));
  StepRowMap out(c + begin, m, end - begin, Eigen::OuterStride<>(n));
  // A column of C needs one row of a transposed B or one column of a plain B, so the slice starts
  // at begin * k or at begin. noalias() writes straight into C, which therefore must not overlap A
  // or B.
  if (transpose_b) {
    const StepConstRowMap w(b + static_cast<int64_t>(begin) * k, end - begin, k,
                            Eigen::OuterStride<>(k));
    out.noalias() = x * w.transpose();
  } else {
    const StepConstRowMap w(b + begin, k, end - begin, Eigen::OuterStride<>(n));
    out.noalias() = x * w;
  }
}

}  // namespace

void PlainEigenGemm(int m, int n, int k, const float* a, const float* b, bool transpose_b,
                    float* c) {
  EigenGemmColumns(m, n, k, a, b, transpose_b, c, 0, n);
}

void PooledEigenGemm(int m, int n, int k, const float* a, const float* b, bool transpose_b,
                     float* c, tflite::CpuBackendContext* pool) {
  const int parts = pool->max_num_threads();
  pool->ParallelFor(parts, [&](int t) {
    // Neighbouring tasks share a bound, so the ranges leave no gap: n = 10 over 4 parts cuts at 0,
    // 2, 5, 7, 10. With n below parts some ranges are empty.
    EigenGemmColumns(m, n, k, a, b, transpose_b, c, n * t / parts, n * (t + 1) / parts);
  });
}

// Both attentions write scores_, hence the larger of the two position counts.
DecodeStepGemms::DecodeStepGemms(const DecodeStepShape& shape)
    : shape_(shape),
      hidden_(RandomFloats(static_cast<int64_t>(shape.batch) * shape.dim, 1)),
      square_(RandomFloats(static_cast<int64_t>(shape.dim) * shape.dim, 2)),
      output_(RandomFloats(static_cast<int64_t>(shape.vocab) * shape.dim, 3)),
      self_cache_(RandomFloats(static_cast<int64_t>(shape.batch) * shape.steps * shape.dim, 4)),
      cross_cache_(RandomFloats(static_cast<int64_t>(shape.batch) * shape.source * shape.dim, 5)),
      scratch_(static_cast<size_t>(shape.batch) * shape.dim),
      scores_(std::max(shape.steps, shape.source)),
      attended_(shape.dim),
      logits_(static_cast<size_t>(shape.batch) * shape.vocab) {}

}  // namespace tolva_testing
