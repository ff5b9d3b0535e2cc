#include "nlp/parlux/nmt_decoder/eight_bit_gemm.h"

#include "absl/log/check.h"
#include "nlp/parlux/nmt_decoder/internal/eight_bit_gemm_paths.h"

namespace nlp::nmt {
namespace {

EightBitGemmPath DetectEightBitGemmPath() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return EightBitGemmPath::kAvx2;
  if (__builtin_cpu_supports("sse4.1")) return EightBitGemmPath::kSse4;
  return EightBitGemmPath::kPortable;
}

int PathIndex(EightBitGemmPath path) { return static_cast<int>(path); }

}  // namespace

EightBitGemmPath SelectedEightBitGemmPath() {
  static const EightBitGemmPath path = DetectEightBitGemmPath();
  return path;
}

bool EightBitGemmPathSupported(EightBitGemmPath path) {
  return PathIndex(path) <= PathIndex(SelectedEightBitGemmPath());
}

const char* EightBitGemmPathName(EightBitGemmPath path) {
  switch (path) {
    case EightBitGemmPath::kPortable: return "x86-64";
    case EightBitGemmPath::kSse4: return "SSE4.1";
    case EightBitGemmPath::kAvx2: return "AVX2";
  }
  return "?";
}

EightBitGemmContext::EightBitGemmContext() = default;

EightBitGemmContext::~EightBitGemmContext() {
  if (contexts_[0] != nullptr) eight_bit_gemm_portable::DeleteContext(contexts_[0]);
  if (contexts_[1] != nullptr) eight_bit_gemm_sse4::DeleteContext(contexts_[1]);
  if (contexts_[2] != nullptr) eight_bit_gemm_avx2::DeleteContext(contexts_[2]);
}

void* EightBitGemmContext::ForPath(EightBitGemmPath path) {
  void*& context = contexts_[PathIndex(path)];
  if (context != nullptr) return context;
  switch (path) {
    case EightBitGemmPath::kPortable: context = eight_bit_gemm_portable::NewContext(); break;
    case EightBitGemmPath::kSse4: context = eight_bit_gemm_sse4::NewContext(); break;
    case EightBitGemmPath::kAvx2: context = eight_bit_gemm_avx2::NewContext(); break;
  }
  return context;
}

void EightBitIntGemmInt32OnPath(EightBitGemmPath path, int m, int n, int k, const uint8_t* lhs,
                                int lhs_offset, const uint8_t* rhs, int rhs_offset,
                                const int32_t* bias, bool narrow, EightBitGemmContext* context,
                                int32_t* result) {
  CHECK(context != nullptr);
  CHECK(EightBitGemmPathSupported(path)) << EightBitGemmPathName(path);
  if (m <= 0 || n <= 0) return;
  if (k <= 0) {  // an empty sum: gemmlowp wants some depth
    for (int c = 0; c < n; ++c) {
      for (int r = 0; r < m; ++r) result[int64_t{c} * m + r] = bias != nullptr ? bias[r] : 0;
    }
    return;
  }
  void* gemm_context = context->ForPath(path);
  switch (path) {
    case EightBitGemmPath::kPortable:
      eight_bit_gemm_portable::Gemm(gemm_context, m, n, k, lhs, lhs_offset, rhs, rhs_offset,
                                    bias, narrow, result);
      return;
    case EightBitGemmPath::kSse4:
      eight_bit_gemm_sse4::Gemm(gemm_context, m, n, k, lhs, lhs_offset, rhs, rhs_offset, bias,
                                narrow, result);
      return;
    case EightBitGemmPath::kAvx2:
      eight_bit_gemm_avx2::Gemm(gemm_context, m, n, k, lhs, lhs_offset, rhs, rhs_offset, bias,
                                narrow, result);
      return;
  }
}

void EightBitIntGemmInt32(int m, int n, int k, const uint8_t* lhs, int lhs_offset,
                          const uint8_t* rhs, int rhs_offset, const int32_t* bias, bool narrow,
                          EightBitGemmContext* context, int32_t* result) {
  EightBitIntGemmInt32OnPath(SelectedEightBitGemmPath(), m, n, k, lhs, lhs_offset, rhs,
                             rhs_offset, bias, narrow, context, result);
}

}  // namespace nlp::nmt
