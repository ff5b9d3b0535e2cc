// One path of EightBitIntGemmInt32. Compiled with -msse4.1:
// gemmlowp's SSE4.1 kernel, packing and output.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <vector>

#define gemmlowp tolva_gemmlowp_sse4
#define TOLVA_EIGHT_BIT_GEMM_NS eight_bit_gemm_sse4
#include "nlp/parlux/nmt_decoder/internal/eight_bit_gemm_path.inc"
