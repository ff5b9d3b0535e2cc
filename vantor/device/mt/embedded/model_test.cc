/*
 * Writes tiny TFLite pipelines, loads them as models and compares encodings and decoded sequences
 * with values that can be worked out by hand. One Options value describes a model: Pipelines
 * builds its files, Spec refers to them and sets the parameters, Files hands them over in memory,
 * and MakeBatch makes a batch of matching shape. The decoder follows a script: its state is a
 * one-hot row that moves one place per step and so selects the id and the attention row of that
 * step. The TFLite driver has to be registered before a model is created, which the fixture sees
 * to.
 */
#include "vantor/device/mt/embedded/model.h"

#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tensorflow/lite/kernels/register.h"
#include "testing/inference/pipeline_file_writer.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/inference/tflite_model_writer.h"
#include "vantor/device/inference/driver/tflite/tflite_driver.h"
#include "vantor/device/mt/embedded/decoder.h"
#include "vantor/device/mt/embedded/encoder.h"

namespace vantor {
namespace device {
namespace mt {
namespace embedded {
namespace {

using inference::Scheduler;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pointwise;
using ::testing::FloatNear;
using tolva_testing::PipelineAttr;
using tolva_testing::PipelineFile;
using tolva_testing::TfliteModelWriter;

// The id that ends a sequence, given to the beam search by Spec, and an ordinary id that does not
// end one. Both stay below 5, the smallest vocabulary a test uses.
constexpr int kEos = 2;
constexpr int kWord = 3;

// One recurrent layer: output_fwd = scale x (first value of input_fwd) +
// bias, for every batch entry, plus the first value of each of
// `extra_feeds` (residuals [1, B, 2], others [1, B]).
struct Layer {
  std::string name;
  float scale = 1.0f;
  float bias = 0.0f;
  std::vector<std::string> extra_feeds;
};

// A model small enough to follow by hand: ids embed as their own value
// (width 1), the layers are affine, and decoder step s gives `script[s]`
// with the attention row `atten[s]`.
struct Options {
  int length = 3;      // max_sequence_length
  int batch = 1;       // max_batch_size
  int hyps = 1;        // num_hyps_per_beam
  // Sets both the rows of the source embedding and the pieces the output layer scores, so changing
  // it moves the bounds of source and target ids together.
  int vocab = 16;
  // Has to stay below the number of `layers`; a test that adds layers raises it too, or the
  // encodings come from a lower layer.
  int top_layer = 0;
  int ratio = 2;
  bool keep_source_order = true;
  int beam_batch = -1;  // the beam search's batch_size; -1: `batch`
  int step_id_rows = -1;  // rows of "step_ids"; -1: the hypotheses
  // Rows of a table the step ids are looked up in; -1: none, the ids are
  // their own embeddings.
  int step_table_rows = -1;
  int atten_width = -1;   // values per "atten_probs" row; -1: `length`
  bool float_input = false;
  // Adds each hypothesis's step id to its attention row, so that the rows
  // show which ids every step was given.
  bool ids_in_atten = false;
  std::vector<Layer> layers = {{"encoder_swizzled_birnn_0"}};
  std::vector<int> script = {kEos};
  std::vector<std::vector<float>> atten;
};

// The result carries `name`, so this also serves to give a graph's last tensor the name of its
// pipeline edge. The target shape is a constant of its own, named after the result.
int Reshape(TfliteModelWriter& w, int x, const std::vector<int>& shape, const std::string& name) {
  return w.Reshape(x, w.Int32Constant(name + "_shape", {static_cast<int>(shape.size())}, shape),
                   name);
}

using Edges = tolva_testing::PipelineEdgeList;

// Finishes the writer, so SetInputs and SetOutputs must have been called before. With `state`, the
// "pos" output of one step is declared to be the "pos" input of the next.
PipelineFile Pipeline(const std::string& name, TfliteModelWriter& w, const Edges& inputs,
                      const Edges& outputs, bool state = false) {
  std::vector<tolva_testing::PipelineStateEdge> state_edges;
  if (state) state_edges.push_back({"pos", "pos"});
  return tolva_testing::TflitePipeline(name, w.Finish(), inputs, outputs, state_edges);
}

tolva_testing::PipelineTensorAttr F32(std::vector<int32_t> shape) {
  return PipelineAttr(tolva_testing::kPipelineFloat32, std::move(shape));
}
tolva_testing::PipelineTensorAttr I32(std::vector<int32_t> shape) {
  return PipelineAttr(tolva_testing::kPipelineInt32, std::move(shape));
}

// Pipeline files by name.
std::map<std::string, std::string> Pipelines(const Options& o) {
  std::map<std::string, std::string> files;
  const int b = o.batch;
  // Rows of the decoder's tensors: one for each hypothesis of each batch entry.
  const int h = o.batch * o.hyps;
  const int t = o.length;
  // One place more than the script has steps, so that the one-hot state still has somewhere to go
  // after the last one. There the scores and the attention are all zero. The default script of one
  // id gives 2 places.
  const int steps = static_cast<int>(o.script.size()) + 1;
  {
    TfliteModelWriter w;
    const int input = w.AddTensor(
        "input", o.float_input ? tflite::TensorType_FLOAT32 : tflite::TensorType_INT32, {1, b});
    // Row i holds the value i, so source id 4 embeds as 4.0.
    std::vector<float> values(o.vocab);
    for (int i = 0; i < o.vocab; ++i) values[i] = static_cast<float>(i);
    // The cast lets the graph itself work with float ids, so that what creation refuses is the
    // type of the edge and not a broken model.
    const int ids = o.float_input ? w.Cast(input, tflite::TensorType_INT32, "ids") : input;
    const int rows = w.Gather(w.FloatConstant("table", {o.vocab, 1}, values), ids, "rows");
    // The lookup of [1, b] ids gives [1, b, 1]; the reshape drops the leading 1 to match the [b,
    // 1] of the edge.
    const int output = Reshape(w, rows, {b, 1}, "output");
    w.SetInputs({input});
    w.SetOutputs({output});
    files["encoder_embed_ids_0"] = WritePipelineFile(
        Pipeline("encoder_embed_ids_0", w, {{"input", o.float_input ? F32({1, b}) : I32({1, b})}},
                 {{"output", F32({b, 1})}}));
  }
  for (size_t i = 0; i < o.layers.size(); ++i) {
    const Layer& layer = o.layers[i];
    // Layer 0 reads the embeddings, the others both halves of the layer below.
    const int width = i == 0 ? 1 : 2;
    TfliteModelWriter w;
    const int input = w.AddTensor("input_fwd", tflite::TensorType_FLOAT32, {1, b, width});
    // Picks value 0 along the last axis and keeps the axis, giving [1, b, 1]. In a layer above the
    // first this is the forward output of the layer below; the second value is left unread.
    const int first = w.Gather(input, w.Int32Constant("first_index", {1}, {0}), "first", 2);
    const int scaled = w.Mul(first, w.FloatConstant("scale", {1}, {layer.scale}), "scaled");
    int sum = w.Add(scaled, w.FloatConstant("bias", {1}, {layer.bias}), "shifted");
    std::vector<int> inputs = {input};
    Edges feeds = {{"input_fwd", F32({1, b, width})}};
    // Each extra feed adds its first value to the sum. The name's prefix decides its shape:
    // residuals are as wide as the two halves of a layer, so value 0 is gathered; other feeds have
    // one value per batch entry and need a last axis of 1 before they can be added.
    for (const std::string& extra : layer.extra_feeds) {
      const bool residual = absl::StartsWith(extra, "input_residual");
      const std::vector<int> shape = residual ? std::vector<int>{1, b, 2} : std::vector<int>{1, b};
      const int feed = w.AddTensor(extra, tflite::TensorType_FLOAT32, shape);
      const int value = residual ? w.Gather(feed, w.Int32Constant(extra + "_index", {1}, {0}),
                                            extra + "_first", 2)
                                 : Reshape(w, feed, {1, b, 1}, extra + "_first");
      sum = w.Add(sum, value, extra + "_added");
      inputs.push_back(feed);
      feeds.push_back({extra, F32(shape)});
    }
    const int output = Reshape(w, sum, {1, b, 1}, "output_fwd");
    w.SetInputs(inputs);
    w.SetOutputs({output});
    files[layer.name] = WritePipelineFile(
        Pipeline(layer.name, w, feeds, {{"output_fwd", F32({1, b, 1})}}));
  }
  {
    // The state: which scripted step comes next, one-hot per hypothesis.
    TfliteModelWriter w;
    const int encodings = w.AddTensor("src_enc", tflite::TensorType_FLOAT32, {t, b, 1});
    const int padding = w.AddTensor("src_enc_padding", tflite::TensorType_FLOAT32, {t, b});
    // Every hypothesis starts at place 0 of its own row. With 2 hypotheses and 2 places the values
    // are 1, 0, 1, 0.
    std::vector<float> first(static_cast<size_t>(h) * steps, 0.0f);
    for (int j = 0; j < h; ++j) first[static_cast<size_t>(j) * steps] = 1.0f;
    // One writer call a statement: the order of a call's arguments is the compiler's.
    const int enc_mean = w.Mean(encodings, w.Int32Constant("all3", {3}, {0, 1, 2}), "enc_mean");
    const int pad_mean = w.Mean(padding, w.Int32Constant("all2", {2}, {0, 1}), "pad_mean");
    const int sum = w.Add(enc_mean, pad_mean, "sum");
    // Makes the graph consume both inputs without letting them change the state: the sum of their
    // means times zero is added to the constant one-hot rows.
    const int nothing = w.Mul(sum, w.FloatConstant("zero", {}, {0.0f}), "nothing");
    const int pos = w.Add(w.FloatConstant("first", {h, steps}, first), nothing, "pos");
    w.SetInputs({encodings, padding});
    w.SetOutputs({pos});
    files["decoder_init_0"] = WritePipelineFile(
        Pipeline("decoder_init_0", w, {{"src_enc", F32({t, b, 1})}, {"src_enc_padding", F32({t, b})}},
                 {{"pos", F32({h, steps})}}));
  }
  {
    // One row per hypothesis unless a test asks for another count to have the model refused. The
    // step pipeline below derives its rows the same way, so the two agree on the shape of "embs".
    const int rows = o.step_id_rows < 0 ? h : o.step_id_rows;
    TfliteModelWriter w;
    const int ids = w.AddTensor("step_ids", tflite::TensorType_INT32, {rows, 1});
    int embs;
    // Both branches embed id 3 as 3.0. They differ in that the table has a row count, which the
    // model can compare with the pieces the output layer scores.
    if (o.step_table_rows < 0) {
      embs = w.Cast(ids, tflite::TensorType_FLOAT32, "embs");
    } else {
      std::vector<float> values(o.step_table_rows);
      for (int i = 0; i < o.step_table_rows; ++i) values[i] = static_cast<float>(i);
      const int table = w.FloatConstant("table", {o.step_table_rows}, values);
      embs = Reshape(w, w.Gather(table, ids, "rows"), {rows, 1}, "embs");
    }
    w.SetInputs({ids});
    w.SetOutputs({embs});
    files["decoder_step_embed_ids_0"] = WritePipelineFile(Pipeline(
        "decoder_step_embed_ids_0", w, {{"step_ids", I32({rows, 1})}}, {{"embs", F32({rows, 1})}}));
  }
  {
    const int rows = o.step_id_rows < 0 ? h : o.step_id_rows;
    const int atten_width = o.atten_width < 0 ? t : o.atten_width;
    TfliteModelWriter w;
    const int embs = w.AddTensor("embs", tflite::TensorType_FLOAT32, {rows, 1});
    const int pos = w.AddTensor("pos_in", tflite::TensorType_FLOAT32, {h, steps});
    // Weights are stored by output row and input place, so a state with its 1 at place s selects
    // column s. For the script {2} with 2 places, element 2 * 2 + 0 = 4 is 50 and the logits of
    // step 0 are 50 for id 2 and 0 for the others. After the log softmax the scripted id is close
    // to 0 and the rest near -50, so the search has a clear best choice.
    std::vector<float> scores(static_cast<size_t>(o.vocab) * steps, 0.0f);
    std::vector<float> atten(static_cast<size_t>(atten_width) * steps, 0.0f);
    for (size_t s = 0; s < o.script.size(); ++s) {
      scores[o.script[s] * steps + s] = 50.0f;
      // Steps without a row in `atten` keep an attention of zero.
      if (s < o.atten.size()) {
        for (int p = 0; p < atten_width; ++p) atten[p * steps + s] = o.atten[s][p];
      }
    }
    const int log_probs = w.Unary(
        tflite::BuiltinOperator_LOG_SOFTMAX,
        w.FullyConnected(pos, w.FloatConstant("scores", {o.vocab, steps}, scores), -1, "logits"),
        "log_probs");
    // The tensor that ends up as the output must be called "atten_probs", so this one takes
    // another name when the ids are still to be added to it.
    int atten_probs = w.FullyConnected(
        pos, w.FloatConstant("atten", {atten_width, steps}, atten), -1,
        o.ids_in_atten ? "atten_fc" : "atten_probs");
    // The [rows, 1] embeddings broadcast over the row: each attention value of a hypothesis rises
    // by the id it was given. A value of 0.5 with the start id 1 becomes 1.5.
    if (o.ids_in_atten) atten_probs = w.Add(atten_probs, embs, "atten_probs");
    // Ones just below the diagonal, so that new place i takes the value of old place i - 1. With 3
    // places, {1, 0, 0} becomes {0, 1, 0}, then {0, 0, 1}; a further step would move the 1 out and
    // leave the row all zero.
    std::vector<float> shift(static_cast<size_t>(steps) * steps, 0.0f);
    for (int i = 1; i < steps; ++i) shift[i * steps + i - 1] = 1.0f;
    const int next = w.FullyConnected(pos, w.FloatConstant("shift", {steps, steps}, shift), -1,
                                      "pos_out");
    w.SetInputs({embs, pos});
    w.SetOutputs({log_probs, atten_probs, next});
    files["decoder_step_0"] = WritePipelineFile(Pipeline(
        "decoder_step_0", w, {{"embs", F32({rows, 1})}, {"pos", F32({h, steps})}},
        {{"log_probs", F32({h, o.vocab})}, {"atten_probs", F32({h, atten_width})},
         {"pos", F32({h, steps})}},
        /*state=*/true));
  }
  return files;
}

TranslationModelSpec Spec(const Options& o) {
  TranslationModelSpec spec;
  TranslationModelParams& params = *spec.mutable_model_params();
  params.set_max_sequence_length(o.length);
  params.set_max_batch_size(o.batch);
  params.set_keep_source_order(o.keep_source_order);
  params.mutable_encoder_params()->set_top_layer(o.top_layer);
  params.mutable_decoder_params()->set_target_seq_len_ratio(o.ratio);
  ops::BeamSearchParams& beam = *params.mutable_beam_search_params();
  beam.set_batch_size(o.beam_batch < 0 ? o.batch : o.beam_batch);
  beam.set_num_hyps_per_beam(o.hyps);
  // The id each search feeds to its first step. Tests that add the ids to the attention rows count
  // on it being 1.
  beam.set_start_id(1);
  beam.set_eos_id(kEos);
  // No piece of the output layer has a negative index, so kEos alone ends a sequence.
  beam.set_secondary_eos_id(-1);
  beam.set_eos_margin(1.0f);
  beam.set_coverage_weight(0.0f);
  beam.set_length_penalty_exponent(0.0f);
  // The pipelines are built again just for their names; the bytes go unused here. The path must be
  // the key that Files uses, the name followed by ".vipe".
  for (const auto& [name, bytes] : Pipelines(o)) {
    inference::PipelineRef& ref = *spec.add_pipeline_refs();
    ref.set_name(name);
    ref.set_path(name + ".vipe");
  }
  return spec;
}

FileHandleMap Files(const Options& o, absl::string_view prefix = "") {
  FileHandleMap files;
  for (const auto& [name, bytes] : Pipelines(o)) {
    // The empty default prefix keeps all files. A longer one leaves some out, while Spec still
    // refers to them.
    if (absl::StartsWith(name, prefix)) {
      files[name + ".vipe"] = std::make_shared<MemoryFileHandle>(bytes);
    }
  }
  return files;
}

// One batch of `sequences` (ids as given, one token each) for the model.
Batch MakeBatch(const Options& o, const std::vector<std::vector<int>>& sequences,
                int batch_size = -1) {
  // The batch's flag is the negation of the specification's keep_source_order; both come from the
  // same option, so the batch and the model agree on the order of the ids.
  Batch batch(o.length, batch_size < 0 ? o.batch : batch_size, !o.keep_source_order,
              /*time_major=*/true);
  for (const std::vector<int>& ids : sequences) {
    // An EXPECT, since gtest's ASSERT macros return without a value and cannot stand in a function
    // that returns a batch.
    EXPECT_TRUE(batch.AddSequence(std::vector<std::string>(ids.size(), "w"), ids));
  }
  return batch;
}

class EmbeddedModelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The static runs the registration once per process. When gtest repeats the suite,
    // SetUpTestSuite is called again and checks the status kept from the first time.
    static const absl::Status registered = inference::RegisterTfliteDriver(
        std::make_shared<::tflite::ops::builtin::BuiltinOpResolverWithXNNPACK>(false), 1);
    ASSERT_TRUE(registered.ok()) << registered;
  }

