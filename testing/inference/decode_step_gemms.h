// DecodeStepGemms: the matrix products of one transformer decode step done
// directly, the baseline that benchmarks of the "decode_step" graph measure
// against. Per layer: four [B, d] x [d, d]^T products (query, key, value and
// cross-attention query), and per batch row the self-attention over the T
// cache slots and the cross-attention over the S source positions
// ([1, d] x [d, n] scores, [1, n] x [n, d] values each); then the
// [B, d] x [V, d]^T output layer. Operands are random; no softmax, no
// activations.
//
//   tolva_testing::DecodeStepGemms gemms({4, 256, 8192, 32, 32, 1});
//   for (auto _ : state) gemms.Run(tolva_testing::PlainEigenGemm);
#ifndef TESTING_DECODE_STEP_GEMMS_H_
#define TESTING_DECODE_STEP_GEMMS_H_

#include <cstdint>
#include <utility>
#include <vector>

namespace tflite {
class CpuBackendContext;
}  // namespace tflite

namespace tolva_testing {

struct DecodeStepShape {
  int batch = 4;
  int dim = 256;
  int vocab = 8192;
  int source = 32;
  int steps = 32;
  int layers = 1;
};

// C [m, n] = A [m, k] * op(B), B stored [n, k] when transposed, [k, n] else;
// all row-major. Eigen as this file is compiled (plain x86-64), on the
// calling thread.
void PlainEigenGemm(int m, int n, int k, const float* a, const float* b, bool transpose_b,
                    float* c);
// The same with the columns of C split over the pool's threads.
void PooledEigenGemm(int m, int n, int k, const float* a, const float* b, bool transpose_b,
                     float* c, tflite::CpuBackendContext* pool);

class DecodeStepGemms {
 public:
  explicit DecodeStepGemms(const DecodeStepShape& shape);

  // One step's products through `gemm`, called as PlainEigenGemm is.
  template <class Gemm>
  void Run(Gemm gemm) {
    const DecodeStepShape& s = shape_;
    for (int layer = 0; layer < s.layers; ++layer) {
      for (int dense = 0; dense < 4; ++dense) {
        gemm(s.batch, s.dim, s.dim, hidden_.data(), square_.data(), true, scratch_.data());
      }
      for (const auto& [cache, positions] :
           {std::pair<const std::vector<float>*, int>{&self_cache_, s.steps},
            std::pair<const std::vector<float>*, int>{&cross_cache_, s.source}}) {
        for (int b = 0; b < s.batch; ++b) {
          const float* keys = cache->data() + static_cast<int64_t>(b) * positions * s.dim;
          gemm(1, positions, s.dim, hidden_.data() + b * s.dim, keys, true, scores_.data());
          gemm(1, s.dim, positions, scores_.data(), keys, false, attended_.data());
        }
      }
    }
    gemm(s.batch, s.vocab, s.dim, hidden_.data(), output_.data(), true, logits_.data());
  }

 private:
  DecodeStepShape shape_;
  std::vector<float> hidden_;       // [B, d]
  std::vector<float> square_;       // [d, d]
  std::vector<float> output_;       // [V, d]
  std::vector<float> self_cache_;   // [B, T, d]
  std::vector<float> cross_cache_;  // [B, S, d]
  std::vector<float> scratch_;      // [B, d]
  std::vector<float> scores_;       // [max(T, S)]
  std::vector<float> attended_;     // [d]
  std::vector<float> logits_;       // [B, V]
};

}  // namespace tolva_testing

#endif  // TESTING_DECODE_STEP_GEMMS_H_
