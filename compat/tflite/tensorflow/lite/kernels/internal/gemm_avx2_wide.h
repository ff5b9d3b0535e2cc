// The AVX-512 kernels compiled for AVX2, for tests on processors without
// AVX-512 (see gemm_avx2_wide.cc). Only where IsaSupported(Isa::kAvx2Fma).
#ifndef TENSORFLOW_LITE_KERNELS_INTERNAL_GEMM_AVX2_WIDE_H_
#define TENSORFLOW_LITE_KERNELS_INTERNAL_GEMM_AVX2_WIDE_H_

#include "tensorflow/lite/kernels/internal/gemm.h"

namespace tflite {
namespace gemm {
namespace tflite_gemm_avx2_wide {

void Run(const GemmParams& p, const Tuning& t);

}  // namespace tflite_gemm_avx2_wide
}  // namespace gemm
}  // namespace tflite

#endif  // TENSORFLOW_LITE_KERNELS_INTERNAL_GEMM_AVX2_WIDE_H_