  // gtest makes a new fixture for each test, so the models within one test share a scheduler and
  // those of different tests do not.
  std::shared_ptr<Scheduler> scheduler_ = std::make_shared<Scheduler>();
};

TEST_F(EmbeddedModelTest, BatchesOfAnotherSizeFailAndEmptyBatchesDoNothing) {
  Options o;
  absl::StatusOr<std::unique_ptr<Model>> model = Model::Create(scheduler_, Spec(o), Files(o));
  ASSERT_TRUE(model.ok()) << model.status();
  // A recognizable entry put in beforehand: neither the refused batch nor the empty one may remove
  // it, change it or add to it.
  std::vector<std::vector<DecodedSequence>> results = {{DecodedSequence{.score = 7}}};
  const absl::Status status = (*model)->Run(MakeBatch(o, {{4}}, /*batch_size=*/2), &results);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "Max batch size does not match: 2 in batch but 1 in model.");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE((*model)->Run(MakeBatch(o, {}), &results).ok());
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0][0].score, 7);
}

TEST_F(EmbeddedModelTest, LayersRunInTheByteOrderOfTheirNames) {
  Options o;
  o.length = 4;
  o.top_layer = 2;
  // The factors and the bias make the order visible. For id 4 the byte order gives (4 * 2 + 3) *
  // 10 = 110; running _2 before _10 would give 4 * 2 * 10 + 3 = 83.
  o.layers = {{"encoder_swizzled_birnn_1", 2.0f, 0.0f},
              {"encoder_swizzled_birnn_10", 1.0f, 3.0f},
              {"encoder_swizzled_birnn_2", 10.0f, 0.0f}};
  absl::StatusOr<std::unique_ptr<Encoder>> encoder = Encoder::Create(scheduler_, Spec(o), Files(o));
  ASSERT_TRUE(encoder.ok()) << encoder.status();
  EncodedBatch encoded;
  ASSERT_TRUE((*encoder)->Run(MakeBatch(o, {{4, 5}}), &encoded).ok());
  std::vector<float> values;
  ASSERT_TRUE(encoded.encodings->ReadDequantized(&values, 0).ok());
  // _1 then _10 then _2; positions past the longest sequence are zero.
  EXPECT_THAT(values, ElementsAre((4 * 2 + 3) * 10, (5 * 2 + 3) * 10, 0, 0));
}

