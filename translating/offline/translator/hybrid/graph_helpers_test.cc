/*
 * Runs the graph helpers against real TensorFlow Lite objects, from bare tensors up to complete
 * models. The first tests share a fixture whose interpreter holds tensors but no nodes, so type,
 * shape and access rules can be tried one at a time. The later ones serialise small generated
 * models to strings, view them as byte spans and build interpreters from those. Failures are
 * mostly compared by status code and full message text, so rewording a helper's message breaks a
 * test here.
 */
#include "translating/offline/translator/hybrid/graph_helpers.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tensorflow/lite/external_cpu_backend_context.h"
#include "tensorflow/lite/interpreter.h"
#include "tensorflow/lite/model_builder.h"
#include "testing/inference/tflite_translation_graphs.h"
#include "translating/offline/translator/hybrid/delegates.h"

namespace translating::offline::translator::hybrid {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Tensors of an interpreter without nodes: read-write ones of the given
// types and shapes, then one constant float [2, 3].
class GraphHelpersTest : public ::testing::Test {
 protected:
  // The enumerators double as tensor indices in the interpreter, and kCount, being last, is the
  // number of tensors to add. A new tensor goes before kCount and needs its own parameters in
  // SetUp.
  enum Index { kFloat23, kInt23, kFloat32x2, kFloat2, kOtherFloat23, kConstant23, kCount };

  void SetUp() override {
    ASSERT_EQ(interpreter_.AddTensors(kCount), kTfLiteOk);
    AddReadWrite(kFloat23, kTfLiteFloat32, "float23", {2, 3});
    AddReadWrite(kInt23, kTfLiteInt32, "int23", {2, 3});
    AddReadWrite(kFloat32x2, kTfLiteFloat32, "float32", {3, 2});
    AddReadWrite(kFloat2, kTfLiteFloat32, "float2", {2});
    AddReadWrite(kOtherFloat23, kTfLiteFloat32, "other23", {2, 3});
    // The constant tensor points at constant_ rather than owning memory, which is how weights
    // inside a model look to the helpers. That lets a test see through the array whether a write
    // got past the read-only check.
    ASSERT_EQ(interpreter_.SetTensorParametersReadOnly(
                  kConstant23, kTfLiteFloat32, "constant", {2, 3}, {},
                  reinterpret_cast<const char*>(constant_), sizeof(constant_)),
              kTfLiteOk);
    // Read-write tensors get their memory from this call, so the values can only be filled in
    // afterwards.
    ASSERT_EQ(interpreter_.AllocateTensors(), kTfLiteOk);
    float* values = interpreter_.typed_tensor<float>(kFloat23);
    // The values run 0.5, 1.5 up to 5.5. All differ, and none equals the constant's 9, so a
    // partial or misordered copy shows.
    for (int i = 0; i < 6; ++i) values[i] = i + 0.5f;
  }

  void AddReadWrite(int index, TfLiteType type, const char* name, std::vector<int> dims) {
    ASSERT_EQ(interpreter_.SetTensorParametersReadWrite(index, type, name, dims, {}), kTfLiteOk);
  }

  TfLiteTensor* T(int index) { return interpreter_.tensor(index); }

  tflite::Interpreter interpreter_;
  const float constant_[6] = {9, 9, 9, 9, 9, 9};
};

TEST_F(GraphHelpersTest, CopyTensorChecksTypeAndShape) {
  // Both tensors are [2, 3], so only the type can be refused. The 1 and 2 in the message are the
  // numeric values of kTfLiteFloat32 and kTfLiteInt32.
  absl::Status status = CopyTensor(*T(kFloat23), T(kInt23));
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(),
            "The src and dest tensor have difference shapes. Source type: 1 Dest type: 2");

