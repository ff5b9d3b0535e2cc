/*
 * Tests the path from model bytes to a running interpreter, and the refusal of bytes that are cut,
 * misaligned or inconsistent. Most tests start from one small model, y = x * 2.5, written by
 * TfliteModelWriter and run by a custom "Scale" kernel defined here. Damage is done either in the
 * writer's fields before Finish, which keeps the flat buffer well formed and aims at
 * InterpreterBuilder, or in the finished bytes, which can also trip FlatBufferModel. The fixture
 * shares the resolver, the error collector, the model and the interpreter, so loops clear the
 * errors before each build.
 */
#include "tensorflow/lite/model_builder.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tensorflow/lite/interpreter.h"
#include "tensorflow/lite/interpreter_builder.h"
#include "tensorflow/lite/kernels/kernel_util.h"
#include "tensorflow/lite/mutable_op_resolver.h"
#include "testing/inference/tflite_kernel_harness.h"
#include "testing/inference/tflite_model_writer.h"

namespace tflite {
namespace {

using ::testing::HasSubstr;
using tolva_testing::TfliteErrorCollector;
using tolva_testing::TfliteModelWriter;

// "Scale": output = input * the second input (a [1] tensor), any shape.
TfLiteStatus ModelTestScalePrepare(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 2);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr && input->type == kTfLiteFloat32);
  // ResizeTensor takes ownership of the array it is given, so the input's dims are copied; passing
  // them directly would leave two tensors owning one array.
  return context->ResizeTensor(context, GetOutput(context, node, 0),
                               TfLiteIntArrayCopy(input->dims));
}

TfLiteStatus ModelTestScaleInvoke(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* input = GetInput(context, node, 0);
  const float factor = GetTensorData<float>(GetInput(context, node, 1))[0];
  TfLiteTensor* output = GetOutput(context, node, 0);
  for (int64_t i = 0; i < NumElements(input); ++i) output->data.f[i] = input->data.f[i] * factor;
  return kTfLiteOk;
}

TfLiteRegistration* ModelTestScaleRegistration() {
  // The two nulls are the init and free hooks: the kernel keeps no state per node. The object is
  // static because callers hold on to the returned pointer.
  static TfLiteRegistration r = {nullptr, nullptr, ModelTestScalePrepare, ModelTestScaleInvoke};
  return &r;
}

// x [2, 3] float input, a constant factor 2.5, y = x * factor; signature
// "run" with "x" and "y".
TfliteModelWriter ScaleModelWriter() {
  // The order of the Add calls fixes the tensor indexes the tests rely on: x is 0, factor is 1, y
  // is 2. The factor's data lands in buffer 1.
  TfliteModelWriter w;
  const int x = w.AddTensor("x", TensorType_FLOAT32, {2, 3});
  const int f = w.AddConstant<float>("factor", TensorType_FLOAT32, {1}, {2.5f});
  const int y = w.AddTensor("y", TensorType_FLOAT32, {2, 3});
  w.AddCustomOperator("Scale", {x, f}, {y});
  w.SetInputs({x});
  w.SetOutputs({y});
  w.AddSignature("run", {{"x", x}}, {{"y", y}});
  return w;
}

class ModelBuilderTest : public ::testing::Test {
 protected:
  ModelBuilderTest() { resolver_.AddCustom("Scale", ModelTestScaleRegistration()); }

  // Builds model and interpreter from `bytes`; errors go to `errors_`.
  TfLiteStatus Build(const std::string& bytes) {
    // The bytes are not necessarily copied, so the caller's string has to outlive any use of
    // model_ and interpreter_.
    model_ = FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size(), &errors_);
    if (model_ == nullptr) return kTfLiteError;
    return InterpreterBuilder(*model_, resolver_)(&interpreter_);
  }

  // Members are destroyed in reverse order, so the interpreter goes before the model whose bytes
  // its constants view, and the error collector outlives both.
  MutableOpResolver resolver_;
  TfliteErrorCollector errors_;
  std::unique_ptr<FlatBufferModel> model_;
  std::unique_ptr<Interpreter> interpreter_;
};

