/*
 * Builds two TensorFlow Lite models as byte strings: an encoder that turns token ids into
 * cross-attention keys and values, and a decoder step that turns one token and its caches into log
 * probabilities. Both go through a GraphBuilder, whose layer methods take and return tensor
 * indices, append operations to the one writer it owns, and draw weights from a seed that moves on
 * with each weight tensor. Begin has to run before the first normalisation or head split, since it
 * makes the constants they share. Once the layers are chained, the inputs, outputs and signature
 * are set and Finish gives the bytes.
 */
#include "testing/inference/transformer_benchmark_graphs.h"

#include <cmath>
#include <string>
#include <vector>

#include "testing/inference/tflite_kernel_harness.h"
#include "testing/inference/tflite_model_writer.h"

namespace tolva_testing {
namespace {

using tflite::ActivationFunctionType_NONE;
using tflite::ActivationFunctionType_RELU;

// Adds the layers of one graph to a writer, with fresh random weights.
class GraphBuilder {
 public:
  // Keeps a reference to the shape, so the shape has to outlive the builder. The division
  // truncates: model_dim must be a multiple of heads, as in 512 / 8 = 64, or the reshapes around
  // attention would not match in element count.
  GraphBuilder(const TransformerBenchShape& shape, uint32_t seed)
      : s_(shape), seed_(seed), head_dim_(shape.model_dim / shape.heads) {}

  TfliteModelWriter& writer() { return w_; }

  // The seed goes up by one per call, so two tensors of the same shape do not share a seed. Adding
  // or reordering calls therefore changes the weights of the tensors that follow.
  int Weights(const std::string& name, std::vector<int> shape, float scale) {
    int64_t n = 1;
    for (int d : shape) n *= d;
    return w_.FloatConstant(name, shape, RandomFloats(n, seed_++, -scale, scale));
  }
  int Ones(const std::string& name, int n) {
    return w_.FloatConstant(name, {n}, std::vector<float>(n, 1.0f));
  }
  int Shape(const std::string& name, const std::vector<int>& dims) {
    return w_.Int32Constant(name, {static_cast<int>(dims.size())}, dims);
  }

  // x [rows, in] to [rows, out]; weights stored [out, in].
  int Dense(int x, int in, int out, const std::string& name,
            tflite::ActivationFunctionType act = ActivationFunctionType_NONE) {
    // The range shrinks with the square root of the input width, so that sums over more inputs do
    // not grow with the layer: for 512 inputs the weights lie within about 0.044 of zero.
    const int weights = Weights(name + "/w", {out, in}, 1.0f / std::sqrt(static_cast<float>(in)));
    const int bias = Weights(name + "/b", {out}, 0.01f);
    return w_.FullyConnected(x, weights, bias, name, false, act);
  }

  // Normalises each row of x [rows, d] to mean 0 and variance 1, then
  // scales and shifts.
  int LayerNorm(int x, const std::string& name) {
    const int d = s_.model_dim;
    // The mean has to keep its last axis with size 1, as [rows, 1], so that the subtraction
    // broadcasts it over its own row; the same holds for the variance below.
    const int mean = w_.Mean(x, last_axis_, name + "/mean", true);
    const int centred = w_.Sub(x, mean, name + "/centred");
    const int square = w_.Mul(centred, centred, name + "/square");
    const int variance = w_.Mean(square, last_axis_, name + "/variance", true);
    // A row of equal values has variance 0, and the epsilon keeps the reciprocal square root
    // finite: about 316 for 1e-5, which then multiplies centred values of 0.
    const int shifted = w_.Add(variance, epsilon_, name + "/shifted");
    const int scale = w_.Unary(tflite::BuiltinOperator_RSQRT, shifted, name + "/rsqrt");
    const int normal = w_.Mul(centred, scale, name + "/normal");
    // Multiplying by ones leaves the values as they are, but the graph still holds the operation a
    // learned scale would need.
    const int scaled = w_.Mul(normal, Ones(name + "/gamma", d), name + "/scaled");
    return w_.Add(scaled, Weights(name + "/beta", {d}, 0.01f), name + "/out");
  }

  // [rows, d] to [heads, rows, head_dim].
  int SplitHeads(int x, int rows, const std::string& name) {
    // The reshape cuts each row into heads before the transpose moves the heads to the front: [20,
    // 512] becomes [20, 8, 64], then [8, 20, 64]. Reshaping straight to the last form would mix
    // values of different rows.
    const int split = w_.Reshape(x, Shape(name + "/shape", {rows, s_.heads, head_dim_}), name + "/split");
    return w_.Transpose(split, heads_first_, name + "/heads");
  }
  // [heads, rows, head_dim] to [rows, d].
  int JoinHeads(int x, int rows, const std::string& name) {
    // The permutation {1, 0, 2} swaps the first two axes and is its own inverse, so the constant
    // that split the heads also undoes the split.
    const int rows_first = w_.Transpose(x, heads_first_, name + "/rows");
    return w_.Reshape(rows_first, Shape(name + "/shape", {rows, s_.model_dim}), name + "/joined");
  }

