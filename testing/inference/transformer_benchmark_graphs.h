// A full-size transformer (pre-norm encoder and decoder layers with
// multi-head attention, feed-forward blocks and layer normalisation) as two
// TensorFlow Lite graphs, for speed measurements of the interpreter. The
// weights are random; only the work matters.
//
//   tolva_testing::TransformerBenchShape shape;  // d 512, 8 heads, 6 + 6 layers
//   std::string encoder = tolva_testing::TransformerBenchEncoderModel(shape, 1);
//   std::string step = tolva_testing::TransformerBenchDecoderStepModel(shape, 2);
//
// Encoder: "ids" int32 {source} to "cross_k_<j>" and "cross_v_<j>" {heads,
// source, head_dim} for each decoder layer j (the cross-attention keys and
// values, computed once per sentence).
// Decoder step, one hypothesis: "id" int32 {1}, "step" int32 {1} (the
// position), "starts" int32 {3} = {0, step, 0}, "mask" float {1, 1,
// max_steps} (0 up to the step, -1e9 after), the caches "k_<j>"/"v_<j>"
// {heads, max_steps, head_dim} and the cross inputs, to the caches with slot
// `step` written and "log_probs" {1, vocab}.
#ifndef TESTING_TRANSFORMER_BENCHMARK_GRAPHS_H_
#define TESTING_TRANSFORMER_BENCHMARK_GRAPHS_H_

#include <cstdint>
#include <string>

namespace tolva_testing {

struct TransformerBenchShape {
  int vocab = 8000;
  int model_dim = 512;
  int heads = 8;
  int encoder_layers = 6;
  int decoder_layers = 6;
  int ffn_dim = 2048;
  int source = 20;
  int max_steps = 32;
};

std::string TransformerBenchEncoderModel(const TransformerBenchShape& shape, uint32_t seed);
std::string TransformerBenchDecoderStepModel(const TransformerBenchShape& shape, uint32_t seed);

}  // namespace tolva_testing

#endif  // TESTING_TRANSFORMER_BENCHMARK_GRAPHS_H_
