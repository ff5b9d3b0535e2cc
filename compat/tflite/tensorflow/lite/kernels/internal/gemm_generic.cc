// The GEMM of gemm_kernel.inc compiled for this file's instruction set
// (see the compile options in tflite.cmake).
#define TFLITE_GEMM_NAMESPACE tflite_gemm_generic
#define TFLITE_GEMM_EIGEN tflite_eigen_generic
#define TFLITE_GEMM_VECTOR_BYTES 16
#include "tensorflow/lite/kernels/internal/gemm_kernel.inc"
