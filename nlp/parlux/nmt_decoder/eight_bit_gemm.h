// EightBitIntGemmInt32: the 8-bit integer matrix product of the legacy
// decoder, on gemmlowp, with the code path picked for the running processor
// (gemmlowp chooses its kernels when it is compiled, so it is compiled once
// per path and the path is chosen at run time).
//
//   nlp::nmt::EightBitGemmContext context;   // one per thread at a time
//   // result(r, c) = sum_t (lhs(r, t) - 128) * (rhs(t, c) - 3) + bias[r]
//   nlp::nmt::EightBitIntGemmInt32(m, n, k, lhs, -128, rhs, -3, bias,
//                                  /*narrow=*/false, &context, result);
//
// This header stays free of gemmlowp and Eigen.
#ifndef NLP_PARLUX_NMT_DECODER_EIGHT_BIT_GEMM_H_
#define NLP_PARLUX_NMT_DECODER_EIGHT_BIT_GEMM_H_

#include <cstdint>

namespace nlp::nmt {

// gemmlowp's compiled code paths.
enum class EightBitGemmPath {
  kPortable,  // plain x86-64: gemmlowp's reference kernel
  kSse4,      // SSE4.1 kernels
  kAvx2,      // AVX2 kernels
};

// The fastest path the running processor supports.
EightBitGemmPath SelectedEightBitGemmPath();
bool EightBitGemmPathSupported(EightBitGemmPath path);
const char* EightBitGemmPathName(EightBitGemmPath path);

// gemmlowp's context with its default settings (one thread): the reusable
// packing memory of the products. Made lazily per code path; one thread at
// a time may use it.
class EightBitGemmContext {
 public:
  EightBitGemmContext();
  ~EightBitGemmContext();
  EightBitGemmContext(const EightBitGemmContext&) = delete;
  EightBitGemmContext& operator=(const EightBitGemmContext&) = delete;

  // The gemmlowp context of `path`, made on first use.
  void* ForPath(EightBitGemmPath path);

 private:
  void* contexts_[3] = {nullptr, nullptr, nullptr};
};

// `lhs` is m x k row-major, `rhs` k x n column-major (n groups of k bytes),
// `result` m x n column-major (n groups of m values):
// result(r, c) = sum over t of (lhs(r, t) + lhs_offset) * (rhs(t, c) + rhs_offset),
// plus bias[r] when `bias` is not null. With `narrow` every lhs byte must be
// in 1..255 (gemmlowp may use kernels that rely on it).
void EightBitIntGemmInt32(int m, int n, int k, const uint8_t* lhs, int lhs_offset,
                          const uint8_t* rhs, int rhs_offset, const int32_t* bias, bool narrow,
                          EightBitGemmContext* context, int32_t* result);

// The same on a given path, which must be supported (tests and benchmarks).
void EightBitIntGemmInt32OnPath(EightBitGemmPath path, int m, int n, int k, const uint8_t* lhs,
                                int lhs_offset, const uint8_t* rhs, int rhs_offset,
                                const int32_t* bias, bool narrow, EightBitGemmContext* context,
                                int32_t* result);

}  // namespace nlp::nmt

#endif  // NLP_PARLUX_NMT_DECODER_EIGHT_BIT_GEMM_H_
