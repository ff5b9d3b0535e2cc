// A baseline for GEMM benchmarks: Eigen's product compiled for AVX-512, as a
// program built for that processor would run it. Call it only where
// gemm::IsaSupported(gemm::Isa::kAvx512).
//
//   tflite::gemm::EigenAvx512Gemm(m, n, k, a, b, /*transpose_b=*/true, c);
#ifndef TENSORFLOW_LITE_KERNELS_INTERNAL_EIGEN_AVX512_GEMM_H_
#define TENSORFLOW_LITE_KERNELS_INTERNAL_EIGEN_AVX512_GEMM_H_

namespace tflite {
namespace gemm {

// C [m, n] = A [m, k] * op(B), B stored [n, k] when transposed, [k, n]
// else; all row-major, on the calling thread.
void EigenAvx512Gemm(int m, int n, int k, const float* a, const float* b, bool transpose_b,
                     float* c);

}  // namespace gemm
}  // namespace tflite

#endif  // TENSORFLOW_LITE_KERNELS_INTERNAL_EIGEN_AVX512_GEMM_H_