TEST_F(ModelBuilderTest, BuildsOverCallerBytesAndRunsThroughSignature) {
  const std::string bytes = ScaleModelWriter().Finish();
  ASSERT_EQ(Build(bytes), kTfLiteOk) << errors_.text();
  // The model reads the caller's bytes in place; constants are views of them.
  EXPECT_EQ(model_->allocation()->base(), bytes.data());
  const TfLiteTensor* factor = interpreter_->tensor(1);
  EXPECT_EQ(factor->allocation_type, kTfLiteMmapRo);
  // Together the two bounds show that the constant lies inside the caller's string and was not
  // copied elsewhere.
  EXPECT_GE(factor->data.raw_const, bytes.data());
  EXPECT_LT(factor->data.raw_const, bytes.data() + bytes.size());

  ASSERT_EQ(interpreter_->signature_keys().size(), 1u);
  EXPECT_EQ(*interpreter_->signature_keys()[0], "run");
  const auto& inputs = interpreter_->signature_inputs("run");
  ASSERT_EQ(inputs.count("x"), 1u);
  EXPECT_TRUE(interpreter_->signature_inputs("other").empty());
  // The model declares [2, 3]. Resizing the input before AllocateTensors makes the kernel's
  // Prepare carry the new [1, 4] shape over to y, which is checked below.
  ASSERT_EQ(interpreter_->ResizeInputTensor(inputs.at("x"), {1, 4}), kTfLiteOk);
  ASSERT_EQ(interpreter_->AllocateTensors(), kTfLiteOk);
  float* x = interpreter_->typed_tensor<float>(inputs.at("x"));
  // The inputs are -1, 0, 1 and 2, so the expected outputs are -2.5, 0, 2.5 and 5.
  for (int i = 0; i < 4; ++i) x[i] = static_cast<float>(i) - 1.0f;
  ASSERT_EQ(interpreter_->Invoke(), kTfLiteOk);
  const TfLiteTensor* y = interpreter_->output_tensor_by_signature("y", "run");
  ASSERT_NE(y, nullptr);
  ASSERT_EQ(y->dims->size, 2);
  EXPECT_EQ(y->dims->data[1], 4);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(y->data.f[i], (static_cast<float>(i) - 1) * 2.5f);
  EXPECT_EQ(interpreter_->output_tensor_by_signature("nope", "run"), nullptr);
}

TEST_F(ModelBuilderTest, BuildsFromFile) {
  const std::string bytes = ScaleModelWriter().Finish();
  // A writable array, not a pointer to a literal, because mkstemp replaces the X's in place with
  // the name it chose.
  char path[] = "/tmp/tflite_model_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  auto model = FlatBufferModel::VerifyAndBuildFromFile(path, nullptr, &errors_);
  // A mapping outlives its file's name, so the model can still be read below. Unlinking before the
  // assertion also removes the file when the build has failed.
  unlink(path);
  ASSERT_NE(model, nullptr) << errors_.text();
  EXPECT_EQ(model->GetModel()->subgraphs()->size(), 1u);
  EXPECT_EQ(FlatBufferModel::BuildFromFile("/nonexistent/model.tflite", &errors_), nullptr);
  EXPECT_THAT(errors_.text(), HasSubstr("Could not open '/nonexistent/model.tflite'"));
}

