/*
 * Runs the transformer decoder on tiny graphs written in memory, whose results can be worked out
 * by hand. SmallStepGraph describes one variant, SmallStepGraphBytes serializes it, and
 * CreateSmallDecoder passes the bytes to Decoder::Create with the settings of SmallStepParams. The
 * tests then check what creation finds or refuses, which cache slot a step copies, and which
 * tensor faults stop a run. The last test covers the order of the encoder's output names, on which
 * the matching of cross-attention tensors to inputs depends.
 */
#include "translating/offline/translator/transformer/decoder.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tensorflow/lite/external_cpu_backend_context.h"
#include "tensorflow/lite/interpreter.h"
#include "tensorflow/lite/interpreter_builder.h"
#include "tensorflow/lite/kernels/register.h"
#include "tensorflow/lite/model_builder.h"
#include "testing/inference/tflite_model_writer.h"
#include "testing/inference/tflite_translation_graphs.h"
#include "translating/offline/translator/transformer/encoder.h"

namespace translating::offline::translator::transformer {
namespace {

using vantor::device::mt::embedded::MemoryFileHandle;

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using vantor::device::mt::embedded::FileHandleMap;

// The defaults describe a graph that creation and Run both accept; each test changes just the
// property it is about.
struct SmallStepGraph {
  // The shape of "k_0"; empty leaves it out.
  std::vector<int> key_shape = {1, 1, 3};
  bool with_cross = true;
  // FLOAT32 here, or for the time step below, yields a graph that still loads but fails once a run
  // checks the tensor's type.
  tflite::TensorType ids_type = tflite::TensorType_INT32;
  tflite::TensorType time_step_type = tflite::TensorType_INT32;
  // Log-probabilities of one row whatever the batch, instead of one per id.
  bool one_row = false;
};

// The ids run from 0 to 4, and the last one is the end token in SmallStepParams.
constexpr int kSmallVocab = 5;

// A "decode_step" graph whose caches come out as the inputs plus one and
// whose log-probabilities depend only on the fed token.
std::string SmallStepGraphBytes(const SmallStepGraph& graph) {
  tolva_testing::TfliteModelWriter w;
  const int ids = w.AddTensor("inputs", graph.ids_type, {1});
  const int paddings = w.AddTensor("input_paddings", tflite::TensorType_FLOAT32, {1, 1});
  const int time_step = w.AddTensor("time_step", graph.time_step_type, {1});
  std::vector<std::pair<std::string, int>> inputs = {
      {"inputs", ids}, {"input_paddings", paddings}, {"time_step", time_step}};
  std::vector<std::pair<std::string, int>> outputs;
  // A single element broadcasts over a cache of any size, so the graph still works after its
  // caches are resized.
  const int one = w.FloatConstant("one", {1}, {1.0f});
  std::vector<std::pair<std::string, std::vector<int>>> caches;
  if (!graph.key_shape.empty()) caches.emplace_back("k_0", graph.key_shape);
  // This cache stays even when "k_0" is left out, so such a graph lacks exactly the first key.
  caches.emplace_back("v_0", std::vector<int>{1, 1, 3});
  if (graph.with_cross) {
    caches.emplace_back("cross_k_0", std::vector<int>{1, 1, 3});
    caches.emplace_back("cross_v_0", std::vector<int>{1, 1, 3});
  }
  for (const auto& [name, shape] : caches) {
    const int input = w.AddTensor(name, tflite::TensorType_FLOAT32, shape);
    inputs.emplace_back(name, input);
    // rfind with position 0 tests for a prefix. Self-attention caches become outputs as well,
    // while cross-attention inputs feed no operator, so their contents cannot affect a result.
    if (name.rfind("cross_", 0) != 0) {
      outputs.emplace_back(name, w.Add(input, one, name + "/out"));
    }
  }
  // Row r holds the scores that follow token r. Row 0 is 0, 1, 2, 3, 4 and favours id 4; row 1 is
  // 5, 6, 0, 1, 2 and favours id 1.
  std::vector<float> table(kSmallVocab * kSmallVocab);
  for (int i = 0; i < kSmallVocab * kSmallVocab; ++i) table[i] = static_cast<float>(i % 7);
  // Gather takes integer indices, so a graph with float ids uses constant logits instead. It can
  // then still be built, and the error comes from the decoder. The constant has one row whatever
  // the batch size, which is also what one_row asks for.
  const int logits =
      graph.one_row || graph.ids_type != tflite::TensorType_INT32
          ? w.FloatConstant("logits", {1, kSmallVocab}, std::vector<float>(table.begin(),
                                                                          table.begin() + kSmallVocab))
          : w.Gather(w.FloatConstant("table", {kSmallVocab, kSmallVocab}, table), ids, "logits");
  // Log-softmax normalizes each row without changing its order, so the largest table entry remains
  // the best token.
  outputs.emplace_back("log_probs",
                       w.Unary(tflite::BuiltinOperator_LOG_SOFTMAX, logits, "log_probs"));
  std::vector<int> input_indexes, output_indexes;
  for (const auto& [name, index] : inputs) input_indexes.push_back(index);
  for (const auto& [name, index] : outputs) output_indexes.push_back(index);
  w.SetInputs(input_indexes);
  w.SetOutputs(output_indexes);
  w.AddSignature("decode_step", inputs, outputs);
  return w.Finish();
}

// The model file name "step" must match the key that the tests use in their file map, or Create
// would not find the graph.
hybrid::HybridModelParams SmallStepParams() {
  hybrid::HybridModelParams params;
  (*params.mutable_model_files())["decode_step"] = "step";
  hybrid::DecoderParams& decoder = *params.mutable_decoder_params();
  decoder.set_target_seq_len(3);
  vantor::device::ops::BeamSearchParams& beam = *decoder.mutable_beam_search_params();
  // Create refuses any other value.
  beam.set_num_hyps_per_beam(1);
  beam.set_start_id(0);
  beam.set_eos_id(4);
  // No id in 0 to 4 equals -1, so 4 remains the only end token that can occur.
  beam.set_secondary_eos_id(-1);
  beam.set_eos_margin(10.0f);
  return params;
}

absl::StatusOr<std::unique_ptr<Decoder>> CreateSmallDecoder(
    const std::string& bytes, tflite::ExternalCpuBackendContext* context) {
  FileHandleMap files;
  files["step"] = std::make_shared<MemoryFileHandle>(bytes);
  return Decoder::Create(files, SmallStepParams(), context);
}

TEST(TransformerDecoderTest, FindsCachesAndCrossInputsAndTheWidth) {
  tflite::ExternalCpuBackendContext context;
  absl::StatusOr<std::unique_ptr<Decoder>> decoder =
      CreateSmallDecoder(SmallStepGraphBytes({}), &context);
  ASSERT_TRUE(decoder.ok()) << decoder.status();
  EXPECT_THAT((*decoder)->state_names(), ElementsAre("k_0", "v_0"));
  EXPECT_THAT((*decoder)->cross_names(), ElementsAre("cross_k_0", "cross_v_0"));
  EXPECT_EQ((*decoder)->model_dim(), 3);

  // Two layers of the test graphs: every name in the order k, v.
  FileHandleMap files;
  // These weights give two layers of width 4. With a second layer the expected names show that key
  // and value alternate per layer, which a single layer could not tell apart from all keys
  // followed by all values.
  files["step"] = std::make_shared<MemoryFileHandle>(tolva_testing::TransformerDecodeStepModel(
      tolva_testing::TransformerWeights::Random({6, 4, 2}, 1)));
  decoder = Decoder::Create(files, SmallStepParams(), &context);
  ASSERT_TRUE(decoder.ok()) << decoder.status();
  EXPECT_THAT((*decoder)->state_names(), ElementsAre("k_0", "v_0", "k_1", "v_1"));
  EXPECT_THAT((*decoder)->cross_names(),
              ElementsAre("cross_k_0", "cross_v_0", "cross_k_1", "cross_v_1"));
  EXPECT_EQ((*decoder)->model_dim(), 4);
}

TEST(TransformerDecoderTest, AStepGraphWithoutAThreeDimensionalFirstKeyIsRefused) {
  tflite::ExternalCpuBackendContext context;
  // A shape of {1, 3} has no third dimension from which the width could be read.
  absl::StatusOr<std::unique_ptr<Decoder>> flat =
      CreateSmallDecoder(SmallStepGraphBytes({{1, 3}, true}), &context);
  EXPECT_EQ(flat.status().code(), absl::StatusCode::kInternal);
  EXPECT_THAT(flat.status().message(), HasSubstr("RET_CHECK failure ("));
  EXPECT_THAT(flat.status().message(),
              HasSubstr("dims->size == 3 Key vector should have dimension of size 3"));

  // An empty shape drops "k_0" while "v_0" remains, so the error has to name the key.
  absl::StatusOr<std::unique_ptr<Decoder>> keyless =
      CreateSmallDecoder(SmallStepGraphBytes({{}, true}), &context);
  EXPECT_EQ(keyless.status().code(), absl::StatusCode::kInternal);
  EXPECT_THAT(keyless.status().message(), HasSubstr("Could not find k_0. in map: "));
}

TEST(TransformerDecoderTest, CopyStatesCopiesTheSlotOfTheStepOnly) {
  tflite::ExternalCpuBackendContext context;
  absl::StatusOr<std::unique_ptr<Decoder>> created =
      CreateSmallDecoder(SmallStepGraphBytes({}), &context);
  ASSERT_TRUE(created.ok()) << created.status();
  Decoder& decoder = **created;
  // The three sizes differ, so a mix-up of rows, slots and width in the offset would hit the wrong
  // floats. The slot count also exceeds the single slot stored in the model, which makes the
  // resize matter.
  constexpr int kRows = 2, kSlots = 4, kWidth = 3;
  ASSERT_TRUE(decoder.ResizeAndAllocateTensors(kRows, /*source_length=*/1, kSlots).ok());
  // The reset comes before the fill below, since it would wipe the test values.
  ASSERT_TRUE(decoder.ResetStates().ok());
  tflite::Interpreter* step = decoder.step_interpreter();
  const auto& inputs = step->signature_inputs("decode_step");
  for (const char* name : {"k_0", "v_0"}) {
    float* cache = step->typed_tensor<float>(inputs.at(name));
    // Each cache has 2 * 4 * 3 = 24 floats, so keys span 1000 to 1023 and values 2000 to 2023.
    // Even with one added the ranges stay apart, and a copy from the wrong cache or position would
    // show.
    for (int i = 0; i < kRows * kSlots * kWidth; ++i) cache[i] = (name[0] == 'k' ? 1000 : 2000) + i;
  }
  ASSERT_EQ(step->Invoke(), kTfLiteOk);  // every output is its input plus one

  ASSERT_TRUE(decoder.CopyStates(2).ok());
  for (const char* name : {"k_0", "v_0"}) {
    SCOPED_TRACE(name);
    const float* cache = step->typed_tensor<float>(inputs.at(name));
    for (int r = 0; r < kRows; ++r) {
      for (int s = 0; s < kSlots; ++s) {
        for (int c = 0; c < kWidth; ++c) {
          // The same layout as in CopyStates: row 1, slot 2 starts at (1 * 4 + 2) * 3 = 18, where
          // the key cache goes from 1018 to 1019.
          const int i = (r * kSlots + s) * kWidth + c;
          EXPECT_EQ(cache[i], (name[0] == 'k' ? 1000 : 2000) + i + (s == 2 ? 1 : 0))
              << "row " << r << " slot " << s;
        }
      }
    }
  }
  // A step beyond the caches is refused, and nothing is copied.
  absl::Status status = decoder.CopyStates(kSlots);
  // The slots are 0 to 3, so step 4 is the first one to be refused.
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  // Index 3 * 3 = 9 is the start of the last slot of row 0. It must still read 1009; a copy forced
  // into that slot would have made it 1010.
  EXPECT_EQ(step->typed_tensor<float>(inputs.at("k_0"))[kWidth * (kSlots - 1)],
            1000 + kWidth * (kSlots - 1));
}

TEST(TransformerDecoderTest, StepTensorsOfAnotherTypeOrSizeFailTheRun) {
  struct Case {
    std::string name;
    SmallStepGraph graph;
    std::string message;
  };
  std::vector<Case> cases;
  SmallStepGraph float_ids;
  float_ids.ids_type = tflite::TensorType_FLOAT32;
  cases.push_back({"float ids", float_ids, "Tensor inputs holds FLOAT32 values, not INT32"});
  SmallStepGraph float_step;
  float_step.time_step_type = tflite::TensorType_FLOAT32;
  cases.push_back({"float step", float_step, "Tensor time_step holds FLOAT32 values, not INT32"});
  SmallStepGraph one_row;
  one_row.one_row = true;
  // The constant logits give 1 * 5 values where two rows need 2 * 5 = 10.
  cases.push_back({"one row of log-probabilities", one_row,
                   "Tensor log_probs has 5 elements, no whole vocabulary for each of 2 rows"});
  tflite::ExternalCpuBackendContext context;
  vantor::device::mt::embedded::Batch batch(1, 2, false, false);
  ASSERT_TRUE(batch.AddSequence({"a"}, {1}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    absl::StatusOr<std::unique_ptr<Decoder>> decoder =
        CreateSmallDecoder(SmallStepGraphBytes(c.graph), &context);
    // Creation succeeds for these graphs because it checks names and the shape of "k_0", not
    // element types or the size of the output.
    ASSERT_TRUE(decoder.ok()) << decoder.status();
    std::vector<std::vector<vantor::device::mt::embedded::DecodedSequence>> results;
    // Empty key and value lists pass, since only tensors that are given need a matching input, and
    // this graph computes nothing from its cross-attention inputs.
    const absl::Status status = (*decoder)->Run(batch, {}, {}, batch.paddings(), &results);
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
    EXPECT_THAT(status.message(), HasSubstr(c.message));
    // A failed run must not leave a partial result behind.
    EXPECT_TRUE(results.empty());
  }

  // The sound graph decodes: after the start the end is the best word.
  absl::StatusOr<std::unique_ptr<Decoder>> decoder =
      CreateSmallDecoder(SmallStepGraphBytes({}), &context);
  ASSERT_TRUE(decoder.ok()) << decoder.status();
  std::vector<std::vector<vantor::device::mt::embedded::DecodedSequence>> results;
  const absl::Status status = (*decoder)->Run(batch, {}, {}, batch.paddings(), &results);
  ASSERT_TRUE(status.ok()) << status;
  // One sequence was added, so one list comes back although the graph ran with two rows.
  ASSERT_EQ(results.size(), 1u);
  ASSERT_EQ(results[0].size(), 1u);
  // The start token 0 selects table row 0, whose largest entry is 4 at id 4. That is the end
  // token, so the search stops after one step, and the end token is part of the returned ids.
  EXPECT_THAT(results[0][0].ids, ElementsAre(4));
}

// Sorted by name, all keys would precede all values. The order expected here instead puts both
// tensors of a layer side by side, as the decoder's cross_names() does.
TEST(TransformerEncoderTest, OutputNamesComeInLayerOrderKeyBeforeValue) {
  const std::string bytes = tolva_testing::TransformerEncodeModel(
      tolva_testing::TransformerWeights::Random({6, 4, 3}, 2));
  // The model reads from the buffer without copying it, so bytes must outlive it, and the model
  // must outlive the interpreter. Declaring them in this order ensures that, because locals are
  // destroyed in reverse.
  std::unique_ptr<tflite::FlatBufferModel> model =
      tflite::FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size());
  ASSERT_NE(model, nullptr);
  tflite::ops::builtin::BuiltinOpResolver resolver;
  std::unique_ptr<tflite::Interpreter> interpreter;
  // No tensors are allocated, since the test reads names and runs nothing.
  ASSERT_EQ(tflite::InterpreterBuilder(*model, resolver)(&interpreter), kTfLiteOk);
  EXPECT_THAT(GetEncoderOutputNames(interpreter.get()),
              ElementsAre("cross_k_0", "cross_v_0", "cross_k_1", "cross_v_1", "cross_k_2",
                          "cross_v_2"));
}

}  // namespace
}  // namespace translating::offline::translator::transformer
