// One path of EightBitIntGemmInt32. Plain x86-64: gemmlowp's
// reference kernel.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <vector>

#define gemmlowp tolva_gemmlowp_portable
#define TOLVA_EIGHT_BIT_GEMM_NS eight_bit_gemm_portable
#include "nlp/parlux/nmt_decoder/internal/eight_bit_gemm_path.inc"