// The encoder keeps its working tensors and recorded layers between runs:
// every run must give what a new encoder gives, whatever ran before it,
// and a result still held when the next run starts must stay as it was.
TEST_F(EmbeddedModelTest, EachRunEncodesAsAFreshEncoderWould) {
  struct Stack {
    const char* name;
    int top_layer;
    std::vector<Layer> layers;
    // The first encoding of the first sequence from its first id, where
    // the stack makes it easy to follow.
    float (*first)(float id);
  };
  // For the plain stack, id 4 goes to 9, then 27, then 22. The other two have no formula and rely
  // on the comparison with a new encoder.
  const Stack stacks[] = {
      {"plain", 2,
       {{"encoder_swizzled_birnn_0", 2.0f, 1.0f},
        {"encoder_swizzled_birnn_1", 3.0f, 0.0f},
        {"encoder_swizzled_birnn_2", 1.0f, -5.0f}},
       [](float id) { return ((id * 2 + 1) * 3) - 5; }},
      // Each batch pads other positions.
      {"paddings", 1,
       {{"encoder_swizzled_birnn_0", 2.0f, 1.0f, {"padding_fwd", "padding_bak"}},
        {"encoder_swizzled_birnn_1", 3.0f, 0.0f, {"padding_fwd"}}},
       nullptr},
      // Layer 2's residuals are layer 1's input, which layer 1 copies out
      // as it runs; layer 1 reads its own before it writes them.
      {"residuals", 3,
       {{"encoder_swizzled_birnn_0", 2.0f, 1.0f},
        {"encoder_swizzled_birnn_1", 3.0f, 0.0f, {"input_residual_bak"}},
        {"encoder_swizzled_birnn_2", 1.0f, -5.0f, {"input_residual_fwd", "input_residual_bak"}},
        {"encoder_swizzled_birnn_3", 0.5f, 0.0f}},
       nullptr},
  };
  struct Run {
    std::vector<std::vector<int>> sequences;
    bool held = false;  // the result is kept while the next run goes
  };
  // The lengths go 4, 2, 1, 4, 4, 4, 2, 2. A shorter batch after a longer one would show values
  // left over in the later positions, which must read as zero; a longer one after a shorter needs
  // the kept tensors to grow or the right plan to be chosen. The held result is followed by
  // another run of 4 positions, which would overwrite all of it if the tensor were reused.
  const Run runs[] = {{{{4, 5, 6, 7}}},         {{{8, 9}, {3}}},     {{{3}}},
                      {{{4, 5, 6, 7}, {2}}, true}, {{{7, 6, 5}, {1, 2, 3, 4}}},
                      {{{9, 9, 9, 9}}},          {{{2, 3}, {5, 6}}}, {{{2, 3}}}};
  for (const Stack& stack : stacks) {
    SCOPED_TRACE(stack.name);
    Options o;
    o.length = 4;
    o.batch = 2;
    o.top_layer = stack.top_layer;
    o.layers = stack.layers;
    // Returns the values read back, or none if the run gave no encodings. Its checks are EXPECTs
    // because a lambda that returns a value cannot use ASSERT.
    const auto encode = [&](Encoder& encoder, const std::vector<std::vector<int>>& sequences,
                            EncodedBatch* encoded) {
      std::vector<float> values;
      EXPECT_TRUE(encoder.Run(MakeBatch(o, sequences), encoded).ok());
      if (encoded->encodings != nullptr) {
        EXPECT_TRUE(encoded->encodings->ReadDequantized(&values, 0).ok());
      }
      return values;
    };
    absl::StatusOr<std::unique_ptr<Encoder>> kept =
        Encoder::Create(scheduler_, Spec(o), Files(o));
    ASSERT_TRUE(kept.ok()) << kept.status();
    EncodedBatch held;
    std::vector<float> held_values;
    for (const Run& run : runs) {
      SCOPED_TRACE(run.sequences[0].size());
      absl::StatusOr<std::unique_ptr<Encoder>> fresh =
          Encoder::Create(scheduler_, Spec(o), Files(o));
      ASSERT_TRUE(fresh.ok()) << fresh.status();
      EncodedBatch fresh_result;
      const std::vector<float> expected = encode(**fresh, run.sequences, &fresh_result);
      // 4 positions x 2 batch entries x width 1, whatever the length of the sequences. It also
      // rules out that two empty results compare equal below.
      ASSERT_EQ(expected.size(), 8u);
      if (stack.first != nullptr) EXPECT_EQ(expected[0], stack.first(run.sequences[0][0]));
      EncodedBatch result;
      EXPECT_EQ(encode(**kept, run.sequences, &result), expected);
      // Checked after the kept encoder has run again, which is when a reused tensor would show.
      // Dropping the reference then lets later runs write into that tensor.
      if (held.encodings != nullptr) {
        std::vector<float> values;
        ASSERT_TRUE(held.encodings->ReadDequantized(&values, 0).ok());
        EXPECT_EQ(values, held_values);
        held.encodings.reset();
      }
      if (run.held) {
        held = std::move(result);
        held_values = expected;
      }
    }
  }
}