  // Both shapes have rank 2 and six elements, so comparing ranks or element counts would let this
  // through; each dimension has to be compared.
  status = CopyTensor(*T(kFloat23), T(kFloat32x2));
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(),
            "The src and dest tensor have different dimensions.\n"
            "src_tensor dim: [2, 3]\n"
            "dest_tensor dim: [3, 2]");

  // With ranks 2 and 1 the message is the short one, without the two lists of dimensions.
  status = CopyTensor(*T(kFloat23), T(kFloat2));
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "The src and dest tensor have different dimensions");

  // Model data is never written.
  status = CopyTensor(*T(kFloat23), T(kConstant23));
  // A read-only destination gives INTERNAL, where mismatched tensors give INVALID_ARGUMENT.
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(status.message(), HasSubstr("read-only"));
  EXPECT_EQ(constant_[0], 9.0f);

  ASSERT_TRUE(CopyTensor(*T(kFloat23), T(kOtherFloat23)).ok());
  EXPECT_THAT(AsSpan(interpreter_, kOtherFloat23), ElementsAre(0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f));
  // Read-only data is acceptable as a source. This copy also replaces the values of the one
  // before, so the nines cannot be left over from it.
  ASSERT_TRUE(CopyTensor(*T(kConstant23), T(kOtherFloat23)).ok());
  EXPECT_THAT(AsSpan(interpreter_, kOtherFloat23), ElementsAre(9, 9, 9, 9, 9, 9));
}

TEST_F(GraphHelpersTest, AsSpanGivesFloatDataOnly) {
  absl::Span<const float> floats = AsSpan(interpreter_, kFloat23);
  EXPECT_EQ(floats.data(), interpreter_.typed_tensor<float>(kFloat23));
  EXPECT_EQ(floats.size(), 6u);
  // A tensor of another type gives a span with null data but its real element count. Callers
  // therefore have to look at data() before reading, as size() alone would send them through a
  // null pointer.
  absl::Span<const float> ints = AsSpan(interpreter_, kInt23);
  EXPECT_EQ(ints.data(), nullptr);
  EXPECT_EQ(ints.size(), 6u);
  // Index 99 lies beyond the six tensors, and the result is an empty span rather than a crash.
  EXPECT_TRUE(AsSpan(interpreter_, 99).empty());
}

TEST_F(GraphHelpersTest, CheckTensorNamesTheTensorThatDoesNotFit) {
  struct Case {
    int index;
    TfLiteType type;
    int64_t count;
    TensorAccess access;
    std::string error;  // empty for none
  };
  // Each failing row breaks one condition: type, element count, access or existence. The constant
  // appears with both accesses to show that it passes for reading and fails only for writing.
  const Case cases[] = {
      {kFloat23, kTfLiteFloat32, 6, TensorAccess::kWrite, ""},
      {kConstant23, kTfLiteFloat32, 6, TensorAccess::kRead, ""},
      {kInt23, kTfLiteFloat32, 6, TensorAccess::kRead,
       "Tensor probe holds INT32 values, not FLOAT32"},
      {kFloat23, kTfLiteFloat32, 5, TensorAccess::kRead,
       "Tensor probe of shape [2, 3] has 6 elements where 5 are needed"},
      {kConstant23, kTfLiteFloat32, 6, TensorAccess::kWrite,
       "Tensor probe is read-only model data"},
      {99, kTfLiteFloat32, 6, TensorAccess::kRead, "The graph has no tensor probe"},
  };
  for (const Case& c : cases) {
    // The message uses the name passed in, "probe", and not the tensor's own, such as "float23".
    // For index 99 the interpreter returns a null tensor, which CheckTensor must report without
    // dereferencing.
    absl::Status status =
        CheckTensor(interpreter_.tensor(c.index), "probe", c.type, c.count, c.access);
    if (c.error.empty()) {
      EXPECT_TRUE(status.ok()) << status;
    } else {
      EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
      EXPECT_EQ(status.message(), c.error);
    }
  }
}

TEST(GraphHelpersNamesTest, ContainsOrErrorListsTheMapInNameOrder) {
  // Beta is listed first on purpose: std::map iterates in key order, so the message must start
  // with alpha=3.
  const std::map<std::string, uint32_t> names = {{"beta", 7}, {"alpha", 3}};
  EXPECT_TRUE(ContainsOrError(names, "beta").ok());
  absl::Status status = ContainsOrError(names, "gamma");
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(status.message(), "Could not find gamma. in map: alpha=3\nbeta=7");
}

