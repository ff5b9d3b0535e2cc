// The GEMM of gemm_kernel.inc on AVX-512's 64-byte vectors, compiled for
// AVX2 (the compiler splits each vector in two): tests run the AVX-512
// kernels' shapes (three-vector panels, eight-row tiles, vectors taken by
// halves) on processors without AVX-512. Nothing else calls it.
#define TFLITE_GEMM_NAMESPACE tflite_gemm_avx2_wide
#define TFLITE_GEMM_EIGEN tflite_eigen_avx2_wide
#define TFLITE_GEMM_VECTOR_BYTES 64
#include "tensorflow/lite/kernels/internal/gemm_kernel.inc"