TEST_F(ModelBuilderTest, BytesOffTheEightByteBoundaryAreCopiedToAlignedStorage) {
  // Bytes read out of an archive may start anywhere; the flat-buffer readers
  // load 8-byte values in place.
  const std::string bytes = ScaleModelWriter().Finish();
  // The division drops up to 7 bytes; one extra word makes up for that and the second leaves room
  // for the shift. A size of 8n + 7 shifted by 4 needs 8n + 11 bytes and has 8n + 16.
  std::vector<uint64_t> storage(bytes.size() / 8 + 2);
  // A shift of 1 breaks every alignment above one byte, while 4 keeps 4-byte values aligned and
  // puts only 8-byte ones off their boundary.
  for (size_t shift : {size_t{1}, size_t{4}}) {
    SCOPED_TRACE(shift);
    char* caller = reinterpret_cast<char*>(storage.data()) + shift;
    std::memcpy(caller, bytes.data(), bytes.size());
    errors_.Clear();
    model_ = FlatBufferModel::BuildFromBuffer(caller, bytes.size(), &errors_);
    ASSERT_NE(model_, nullptr) << errors_.text();
    const void* base = model_->allocation()->base();
    EXPECT_NE(base, caller);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 8, 0u);
    EXPECT_EQ(std::memcmp(base, bytes.data(), bytes.size()), 0);
    ASSERT_EQ(InterpreterBuilder(*model_, resolver_)(&interpreter_), kTfLiteOk) << errors_.text();
    // The caller's copy may go away: the model reads its own.
    std::memset(caller, 0, bytes.size());
    ASSERT_EQ(interpreter_->AllocateTensors(), kTfLiteOk);
    for (int i = 0; i < 6; ++i) interpreter_->typed_input_tensor<float>(0)[i] = 2.0f;
    ASSERT_EQ(interpreter_->Invoke(), kTfLiteOk);
    // 2.0 times the factor 2.5. The right value shows that the factor came from the model's own
    // copy, as the caller's is all zeros by now.
    EXPECT_EQ(interpreter_->typed_output_tensor<float>(0)[5], 5.0f);
    // The interpreter goes first, since its constants are views of the model's bytes.
    interpreter_.reset();
    model_.reset();
  }
}

TEST_F(ModelBuilderTest, ZeroPointsOffTheirBoundaryAreRefused) {
  // The verifier checks a vector's length for 4-byte alignment only. Move the
  // zero points of a quantized tensor to a copy at the end of the buffer
  // whose longs start 4 bytes past an 8-byte boundary.
  TfliteModelWriter w;
  const int x = w.AddQuantizedTensor("x", TensorType_UINT8, {1, 4}, 0.5f, -3);
  w.SetInputs({x});
  w.SetOutputs({x});
  std::string bytes = w.Finish();
  const Model* written = GetModel(bytes.data());
  const auto* quant = written->subgraphs()->Get(0)->tensors()->Get(0)->quantization();
  ASSERT_NE(quant, nullptr);
  // Position in the file of the field that holds the offset to the zero points: where the table
  // starts plus the field's place within it. It is kept as an index because growing the string
  // below may move its storage and leave quant dangling.
  const size_t field = static_cast<size_t>(reinterpret_cast<const char*>(quant) - bytes.data()) +
                       reinterpret_cast<const flatbuffers::Table*>(quant)->GetOptionalFieldOffset(
                           QuantizationParameters::VT_ZERO_POINT);
  // The untouched file has to build, so that the refusal further down can only be due to the moved
  // vector.
  ASSERT_NE(FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size(), &errors_), nullptr)
      << errors_.text();

  // Rounds the length up to a multiple of 8, for example 61 to 64. The 4-byte count then sits on
  // the boundary and the longs after it start 4 bytes past one.
  bytes.resize((bytes.size() + 7) / 8 * 8);
  const size_t moved = bytes.size();  // the length; the longs follow at 4 mod 8
  const uint32_t count = 1;
  const int64_t zero_point = -3;
  bytes.append(reinterpret_cast<const char*>(&count), sizeof(count));
  bytes.append(reinterpret_cast<const char*>(&zero_point), sizeof(zero_point));
  // A flat-buffer offset is unsigned and counted from the field that stores it, which is why the
  // copy has to lie after the field.
  const uint32_t relative = static_cast<uint32_t>(moved - field);
  std::memcpy(bytes.data() + field, &relative, sizeof(relative));
  errors_.Clear();
  EXPECT_EQ(FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size(), &errors_), nullptr);
  EXPECT_THAT(errors_.text(), HasSubstr("not 8-byte aligned"));
}

