/*
 * Builds the hybrid and transformer graphs from seeded random weights and runs them in TensorFlow
 * Lite interpreters the way a translation loop would. Each graph goes through the same sequence:
 * load and check its signature, resize the inputs, allocate, write the inputs, invoke, read the
 * outputs. Encoder results are copied by name into the next graph's inputs, and the states of each
 * decoder step return as inputs of the following one. The checks cover names, shapes, probability
 * sums, padding, cache slots and position rows, not particular translations.
 */
#include "testing/inference/tflite_translation_graphs.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tensorflow/lite/interpreter.h"
#include "tensorflow/lite/kernels/register.h"
#include "tensorflow/lite/model.h"
#include "testing/inference/tflite_kernel_harness.h"

namespace tolva_testing {
namespace {

// One graph loaded as the runners load theirs.
struct LoadedGraph {
  // The model reads this buffer in place instead of copying it, so the bytes must stay put while
  // the model lives. Members are destroyed in reverse order: interpreter, then model, then bytes.
  std::string bytes;
  std::unique_ptr<tflite::FlatBufferModel> model;
  std::unique_ptr<tflite::Interpreter> interpreter;
  // Signature that every name lookup below goes through.
  std::string key;

  // Maps signature names to the interpreter's tensor indices, which is why the tests can address
  // tensors by name alone.
  const std::map<std::string, uint32_t>& inputs() const {
    return interpreter->signature_inputs(key.c_str());
  }
  const std::map<std::string, uint32_t>& outputs() const {
    return interpreter->signature_outputs(key.c_str());
  }
  // An unknown name throws from at(). The tensor is fetched anew on each call, and its data may be
  // touched only after AllocateTensors(), which has to be repeated after a resize.
  TfLiteTensor* in(const std::string& name) { return interpreter->tensor(inputs().at(name)); }
  TfLiteTensor* out(const std::string& name) { return interpreter->tensor(outputs().at(name)); }
  // ASSERT_EQ returns from this method only, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
  // to stop the test as well.
  void Resize(const std::string& name, const std::vector<int>& dims) {
    ASSERT_EQ(interpreter->ResizeInputTensor(inputs().at(name), dims), kTfLiteOk) << name;
  }
};

// One resolver shared by all graphs; it is never deleted, so it outlives every interpreter built
// with it.
tflite::ops::builtin::BuiltinOpResolver& GraphTestResolver() {
  static auto* resolver = new tflite::ops::builtin::BuiltinOpResolver;
  return *resolver;
}

// Fills `g` through a pointer because the ASSERT macros need a function returning void. The bytes
// move into `g` before the model is built, since the model keeps pointing at that buffer.
void Load(std::string bytes, const std::string& key, LoadedGraph* g) {
  g->bytes = std::move(bytes);
  g->key = key;
  g->model = tflite::FlatBufferModel::VerifyAndBuildFromBuffer(g->bytes.data(), g->bytes.size());
  ASSERT_NE(g->model, nullptr);
  ASSERT_EQ(tflite::InterpreterBuilder(*g->model, GraphTestResolver())(&g->interpreter), kTfLiteOk);
  // Without this check a wrong key would surface later, as a failed name lookup far from its
  // cause.
  bool has_key = false;
  for (const std::string* k : g->interpreter->signature_keys()) has_key |= *k == key;
  ASSERT_TRUE(has_key) << key;
}

// Checks presence only: further names in the map pass, so tests that need a name to be absent
// compare count() with 0 themselves.
void ExpectNames(const std::map<std::string, uint32_t>& map, const std::vector<std::string>& names) {
  for (const std::string& n : names) EXPECT_EQ(map.count(n), 1u) << n;
}

// The runners' tensor copy: equal type and dimensions, then the bytes.
void CopyTensorLikeRunner(const TfLiteTensor* src, TfLiteTensor* dst) {
  // Equal type and dimensions make the byte counts equal, so the copy below fits. The destination
  // must already be resized and allocated.
  ASSERT_EQ(src->type, dst->type);
  ASSERT_TRUE(TfLiteIntArrayEqual(src->dims, dst->dims));
  std::memcpy(dst->data.raw, src->data.raw_const, src->bytes);
}

// Sums each row of a {rows, width} tensor in double and expects 1 within 1e-5. With `log` set the
// values are exponentiated first: a row of ln 0.25 and ln 0.75 adds up to 1.
void ExpectRowsAreDistributions(const TfLiteTensor* t, bool log) {
  ASSERT_EQ(t->dims->size, 2);
  const int rows = t->dims->data[0], width = t->dims->data[1];
  for (int r = 0; r < rows; ++r) {
    double sum = 0;
    for (int j = 0; j < width; ++j) {
      const double v = t->data.f[r * width + j];
      sum += log ? std::exp(v) : v;
    }
    EXPECT_NEAR(sum, 1.0, 1e-5) << r;
  }
}

// Runs all four layout combinations through encoder, init and three decoder steps, choosing at
// each hand-over the tensor that the layout provides.
TEST(TfliteTranslationGraphsTest, HybridGraphsPassRunnerChecksAndDecode) {
  for (bool batch_major : {false, true}) {
    for (bool with_source_vecs : {true, false}) {
      SCOPED_TRACE(std::string(batch_major ? "batch" : "time") + "-major" +
                   (with_source_vecs ? "" : ", without source vecs"));
      // With source vecs the two widths differ, 6 and 5, so mixing them up fails a shape check.
      // Without them the encodings take the place of the vecs, which requires 6 and 6.
      const HybridDims dims = {12, 6, with_source_vecs ? 5 : 6};
      const HybridWeights weights = HybridWeights::Random(dims, 7);
      const HybridLayout layout = {batch_major, with_source_vecs};
      EXPECT_EQ(HybridEncoderModel(weights, layout), HybridEncoderModel(weights, layout));
      LoadedGraph enc, init, step;
      ASSERT_NO_FATAL_FAILURE(Load(HybridEncoderModel(weights, layout), "encoder_0", &enc));
      ASSERT_NO_FATAL_FAILURE(Load(HybridDecoderInitModel(weights, layout), "decoder_init_0", &init));
      ASSERT_NO_FATAL_FAILURE(Load(HybridDecoderStepModel(weights, layout), "decoder_step_0", &step));

      // What runner creation verifies.
      ExpectNames(enc.inputs(), {"feeds:src_ids:00", "feeds:src_paddings:00"});
      ExpectNames(enc.outputs(), {"fetches:src_encs:00"});
      // Tested in both directions: the output has to exist when time-major and has to be missing
      // when batch-major.
      EXPECT_EQ(enc.outputs().count("fetches:src_enc_paddings:00"), batch_major ? 0u : 1u);
      ExpectNames(init.inputs(), {"feeds:src_encs:00", "feeds:src_enc_paddings:00", "feeds:num_hyps:00"});
      ExpectNames(init.outputs(), {"beam_state:atten_context:00"});
      EXPECT_EQ(init.outputs().count("atten_init:source_contexts:00"), batch_major ? 0u : 1u);
      EXPECT_EQ(init.outputs().count("atten_init:source_vecs:00"), with_source_vecs ? 1u : 0u);
      ExpectNames(step.inputs(), {"beam_state:atten_context:00", "feeds:step_ids:00",
                                  "atten_init:source_padding:00", "atten_init:source_vecs:00",
                                  "atten_init:source_contexts:00"});
      ExpectNames(step.outputs(), {"fetches:atten_probs:00", "fetches:log_probs:00"});
      std::vector<std::string> states;
      // States are found by prefix; rfind at position 0 matches only the start of the name. The
      // map iterates in sorted order, so the expected list is sorted too.
      for (const auto& [name, index] : step.inputs()) {
        if (name.rfind("beam_state", 0) == 0) states.push_back(name);
      }
      ASSERT_EQ(states, (std::vector<std::string>{"beam_state:atten_context:00",
                                                  "beam_state:rnn_state_0_c:00"}));
      ExpectNames(step.outputs(), states);
      ASSERT_EQ(init.in("feeds:src_encs:00")->dims->size, 3);
      // The widths come from the shapes stored in the graphs, before any resize; only the batch,
      // length and hypothesis axes are chosen below.
      const int encoder_dim = init.in("feeds:src_encs:00")->dims->data[2];
      ASSERT_EQ(step.in("beam_state:rnn_state_0_c:00")->dims->size, 2);
      const int decoder_dim = step.in("beam_state:rnn_state_0_c:00")->dims->data[1];
      EXPECT_EQ(encoder_dim, dims.encoder_dim);
      EXPECT_EQ(decoder_dim, dims.decoder_dim);

      // A decode as the runner drives it: B 2, S 5, H 3; sentence 1 padded
      // after 3 tokens.
      const int B = 2, S = 5, H = 3;
      // Batch-major, 1 meaning padded: sentence 1 gets ones at indices 8 and 9 of 10.
      std::vector<float> paddings_bm(B * S, 0.0f);
      for (int s = 3; s < S; ++s) paddings_bm[1 * S + s] = 1.0f;
      ASSERT_NO_FATAL_FAILURE(enc.Resize("feeds:src_ids:00", {B, S}));
      ASSERT_NO_FATAL_FAILURE(enc.Resize("feeds:src_paddings:00", {B, S}));
      ASSERT_EQ(enc.interpreter->AllocateTensors(), kTfLiteOk);
      // Steps of 5 modulo 12 give ten different ids, 0, 5, 10, 3, 8 and so on, all inside the
      // vocabulary.
      for (int i = 0; i < B * S; ++i) enc.in("feeds:src_ids:00")->data.i32[i] = (i * 5) % dims.vocab;
      std::memcpy(enc.in("feeds:src_paddings:00")->data.f, paddings_bm.data(), B * S * 4);
      ASSERT_EQ(enc.interpreter->Invoke(), kTfLiteOk);
      const TfLiteTensor* encodings = enc.out("fetches:src_encs:00");
      // From here on `paddings` is in the layout of the graphs, and both the init and the step
      // graph are fed from it.
      std::vector<float> paddings = paddings_bm;
      if (!batch_major) {
        const TfLiteTensor* p = enc.out("fetches:src_enc_paddings:00");
        paddings.assign(p->data.f, p->data.f + B * S);
        // Index 7 is position 3 of sentence 1 when time-major. In batch-major order the same index
        // is position 2 of that sentence, which is 0, so paddings left untransposed would fail
        // here.
        EXPECT_EQ(paddings[3 * B + 1], 1.0f);  // time-major: [s][b]
      }
      // Leading axes of the source tensors in the layout under test.
      const std::vector<int> source = batch_major ? std::vector<int>{B, S} : std::vector<int>{S, B};
      ASSERT_NO_FATAL_FAILURE(init.Resize("feeds:num_hyps:00", {H * B}));
      ASSERT_NO_FATAL_FAILURE(init.Resize("feeds:src_encs:00", {source[0], source[1], encoder_dim}));
      ASSERT_NO_FATAL_FAILURE(init.Resize("feeds:src_enc_paddings:00", source));
      ASSERT_EQ(init.interpreter->AllocateTensors(), kTfLiteOk);
      // The contexts are batch-major in both layouts, unlike the padding and the vecs, which
      // follow `source`.
      ASSERT_NO_FATAL_FAILURE(step.Resize("atten_init:source_contexts:00", {B, S, encoder_dim}));
      ASSERT_NO_FATAL_FAILURE(step.Resize("feeds:step_ids:00", {H * B, 1}));
      ASSERT_NO_FATAL_FAILURE(step.Resize("atten_init:source_padding:00", source));
      ASSERT_NO_FATAL_FAILURE(
          step.Resize("atten_init:source_vecs:00", {source[0], source[1], decoder_dim}));
      ASSERT_NO_FATAL_FAILURE(step.Resize("beam_state:atten_context:00", {H * B, encoder_dim}));
      ASSERT_NO_FATAL_FAILURE(step.Resize("beam_state:rnn_state_0_c:00", {H * B, decoder_dim}));
      // Allocation comes after the last resize and before the first write, because input data has
      // no usable storage until then.
      ASSERT_EQ(step.interpreter->AllocateTensors(), kTfLiteOk);

      // `encodings` still points into the encoder's interpreter; it stays valid because that graph
      // is neither resized nor invoked again in this pass.
      ASSERT_NO_FATAL_FAILURE(CopyTensorLikeRunner(encodings, init.in("feeds:src_encs:00")));
      std::memcpy(init.in("feeds:src_enc_paddings:00")->data.f, paddings.data(), B * S * 4);
      ASSERT_EQ(init.interpreter->Invoke(), kTfLiteOk);
      // Zeroes every state; the attention context is then overwritten from the init graph, while
      // the recurrent state starts from these zeros.
      for (const std::string& s : states) std::memset(step.in(s)->data.raw, 0, step.in(s)->bytes);
      // Batch-major encodings already have the {B, S, encoder_dim} shape of the contexts.
      // Time-major ones are {S, B, encoder_dim} and would fail the dimension check, so the init
      // graph's output is used.
      ASSERT_NO_FATAL_FAILURE(CopyTensorLikeRunner(
          batch_major ? encodings : init.out("atten_init:source_contexts:00"),
          step.in("atten_init:source_contexts:00")));
      ASSERT_NO_FATAL_FAILURE(CopyTensorLikeRunner(
          with_source_vecs ? init.out("atten_init:source_vecs:00") : encodings,
          step.in("atten_init:source_vecs:00")));
      ASSERT_NO_FATAL_FAILURE(CopyTensorLikeRunner(init.out("beam_state:atten_context:00"),
                                                   step.in("beam_state:atten_context:00")));
      std::memcpy(step.in("atten_init:source_padding:00")->data.f, paddings.data(), B * S * 4);
      for (int t = 0; t < 3; ++t) {
        // Neighbouring rows get different tokens, for example 2 to 7 at step 2.
        for (int k = 0; k < H * B; ++k) step.in("feeds:step_ids:00")->data.i32[k] = (t + k) % dims.vocab;
        ASSERT_EQ(step.interpreter->Invoke(), kTfLiteOk);
        const TfLiteTensor* log_probs = step.out("fetches:log_probs:00");
        ASSERT_EQ(log_probs->dims->data[0], H * B);
        ASSERT_EQ(log_probs->dims->data[1], dims.vocab);
        ExpectRowsAreDistributions(log_probs, true);
        const TfLiteTensor* atten = step.out("fetches:atten_probs:00");
        ASSERT_EQ(atten->dims->data[0], H * B);
        ASSERT_EQ(atten->dims->data[1], S);
        ExpectRowsAreDistributions(atten, false);
        for (int h = 0; h < H; ++h) {  // hypotheses of sentence 1 never look at padding
          // Rows are h * B + b, so sentence 1 owns rows 1, 3 and 5. The limit is a tiny number
          // instead of an exact zero.
          for (int s = 3; s < S; ++s) EXPECT_LT(atten->data.f[(h * B + 1) * S + s], 1e-30f);
        }
        for (const std::string& s : states) {  // every hypothesis keeps its own row
          // Row k feeds row k of the next step: no beam reordering takes place here.
          ASSERT_NO_FATAL_FAILURE(CopyTensorLikeRunner(step.out(s), step.in(s)));
        }
      }
    }
  }
}

// Fills every cache slot in turn and checks after each step that the output caches differ from the
// input caches in that slot alone.
TEST(TfliteTranslationGraphsTest, TransformerDecodeStepWritesOnlyItsSlot) {
  for (int layers : {1, 2}) {
    SCOPED_TRACE(layers);
    // `positions` keeps its default of 0, so these graphs have no position tables.
    const TransformerDims dims = {20, 8, layers};
    const TransformerWeights weights = TransformerWeights::Random(dims, 11);
    EXPECT_EQ(TransformerDecodeStepModel(weights), TransformerDecodeStepModel(weights));
    LoadedGraph enc, dec;
    ASSERT_NO_FATAL_FAILURE(Load(TransformerEncodeModel(weights), "encode", &enc));
    ASSERT_NO_FATAL_FAILURE(Load(TransformerDecodeStepModel(weights), "decode_step", &dec));
    ExpectNames(enc.inputs(), {"inputs", "input_paddings"});
    ExpectNames(dec.inputs(), {"inputs", "time_step", "input_paddings"});
    ExpectNames(dec.outputs(), {"log_probs"});
    // The runner discovers caches and cross inputs by counting.
    std::vector<std::string> states, cross;
    // Counting stops at the first missing "k_<j>"; the matching "v_<j>" is assumed here and
    // verified by ExpectNames below.
    for (int j = 0; dec.inputs().count("k_" + std::to_string(j)); ++j) {
      states.push_back("k_" + std::to_string(j));
      states.push_back("v_" + std::to_string(j));
    }
    for (int j = 0; dec.inputs().count("cross_k_" + std::to_string(j)); ++j) {
      cross.push_back("cross_k_" + std::to_string(j));
      cross.push_back("cross_v_" + std::to_string(j));
    }
    ASSERT_EQ(states.size(), 2u * layers);
    ASSERT_EQ(cross.size(), 2u * layers);
    ExpectNames(dec.outputs(), states);
    ExpectNames(dec.inputs(), cross);
    ExpectNames(enc.outputs(), cross);
    ASSERT_EQ(dec.in("k_0")->dims->size, 3);
    const int model_dim = dec.in("k_0")->dims->data[2];
    EXPECT_EQ(model_dim, dims.model_dim);

    // Batch, source length, step count and model width (3, 4, 6, 8) all differ, so swapped axes
    // cannot pass the shape checks.
    const int B = 3, S = 4, T = 6;
    ASSERT_NO_FATAL_FAILURE(enc.Resize("inputs", {B, S}));
    ASSERT_NO_FATAL_FAILURE(enc.Resize("input_paddings", {B, S}));
    ASSERT_EQ(enc.interpreter->AllocateTensors(), kTfLiteOk);
    std::vector<float> paddings(B * S, 0.0f);
    // Only the last position of the third sentence is padded, index 11.
    paddings[2 * S + 3] = 1.0f;
    for (int i = 0; i < B * S; ++i) enc.in("inputs")->data.i32[i] = (3 * i + 1) % dims.vocab;
    std::memcpy(enc.in("input_paddings")->data.f, paddings.data(), B * S * 4);
    ASSERT_EQ(enc.interpreter->Invoke(), kTfLiteOk);

    for (const std::string& s : states) ASSERT_NO_FATAL_FAILURE(dec.Resize(s, {B, T, model_dim}));
    for (const std::string& c : cross) ASSERT_NO_FATAL_FAILURE(dec.Resize(c, {B, S, model_dim}));
    ASSERT_NO_FATAL_FAILURE(dec.Resize("inputs", {B}));
    ASSERT_NO_FATAL_FAILURE(dec.Resize("input_paddings", {B, S}));
    ASSERT_EQ(dec.interpreter->AllocateTensors(), kTfLiteOk);
    for (const std::string& c : cross) {
      ASSERT_NO_FATAL_FAILURE(CopyTensorLikeRunner(enc.out(c), dec.in(c)));
    }
    std::memcpy(dec.in("input_paddings")->data.f, paddings.data(), B * S * 4);
    // Caches start from arbitrary values, so that an untouched slot shows.
    for (const std::string& s : states) {
      const std::vector<float> v = RandomFloats(B * T * model_dim, 5);
      std::memcpy(dec.in(s)->data.f, v.data(), v.size() * 4);
    }
    for (int t = 0; t < T; ++t) {
      for (int b = 0; b < B; ++b) dec.in("inputs")->data.i32[b] = (t * 7 + b) % dims.vocab;
      dec.in("time_step")->data.i32[0] = t;
      ASSERT_EQ(dec.interpreter->Invoke(), kTfLiteOk);
      for (const std::string& s : states) {
        const TfLiteTensor* in = dec.in(s);
        const TfLiteTensor* out = dec.out(s);
        ASSERT_TRUE(TfLiteIntArrayEqual(in->dims, out->dims));
        for (int b = 0; b < B; ++b) {
          for (int slot = 0; slot < T; ++slot) {
            // Offset in floats of one slot: row 1, slot 2 starts at (1 * 6 + 2) * 8 = 64.
            const int64_t at = (int64_t{b} * T + slot) * model_dim;
            // Compares bits, not rounded values: an untouched slot has to come through exactly.
            const bool same = std::memcmp(in->data.f + at, out->data.f + at, model_dim * 4) == 0;
            // At step 2, slot 2 must have changed and slots 0, 1, 3, 4 and 5 must not.
            EXPECT_EQ(same, slot != t) << s << " row " << b << " slot " << slot << " at step " << t;
          }
        }
      }
      const TfLiteTensor* log_probs = dec.out("log_probs");
      ASSERT_EQ(log_probs->dims->data[0], B);
      ASSERT_EQ(log_probs->dims->data[1], dims.vocab);
      ExpectRowsAreDistributions(log_probs, true);
      // The runner copies only the new slot into the input caches.
      for (const std::string& s : states) {
        // This has to follow the comparison, or slot t would already be equal. Since the other
        // slots are unchanged, the input caches now match the output caches.
        for (int b = 0; b < B; ++b) {
          const int64_t at = (int64_t{b} * T + t) * model_dim;
          std::memcpy(dec.in(s)->data.f + at, dec.out(s)->data.f + at, model_dim * 4);
        }
      }
    }
  }
}

// Isolates the position tables, first in the encoder's keys and then in the decoder's
// log-probabilities, and checks that running past their last row fails.
TEST(TfliteTranslationGraphsTest, TransformerPositionRowsJoinEncodingsAndSteps) {
  // Vocabulary 6, width 4, one layer and three position rows.
  TransformerDims dims = {6, 4, 1, 3};
  TransformerWeights weights = TransformerWeights::Random(dims, 3);
  // Keys pass the hidden state through unchanged; self-attention adds
  // nothing, so only the step's row tells one step from another.
  weights.layers[0].cross_key.assign(16, 0.0f);
  // Sets entries 0, 5, 10 and 15, the diagonal of a 4 x 4 identity.
  for (int i = 0; i < 4; ++i) weights.layers[0].cross_key[i * 4 + i] = 1.0f;
  weights.layers[0].value.assign(16, 0.0f);
  LoadedGraph enc;
  ASSERT_NO_FATAL_FAILURE(Load(TransformerEncodeModel(weights), "encode", &enc));
  // Length 3 uses the whole table; length 4 still resizes and allocates, and fails only in
  // Invoke(). The failing length comes last, so no later run depends on that interpreter.
  for (int length : {3, 4}) {
    SCOPED_TRACE(length);
    ASSERT_NO_FATAL_FAILURE(enc.Resize("inputs", {1, length}));
    ASSERT_NO_FATAL_FAILURE(enc.Resize("input_paddings", {1, length}));
    ASSERT_EQ(enc.interpreter->AllocateTensors(), kTfLiteOk);
    for (int s = 0; s < length; ++s) {
      enc.in("inputs")->data.i32[s] = 2;
      enc.in("input_paddings")->data.f[s] = 0.0f;
    }
    // More positions than the table has rows.
    if (length > dims.positions) {
      EXPECT_NE(enc.interpreter->Invoke(), kTfLiteOk);
      continue;
    }
    ASSERT_EQ(enc.interpreter->Invoke(), kTfLiteOk);
    // One token at every position: the keys differ by the position rows.
    const float* keys = enc.out("cross_k_0")->data.f;
    // Position 0 is the reference. Each key is a shared token part plus its own row, so
    // subtracting the first key cancels the token part and leaves row s minus row 0.
    for (int s = 1; s < length; ++s) {
      for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(keys[s * 4 + i] - keys[i],
                    weights.source_positions[s * 4 + i] - weights.source_positions[i], 1e-5)
            << s << " " << i;
      }
    }
  }