  // Softmax(q k^T) v per head; q [heads, rows, head_dim] already scaled by
  // 1 / sqrt(head_dim); `mask` -1 for none.
  int Attend(int q, int k, int v, int mask, const std::string& name) {
    // The key is the transposed operand, so q and k may differ in rows: one decoder query against
    // 32 cache slots gives scores of [heads, 1, 32].
    int scores = w_.BatchMatMul(q, k, name + "/scores", false, true);
    // The mask is added before the softmax, so a score lowered by 1e9 ends with a probability of
    // practically 0, while adding 0 changes nothing.
    if (mask >= 0) scores = w_.Add(scores, mask, name + "/masked");
    const int probs = w_.Softmax(scores, name + "/probs");
    return w_.BatchMatMul(probs, v, name + "/context");
  }

  // A query projection with the attention's scaling folded into it.
  int Query(int x, const std::string& name) {
    // Dividing the weight range by sqrt(head_dim) as well replaces a separate scaling operation in
    // Attend: for 512 and 64 the range is about 0.044 / 8 = 0.0055.
    const int d = s_.model_dim;
    const int weights =
        Weights(name + "/w", {d, d}, 1.0f / std::sqrt(static_cast<float>(d)) / std::sqrt(static_cast<float>(head_dim_)));
    return w_.FullyConnected(x, weights, Weights(name + "/b", {d}, 0.01f), name);
  }

  // Only the branch is normalised. The residual adds the input as it came, so x must keep the
  // width model_dim through the block.
  int FeedForward(int x, const std::string& name) {
    const int norm = LayerNorm(x, name + "/norm");
    const int hidden = Dense(norm, s_.model_dim, s_.ffn_dim, name + "/hidden", ActivationFunctionType_RELU);
    const int out = Dense(hidden, s_.ffn_dim, s_.model_dim, name + "/out");
    return w_.Add(x, out, name + "/residual");
  }

  // Creates the constants once per graph for all layers to share. Until it has run, their indices
  // are -1 and name no tensor.
  void Begin() {
    last_axis_ = w_.Int32Constant("last_axis", {1}, {-1});
    epsilon_ = w_.FloatConstant("epsilon", {1}, {1e-5f});
    heads_first_ = w_.Int32Constant("heads_first", {3}, {1, 0, 2});
  }

