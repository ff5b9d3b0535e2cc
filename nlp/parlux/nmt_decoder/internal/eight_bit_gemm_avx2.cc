// One path of EightBitIntGemmInt32. Compiled with -mavx2 and
// GEMMLOWP_ENABLE_AVX2: gemmlowp's AVX2 kernel and packing.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <vector>

#define gemmlowp tolva_gemmlowp_avx2
#define TOLVA_EIGHT_BIT_GEMM_NS eight_bit_gemm_avx2
#define GEMMLOWP_ENABLE_AVX2
#include "nlp/parlux/nmt_decoder/internal/eight_bit_gemm_path.inc"
