/*
 * Checks the decoder, and the encoder and model that feed it, on small TensorFlow Lite graphs
 * built in memory. The fixture keeps those graphs under the names its parameters refer to, so a
 * test swaps in a broken graph first and creates the decoder afterwards. Some tests then read or
 * write the step interpreter's tensors directly to check shapes and state rows; others run encoder
 * and decoder end to end and compare the exact error text. Two hand-written graph builders supply
 * the misfits, each wrong in one chosen type, size or name, and a profiler counts how many steps a
 * search takes.
 */
#include "translating/offline/translator/hybrid/decoder.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tensorflow/lite/core/api/profiler.h"
#include "tensorflow/lite/external_cpu_backend_context.h"
#include "tensorflow/lite/interpreter.h"
#include "testing/inference/tflite_model_writer.h"
#include "testing/inference/tflite_translation_graphs.h"
#include "translating/offline/translator/hybrid/encoder.h"
#include "translating/offline/translator/hybrid/model.h"

namespace translating::offline::translator::hybrid {
namespace {

using vantor::device::mt::embedded::MemoryFileHandle;

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using vantor::device::mt::embedded::Batch;
using vantor::device::mt::embedded::DecodedSequence;
using vantor::device::mt::embedded::FileHandle;
using vantor::device::mt::embedded::FileHandleMap;

// Width of the encodings and of each state row. Tests below also spell it out as 8, and as 24 for
// three rows, so changing it means changing those literals too.
constexpr int kDecoderTestWidth = 8;

// How a step graph written by hand breaks what the runner relies on.
struct StepGraphFaults {
  // The step ids input is declared float32; no node reads it, so nothing but the declared type
  // differs.
  bool float_ids = false;
  bool int_log_probs = false;
  // One value in all instead of a row per hypothesis, so with two hypotheses it can't be divided
  // among them.
  bool scalar_log_probs = false;
  // Eight values per hypothesis where a source of length one calls for a single one.
  bool wide_atten_probs = false;
  // The state's output has twice the width of its input, so its rows could not be copied back.
  bool wide_cell_state = false;
  // The state is still there, but under a name that creation does not look for.
  bool no_cell_state = false;
};

// A step graph of width 8 for batches of one source of length one: the
// states pass through, the attention of each hypothesis is the mean of its
// cell state and the log-probabilities are its cell state (a vocabulary of
// 8), unless `faults` says otherwise.
std::string HandWrittenStepGraph(const StepGraphFaults& faults) {
  using tflite::TensorType_FLOAT32;
  using tflite::TensorType_INT32;
  const int d = kDecoderTestWidth;
  tolva_testing::TfliteModelWriter w;
  // Shapes are declared for one hypothesis; the decoder resizes the inputs, so with two hypotheses
  // this becomes {2, 8}.
  const int context = w.AddTensor("beam_state:atten_context:00", TensorType_FLOAT32, {1, d});
  const std::string cell_name =
      faults.no_cell_state ? "beam_state:cell:00" : "beam_state:rnn_state_0_c:00";
  const int cell = w.AddTensor(cell_name, TensorType_FLOAT32, {1, d});
  const int ids = w.AddTensor("feeds:step_ids:00",
                              faults.float_ids ? TensorType_FLOAT32 : TensorType_INT32, {1, 1});
  const int paddings = w.AddTensor("atten_init:source_padding:00", TensorType_FLOAT32, {1, 1});
  // With one source of length one, {1, 1, d} reads the same batch-major and time-major, so the
  // graph does not depend on the layout.
  const int vecs = w.AddTensor("atten_init:source_vecs:00", TensorType_FLOAT32, {1, 1, d});
  const int contexts = w.AddTensor("atten_init:source_contexts:00", TensorType_FLOAT32, {1, 1, d});
  // Adding zero leaves the values alone but gives each state an output tensor apart from its
  // input, which the copy from outputs to inputs between steps relies on.
  const int zero = w.FloatConstant("zero", {1}, {0.0f});
  const int new_context = w.Add(context, zero, "new_context");
  const int new_cell = faults.wide_cell_state ? w.Concatenation({cell, cell}, 1, "new_cell")
                                              : w.Add(cell, zero, "new_cell");
  // The mean over axis 1 turns {2, 8} into two values, one per hypothesis for the single source
  // position. The faulty variant keeps all 16.
  int atten = faults.wide_atten_probs
                  ? w.Add(cell, zero, "atten")
                  : w.Mean(cell, w.Int32Constant("width_axis", {1}, {1}), "atten");
  int log_probs = w.Add(cell, zero, "log_probs");
  // Both log-probability faults replace the result index, so the plain sum above stays in the
  // graph but is no longer an output.
  if (faults.int_log_probs) log_probs = w.Cast(cell, TensorType_INT32, "log_probs_int");
  if (faults.scalar_log_probs) {
    // Averaging over axis 0 as well merges the hypotheses, leaving a single element.
    log_probs = w.Mean(cell, w.Int32Constant("all_axes", {2}, {0, 1}), "log_probs_scalar");
  }
  w.SetInputs({context, cell, ids, paddings, vecs, contexts});
  w.SetOutputs({new_context, new_cell, atten, log_probs});
  // Tensors are found through these signature names. A state has the same name among inputs and
  // outputs, and that shared name is what pairs the two.
  w.AddSignature("decoder_step_0",
                 {{"beam_state:atten_context:00", context},
                  {cell_name, cell},
                  {"feeds:step_ids:00", ids},
                  {"atten_init:source_padding:00", paddings},
                  {"atten_init:source_vecs:00", vecs},
                  {"atten_init:source_contexts:00", contexts}},
                 {{"beam_state:atten_context:00", new_context},
                  {cell_name, new_cell},
                  {"fetches:atten_probs:00", atten},
                  {"fetches:log_probs:00", log_probs}});
  return w.Finish();
}

// An encoder graph of the right names whose ids input is float32 or whose
// paddings output is int32; its encodings are the paddings.
std::string HandWrittenEncoderGraph(bool float_ids, bool int_paddings) {
  using tflite::TensorType_FLOAT32;
  using tflite::TensorType_INT32;
  tolva_testing::TfliteModelWriter w;
  // No node reads the ids, so their type can change without touching the rest of the graph.
  const int ids =
      w.AddTensor("feeds:src_ids:00", float_ids ? TensorType_FLOAT32 : TensorType_INT32, {1, 1});
  const int paddings = w.AddTensor("feeds:src_paddings:00", TensorType_FLOAT32, {1, 1});
  const int encodings = w.Add(paddings, w.FloatConstant("none", {1}, {0.0f}), "encodings");
  // The paddings output goes through either a cast or an addition of zero, so in both cases it is
  // a tensor distinct from the input.
  const int out_paddings =
      int_paddings ? w.Cast(paddings, TensorType_INT32, "paddings_int")
                   : w.Add(paddings, w.FloatConstant("no_change", {1}, {0.0f}), "paddings_out");
  w.SetInputs({ids, paddings});
  w.SetOutputs({encodings, out_paddings});
  w.AddSignature(
      "encoder_0", {{"feeds:src_ids:00", ids}, {"feeds:src_paddings:00", paddings}},
      {{"fetches:src_encs:00", encodings}, {"fetches:src_enc_paddings:00", out_paddings}});
  return w.Finish();
}

// Maps each graph's name to a key of the fixture's files. The small limits keep searches
// traceable: at most 3 target positions and 2 hypotheses per source.
HybridModelParams DecoderTestParams() {
  HybridModelParams params;
  auto& files = *params.mutable_model_files();
  files["encoder_0"] = "encoder";
  files["decoder_init_0"] = "init";
  files["decoder_step_0"] = "step";
  DecoderParams& decoder = *params.mutable_decoder_params();
  decoder.set_target_seq_len(3);
  decoder.mutable_beam_search_params()->set_num_hyps_per_beam(2);
  decoder.mutable_beam_search_params()->set_eos_id(3);
  return params;
}

class HybridDecoderTest : public ::testing::Test {
 protected:
  HybridDecoderTest()
      : weights_(
            tolva_testing::HybridWeights::Random({16, kDecoderTestWidth, kDecoderTestWidth}, 9)) {
    SetGraph("encoder", tolva_testing::HybridEncoderModel(weights_, {}));
    SetGraph("init", tolva_testing::HybridDecoderInitModel(weights_, {}));
    SetGraph("step", tolva_testing::HybridDecoderStepModel(weights_, {}));
  }