TEST_F(ModelBuilderTest, CutOrForeignBytesAreRefused) {
  const std::string bytes = ScaleModelWriter().Finish();
  // 0 and 4 fall under the 8-byte minimum. The longer cuts pass that check and have to be caught
  // as broken structure, down to a single missing byte.
  for (size_t cut : {size_t{0}, size_t{4}, size_t{16}, bytes.size() / 2, bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    errors_.Clear();
    const std::string part = bytes.substr(0, cut);
    EXPECT_EQ(FlatBufferModel::VerifyAndBuildFromBuffer(part.data(), part.size(), nullptr,
                                                        &errors_),
              nullptr);
    EXPECT_FALSE(errors_.text().empty());
  }
  std::string foreign = bytes;
  // The identifier occupies bytes 4 to 7, after the root offset. Replacing four characters with
  // four leaves every other offset intact.
  foreign.replace(4, 4, "XYZ3");  // file identifier
  EXPECT_EQ(FlatBufferModel::BuildFromBuffer(foreign.data(), foreign.size(), &errors_), nullptr);
  EXPECT_EQ(FlatBufferModel::BuildFromBuffer(nullptr, 100, &errors_), nullptr);

  // The bytes handed over are the good ones, so only this verifier's answer can lead to the null
  // result.
  class RefuseAll : public TfLiteVerifier {
    bool Verify(const char*, int, ErrorReporter*) override { return false; }
  } refuse;
  EXPECT_EQ(FlatBufferModel::VerifyAndBuildFromBuffer(bytes.data(), bytes.size(), &refuse,
                                                      &errors_),
            nullptr);
}

TEST_F(ModelBuilderTest, BadIndexesAndSizesAreRefusedWithAReport) {
  struct Case {
    const char* what;
    // Edits one field of a fresh writer before the model is serialized, so each case carries
    // exactly one defect.
    std::function<void(TfliteModelWriter&)> spoil;
    // A part of the report that must appear, specific enough to show that the intended check
    // refused the model.
    const char* message;
  };
  // The sound model has tensors 0 to 2, two buffers, one operator code and one subgraph. Tensor 3
  // and subgraph 1 are therefore the first indexes out of range, and "abc" is one byte short of
  // the single float that factor needs.
  const std::vector<Case> cases = {
      {"tensor names a buffer past the end", [](TfliteModelWriter& w) { w.tensors[0].buffer = 7; },
       "Tensor 0 (x) names buffer 7, but the model has 2."},
      {"constant of the wrong size", [](TfliteModelWriter& w) { w.buffers[1] = "abc"; },
       "3 bytes of data do not fit"},
      {"operator reads a tensor out of range",
       [](TfliteModelWriter& w) { w.operators[0].inputs[1] = 3; }, "input tensor 3 is out of range"},
      {"operator writes a tensor out of range",
       [](TfliteModelWriter& w) { w.operators[0].outputs[0] = -1; },
       "output tensor -1 is out of range"},
      {"operator writes a constant", [](TfliteModelWriter& w) { w.operators[0].outputs[0] = 1; },
       "writes the constant tensor 1"},
      {"operator code out of range", [](TfliteModelWriter& w) { w.operators[0].opcode_index = 4; },
       "names operator code 4, but the model has 1"},
      {"graph input out of range", [](TfliteModelWriter& w) { w.SetInputs({9}); },
       "Input tensor 9 is out of range"},
      {"graph input is a constant", [](TfliteModelWriter& w) { w.SetInputs({1}); },
       "Graph input 1 is a constant tensor"},
      {"signature tensor out of range",
       [](TfliteModelWriter& w) { w.signatures[0].outputs[0].second = 3; },
       "Signature 'run' names tensor 3, but the graph has 3."},
      {"signature names another graph",
       [](TfliteModelWriter& w) { w.signatures[0].subgraph_index = 1; }, "names subgraph 1"},
      {"negative dimension", [](TfliteModelWriter& w) { w.tensors[2].shape = {2, -1}; },
       "Tensor 2 (y) has a negative dimension"},
      {"unknown custom operator",
       [](TfliteModelWriter& w) { w.opcodes[0].custom_code = "Mystery"; },
       "Didn't find custom operator for name 'Mystery' version '1'"},
      {"unknown builtin operator",
       [](TfliteModelWriter& w) {
         // The custom name is cleared along with setting a builtin code, so that the operator is
         // looked up as a builtin.
         w.opcodes[0].builtin_code = BuiltinOperator_FULLY_CONNECTED;
         w.opcodes[0].custom_code.clear();
       },
       "Didn't find op for builtin opcode 'FULLY_CONNECTED' version '1'"},
      {"builtin code past the last", [](TfliteModelWriter& w) {
         w.opcodes[0].builtin_code = 400;
         w.opcodes[0].custom_code.clear();
       },
       "unknown builtin code 400"},
      {"other schema version", [](TfliteModelWriter& w) { w.version = 2; }, "schema version 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TfliteModelWriter w = ScaleModelWriter();
    c.spoil(w);
    errors_.Clear();
    // Starts each case without an interpreter, so the null check after the build speaks for this
    // build alone.
    interpreter_.reset();
    EXPECT_EQ(Build(w.Finish()), kTfLiteError);
    EXPECT_EQ(interpreter_, nullptr);
    EXPECT_THAT(errors_.text(), HasSubstr(c.message));
  }
}

TEST_F(ModelBuilderTest, OperatorCodeIsTheLargerOfItsTwoFields) {
  // Old files carry the code only in the byte field; codes above 127 live
  // only in the newer field, with 127 in the old one.
  static TfLiteRegistration noop = {};
  // A resolver of its own, knowing just the two builtins under test. Their empty registration is
  // enough because the graph is built but never allocated or run.
  MutableOpResolver resolver;
  resolver.AddBuiltin(BuiltinOperator_TANH, &noop);
  resolver.AddBuiltin(BuiltinOperator_DYNAMIC_UPDATE_SLICE, &noop);
  for (int code : {static_cast<int>(BuiltinOperator_TANH),
                   static_cast<int>(BuiltinOperator_DYNAMIC_UPDATE_SLICE)}) {
    TfliteModelWriter w;
    const int x = w.AddTensor("x", TensorType_FLOAT32, {1});
    const int y = w.AddTensor("y", TensorType_FLOAT32, {1});
    w.AddOperator(static_cast<BuiltinOperator>(code), {x}, {y});
    const std::string bytes = w.Finish();
    auto model = FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size(), &errors_);
    ASSERT_NE(model, nullptr);
    const OperatorCode* written = model->GetModel()->operator_codes()->Get(0);
    // The byte field is capped: TANH is small enough to appear in both fields, while
    // DYNAMIC_UPDATE_SLICE lies above 127 and leaves 127 here.
    EXPECT_EQ(written->deprecated_builtin_code(), std::min(code, 127));
    std::unique_ptr<Interpreter> interpreter;
    ASSERT_EQ(InterpreterBuilder(*model, resolver)(&interpreter), kTfLiteOk) << errors_.text();
    // The interpreter must report the full code, so reading the byte field alone would fail for
    // the second operator.
    EXPECT_EQ(interpreter->node_and_registration(0)->second.builtin_code, code);
  }
}

TEST_F(ModelBuilderTest, BufferAfterTheFlatBufferMustLieInsideTheFile) {
  // Large files keep constant data after the flat buffer, named by offset
  // and size. The placeholder offset has as many bytes as the real one, so
  // the flat buffer's length does not change.
  TfliteModelWriter w = ScaleModelWriter();
  // The inline data is emptied so that the factor can only come from the bytes named by the
  // external entry.
  w.buffers[1].clear();
  w.external_buffers[1] = {0xFFFFFFFFu, 4};
  // This first pass is only for measuring. The real offset depends on the flat buffer's length,
  // which is known once it has been written with the placeholder.
  const size_t flat_size = w.Finish().size();
  const float factor = -3.0f;
  // Four bytes follow the flat buffer. The first offset covers them exactly, the second ends two
  // bytes past the file, and the third is far outside and does not fit in 32 bits.
  for (uint64_t offset : {uint64_t{flat_size}, uint64_t{flat_size} + 2, uint64_t{1} << 40}) {
    SCOPED_TRACE(offset);
    w.external_buffers[1] = {offset, 4};
    std::string bytes = w.Finish();
    ASSERT_EQ(bytes.size(), flat_size);
    bytes.append(reinterpret_cast<const char*>(&factor), sizeof(factor));
    errors_.Clear();
    if (offset != flat_size) {
      EXPECT_EQ(Build(bytes), kTfLiteError);
      EXPECT_THAT(errors_.text(), HasSubstr("lies outside the model's"));
      continue;
    }
    ASSERT_EQ(Build(bytes), kTfLiteOk) << errors_.text();
    ASSERT_EQ(interpreter_->AllocateTensors(), kTfLiteOk);
    interpreter_->typed_input_tensor<float>(0)[0] = 2.0f;
    ASSERT_EQ(interpreter_->Invoke(), kTfLiteOk);
    // 2.0 times the appended factor of -3.0; the 2.5 of the original constant would give 5.0.
    EXPECT_EQ(interpreter_->typed_output_tensor<float>(0)[0], -6.0f);
  }
  // Inside the file but off the float's boundary.
  w.external_buffers[1] = {uint64_t{flat_size} + 2, 4};
  std::string bytes = w.Finish();
  // Two bytes of padding move the float to flat_size + 2, so the range now ends exactly with the
  // file and passes the bounds check. As flat_size itself was accepted above as a float's place,
  // two bytes further is off the boundary.
  bytes.append(2, '\0');
  bytes.append(reinterpret_cast<const char*>(&factor), sizeof(factor));
  errors_.Clear();
  EXPECT_EQ(Build(bytes), kTfLiteError);
  EXPECT_THAT(errors_.text(), HasSubstr("Buffer 1 of tensor 1 (factor) is not aligned for its "
                                        "type FLOAT32."));
}

TEST_F(ModelBuilderTest, RandomDamageNeverReadsOutOfRange) {
  const std::string bytes = ScaleModelWriter().Finish();
  // A fixed seed makes the damage the same on every run, so a failing round can be reproduced.
  std::mt19937 rng(7);
  int built = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string damaged = bytes;
    // One to four bytes are overwritten. Positions may repeat and a new byte may equal the old
    // one, so a round can do less damage than its count, or none.
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < flips; ++k) {
      damaged[rng() % damaged.size()] = static_cast<char>(rng());
    }
    errors_.Clear();
    // Dropped before Build replaces model_, because the old interpreter still refers to the old
    // model's bytes.
    interpreter_.reset();
    if (Build(damaged) != kTfLiteOk) continue;
    ++built;
    // Whatever still builds must allocate and run, or fail cleanly; damage
    // that only makes tensors huge is left out to keep the test quick.
    size_t declared = 0;
    for (size_t t = 0; t < interpreter_->tensors_size(); ++t) {
      declared += interpreter_->tensor(static_cast<int>(t))->bytes;
    }
    // Skips models whose tensors add up to more than 1 MiB. They still count as built.
    if (declared > (1u << 20)) continue;
    // The status of Invoke is ignored on purpose: success and a reported failure are both
    // acceptable, as long as the call returns.
    if (interpreter_->AllocateTensors() == kTfLiteOk) interpreter_->Invoke();
  }
  // Guards the test itself: if every damaged model were refused, the allocate and invoke steps
  // would never have been reached.
  EXPECT_GT(built, 0);
}

}  // namespace
}  // namespace tflite