// The decoder keeps its recorded steps between steps and runs: every run
// must decode what a new model decodes, whatever ran before it, with the
// ids and the parents of its own search.
TEST_F(EmbeddedModelTest, EachRunDecodesAsAFreshModelWould) {
  // Two hypotheses give the search parents to choose between, and the ids added to the attention
  // show whether a recorded step was fed those of the current search or of an earlier one.
  Options o;
  o.length = 4;
  o.hyps = 2;
  o.ids_in_atten = true;
  o.script = {kWord, 5, kWord, kEos};
  o.atten = {{0.5f, 0.25f, 0.25f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}};
  const auto decode = [&](Model& model, const std::vector<int>& ids) {
    std::vector<std::vector<DecodedSequence>> results;
    EXPECT_TRUE(model.Run(MakeBatch(o, {ids}), &results).ok());
    return results;
  };
  // Ratio 2: a source of 1 stops the script after two steps, unfinished.
  const std::vector<std::vector<int>> sentences = {{4, 5, kEos}, {6, kEos}, {4, 4, 4, kEos},
                                                   {kEos}, {4, 5, kEos}, {7, 7, kEos}};
  absl::StatusOr<std::unique_ptr<Model>> kept = Model::Create(scheduler_, Spec(o), Files(o));
  ASSERT_TRUE(kept.ok()) << kept.status();
  for (const std::vector<int>& ids : sentences) {
    SCOPED_TRACE(ids.size());
    absl::StatusOr<std::unique_ptr<Model>> fresh = Model::Create(scheduler_, Spec(o), Files(o));
    ASSERT_TRUE(fresh.ok()) << fresh.status();
    const std::vector<std::vector<DecodedSequence>> expected = decode(**fresh, ids);
    ASSERT_EQ(expected.size(), 1u);
    // The source of 1 id may run 1 * 2 = 2 steps and the script needs 4, so its list is empty. The
    // source of 2 ids gets exactly 4 and finishes, as do the longer ones.
    ASSERT_EQ(expected[0].empty(), ids.size() == 1);
    if (!expected[0].empty()) {
      // Each row holds the step's attention plus the id it was given: the
      // start id, then the script's first word.
      const DecodedSequence& best = expected[0][0];
      EXPECT_THAT(best.ids, ElementsAre(kWord, 5, kWord, kEos));
      ASSERT_EQ(best.atten_probs.size(), 4u);
      ASSERT_GE(best.atten_probs[1].size(), 2u);
      // Step 0 has 0.5 plus the start id 1. Step 1 was given kWord, so its row {0, 1, ...} reads 3
      // and 4.
      EXPECT_FLOAT_EQ(best.atten_probs[0][0], 1.5f);
      EXPECT_FLOAT_EQ(best.atten_probs[1][0], 3.0f);
      EXPECT_FLOAT_EQ(best.atten_probs[1][1], 4.0f);
    }
    const std::vector<std::vector<DecodedSequence>> got = decode(**kept, ids);
    ASSERT_EQ(got.size(), expected.size());
    ASSERT_EQ(got[0].size(), expected[0].size());
    // Scores and attention are compared exactly, without a tolerance: both models do the same
    // arithmetic on the same input.
    for (size_t i = 0; i < got[0].size(); ++i) {
      EXPECT_EQ(got[0][i].ids, expected[0][i].ids);
      EXPECT_EQ(got[0][i].score, expected[0][i].score);
      EXPECT_EQ(got[0][i].atten_probs, expected[0][i].atten_probs);
    }
  }
}