  LoadedGraph dec;
  ASSERT_NO_FATAL_FAILURE(Load(TransformerDecodeStepModel(weights), "decode_step", &dec));
  // One step more than the table has rows, so the last one must fail.
  const int steps = 4;
  for (const char* s : {"k_0", "v_0"}) ASSERT_NO_FATAL_FAILURE(dec.Resize(s, {1, steps, 4}));
  for (const char* c : {"cross_k_0", "cross_v_0"}) ASSERT_NO_FATAL_FAILURE(dec.Resize(c, {1, 2, 4}));
  ASSERT_NO_FATAL_FAILURE(dec.Resize("inputs", {1}));
  ASSERT_NO_FATAL_FAILURE(dec.Resize("input_paddings", {1, 2}));
  ASSERT_EQ(dec.interpreter->AllocateTensors(), kTfLiteOk);
  // Zero paddings leave both source positions unmasked, and zero cross values contribute nothing.
  for (const char* name : {"k_0", "v_0", "cross_k_0", "cross_v_0", "input_paddings"}) {
    TfLiteTensor* t = dec.in(name);
    std::memset(t->data.raw, 0, t->bytes);
  }
  // The same token at two steps gives two outputs; past the table, none.
  std::vector<std::vector<float>> log_probs;
  // The caches are not copied back between steps, so time_step is the only input that changes.
  for (int t = 0; t < steps; ++t) {
    dec.in("inputs")->data.i32[0] = 1;
    dec.in("time_step")->data.i32[0] = t;
    if (t >= dims.positions) {
      EXPECT_NE(dec.interpreter->Invoke(), kTfLiteOk) << t;
      continue;
    }
    ASSERT_EQ(dec.interpreter->Invoke(), kTfLiteOk) << t;
    const TfLiteTensor* out = dec.out("log_probs");
    // Copies the values out, because the next Invoke() writes to the same tensor.
    log_probs.emplace_back(out->data.f, out->data.f + dims.vocab);
  }
  // Steps 0 to 2 each add an entry; the failing step 3 adds none.
  ASSERT_EQ(log_probs.size(), 3u);
  EXPECT_NE(log_probs[0], log_probs[1]);
  EXPECT_NE(log_probs[1], log_probs[2]);
}

}  // namespace
}  // namespace tolva_testing
