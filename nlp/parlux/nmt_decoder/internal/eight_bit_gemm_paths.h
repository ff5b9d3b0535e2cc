// The per-path halves of EightBitIntGemmInt32: each path's file compiles
// gemmlowp with its own instruction set inside a namespace of its own, so
// that no inline function of one path can stand in for another's.
#ifndef NLP_PARLUX_NMT_DECODER_INTERNAL_EIGHT_BIT_GEMM_PATHS_H_
#define NLP_PARLUX_NMT_DECODER_INTERNAL_EIGHT_BIT_GEMM_PATHS_H_

#include <cstdint>

#define TOLVA_EIGHT_BIT_GEMM_PATH_API(ns)                                                  \
  namespace nlp::nmt::ns {                                                                 \
  void* NewContext();                                                                      \
  void DeleteContext(void* context);                                                       \
  void Gemm(void* context, int m, int n, int k, const uint8_t* lhs, int lhs_offset,        \
            const uint8_t* rhs, int rhs_offset, const int32_t* bias, bool narrow,          \
            int32_t* result);                                                              \
  }

TOLVA_EIGHT_BIT_GEMM_PATH_API(eight_bit_gemm_portable)
TOLVA_EIGHT_BIT_GEMM_PATH_API(eight_bit_gemm_sse4)
TOLVA_EIGHT_BIT_GEMM_PATH_API(eight_bit_gemm_avx2)

#undef TOLVA_EIGHT_BIT_GEMM_PATH_API

#endif  // NLP_PARLUX_NMT_DECODER_INTERNAL_EIGHT_BIT_GEMM_PATHS_H_
