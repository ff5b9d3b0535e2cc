#include "tensorflow/lite/kernels/internal/eigen_avx512_gemm.h"

// Eigen's templates take a name of their own here, so that the linker never
// merges this AVX-512 code with the same templates compiled elsewhere.
#define Eigen tflite_eigen_avx512_baseline
#include <Eigen/Core>

namespace tflite {
namespace gemm {

void EigenAvx512Gemm(int m, int n, int k, const float* a, const float* b, bool transpose_b,
                     float* c) {
  using RowMajor = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  const Eigen::Map<const RowMajor> a_map(a, m, k);
  Eigen::Map<RowMajor> c_map(c, m, n);
  if (transpose_b) {
    c_map.noalias() = a_map * Eigen::Map<const RowMajor>(b, n, k).transpose();
  } else {
    c_map.noalias() = a_map * Eigen::Map<const RowMajor>(b, k, n);
  }
}

}  // namespace gemm
}  // namespace tflite