// The decoder gives the row 0.1, 0.2, 0.7 in the order it saw the ids. When the order is not kept,
// the first two values come back swapped while the last, which belongs to the end id, stays in
// place.
TEST_F(EmbeddedModelTest, AttentionRowsComeBackInSourceOrder) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    Options o;
    o.keep_source_order = keep;
    o.atten = {{0.1f, 0.2f, 0.7f}};
    absl::StatusOr<std::unique_ptr<Model>> model = Model::Create(scheduler_, Spec(o), Files(o));
    ASSERT_TRUE(model.ok()) << model.status();
    std::vector<std::vector<DecodedSequence>> results;
    ASSERT_TRUE((*model)->Run(MakeBatch(o, {{4, 5, kEos}}), &results).ok());
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].size(), 1u);
    EXPECT_THAT(results[0][0].ids, ElementsAre(kEos));
    ASSERT_EQ(results[0][0].atten_probs.size(), 1u);
    const std::vector<float> expected =
        keep ? std::vector<float>{0.1f, 0.2f, 0.7f} : std::vector<float>{0.2f, 0.1f, 0.7f};
    EXPECT_THAT(results[0][0].atten_probs[0], Pointwise(FloatNear(1e-5), expected));
  }
}

// Ratio 2: the search may run twice the longest source's length in steps.
// The script ends at step 10, which a source of 5 reaches and one of 4 not.
TEST_F(EmbeddedModelTest, DecodingStopsAtTheRatioOfTheLongestSource) {
  Options o;
  o.length = 6;
  // Nine words and the end id make 10 steps. Five source ids allow 5 * 2 = 10, just enough; four
  // allow 8, so no hypothesis ends and the sequence's list is empty.
  o.script = std::vector<int>(9, kWord);
  o.script.push_back(kEos);
  absl::StatusOr<std::unique_ptr<Model>> model = Model::Create(scheduler_, Spec(o), Files(o));
  ASSERT_TRUE(model.ok()) << model.status();
  std::vector<std::vector<DecodedSequence>> results;
  ASSERT_TRUE((*model)->Run(MakeBatch(o, {{4, 4, 4, 4, kEos}}), &results).ok());
  ASSERT_EQ(results.size(), 1u);
  ASSERT_EQ(results[0].size(), 1u);
  EXPECT_EQ(results[0][0].ids.size(), 10u);
  ASSERT_TRUE((*model)->Run(MakeBatch(o, {{4, 4, 4, kEos}}), &results).ok());
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].empty());

  // Ratio 0: no step would run, so no sentence could end; refused at load.
  o.ratio = 0;
  model = Model::Create(scheduler_, Spec(o), Files(o));
  EXPECT_EQ(model.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(std::string(model.status().message()),
              HasSubstr("target_seq_len_ratio 0 is outside [1, 16]"));
}

