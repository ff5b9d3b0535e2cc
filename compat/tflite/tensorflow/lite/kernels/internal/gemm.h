// Single-precision matrix products for FULLY_CONNECTED and BATCH_MATMUL, on
// the fastest code the running processor supports: the same Eigen product
// is compiled for plain x86-64, for AVX2 with FMA and for AVX-512, and the
// first call picks one.
//
//   // C (m x n) = A (m x k) * B^T, B stored n x k: a fully connected layer.
//   tflite::gemm::Gemm({m, n, k, a, k, false, b, k, true, c, n});
//
// All matrices are row-major with the given leading dimensions; a
// transposed operand is stored as its transpose (B above is n x k).
#ifndef TENSORFLOW_LITE_KERNELS_INTERNAL_GEMM_H_
#define TENSORFLOW_LITE_KERNELS_INTERNAL_GEMM_H_

#include <cstdint>

namespace tflite {

class CpuBackendContext;

namespace gemm {

struct GemmParams {
  int m;
  int n;
  int k;
  const float* a;
  int lda;
  bool transpose_a;
  const float* b;
  int ldb;
  bool transpose_b;
  float* c;
  int ldc;
};

enum class Isa { kGeneric, kAvx2Fma, kAvx512 };

// C = op(A) * op(B), overwriting C.
void Gemm(const GemmParams& p);

// The same on up to the context's thread count, splitting the columns of C
// when the product is large enough to pay for it; null runs on the caller.
void Gemm(const GemmParams& p, CpuBackendContext* cpu);

// sums[r] = the sum of row r of x, `rows` rows of `cols` contiguous floats,
// on the same code path as Gemm (a reduction over a tensor's last axes).
void RowSums(const float* x, int64_t rows, int64_t cols, float* sums);

// The code path Gemm takes on this processor.
Isa SelectedIsa();
const char* IsaName(Isa isa);
// Whether this processor can run `isa`, and the product on that path (for
// tests that compare the paths).
bool IsaSupported(Isa isa);
void GemmWithIsa(Isa isa, const GemmParams& p);

}  // namespace gemm
}  // namespace tflite

#endif  // TENSORFLOW_LITE_KERNELS_INTERNAL_GEMM_H_
