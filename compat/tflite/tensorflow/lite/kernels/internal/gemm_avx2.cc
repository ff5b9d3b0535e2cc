// The GEMM of gemm_kernel.inc compiled for this file's instruction set
// (see the compile options in tflite.cmake).
#define TFLITE_GEMM_NAMESPACE tflite_gemm_avx2
#define TFLITE_GEMM_EIGEN tflite_eigen_avx2
#define TFLITE_GEMM_VECTOR_BYTES 32
#include "tensorflow/lite/kernels/internal/gemm_kernel.inc"
