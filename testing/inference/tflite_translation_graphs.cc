/*
 * Builds small translation models as TensorFlow Lite file bytes: a recurrent one split into
 * encoder, decoder init and decoder step, and a transformer split into encode and decode step. The
 * graphs of one model are built from one weights struct, and the encoder's outputs become inputs
 * of the decoder graphs. Each step graph returns its updated state under the same signature names
 * it reads it from, so a caller can feed one step's outputs into the next. Every builder uses a
 * fresh writer, adds tensors and operators, then sets inputs, outputs and a signature before
 * Finish. The order in which tensors are added decides the bytes.
 */
#include "testing/inference/tflite_translation_graphs.h"

#include <cmath>
#include <random>
#include <utility>

#include "testing/inference/tflite_model_writer.h"
#include "testing/inputs/uniform_float.h"

namespace tolva_testing {
namespace {

using tflite::TensorType_FLOAT32;
using tflite::TensorType_INT32;

// Large enough that softmax gives a masked position a weight of zero in float. It is finite
// because PaddingMask multiplies it by paddings, and 0 times infinity would be NaN.
constexpr float kMaskedScore = -1e9f;

// Takes n draws from the caller's generator and advances it, so the order and sizes of earlier
// calls decide the values of later ones.
std::vector<float> GraphRandom(size_t n, std::mt19937& rng) {
  std::vector<float> v(n);
  for (float& x : v) x = UniformFloat(rng, -0.5f, 0.5f);
  return v;
}

// 1 - paddings as {d0, d1, 1}, to zero padded positions of {d0, d1, width}.
int NotPaddedColumn(TfliteModelWriter& w, int paddings, const std::string& prefix) {
  const int one = w.FloatConstant(prefix + "one", {1}, {1.0f});
  const int not_padded = w.Sub(one, paddings, prefix + "not_padded");
  // The target shape is computed in the graph because d0 and d1 are known only at run time.
  // Paddings of {2, 3} give the shape tensor {2, 3}, and appending 1 makes {2, 3, 1}, which
  // broadcasts over the width in a Mul.
  const int shape = w.Concatenation(
      {w.Shape(paddings, prefix + "paddings_shape"), w.Int32Constant(prefix + "unit", {1}, {1})}, 0,
      prefix + "column_shape");
  return w.Reshape(not_padded, shape, prefix + "not_padded_column");
}

// Element `index` of a tensor's shape as a one-element int32 tensor.
int DimensionOf(TfliteModelWriter& w, int shape, int index, const std::string& name) {
  // The index is a one-element vector, not a scalar, so Gather keeps one dimension and the result
  // can go straight into a Concatenation that builds a shape.
  return w.Gather(shape, w.Int32Constant(name + "_index", {1}, {index}), name);
}

// Additive attention mask {batch, 1, length}: -1e9 where padded.
int PaddingMask(TfliteModelWriter& w, int paddings_batch_major, const std::string& prefix) {
  const int shape = w.Shape(paddings_batch_major, prefix + "paddings_shape");
  // Paddings {batch, length} become {batch, 1, length}: the middle 1 lines up with the single
  // query row of the attention scores. The braced list is evaluated left to right, so the tensors
  // it adds have a fixed order.
  const int mask_shape = w.Concatenation(
      {DimensionOf(w, shape, 0, prefix + "batch"), w.Int32Constant(prefix + "one_row", {1}, {1}),
       DimensionOf(w, shape, 1, prefix + "length")},
      0, prefix + "mask_shape");
  const int reshaped = w.Reshape(paddings_batch_major, mask_shape, prefix + "paddings_rows");
  // A padding of 1 becomes -1e9 and a padding of 0 leaves the score it is added to unchanged.
  return w.Mul(reshaped, w.FloatConstant(prefix + "mask_scale", {1}, {kMaskedScore}),
               prefix + "mask");
}

}  // namespace

// All fields draw from one generator in the order written, so moving, resizing or inserting a draw
// changes every field after it for the same seed. Matrices are sized output width times input
// width, the layout FullyConnected takes. The cell's input width is 2 * decoder_dim + encoder_dim
// because it joins the token embedding, the previous cell and the attention context.
HybridWeights HybridWeights::Random(const HybridDims& d, uint32_t seed) {
  std::mt19937 rng(seed);
  HybridWeights w;
  w.dims = d;
  w.source_embedding = GraphRandom(d.vocab * d.encoder_dim, rng);
  w.encoder_weights = GraphRandom(d.encoder_dim * d.encoder_dim, rng);
  w.encoder_bias = GraphRandom(d.encoder_dim, rng);
  w.source_vec_weights = GraphRandom(d.decoder_dim * d.encoder_dim, rng);
  w.target_embedding = GraphRandom(d.vocab * d.decoder_dim, rng);
  w.rnn_weights = GraphRandom(d.decoder_dim * (2 * d.decoder_dim + d.encoder_dim), rng);
  w.rnn_bias = GraphRandom(d.decoder_dim, rng);
  w.output_weights = GraphRandom(d.vocab * (d.decoder_dim + d.encoder_dim), rng);
  w.output_bias = GraphRandom(d.vocab, rng);
  return w;
}

// Embeds the ids, applies one tanh layer and zeroes padded positions, giving {batch, length,
// encoder_dim}. Both inputs arrive batch-major whatever the layout; the layout changes only what
// comes out. Input shapes of {1, 1} are starting sizes, as the operators take the real ones from
// the tensors at run time.
std::string HybridEncoderModel(const HybridWeights& weights, const HybridLayout& layout) {
  const HybridDims& d = weights.dims;
  TfliteModelWriter w;
  const int ids = w.AddTensor("feeds:src_ids:00", TensorType_INT32, {1, 1});
  const int paddings = w.AddTensor("feeds:src_paddings:00", TensorType_FLOAT32, {1, 1});
  const int embedding = w.FloatConstant("source_embedding", {d.vocab, d.encoder_dim},
                                        weights.source_embedding);
  const int embedded = w.Gather(embedding, ids, "embedded");
  // Constants are added one statement each: the order of a call's arguments
  // is the compiler's, and the file must be the same bytes from any of them.
  const int encoder_weights =
      w.FloatConstant("encoder_weights", {d.encoder_dim, d.encoder_dim}, weights.encoder_weights);
  const int encoder_bias = w.FloatConstant("encoder_bias", {d.encoder_dim}, weights.encoder_bias);
  // keep_num_dims is true so the output stays {batch, length, encoder_dim}; without it the first
  // two dimensions would be flattened together and the padding column would no longer line up.
  const int dense = w.FullyConnected(embedded, encoder_weights, encoder_bias, "dense", true,
                                     tflite::ActivationFunctionType_TANH);
  int encodings = w.Mul(dense, NotPaddedColumn(w, paddings, "encoder/"), "encodings");
  std::vector<std::pair<std::string, int>> outputs;
  // Time-major output swaps the first two dimensions of the encodings and also returns the
  // paddings swapped the same way, so the two still agree.
  if (!layout.batch_major) {
    encodings = w.Transpose(encodings, w.Int32Constant("time_major", {3}, {1, 0, 2}),
                            "fetches:src_encs:00");
    const int time_major_paddings = w.Transpose(
        paddings, w.Int32Constant("time_major_2d", {2}, {1, 0}), "fetches:src_enc_paddings:00");
    outputs = {{"fetches:src_encs:00", encodings},
               {"fetches:src_enc_paddings:00", time_major_paddings}};
  } else {
    // With no Transpose at the end, the Mul result is itself the output. Its tensor is renamed in
    // place, which has to happen before Finish writes the names.
    w.tensors[encodings].name = "fetches:src_encs:00";
    outputs = {{"fetches:src_encs:00", encodings}};
  }
  w.SetInputs({ids, paddings});
  std::vector<int> output_indexes;
  // The graph's output list follows the signature's order, because both come from the same vector.
  for (const auto& [name, index] : outputs) output_indexes.push_back(index);
  w.SetOutputs(output_indexes);
  w.AddSignature("encoder_0", {{"feeds:src_ids:00", ids}, {"feeds:src_paddings:00", paddings}},
                 outputs);
  return w.Finish();
}

// Prepares what stays fixed during decoding, plus the first attention context. Which outputs exist
// depends on the layout: source contexts only when time-major, source vectors only when
// with_source_vecs is set, and the zero context in every case. The signature is built from the
// same list, so it names just the outputs present.
std::string HybridDecoderInitModel(const HybridWeights& weights, const HybridLayout& layout) {
  const HybridDims& d = weights.dims;
  TfliteModelWriter w;
  const int encs = w.AddTensor("feeds:src_encs:00", TensorType_FLOAT32, {1, 1, d.encoder_dim});
  const int paddings = w.AddTensor("feeds:src_enc_paddings:00", TensorType_FLOAT32, {1, 1});
  const int num_hyps = w.AddTensor("feeds:num_hyps:00", TensorType_INT32, {1});
  std::vector<std::pair<std::string, int>> outputs;
  if (!layout.batch_major) {
    // The step graph multiplies by the contexts without transposing them, so time-major encodings
    // are turned batch-major here.
    outputs.emplace_back("atten_init:source_contexts:00",
                         w.Transpose(encs, w.Int32Constant("batch_major", {3}, {1, 0, 2}),
                                     "atten_init:source_contexts:00"));
  }
  if (layout.with_source_vecs) {
    // Projects the last dimension from encoder_dim to decoder_dim so the vectors can be matched
    // against the decoder's cell. The first two dimensions keep the layout of the incoming
    // encodings; in the time-major case the step graph transposes them itself.
    outputs.emplace_back(
        "atten_init:source_vecs:00",
        w.FullyConnected(encs,
                         w.FloatConstant("source_vec_weights", {d.decoder_dim, d.encoder_dim},
                                         weights.source_vec_weights),
                         -1, "atten_init:source_vecs:00", true));
  }
  // The first attention context is zero, one row per hypothesis; only the
  // shape of "feeds:num_hyps:00" says how many.
  const int context_shape = w.Concatenation(
      {w.Shape(num_hyps, "hyps_shape"), w.Int32Constant("context_width", {1}, {d.encoder_dim})}, 0,
      "context_shape");
  outputs.emplace_back("beam_state:atten_context:00",
                       w.Fill(context_shape, w.FloatConstant("zero", {}, {0.0f}),
                              "beam_state:atten_context:00"));
  w.SetInputs({encs, paddings, num_hyps});
  std::vector<int> output_indexes;
  for (const auto& [name, index] : outputs) output_indexes.push_back(index);
  w.SetOutputs(output_indexes);
  w.AddSignature("decoder_init_0",
                 {{"feeds:src_encs:00", encs},
                  {"feeds:src_enc_paddings:00", paddings},
                  {"feeds:num_hyps:00", num_hyps}},
                 outputs);
  return w.Finish();
}

// Runs one decoding step for all hypotheses: updates the recurrent cell, attends over the source
// with the new cell as query, and scores the next token from the new cell and new context. State
// rows number H * B, for H hypotheses of each of B sources, while the source tensors have only B
// entries and are broadcast over H. The contexts must be batch-major in either layout; paddings
// and vectors follow the layout.
std::string HybridDecoderStepModel(const HybridWeights& weights, const HybridLayout& layout) {
  const HybridDims& d = weights.dims;
  // Without the init graph's source vectors the runner feeds the encodings,
  // so both widths are the encoder's (and equal the decoder's).
  const int vec_dim = d.decoder_dim;
  TfliteModelWriter w;
  const int context = w.AddTensor("beam_state:atten_context:00", TensorType_FLOAT32, {1, d.encoder_dim});
  const int cell = w.AddTensor("beam_state:rnn_state_0_c:00", TensorType_FLOAT32, {1, d.decoder_dim});
  const int step_ids = w.AddTensor("feeds:step_ids:00", TensorType_INT32, {1, 1});
  const int paddings = w.AddTensor("atten_init:source_padding:00", TensorType_FLOAT32, {1, 1});
  const int vecs = w.AddTensor("atten_init:source_vecs:00", TensorType_FLOAT32, {1, 1, vec_dim});
  const int contexts =
      w.AddTensor("atten_init:source_contexts:00", TensorType_FLOAT32, {1, 1, d.encoder_dim});

  // The recurrent cell.
  const int ids = w.Reshape(step_ids, w.Int32Constant("flat", {1}, {-1}), "ids");
  const int embedded = w.Gather(
      w.FloatConstant("target_embedding", {d.vocab, d.decoder_dim}, weights.target_embedding), ids,
      "embedded");
  // This order fixes which columns of rnn_weights meet which input: embedding first, then the old
  // cell, then the old context.
  const int joined = w.Concatenation({embedded, cell, context}, 1, "cell_input");
  const int rnn_weights = w.FloatConstant(
      "rnn_weights", {d.decoder_dim, 2 * d.decoder_dim + d.encoder_dim}, weights.rnn_weights);
  const int rnn_bias = w.FloatConstant("rnn_bias", {d.decoder_dim}, weights.rnn_bias);
  const int new_cell = w.FullyConnected(joined, rnn_weights, rnn_bias,
                                        "beam_state:rnn_state_0_c:00/out", false,
                                        tflite::ActivationFunctionType_TANH);

  // Attention of each hypothesis (row h * batch + b) over its source b.
  int vecs_bm = vecs;
  int paddings_bm = paddings;
  // From here on both are {B, S, ...}, so the rest of the graph is the same for either layout.
  if (!layout.batch_major) {
    vecs_bm = w.Transpose(vecs, w.Int32Constant("batch_major", {3}, {1, 0, 2}), "vecs_batch_major");
    paddings_bm = w.Transpose(paddings, w.Int32Constant("batch_major_2d", {2}, {1, 0}),
                              "paddings_batch_major");
  }
  const int source_shape = w.Shape(paddings_bm, "source_shape");
  const int batch = DimensionOf(w, source_shape, 0, "batch");
  const int length = DimensionOf(w, source_shape, 1, "length");
  // The batch comes from the paddings and -1 lets Reshape work out H. With 6 rows and a batch of
  // 2, H is 3, and row 3 lands at h = 1, b = 1. The number of rows must be a multiple of the
  // batch.
  const int query_shape =
      w.Concatenation({w.Int32Constant("hyps_free", {1}, {-1}), batch,
                       w.Int32Constant("query_tail", {2}, {1, vec_dim})},
                      0, "query_shape");
  const int query = w.Reshape(new_cell, query_shape, "query");  // {H, B, 1, vec_dim}
  // The {B, S, vec_dim} vectors are transposed in the multiply and broadcast over H; the {B, 1, S}
  // mask added next broadcasts the same way.
  const int scores = w.BatchMatMul(query, vecs_bm, "scores", false, true);  // {H, B, 1, S}
  const int masked = w.Add(scores, PaddingMask(w, paddings_bm, "step/"), "masked_scores");
  const int probs = w.Softmax(masked, "probs");
  const int attended = w.BatchMatMul(probs, contexts, "attended");  // {H, B, 1, De}
  // Folds {H, B, 1, encoder_dim} back into H * B rows in the original row order, so each context
  // row matches its row of new_cell below.
  const int new_context = w.Reshape(attended, -1, "beam_state:atten_context:00/out",
                                    {-1, d.encoder_dim});
  // One row of source weights per hypothesis, {H * B, S}. The length is read from the paddings,
  // leaving -1 for the rows.
  const int probs_shape = w.Concatenation({w.Int32Constant("rows_free", {1}, {-1}), length}, 0,
                                          "atten_probs_shape");
  const int atten_probs = w.Reshape(probs, probs_shape, "fetches:atten_probs:00");

  // The next token's distribution.
  const int features = w.Concatenation({new_cell, new_context}, 1, "features");
  const int output_weights = w.FloatConstant(
      "output_weights", {d.vocab, d.decoder_dim + d.encoder_dim}, weights.output_weights);
  const int output_bias = w.FloatConstant("output_bias", {d.vocab}, weights.output_bias);
  const int logits = w.FullyConnected(features, output_weights, output_bias, "logits");
  const int log_probs = w.Unary(tflite::BuiltinOperator_LOG_SOFTMAX, logits, "fetches:log_probs:00");

  w.SetInputs({context, cell, step_ids, paddings, vecs, contexts});
  w.SetOutputs({new_context, new_cell, atten_probs, log_probs});
  // The state tensors carry "/out" in their own names to stay distinct from the inputs, but the
  // signature gives inputs and outputs the same key.
  w.AddSignature("decoder_step_0",
                 {{"beam_state:atten_context:00", context},
                  {"beam_state:rnn_state_0_c:00", cell},
                  {"feeds:step_ids:00", step_ids},
                  {"atten_init:source_padding:00", paddings},
                  {"atten_init:source_vecs:00", vecs},
                  {"atten_init:source_contexts:00", contexts}},
                 {{"beam_state:atten_context:00", new_context},
                  {"beam_state:rnn_state_0_c:00", new_cell},
                  {"fetches:atten_probs:00", atten_probs},
                  {"fetches:log_probs:00", log_probs}});
  return w.Finish();
}

// Draws run in a fixed order from one generator, as for the hybrid weights. The position tables
// come last, so turning positions on or off leaves every other weight unchanged for a given seed.
// Changing the number of layers shifts the output weights and all that follows.
TransformerWeights TransformerWeights::Random(const TransformerDims& d, uint32_t seed) {
  std::mt19937 rng(seed);
  TransformerWeights w;
  w.dims = d;
  // The cast comes before the multiply, so the product is computed in size_t.
  const size_t square = static_cast<size_t>(d.model_dim) * d.model_dim;
  w.source_embedding = GraphRandom(d.vocab * d.model_dim, rng);
  w.encoder_weights = GraphRandom(square, rng);
  w.encoder_bias = GraphRandom(d.model_dim, rng);
  w.target_embedding = GraphRandom(d.vocab * d.model_dim, rng);
  for (int j = 0; j < d.layers; ++j) {
    TransformerLayerWeights l;
    l.cross_key = GraphRandom(square, rng);
    l.cross_value = GraphRandom(square, rng);
    l.query = GraphRandom(square, rng);
    l.key = GraphRandom(square, rng);
    l.value = GraphRandom(square, rng);
    l.cross_query = GraphRandom(square, rng);
    w.layers.push_back(std::move(l));
  }
  w.output_weights = GraphRandom(d.vocab * d.model_dim, rng);
  w.output_bias = GraphRandom(d.vocab, rng);
  if (d.positions > 0) {
    w.source_positions = GraphRandom(static_cast<size_t>(d.positions) * d.model_dim, rng);
    w.step_positions = GraphRandom(static_cast<size_t>(d.positions) * d.model_dim, rng);
  }
  return w;
}

// Gives the fields the sizes Random gives them, filled with zeros; positions of 0 leaves both
// position tables empty. Left as they are, these weights make all logits equal, so with a vocab of
// 4 every log probability is -log(4), about -1.386.
TransformerWeights TransformerWeights::Zero(const TransformerDims& d) {
  TransformerWeights w;
  w.dims = d;
  const size_t square = static_cast<size_t>(d.model_dim) * d.model_dim;
  const size_t table = static_cast<size_t>(d.vocab) * d.model_dim;
  w.source_embedding.assign(table, 0.0f);
  w.encoder_weights.assign(square, 0.0f);
  w.encoder_bias.assign(d.model_dim, 0.0f);
  w.target_embedding.assign(table, 0.0f);
  w.layers.resize(d.layers);
  for (TransformerLayerWeights& layer : w.layers) {
    for (auto* matrix : {&layer.cross_key, &layer.cross_value, &layer.query, &layer.key,
                         &layer.value, &layer.cross_query}) {
      matrix->assign(square, 0.0f);
    }
  }
  w.output_weights.assign(table, 0.0f);
  w.output_bias.assign(d.vocab, 0.0f);
  w.source_positions.assign(static_cast<size_t>(d.positions) * d.model_dim, 0.0f);
  w.step_positions.assign(static_cast<size_t>(d.positions) * d.model_dim, 0.0f);
  return w;
}

// Encodes the source once and projects the result into a cross-attention key and value for each
// layer, each {batch, length, model_dim}. The decode step takes them under the same names,
// cross_k_j and cross_v_j, so it never has to see the encoder's hidden state.
std::string TransformerEncodeModel(const TransformerWeights& weights) {
  const TransformerDims& d = weights.dims;
  const int m = d.model_dim;
  TfliteModelWriter w;
  const int ids = w.AddTensor("inputs", TensorType_INT32, {1, 1});
  const int paddings = w.AddTensor("input_paddings", TensorType_FLOAT32, {1, 1});
  const int embedded =
      w.Gather(w.FloatConstant("source_embedding", {d.vocab, m}, weights.source_embedding), ids,
               "embedded");
  // Tensors are added in statements of their own, last argument first: the
  // order of a call's arguments is the compiler's, and the model's bytes
  // (which the demo package's hash pins) follow the order of the tensors.
  const int encoder_bias = w.FloatConstant("encoder_bias", {m}, weights.encoder_bias);
  const int encoder_weights = w.FloatConstant("encoder_weights", {m, m}, weights.encoder_weights);
  const int dense = w.FullyConnected(embedded, encoder_weights, encoder_bias, "dense", true,
                                     tflite::ActivationFunctionType_TANH);
  int hidden = w.Mul(dense, NotPaddedColumn(w, paddings, "encode/"), "hidden");
  // Position rows are added after padded positions were zeroed, so those positions then hold a
  // position row rather than zeros. The decode step's cross mask is what keeps them out of
  // attention.
  if (d.positions > 0) {
    // Rows 0 .. length - 1 of the table, {length, m}, added to every batch row.
    const int length = w.Reshape(DimensionOf(w, w.Shape(ids, "ids_shape"), 1, "length1"), -1,
                                 "length", {});
    // Range takes scalars, so start and delta have the empty shape and the length was reshaped
    // from one element to a scalar. For ids of {2, 5} the positions are 0 to 4 and the {5, m} rows
    // are added to both batch rows. A length above d.positions would index past the table.
    const int position_delta = w.Int32Constant("position_delta", {}, {1});
    const int position_start = w.Int32Constant("position_start", {}, {0});
    const int positions = w.Range(position_start, length, position_delta, "positions");
    const int rows = w.Gather(
        w.FloatConstant("source_positions", {d.positions, m}, weights.source_positions), positions,
        "position_rows");
    hidden = w.Add(hidden, rows, "positioned");
  }
  std::vector<std::pair<std::string, int>> outputs;
  std::vector<int> output_indexes;
  for (int j = 0; j < d.layers; ++j) {
    const std::string k = "cross_k_" + std::to_string(j);
    const std::string v = "cross_v_" + std::to_string(j);
    // Each layer projects the same hidden state, without a bias. Outputs run key 0, value 0, key
    // 1, value 1, and so on, in the signature's vector and in the graph's index list alike.
    const int key = w.FullyConnected(
        hidden, w.FloatConstant(k + "/weights", {m, m}, weights.layers[j].cross_key), -1, k, true);
    const int value = w.FullyConnected(
        hidden, w.FloatConstant(v + "/weights", {m, m}, weights.layers[j].cross_value), -1, v, true);
    outputs.emplace_back(k, key);
    outputs.emplace_back(v, value);
    output_indexes.push_back(key);
    output_indexes.push_back(value);
  }
  w.SetInputs({ids, paddings});
  w.SetOutputs(output_indexes);
  w.AddSignature("encode", {{"inputs", ids}, {"input_paddings", paddings}}, outputs);
  return w.Finish();
}

// Decodes one token for N rows at once, with self-attention caches of {N, T, m} and encoder keys
// and values of {N, S, m}. In each layer the token's key and value are written into the caches
// before attention runs, and the updated caches are returned for the next call. Needs at least one
// layer, since the cache length is read from keys[0], and caches of equal length in all layers,
// since they share one future mask.
std::string TransformerDecodeStepModel(const TransformerWeights& weights) {
  const TransformerDims& d = weights.dims;
  const int m = d.model_dim;
  TfliteModelWriter w;
  const int ids = w.AddTensor("inputs", TensorType_INT32, {1});
  const int paddings = w.AddTensor("input_paddings", TensorType_FLOAT32, {1, 1});
  const int time_step = w.AddTensor("time_step", TensorType_INT32, {1});
  // This list gives both the signature's inputs and, further down, the graph's input order, so new
  // inputs belong here.
  std::vector<std::pair<std::string, int>> inputs = {
      {"inputs", ids}, {"input_paddings", paddings}, {"time_step", time_step}};
  std::vector<int> keys, values, cross_keys, cross_values;
  for (int j = 0; j < d.layers; ++j) {
    const std::string n = std::to_string(j);
    keys.push_back(w.AddTensor("k_" + n, TensorType_FLOAT32, {1, 1, m}));
    values.push_back(w.AddTensor("v_" + n, TensorType_FLOAT32, {1, 1, m}));
    cross_keys.push_back(w.AddTensor("cross_k_" + n, TensorType_FLOAT32, {1, 1, m}));
    cross_values.push_back(w.AddTensor("cross_v_" + n, TensorType_FLOAT32, {1, 1, m}));
    inputs.emplace_back("k_" + n, keys.back());
    inputs.emplace_back("v_" + n, values.back());
    inputs.emplace_back("cross_k_" + n, cross_keys.back());
    inputs.emplace_back("cross_v_" + n, cross_values.back());
  }

  // Slot time_step of every cache row takes this step's key and value.
  const int zero = w.Int32Constant("zero_start", {1}, {0});
  // Starts of {0, time_step, 0} make the {N, 1, m} update cover all rows and the full width of one
  // slot. This works because time_step has shape {1} like the zeros beside it.
  const int starts = w.Concatenation({zero, time_step, zero}, 0, "cache_starts");
  // Later slots are masked out of self-attention.
  const int steps = w.Reshape(DimensionOf(w, w.Shape(keys[0], "cache_shape"), 1, "steps1"), -1,
                              "steps", {});
  // As in the encoder: tensors in an order of their own.
  const int range_delta = w.Int32Constant("range_delta", {}, {1});
  const int range_start = w.Int32Constant("range_start", {}, {0});
  const int positions = w.Range(range_start, steps, range_delta, "positions");
  // With 4 slots and time_step 1, positions 0, 1, 2, 3 give false, false, true, true. The current
  // slot stays visible because the comparison is strict.
  const int future = w.Greater(positions, time_step, "future");
  const int masked_value = w.FloatConstant("masked", {1}, {kMaskedScore});
  const int cross_mask = PaddingMask(w, paddings, "cross/");
  // Turns {N, m} projections into {N, 1, m}, one query row or one cache slot per batch row.
  const int row_shape = w.Int32Constant("row_shape", {3}, {-1, 1, m});
  // 1 / sqrt(m), so m = 16 gives 0.25; it is applied to the self-attention scores.
  const int scale = w.FloatConstant("scale", {1}, {1.0f / std::sqrt(static_cast<float>(m))});

  // The row count comes from the data and not from vocab, so the table may have more rows than the
  // output has tokens. 24 floats with m = 4 make 6 rows. The size must be a multiple of m for the
  // constant to match its shape.
  const int target_rows = static_cast<int>(weights.target_embedding.size() / m);
  int hidden = w.Gather(
      w.FloatConstant("target_embedding", {target_rows, m}, weights.target_embedding), ids,
      "embedded");
  // time_step has one element, so this gathers a {1, m} row that broadcasts over all N rows;
  // time_step must stay below d.positions.
  if (d.positions > 0) {
    const int row = w.Gather(
        w.FloatConstant("step_positions", {d.positions, m}, weights.step_positions), time_step,
        "step_row");
    hidden = w.Add(hidden, row, "positioned");
  }
  std::vector<std::pair<std::string, int>> outputs;
  std::vector<int> output_indexes;
  for (int j = 0; j < d.layers; ++j) {
    const std::string n = std::to_string(j);
    const TransformerLayerWeights& l = weights.layers[j];
    // Projects hidden without a bias and reshapes it to one row per batch entry. It captures
    // hidden by reference, so all four calls have to come before hidden is reassigned at the end
    // of the loop body.
    auto dense = [&](const std::vector<float>& weights_of, const std::string& name) {
      return w.Reshape(w.FullyConnected(hidden, w.FloatConstant(name + "/weights", {m, m}, weights_of),
                                        -1, name),
                       row_shape, name + "/row");
    };
    const int query = dense(l.query, "query_" + n);
    // The update precedes scoring because the mask leaves slot time_step visible: the token
    // attends to its own key and value, not to the slot's old content.
    const int key = w.DynamicUpdateSlice(keys[j], dense(l.key, "key_" + n), starts, "k_" + n + "/out");
    const int value =
        w.DynamicUpdateSlice(values[j], dense(l.value, "value_" + n), starts, "v_" + n + "/out");
    outputs.emplace_back("k_" + n, key);
    outputs.emplace_back("v_" + n, value);
    output_indexes.push_back(key);
    output_indexes.push_back(value);

    const int self_scores =
        w.Mul(w.BatchMatMul(query, key, "self_scores_" + n, false, true), scale, "scaled_" + n);
    // Masked scores are replaced here, not added to. The {T} mask broadcasts over the {N, 1, T}
    // scores, so whatever later slots hold has no influence.
    const int self_probs =
        w.Softmax(w.SelectV2(future, masked_value, self_scores, "causal_" + n), "self_probs_" + n);
    const int self_attended = w.BatchMatMul(self_probs, value, "self_attended_" + n);

    // The cross query is taken from the same hidden as the self-attention query, so the two
    // attentions run side by side and are summed, not chained.
    const int cross_query = dense(l.cross_query, "cross_query_" + n);
    const int cross_scores = w.Add(
        w.BatchMatMul(cross_query, cross_keys[j], "cross_scores_" + n, false, true), cross_mask,
        "cross_masked_" + n);
    const int cross_attended =
        w.BatchMatMul(w.Softmax(cross_scores, "cross_probs_" + n), cross_values[j],
                      "cross_attended_" + n);
    // Drops the middle dimension so the sum is {N, m} again, as the residual Add and the next
    // layer's projections expect.
    const int attended = w.Reshape(w.Add(self_attended, cross_attended, "attended_" + n), -1,
                                   "attended_rows_" + n, {-1, m});
    hidden = w.Unary(tflite::BuiltinOperator_TANH, w.Add(hidden, attended, "residual_" + n),
                     "hidden_" + n);
  }
  const int output_bias = w.FloatConstant("output_bias", {d.vocab}, weights.output_bias);
  const int output_weights =
      w.FloatConstant("output_weights", {d.vocab, m}, weights.output_weights);
  const int logits = w.FullyConnected(hidden, output_weights, output_bias, "logits");
  const int log_probs = w.Unary(tflite::BuiltinOperator_LOG_SOFTMAX, logits, "log_probs");
  // log_probs follows all the cache outputs, so its position in the output list is twice the
  // number of layers. The cross keys and values are not returned, as a step leaves them unchanged.
  outputs.emplace_back("log_probs", log_probs);
  output_indexes.push_back(log_probs);

  std::vector<int> input_indexes;
  for (const auto& [name, index] : inputs) input_indexes.push_back(index);
  w.SetInputs(input_indexes);
  w.SetOutputs(output_indexes);
  w.AddSignature("decode_step", inputs, outputs);
  return w.Finish();
}

}  // namespace tolva_testing