  // Replaces the file for decoders created later; one already built keeps its own reference to the
  // earlier file.
  void SetGraph(const std::string& name, std::string bytes) {
    files_[name] = std::make_shared<MemoryFileHandle>(std::move(bytes));
  }

  // Encodes a one-token batch of one slot and decodes it.
  absl::Status EncodeAndDecode(Decoder& decoder,
                               std::vector<std::vector<DecodedSequence>>* results) {
    // The encoder has to live until the decoder returns, because its output is handed on through
    // pointers.
    absl::StatusOr<std::unique_ptr<Encoder>> encoder =
        Encoder::Create(files_, DecoderTestParams(), &context_);
    if (!encoder.ok()) return encoder.status();
    Batch batch(1, 1, false, false);
    // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns
    // a value.
    EXPECT_TRUE(batch.AddSequence({"a"}, {4}));
    absl::StatusOr<EncoderOutput> encoded = (*encoder)->Run(batch);
    if (!encoded.ok()) return encoded.status();
    // One slot of one token, hence a single padding value.
    return decoder.Run(batch, *encoded->encodings,
                       absl::Span<const float>(encoded->paddings->data.f, 1), results);
  }

  tolva_testing::HybridWeights weights_;
  // Keyed by the names the parameters give, such as "init", not by graph names such as
  // "decoder_init_0".
  FileHandleMap files_;
  // Shared by the interpreters and required to outlive them; decoders are locals of the test
  // bodies, so they are destroyed before the fixture is.
  tflite::ExternalCpuBackendContext context_;
};

TEST_F(HybridDecoderTest, CreationNamesTheMissingGraphOrFile) {
  HybridModelParams no_step = DecoderTestParams();
  no_step.mutable_model_files()->erase("decoder_step_0");
  HybridModelParams no_file = DecoderTestParams();
  (*no_file.mutable_model_files())["decoder_init_0"] = "absent";
  // Empty parameters lack both graphs, and the message names the initialisation graph, so that one
  // is looked up first. The last case has a path, but no file is registered under it.
  const std::pair<HybridModelParams, std::string> cases[] = {
      {HybridModelParams(), "Could not find the path to decoder_init_0"},
      {no_step, "Could not find the path to decoder_step_0"},
      {no_file, "Could not find the uri of absent"},
  };
  for (const auto& [params, message] : cases) {
    absl::StatusOr<std::unique_ptr<Decoder>> decoder = Decoder::Create(files_, params, &context_);
    EXPECT_EQ(decoder.status().code(), absl::StatusCode::kInternal);
    EXPECT_EQ(decoder.status().message(), message);
  }
}

TEST_F(HybridDecoderTest, ResizesBothGraphsToTheBatch) {
  absl::StatusOr<std::unique_ptr<Decoder>> decoder =
      Decoder::Create(files_, DecoderTestParams(), &context_);
  ASSERT_TRUE(decoder.ok()) << decoder.status();
  ASSERT_TRUE((*decoder)
                  ->ResizeAndAllocateTensors(/*batch_size=*/2, /*num_hyps_per_beam=*/3,
                                             /*source_length=*/5)
                  .ok());
  tflite::Interpreter& step = *(*decoder)->step_interpreter();
  const auto& inputs = step.signature_inputs("decoder_step_0");
  auto dims = [&](const char* name) {
    const TfLiteIntArray* d = step.tensor(inputs.at(name))->dims;
    return std::vector<int>(d->data, d->data + d->size);
  };
  // 2 sources with 3 hypotheses each give 6 rows. Source-side tensors below keep the batch of 2,
  // as hypotheses of one source share them.
  EXPECT_THAT(dims("feeds:step_ids:00"), ElementsAre(6, 1));
  EXPECT_THAT(dims("beam_state:rnn_state_0_c:00"), ElementsAre(6, 8));
  EXPECT_THAT(dims("beam_state:atten_context:00"), ElementsAre(6, 8));
  // Time-major model; the contexts are batch-major all the same.
  EXPECT_THAT(dims("atten_init:source_padding:00"), ElementsAre(5, 2));
  EXPECT_THAT(dims("atten_init:source_vecs:00"), ElementsAre(5, 2, 8));
  EXPECT_THAT(dims("atten_init:source_contexts:00"), ElementsAre(2, 5, 8));

  // A negative length makes the very first resize of the initialisation graph fail. The expected
  // text is the failing expression itself, so rewording that expression in the decoder breaks this
  // test.
  absl::Status status = (*decoder)->ResizeAndAllocateTensors(1, 2, -3);
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(
      status.message(),
      HasSubstr(") init_interpreter_->ResizeInputTensor( init_input_map.at(kInitEncodings), "
                "{source_length, batch_size, encoder_model_dim_}) == kTfLiteOk"));
}

TEST_F(HybridDecoderTest, ShuffleCopiesTheParentRowOfEveryState) {
  absl::StatusOr<std::unique_ptr<Decoder>> decoder =
      Decoder::Create(files_, DecoderTestParams(), &context_);
  ASSERT_TRUE(decoder.ok()) << decoder.status();
  ASSERT_TRUE((*decoder)->ResizeAndAllocateTensors(1, 3, 2).ok());
  tflite::Interpreter& step = *(*decoder)->step_interpreter();
  ASSERT_EQ(step.Invoke(), kTfLiteOk);
  const auto& inputs = step.signature_inputs("decoder_step_0");
  const auto& outputs = step.signature_outputs("decoder_step_0");
  const char* states[] = {"beam_state:atten_context:00", "beam_state:rnn_state_0_c:00"};
  // Each value encodes its origin: state 1, row 2, column 5 holds 125. A row copied from the wrong
  // state or parent therefore shows up at once.
  for (int s = 0; s < 2; ++s) {
    float* out = step.tensor(outputs.at(states[s]))->data.f;
    for (int row = 0; row < 3; ++row) {
      for (int i = 0; i < 8; ++i) out[row * 8 + i] = 100 * s + 10 * row + i;
    }
  }
  // Row 2 is used twice and row 1 dropped, so the cell state's input rows should start at 120, 100
  // and 120.
  ASSERT_TRUE((*decoder)->ShuffleAndCopyStates({2, 0, 2}).ok());
  for (int s = 0; s < 2; ++s) {
    const float* in = step.tensor(inputs.at(states[s]))->data.f;
    const int parents[] = {2, 0, 2};
    for (int row = 0; row < 3; ++row) {
      for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(in[row * 8 + i], 100 * s + 10 * parents[row] + i) << states[s] << " row " << row;
      }
    }
  }
  // A parent outside the hypotheses is refused, not read.
  absl::Status status = (*decoder)->ShuffleAndCopyStates({0, 3, 1});
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);