TEST(GraphHelpersBuildTest, CreateModelFromBufferBuildsVerifiedGraphsOnly) {
  // The span below only views this string, so the string has to stay alive and unchanged while the
  // span is in use.
  const std::string bytes = tolva_testing::HybridDecoderStepModel(
      tolva_testing::HybridWeights::Random({16, 8, 8}, 1), {});
  const absl::Span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.data()),
                                       bytes.size());
  // Declared ahead of the built graph, so that it is destroyed after the interpreter that uses it.
  tflite::ExternalCpuBackendContext context;
  auto built = CreateModelFromBuffer(InferenceParams(), span, &context);
  ASSERT_TRUE(built.ok()) << built.status();
  EXPECT_TRUE(HasSignatureOrError(*built->second, "decoder_step_0").ok());
  absl::Status missing = HasSignatureOrError(*built->second, "encoder_0");
  EXPECT_EQ(missing.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(missing.message(),
            "The interpreter does not have a signature definition named: encoder_0");

  // A cut model fails verification before anything reads it.
  auto cut = CreateModelFromBuffer(InferenceParams(), span.subspan(0, span.size() / 2), nullptr);
  EXPECT_EQ(cut.status().code(), absl::StatusCode::kInternal);
  // Only the prefix is compared, since the text in the parentheses is left open; the condition and
  // its explanation are matched separately below.
  EXPECT_THAT(std::string(cut.status().message()), StartsWith("RET_CHECK failure ("));
  EXPECT_THAT(cut.status().message(),
              HasSubstr("model_fb != nullptr Could not read the FlatBufferModel from buffer"));

  InferenceParams tessal;
  // Calling the mutable accessor marks the submessage as present without setting a field, and
  // presence alone is enough to request the delegate.
  tessal.mutable_tessal_params();
  auto delegated = CreateModelFromBuffer(tessal, span, &context);
  EXPECT_EQ(delegated.status().code(), absl::StatusCode::kUnavailable);
  // The text after the semicolon names the package file at issue, so this failure carries more
  // than the bare delegate message.
  EXPECT_EQ(delegated.status().message(),
            "Binary built without Tessal delegate.; in package file \"translation_model.pb\"");
  // The null interpreter shows that the refusal comes before any use of the graph.
  EXPECT_EQ(DelegateToCoreML(nullptr, CoreMLParams()).message(),
            "Binary built without CoreML delegate");
}

// Lookups of constant tables at the token ids give the embedding's rows, at
// a RANGE or another graph input the position tables'; the writers' graphs
// have both or only the embedding.
TEST(GraphHelpersBuildTest, FindsTheRowsOfEmbeddingsAndPositionTables) {
  // Of these sizes, 16 and 12 come back below as the expected embedding and position rows.
  tolva_testing::TransformerWeights positioned =
      tolva_testing::TransformerWeights::Random({16, 8, 1, 12}, 2);
  // A step graph whose embedding stops short of the output layer.
  positioned.target_embedding.resize(10 * 8);
  // The models are serialised here, after the resize, so both positioned graphs see the shortened
  // table of 10 rows of 8. The encoder still expects 16 and the step graph 10, which shows that
  // the rows are counted in the table each graph looks up itself.
  const struct {
    const char* name;
    std::string bytes;
    const char* signature;
    const char* ids;
    LookupTableRows rows;
  } kCases[] = {
      {"encode with positions", tolva_testing::TransformerEncodeModel(positioned), "encode",
       "inputs", {16, 12}},
      {"decode step with positions", tolva_testing::TransformerDecodeStepModel(positioned),
       "decode_step", "inputs", {10, 12}},
      {"encode without", tolva_testing::TransformerEncodeModel(
                             tolva_testing::TransformerWeights::Random({16, 8, 1}, 2)),
       "encode", "inputs", {16, std::nullopt}},
      {"hybrid step", tolva_testing::HybridDecoderStepModel(
                          tolva_testing::HybridWeights::Random({6, 8, 8}, 1), {}),
       "decoder_step_0", "feeds:step_ids:00", {6, std::nullopt}},
  };
  for (const auto& c : kCases) {
    // Names the case in any failure, as all of them share the assertions below.
    SCOPED_TRACE(c.name);
    const absl::Span<const uint8_t> span(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                         c.bytes.size());
    auto built = CreateModelFromBuffer(InferenceParams(), span, nullptr);
    ASSERT_TRUE(built.ok()) << built.status();
    const tflite::Interpreter& graph = *built->second;
    // The lookup starts from a tensor index, so the signature's input name is first turned into
    // one; at() does not tolerate a name the signature lacks.
    const LookupTableRows rows =
        FindLookupTableRows(graph, graph.signature_inputs(c.signature).at(c.ids));
    EXPECT_EQ(rows.ids, c.rows.ids);
    // These are optionals, so a graph without position tables must give nullopt; a count of 0
    // would not match.
    EXPECT_EQ(rows.positions, c.rows.positions);
  }
}

}  // namespace
}  // namespace translating::offline::translator::hybrid
