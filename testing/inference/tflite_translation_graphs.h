// TensorFlow Lite graphs of the translation runners, written for tests and
// demo packages with the caller's weights and the signature and tensor
// names the runners look up:
//
//   hybrid (recurrent decoder with attention): "encoder_0",
//   "decoder_init_0", "decoder_step_0", batch- or time-major, with or
//   without the init output "atten_init:source_vecs:00";
//   transformer: "encode" and "decode_step" with one or more layers of
//   self-attention caches "k_<j>"/"v_<j>" and cross-attention inputs
//   "cross_k_<j>"/"cross_v_<j>".
//
//   auto weights = tolva_testing::HybridWeights::Random({16, 8, 8}, 1);
//   std::string encoder = tolva_testing::HybridEncoderModel(weights, {});
//
// The graphs are small but real: embeddings, dense layers, attention over
// the source with padding masked out, and log-probabilities that are a
// proper distribution. The same weights give the same bytes.
#ifndef TESTING_TFLITE_TRANSLATION_GRAPHS_H_
#define TESTING_TFLITE_TRANSLATION_GRAPHS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tolva_testing {

struct HybridDims {
  int vocab = 16;
  int encoder_dim = 8;
  int decoder_dim = 8;
};

// Row-major float weights; shapes in the comments.
struct HybridWeights {
  HybridDims dims;
  std::vector<float> source_embedding;    // [vocab, encoder_dim]
  std::vector<float> encoder_weights;     // [encoder_dim, encoder_dim]
  std::vector<float> encoder_bias;        // [encoder_dim]
  std::vector<float> source_vec_weights;  // [decoder_dim, encoder_dim]
  std::vector<float> target_embedding;    // [vocab, decoder_dim]
  std::vector<float> rnn_weights;         // [decoder_dim, 2 * decoder_dim + encoder_dim]
  std::vector<float> rnn_bias;            // [decoder_dim]
  std::vector<float> output_weights;      // [vocab, decoder_dim + encoder_dim]
  std::vector<float> output_bias;         // [vocab]

  // Uniform weights in [-0.5, 0.5) from `seed`.
  static HybridWeights Random(const HybridDims& dims, uint32_t seed);
};

struct HybridLayout {
  // Source-side tensors {batch, length, …}; otherwise {length, batch, …},
  // with the encoder's paddings output and the init graph's
  // "atten_init:source_contexts:00".
  bool batch_major = false;
  // Whether "decoder_init_0" outputs "atten_init:source_vecs:00"; without
  // it the runner feeds the encodings, so encoder_dim must equal
  // decoder_dim.
  bool with_source_vecs = true;
};

// "encoder_0": "feeds:src_ids:00" int32 and "feeds:src_paddings:00" float32
// {batch, length} to "fetches:src_encs:00" (and, time-major,
// "fetches:src_enc_paddings:00").
std::string HybridEncoderModel(const HybridWeights& weights, const HybridLayout& layout);
// "decoder_init_0": "feeds:src_encs:00", "feeds:src_enc_paddings:00",
// "feeds:num_hyps:00" {hypotheses} to "beam_state:atten_context:00" (zero)
// and the attention inputs of the step graph.
std::string HybridDecoderInitModel(const HybridWeights& weights, const HybridLayout& layout);
// "decoder_step_0": one step of every hypothesis (rows h * batch + b): the
// states "beam_state:atten_context:00" {hypotheses, encoder_dim} and
// "beam_state:rnn_state_0_c:00" {hypotheses, decoder_dim}, "feeds:step_ids:00"
// {hypotheses, 1} and the attention inputs, to the states,
// "fetches:atten_probs:00" {hypotheses, length} and "fetches:log_probs:00"
// {hypotheses, vocab}.
std::string HybridDecoderStepModel(const HybridWeights& weights, const HybridLayout& layout);

struct TransformerDims {
  int vocab = 16;
  int model_dim = 8;
  int layers = 1;
  // Rows of the position tables; 0 for graphs without positions, which see
  // the source as a bag of tokens.
  int positions = 0;
};

struct TransformerLayerWeights {
  std::vector<float> cross_key;    // [model_dim, model_dim], in "encode"
  std::vector<float> cross_value;  // [model_dim, model_dim], in "encode"
  std::vector<float> query;        // [model_dim, model_dim]
  std::vector<float> key;          // [model_dim, model_dim]
  std::vector<float> value;        // [model_dim, model_dim]
  std::vector<float> cross_query;  // [model_dim, model_dim]
};

struct TransformerWeights {
  TransformerDims dims;
  std::vector<float> source_embedding;  // [vocab, model_dim]
  std::vector<float> encoder_weights;   // [model_dim, model_dim]
  std::vector<float> encoder_bias;      // [model_dim]
  // [vocab, model_dim]; fewer rows make a step graph that fails on an id
  // past them.
  std::vector<float> target_embedding;
  std::vector<TransformerLayerWeights> layers;
  std::vector<float> output_weights;    // [vocab, model_dim]
  std::vector<float> output_bias;       // [vocab]
  // With dims.positions: row s is added to the encoding of source position
  // s, row t to the embedding fed at time step t. Longer sources and more
  // steps than rows fail to run.
  std::vector<float> source_positions;  // [positions, model_dim]
  std::vector<float> step_positions;    // [positions, model_dim]

  static TransformerWeights Random(const TransformerDims& dims, uint32_t seed);
  // Every weight 0, sized for `dims`: a start for hand-set weights.
  static TransformerWeights Zero(const TransformerDims& dims);
};

// "encode": "inputs" int32 and "input_paddings" float32 {batch, length} to
// "cross_k_<j>" and "cross_v_<j>" {batch, length, model_dim} per layer,
// projections of tanh(embedding x encoder weights + bias), zero where
// padded, plus the source position's row.
std::string TransformerEncodeModel(const TransformerWeights& weights);
// "decode_step": "inputs" {batch}, "input_paddings" {batch, length},
// "time_step" {1}, the caches "k_<j>"/"v_<j>" {batch, steps, model_dim}
// and "cross_k_<j>"/"cross_v_<j>" {batch, length, model_dim}, to the caches
// with slot time_step written and "log_probs" {batch, vocab}. With
// positions the time step's row is added to the fed token's embedding.
std::string TransformerDecodeStepModel(const TransformerWeights& weights);

}  // namespace tolva_testing

#endif  // TESTING_TFLITE_TRANSLATION_GRAPHS_H_