  // The cell rows held values of 100 and more before this, so zeros can only come from the reset.
  ASSERT_TRUE((*decoder)->ResetStates().ok());
  const float* cell = step.tensor(inputs.at(states[1]))->data.f;
  EXPECT_THAT(std::vector<float>(cell, cell + 24), ::testing::Each(0.0f));
}

TEST_F(HybridDecoderTest, StepGraphsThatDoNotFitAreErrorsNamingTheTensor) {
  struct Case {
    std::string name;
    StepGraphFaults faults;
    std::string message;
  };
  // All cases run with two hypotheses and one source position. The wide state thus has 2 x 16 = 32
  // elements against 2 x 8 = 16. An empty message means the run should succeed.
  const Case cases[] = {
      {"fits", {}, ""},
      {"float ids",
       {.float_ids = true},
       "Tensor feeds:step_ids:00 holds FLOAT32 values, not INT32"},
      {"int log-probabilities",
       {.int_log_probs = true},
       "Tensor fetches:log_probs:00 holds INT32 values, not FLOAT32"},
      {"one log-probability",
       {.scalar_log_probs = true},
       "Tensor fetches:log_probs:00 has 1 elements, no whole vocabulary for each of 2 hypotheses"},
      {"wide attention",
       {.wide_atten_probs = true},
       "Tensor fetches:atten_probs:00 of shape [2, 8] has 16 elements where 2 are needed"},
      {"wide state",
       {.wide_cell_state = true},
       "Tensor beam_state:rnn_state_0_c:00 of shape [2, 16] has 32 elements where 16 are needed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetGraph("step", HandWrittenStepGraph(c.faults));
    absl::StatusOr<std::unique_ptr<Decoder>> decoder =
        Decoder::Create(files_, DecoderTestParams(), &context_);
    // Creation accepts all of these graphs; the types and sizes are found wrong only when the
    // decoder runs.
    ASSERT_TRUE(decoder.ok()) << decoder.status();
    std::vector<std::vector<DecodedSequence>> results;
    absl::Status status = EncodeAndDecode(**decoder, &results);
    if (c.message.empty()) {
      EXPECT_TRUE(status.ok()) << status;
      // Success still appends a list for the one sequence, though it holds no hypothesis here. A
      // failed run appends no list at all, which the other branch checks.
      EXPECT_THAT(results, ElementsAre(IsEmpty()));
    } else {
      EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
      EXPECT_EQ(status.message(), c.message);
      EXPECT_THAT(results, IsEmpty());
    }
  }

  // Without the cell state the decoder width is unknown: refused at creation.
  SetGraph("step", HandWrittenStepGraph({.no_cell_state = true}));
  absl::StatusOr<std::unique_ptr<Decoder>> decoder =
      Decoder::Create(files_, DecoderTestParams(), &context_);
  EXPECT_EQ(decoder.status().code(), absl::StatusCode::kInternal);
  EXPECT_THAT(decoder.status().message(),
              HasSubstr("Could not find beam_state:rnn_state_0_c:00. in map: "));
}

// Counts the runs of a graph's first node.
class GraphRunCounter : public tflite::Profiler {
 public:
  // An invocation reports an event for each node, so counting node 0 alone gives the number of
  // invocations, not of operations.
  uint32_t BeginEvent(const char* tag, EventType event_type, int64_t node,
                      int64_t unused) override {
    if (event_type == EventType::OPERATOR_INVOKE_EVENT && node == 0) ++runs;
    return 0;
  }
  void EndEvent(uint32_t handle) override {}

  int runs = 0;
};

TEST_F(HybridDecoderTest, AFinishedSearchStopsStepping) {
  // Every word scores 0: word 0 ends a hypothesis at step 0 as well as the
  // best live one scores. With no termination margin the search is done
  // there; with one it goes on to the bound of 3 steps.
  SetGraph("step", HandWrittenStepGraph({}));
  for (const auto& [margin, steps] : {std::pair{0.0f, 1}, std::pair{0.5f, 3}}) {
    HybridModelParams params = DecoderTestParams();
    auto& beam = *params.mutable_decoder_params()->mutable_beam_search_params();
    beam.set_eos_id(0);
    beam.set_eos_margin(1.0f);
    beam.set_termination_margin(margin);
    absl::StatusOr<std::unique_ptr<Decoder>> decoder = Decoder::Create(files_, params, &context_);
    ASSERT_TRUE(decoder.ok()) << decoder.status();
    // The interpreter gets the counter by plain pointer, so the counter must exist for as long as
    // steps are run.
    GraphRunCounter counter;
    (*decoder)->step_interpreter()->SetProfiler(&counter);
    std::vector<std::vector<DecodedSequence>> results;
    ASSERT_TRUE(EncodeAndDecode(**decoder, &results).ok());
    EXPECT_EQ(counter.runs, steps) << "margin " << margin;
    ASSERT_THAT(results, SizeIs(1));
    ASSERT_FALSE(results[0].empty());
    // The end word is kept in the ids, and the hypothesis that ended at step 0 stays the best even
    // when the search goes on for three steps.
    EXPECT_THAT(results[0][0].ids, ElementsAre(0));
  }
}

TEST_F(HybridDecoderTest, EncoderTensorsThatDoNotFitAreErrorsNamingTheTensor) {
  Batch batch(1, 1, false, false);
  ASSERT_TRUE(batch.AddSequence({"a"}, {4}));
  SetGraph("encoder", HandWrittenEncoderGraph(/*float_ids=*/true, false));
  absl::StatusOr<std::unique_ptr<Encoder>> encoder =
      Encoder::Create(files_, DecoderTestParams(), &context_);
  ASSERT_TRUE(encoder.ok()) << encoder.status();
  // The encoder is created without complaint; the type of its ids input is checked when it runs.
  absl::StatusOr<EncoderOutput> encoded = (*encoder)->Run(batch);
  EXPECT_EQ(encoded.status().code(), absl::StatusCode::kInternal);
  EXPECT_EQ(encoded.status().message(), "Tensor feeds:src_ids:00 holds FLOAT32 values, not INT32");

  SetGraph("encoder", HandWrittenEncoderGraph(false, /*int_paddings=*/true));
  // This fault sits in an output of the encoder, so the whole model is run; it too is created
  // successfully and fails only in Run, leaving the results empty.
  absl::StatusOr<std::unique_ptr<base::MTModel>> model = Model::Create(files_, DecoderTestParams());
  ASSERT_TRUE(model.ok()) << model.status();
  std::vector<std::vector<DecodedSequence>> results;
  absl::Status status = (*model)->Run(batch, &results);
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(status.message(), "Tensor fetches:src_enc_paddings:00 holds INT32 values, not FLOAT32");
  EXPECT_THAT(results, IsEmpty());
}

}  // namespace
}  // namespace translating::offline::translator::hybrid