TEST_F(EmbeddedModelTest, OneListPerAddedSequence) {
  Options o;
  // Two of the four slots are filled, and the unfilled ones must not add lists of their own.
  o.batch = 4;
  absl::StatusOr<std::unique_ptr<Model>> model = Model::Create(scheduler_, Spec(o), Files(o));
  ASSERT_TRUE(model.ok()) << model.status();
  std::vector<std::vector<DecodedSequence>> results;
  ASSERT_TRUE((*model)->Run(MakeBatch(o, {{4, kEos}, {5, 6, kEos}}), &results).ok());
  ASSERT_EQ(results.size(), 2u);
  for (const std::vector<DecodedSequence>& list : results) {
    ASSERT_EQ(list.size(), 1u);
    EXPECT_THAT(list[0].ids, ElementsAre(kEos));
  }
}

// The model reports the rows of its source embedding, against which the
// translator counts a source vocabulary; an id past them, which only a
// vocabulary of more pieces could give, fails its run with the lookup's
// reason and adds no result, and the next run goes on.
TEST_F(EmbeddedModelTest, SourceIdsPastTheEmbeddingsRowsFailTheirRun) {
  // Each row count is tried with the last valid id and the first one past it. The second count, 5,
  // shows that the bound comes from the model's own table; the very large and the negative id must
  // fail in the same way as a near miss.
  const struct {
    int rows;
    int id;
    const char* failure;  // null: the run succeeds
  } kCases[] = {
      {16, 15, nullptr},
      {16, 16, "GATHER: index 16 is out of range [0, 16)."},
      {16, 1 << 30, "GATHER: index 1073741824 is out of range [0, 16)."},
      {16, -1, "GATHER: index -1 is out of range [0, 16)."},
      {5, 4, nullptr},
      {5, 5, "GATHER: index 5 is out of range [0, 5)."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(absl::StrCat(c.id, " of ", c.rows));
    Options o;
    o.vocab = c.rows;
    // A step embedding of as many rows as the output layer scores loads.
    o.step_table_rows = c.rows;
    absl::StatusOr<std::unique_ptr<Model>> model = Model::Create(scheduler_, Spec(o), Files(o));
    ASSERT_TRUE(model.ok()) << model.status();
    EXPECT_EQ((*model)->input_vocabulary_size(), c.rows);
    std::vector<std::vector<DecodedSequence>> results;
    const absl::Status status = (*model)->Run(MakeBatch(o, {{c.id, kEos}}), &results);
    if (c.failure == nullptr) {
      EXPECT_TRUE(status.ok()) << status;
      EXPECT_EQ(results.size(), 1u);
      continue;
    }
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal) << status;
    EXPECT_THAT(status.message(),
                HasSubstr(absl::StrCat("Inference failed in encoder_embed_ids_0: ", c.failure)));
    // The encoder fails before the decoder is reached, so nothing was added.
    EXPECT_TRUE(results.empty());
    // The same model must still work after the failure. kWord is 3 and so has a row in the smaller
    // table of 5 as well.
    ASSERT_TRUE((*model)->Run(MakeBatch(o, {{kWord, kEos}}), &results).ok());
    EXPECT_EQ(results.size(), 1u);
  }
}