  const TransformerBenchShape& s_;
  uint32_t seed_;
  const int head_dim_;
  TfliteModelWriter w_;
  int last_axis_ = -1;
  int epsilon_ = -1;
  int heads_first_ = -1;
};

}  // namespace

std::string TransformerBenchEncoderModel(const TransformerBenchShape& s, uint32_t seed) {
  GraphBuilder g(s, seed);
  TfliteModelWriter& w = g.writer();
  g.Begin();
  const int d = s.model_dim, rows = s.source;
  const int ids = w.AddTensor("ids", tflite::TensorType_INT32, {rows});
  // The gather picks one embedding row per id, giving [rows, d], so ids must lie in [0, vocab).
  // The positions table has exactly `rows` rows, which ties the graph to one source length.
  const int embedded = w.Gather(g.Weights("embedding", {s.vocab, d}, 1.0f), ids, "embedded");
  int x = w.Add(embedded, g.Weights("positions", {rows, d}, 0.1f), "positioned");
  for (int layer = 0; layer < s.encoder_layers; ++layer) {
    const std::string name = "encoder_" + std::to_string(layer);
    const int norm = g.LayerNorm(x, name + "/attention_norm");
    const int q = g.SplitHeads(g.Query(norm, name + "/q"), rows, name + "/q");
    const int k = g.SplitHeads(g.Dense(norm, d, d, name + "/k"), rows, name + "/k");
    const int v = g.SplitHeads(g.Dense(norm, d, d, name + "/v"), rows, name + "/v");
    // No mask is passed, so each source position attends to the whole source, padding included if
    // the caller has any.
    const int context = g.JoinHeads(g.Attend(q, k, v, -1, name + "/attention"), rows, name + "/context");
    x = w.Add(x, g.Dense(context, d, d, name + "/o"), name + "/attention_residual");
    x = g.FeedForward(x, name + "/ffn");
  }
  // The layers add their results to an x that is not normalised, so the sum needs this last
  // normalisation before it feeds the cross projections.
  const int memory = g.LayerNorm(x, "encoder_norm");
  std::vector<std::pair<std::string, int>> outputs;
  std::vector<int> output_ids;
  for (int layer = 0; layer < s.decoder_layers; ++layer) {
    for (const char* kind : {"k", "v"}) {
      const std::string name = std::string("cross_") + kind + "_" + std::to_string(layer);
      const int out = g.SplitHeads(g.Dense(memory, d, d, name + "/dense"), rows, name);
      // SplitHeads names its result with a "/heads" suffix; the rename gives the tensor the name
      // that the signature and the decoder step's input use, such as "cross_k_0".
      w.tensors[out].name = name;
      outputs.push_back({name, out});
      output_ids.push_back(out);
    }
  }
  w.SetInputs({ids});
  w.SetOutputs(output_ids);
  w.AddSignature("encode", {{"ids", ids}}, outputs);
  return w.Finish();
}

std::string TransformerBenchDecoderStepModel(const TransformerBenchShape& s, uint32_t seed) {
  GraphBuilder g(s, seed);
  TfliteModelWriter& w = g.writer();
  g.Begin();
  const int d = s.model_dim, hd = d / s.heads;
  const int id = w.AddTensor("id", tflite::TensorType_INT32, {1});
  const int step = w.AddTensor("step", tflite::TensorType_INT32, {1});
  const int starts = w.AddTensor("starts", tflite::TensorType_INT32, {3});
  const int mask = w.AddTensor("mask", tflite::TensorType_FLOAT32, {1, 1, s.max_steps});
  std::vector<std::pair<std::string, int>> inputs = {
      {"id", id}, {"step", step}, {"starts", starts}, {"mask", mask}};
  std::vector<std::pair<std::string, int>> outputs;
  const int embedded = w.Gather(g.Weights("embedding", {s.vocab, d}, 1.0f), id, "embedded");
  const int position = w.Gather(g.Weights("positions", {s.max_steps, d}, 0.1f), step, "position");
  int x = w.Add(embedded, position, "positioned");
  // With a single row there is nothing to transpose, so a plain reshape from [1, d] to [heads, 1,
  // hd] does the work of SplitHeads, and row_shape undoes it.
  const int heads_shape = g.Shape("heads_shape", {s.heads, 1, hd});
  const int row_shape = g.Shape("row_shape", {1, d});
  for (int layer = 0; layer < s.decoder_layers; ++layer) {
    const std::string name = "decoder_" + std::to_string(layer);
    const std::string j = std::to_string(layer);
    // Self-attention over the cache with this step's key and value written.
    const int norm = g.LayerNorm(x, name + "/self_norm");
    const int q = w.Reshape(g.Query(norm, name + "/q"), heads_shape, name + "/q_heads");
    int caches[2];
    for (int c = 0; c < 2; ++c) {
      const std::string kind = c == 0 ? "k" : "v";
      const int in = w.AddTensor(kind + "_" + j, tflite::TensorType_FLOAT32, {s.heads, s.max_steps, hd});
      const int row = w.Reshape(g.Dense(norm, d, d, name + "/" + kind), heads_shape, name + "/" + kind + "_heads");
      // Replaces the slot at `starts` = {0, step, 0} for all heads at once. The result is the
      // whole cache, and attention reads that result rather than the input, so the current step
      // can attend to itself.
      caches[c] = w.DynamicUpdateSlice(in, row, starts, kind + "_" + j + "_out");
      inputs.push_back({kind + "_" + j, in});
      // The signature uses the same key for a cache's input and output, so a caller can feed each
      // output back by name at the next step; only the tensor name carries "_out".
      outputs.push_back({kind + "_" + j, caches[c]});
    }
    const int self = w.Reshape(g.Attend(q, caches[0], caches[1], mask, name + "/self"), row_shape, name + "/self_row");
    x = w.Add(x, g.Dense(self, d, d, name + "/self_o"), name + "/self_residual");
    // Cross-attention over the encoder's keys and values.
    const int cross_norm = g.LayerNorm(x, name + "/cross_norm");
    const int cq = w.Reshape(g.Query(cross_norm, name + "/cross_q"), heads_shape, name + "/cross_q_heads");
    // These are graph inputs rather than projections made here, so the encoder's work is not
    // repeated per step. Their shape and names must stay equal to the encoder's outputs.
    const int ck = w.AddTensor("cross_k_" + j, tflite::TensorType_FLOAT32, {s.heads, s.source, hd});
    const int cv = w.AddTensor("cross_v_" + j, tflite::TensorType_FLOAT32, {s.heads, s.source, hd});
    inputs.push_back({"cross_k_" + j, ck});
    inputs.push_back({"cross_v_" + j, cv});
    const int cross = w.Reshape(g.Attend(cq, ck, cv, -1, name + "/cross"), row_shape, name + "/cross_row");
    x = w.Add(x, g.Dense(cross, d, d, name + "/cross_o"), name + "/cross_residual");
    x = g.FeedForward(x, name + "/ffn");
  }
  const int logits = g.Dense(g.LayerNorm(x, "decoder_norm"), d, s.vocab, "logits");
  const int log_probs = w.Unary(tflite::BuiltinOperator_LOG_SOFTMAX, logits, "log_probs");
  outputs.push_back({"log_probs", log_probs});
  std::vector<int> input_ids, output_ids;
  // The index lists follow the order of the signature lists, so access by position and access by
  // name agree.
  for (const auto& [name, index] : inputs) input_ids.push_back(index);
  for (const auto& [name, index] : outputs) output_ids.push_back(index);
  w.SetInputs(input_ids);
  w.SetOutputs(output_ids);
  w.AddSignature("decode_step", inputs, outputs);
  return w.Finish();
}

}  // namespace tolva_testing