TEST_F(EmbeddedModelTest, PipelinesThatDoNotFitTheModelFailCreation) {
  // Each edit starts from fresh default options, which load, and brings in one mismatch. The
  // lambdas capture nothing, which is what lets them convert to plain function pointers.
  struct Case {
    const char* name;
    void (*edit)(Options*);
    const char* message;
  };
  const Case cases[] = {
      {"too few layers", [](Options* o) { o->top_layer = 1; },
       "The encoder runs layers 0 to 1 but the model has 1 pipelines"},
      {"beam batch size", [](Options* o) { o->beam_batch = 2; },
       "batch_size 2 differs from max_batch_size 1"},
      {"float ids",
       [](Options* o) { o->float_input = true; },
       "Pipeline 'encoder_embed_ids_0' edge 'input' must be int32 [1,1], not float32 [1,1]"},
      {"residual without a giver",
       [](Options* o) { o->layers[0].extra_feeds = {"input_residual_fwd"}; },
       "Pipeline 'encoder_swizzled_birnn_0' takes residuals the layer below does not give"},
      {"padding without the first layer's",
       [](Options* o) {
         // The second layer is both added and made the top one: with a single layer there would be
         // none above the first to ask for padding.
         o->top_layer = 1;
         o->layers.push_back({"encoder_swizzled_birnn_1", 1.0f, 0.0f, {"padding_fwd"}});
       },
       "Pipeline 'encoder_swizzled_birnn_1' takes padding but the first layer does not"},
      {"step ids rows",
       [](Options* o) {
         // With the default of one hypothesis a single row would be right; two hypotheses in a
         // batch of 1 need 2 rows.
         o->hyps = 2;
         o->step_id_rows = 1;
       },
       "Pipeline 'decoder_step_embed_ids_0' edge 'step_ids' must be int32 [2,1], not int32 [1,1]"},
      {"attention width", [](Options* o) { o->atten_width = 2; },
       "Pipeline 'decoder_step_0' edge 'atten_probs' holds 2 values, not 3"},
      {"step embedding short of the output layer", [](Options* o) { o->step_table_rows = 15; },
       "Pipeline 'decoder_step_embed_ids_0' has 15 rows for target ids, fewer than the 16 "
       "pieces the output layer scores"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options o;
    c.edit(&o);
    absl::StatusOr<std::unique_ptr<Model>> model = Model::Create(scheduler_, Spec(o), Files(o));
    EXPECT_EQ(model.status().code(), absl::StatusCode::kInvalidArgument) << model.status();
    EXPECT_THAT(model.status().message(), HasSubstr(c.message));
  }
}

// The search's ids index the output layer (16 pieces here), and the
// specification's own bounds hold before any pipeline is loaded.
TEST_F(EmbeddedModelTest, SpecificationsNoModelCouldTranslateWithFailCreation) {
  // These edits work on the finished specification because Options has no fields for the search's
  // ids. The pipelines stay those of the default options, so their 16 pieces allow ids 0 to 15.
  struct Case {
    const char* name;
    void (*edit)(TranslationModelSpec*);
    const char* message;
  };
  const Case cases[] = {
      {"start id the width of the output layer",
       [](TranslationModelSpec* s) {
         s->mutable_model_params()->mutable_beam_search_params()->set_start_id(16);
       },
       "The beam search's start_id 16 is outside the output layer's 16 target pieces"},
      {"start id 2^20",
       [](TranslationModelSpec* s) {
         s->mutable_model_params()->mutable_beam_search_params()->set_start_id(1 << 20);
       },
       "start_id 1048576 is outside the output layer's 16 target pieces"},
      {"eos id 2^31-1",
       [](TranslationModelSpec* s) {
         s->mutable_model_params()->mutable_beam_search_params()->set_eos_id(2147483647);
       },
       "eos_id 2147483647 is outside the output layer's 16 target pieces"},
      {"secondary eos id past the output layer",
       [](TranslationModelSpec* s) {
         s->mutable_model_params()->mutable_beam_search_params()->set_secondary_eos_id(99);
       },
       "secondary_eos_id 99 is outside the output layer's 16 target pieces"},
      {"negative start id",
       [](TranslationModelSpec* s) {
         s->mutable_model_params()->mutable_beam_search_params()->set_start_id(-3);
       },
       "start_id -3 and eos_id 2; ids are never negative"},
      {"target length ratio 2^31-1",
       [](TranslationModelSpec* s) {
         s->mutable_model_params()->mutable_decoder_params()->set_target_seq_len_ratio(
             2147483647);
       },
       "target_seq_len_ratio 2147483647 is outside [1, 16]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options o;
    TranslationModelSpec spec = Spec(o);
    c.edit(&spec);
    absl::StatusOr<std::unique_ptr<Model>> model = Model::Create(scheduler_, spec, Files(o));
    EXPECT_EQ(model.status().code(), absl::StatusCode::kInvalidArgument) << model.status();
    EXPECT_THAT(model.status().message(), HasSubstr(c.message));
  }
  // The last piece of the output layer is an id like any other.
  Options o;
  TranslationModelSpec spec = Spec(o);
  // The counterpart of the refused 16 above: 15 is the highest index the output layer has, and the
  // bound must not shut it out.
  spec.mutable_model_params()->mutable_beam_search_params()->set_secondary_eos_id(15);
  EXPECT_TRUE(Model::Create(scheduler_, spec, Files(o)).ok());
}

// Pipelines of a model made from open files are looked for only among them,
// even when the working directory holds files of those names.
TEST_F(EmbeddedModelTest, AModelFromOpenFilesNeverReadsTheWorkingDirectory) {
  Options o;
  tolva_testing::ScratchDir dir;
  for (const auto& [name, bytes] : Pipelines(o)) dir.Write(name + ".vipe", bytes);
  // Shows first that the files written to the directory make a loadable model. Otherwise the
  // failures below could come from bad files and not from leaving the directory unread.
  ASSERT_TRUE(Model::Create(scheduler_, Spec(o), dir.Path("")).ok());

  const std::filesystem::path before = std::filesystem::current_path();
  // The working directory belongs to the whole process and is put back at the end. The checks in
  // between are EXPECTs, which carry on after a failure; an ASSERT would return early and leave
  // later tests in the scratch directory.
  std::filesystem::current_path(dir.Path(""));
  // (files kept, the first pipeline missing)
  const std::pair<const char*, const char*> cases[] = {
      {"decoder_", "encoder_embed_ids_0"},
      {"encoder_", "decoder_init_0"},
      {"none", "encoder_embed_ids_0"},
  };
  // The encoder is created before the decoder, so a map without any file reports the encoder's
  // first pipeline. With the encoder's files present, creation gets as far as the decoder's.
  for (const auto& [prefix, missing] : cases) {
    SCOPED_TRACE(prefix);
    absl::StatusOr<std::unique_ptr<Model>> model =
        Model::Create(scheduler_, Spec(o), Files(o, prefix));
    EXPECT_EQ(model.status().code(), absl::StatusCode::kNotFound);
    EXPECT_THAT(model.status().message(),
                HasSubstr(absl::StrCat("Unable to find a pipeline ref for '", missing, "'")));
  }
  std::filesystem::current_path(before);
}

}  // namespace
}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor
