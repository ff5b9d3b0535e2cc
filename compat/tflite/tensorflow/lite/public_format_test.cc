// Models written field by field with the public format's field ids, without
// this layer's generated schema code: they must read as any file of the
// public format does.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tensorflow/lite/interpreter.h"
#include "tensorflow/lite/kernels/register.h"
#include "tensorflow/lite/model.h"
#include "testing/inference/tflite_kernel_harness.h"
#include "testing/inference/tflite_model_writer.h"

namespace tflite {
namespace {

using ::testing::HasSubstr;
using Table = flatbuffers::Offset<flatbuffers::Table>;

// Slot of field `id` in a table's vtable.
constexpr flatbuffers::voffset_t Field(int id) {
  // A vtable opens with two 16-bit entries, its own size and the table's size, so field 0 sits at
  // byte 4 and field 3 at byte 10.
  return static_cast<flatbuffers::voffset_t>(4 + 2 * id);
}

// Thin layer over one FlatBufferBuilder that writes tables by field id. The helpers return offsets
// into that builder, so they are only meaningful within the same writer.
class PublicFormatWriter {
 public:
  // By default the builder drops a scalar equal to its default. Forcing defaults writes it anyway,
  // so values such as type 0 or buffer 0 are really present in the bytes.
  PublicFormatWriter() { fbb_.ForceDefaults(true); }

  // Runs `fill` between StartTable and EndTable. FlatBuffers cannot nest objects, so `fill` may
  // only add scalars and offsets; strings, vectors and child tables must be finished before this
  // call.
  template <class Fill>
  Table MakeTable(Fill fill) {
    const flatbuffers::uoffset_t start = fbb_.StartTable();
    fill();
    return Table(fbb_.EndTable(start));
  }
  flatbuffers::FlatBufferBuilder& fbb() { return fbb_; }

  Table Buffer(const std::vector<float>& values) {
    flatbuffers::Offset<flatbuffers::Vector<uint8_t>> data = 0;
    if (!values.empty()) {
      // A byte vector on its own gets no more alignment than its length prefix needs, so the float
      // data asks for 16 bytes. The request has to come just before CreateVector, with the same
      // byte count: 12 floats give 48.
      fbb_.ForceVectorAlignment(values.size() * 4, 1, 16);
      data = fbb_.CreateVector(reinterpret_cast<const uint8_t*>(values.data()), values.size() * 4);
    }
    return MakeTable([&] {
      // For an empty input the data field is left out altogether, which differs from a present
      // vector of length 0.
      if (!values.empty()) fbb_.AddOffset(Field(0), data);  // Buffer.data
    });
  }

  // `buffer` is a position in the model's buffer list. Tensors without constant contents, here x
  // and y, name buffer 0, the empty one.
  Table Tensor(const std::vector<int>& shape, uint32_t buffer, const std::string& name,
               int8_t type = 0) {
    auto shape_vector = fbb_.CreateVector(shape);
    auto name_string = fbb_.CreateString(name);
    return MakeTable([&] {
      fbb_.AddOffset(Field(0), shape_vector);           // shape
      fbb_.AddElement<int8_t>(Field(1), type, 0);       // type (0 FLOAT32, 2 INT32)
      fbb_.AddElement<uint32_t>(Field(2), buffer, 0);   // buffer
      fbb_.AddOffset(Field(3), name_string);            // name
    });
  }

  // Ties a signature's public name to a tensor index in the subgraph; the name may differ from the
  // tensor's own, as "input_x" does from "x".
  Table TensorMap(const std::string& name, uint32_t index) {
    auto name_string = fbb_.CreateString(name);
    return MakeTable([&] {
      fbb_.AddOffset(Field(0), name_string);
      fbb_.AddElement<uint32_t>(Field(1), index, 0);
    });
  }

 private:
  flatbuffers::FlatBufferBuilder fbb_;
};

// One FULLY_CONNECTED (x [2, 4], W [3, 4], b [3] -> y [2, 3]) with
// FullyConnectedOptions (union type 8) and the signature "serving_default".
std::string HandWrittenFullyConnected(const std::vector<float>& w, const std::vector<float>& b) {
  PublicFormatWriter pw;
  auto& fbb = pw.fbb();
  // Order matters here: positions in these two lists are the indices used below. Buffers are 0
  // empty, 1 weights, 2 bias; tensors are 0 x, 1 w, 2 b, 3 y.
  std::vector<Table> buffers = {pw.Buffer({}), pw.Buffer(w), pw.Buffer(b)};
  std::vector<Table> tensors = {pw.Tensor({2, 4}, 0, "x"), pw.Tensor({3, 4}, 1, "w"),
                                pw.Tensor({3}, 2, "b"), pw.Tensor({2, 3}, 0, "y")};
  // Field 1 is skipped, so a reader sees that field's default.
  Table options = pw.MakeTable([&] {
    fbb.AddElement<int8_t>(Field(0), 0, 0);  // fused_activation_function NONE
    fbb.AddElement<uint8_t>(Field(2), 0, 0);  // keep_num_dims false
  });
  auto op_inputs = fbb.CreateVector(std::vector<int32_t>{0, 1, 2});
  auto op_outputs = fbb.CreateVector(std::vector<int32_t>{3});
  Table op = pw.MakeTable([&] {
    fbb.AddElement<uint32_t>(Field(0), 0, 0);  // opcode_index
    fbb.AddOffset(Field(1), op_inputs);
    fbb.AddOffset(Field(2), op_outputs);
    // A union takes two fields, the type tag and the offset. The tag has to agree with the table
    // built above, or the options would be read as another type.
    fbb.AddElement<uint8_t>(Field(3), 8, 0);   // builtin_options_type
    fbb.AddOffset(Field(4), options);          // builtin_options
  });
  Table code = pw.MakeTable([&] {
    // The operator code is stored twice, in the old 8-bit field and in the wider field 3. Code 9
    // fits both, so readers of either field agree.
    fbb.AddElement<int8_t>(Field(0), 9, 0);    // deprecated_builtin_code
    fbb.AddElement<int32_t>(Field(2), 1, 1);   // version
    fbb.AddElement<int32_t>(Field(3), 9, 0);   // builtin_code FULLY_CONNECTED
  });
  auto tensor_vector = fbb.CreateVector(tensors);
  auto graph_inputs = fbb.CreateVector(std::vector<int32_t>{0});
  auto graph_outputs = fbb.CreateVector(std::vector<int32_t>{3});
  auto op_vector = fbb.CreateVector(std::vector<Table>{op});
  auto graph_name = fbb.CreateString("main");
  Table graph = pw.MakeTable([&] {
    fbb.AddOffset(Field(0), tensor_vector);
    fbb.AddOffset(Field(1), graph_inputs);
    fbb.AddOffset(Field(2), graph_outputs);
    fbb.AddOffset(Field(3), op_vector);
    fbb.AddOffset(Field(4), graph_name);
  });
  auto sig_inputs = fbb.CreateVector(std::vector<Table>{pw.TensorMap("input_x", 0)});
  auto sig_outputs = fbb.CreateVector(std::vector<Table>{pw.TensorMap("output_y", 3)});
  auto key = fbb.CreateString("serving_default");
  Table signature = pw.MakeTable([&] {
    fbb.AddOffset(Field(0), sig_inputs);
    fbb.AddOffset(Field(1), sig_outputs);
    fbb.AddOffset(Field(2), key);
    fbb.AddElement<uint32_t>(Field(4), 0, 0);  // subgraph_index
  });
  auto codes = fbb.CreateVector(std::vector<Table>{code});
  auto graphs = fbb.CreateVector(std::vector<Table>{graph});
  auto buffer_vector = fbb.CreateVector(buffers);
  auto signatures = fbb.CreateVector(std::vector<Table>{signature});
  // The root table comes last because it refers to everything built before it.
  Table model = pw.MakeTable([&] {
    fbb.AddElement<uint32_t>(Field(0), 3, 0);  // version
    fbb.AddOffset(Field(1), codes);
    fbb.AddOffset(Field(2), graphs);
    fbb.AddOffset(Field(4), buffer_vector);
    fbb.AddOffset(Field(7), signatures);
  });
  // Finish puts the root offset first and the four-character identifier right after it, at bytes 4
  // to 7.
  fbb.Finish(model, "TFL3");
  // The copy is needed because the builder, which owns the bytes, dies with `pw` on return.
  return std::string(reinterpret_cast<const char*>(fbb.GetBufferPointer()), fbb.GetSize());
}

// Feeds the hand-written bytes through verification, building, allocation and a run addressed by
// signature names, then compares with a plain matrix product. It ends by checking that truncated
// bytes are refused.
TEST(PublicFormatTest, HandWrittenFullyConnectedRunsThroughItsSignature) {
  const std::vector<float> w = tolva_testing::RandomFloats(12, 1);
  const std::vector<float> b = tolva_testing::RandomFloats(3, 2);
  const std::vector<float> x = tolva_testing::RandomFloats(8, 3);
  const std::string bytes = HandWrittenFullyConnected(w, b);
  tolva_testing::TfliteErrorCollector errors;
  auto model = FlatBufferModel::VerifyAndBuildFromBuffer(bytes.data(), bytes.size(), nullptr, &errors);
  ASSERT_NE(model, nullptr) << errors.text();
  ops::builtin::BuiltinOpResolver resolver;
  std::unique_ptr<Interpreter> interpreter;
  ASSERT_EQ(InterpreterBuilder(*model, resolver)(&interpreter), kTfLiteOk) << errors.text();
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  TfLiteTensor* in = interpreter->input_tensor_by_signature("input_x", "serving_default");
  ASSERT_NE(in, nullptr);
  std::memcpy(in->data.f, x.data(), 8 * sizeof(float));
  ASSERT_EQ(interpreter->Invoke(), kTfLiteOk);
  const TfLiteTensor* y = interpreter->output_tensor_by_signature("output_y", "serving_default");
  ASSERT_NE(y, nullptr);
  for (int r = 0; r < 2; ++r) {
    for (int u = 0; u < 3; ++u) {
      // Each output is b[u] plus the dot product of input row r and weight row u, summed in double
      // to keep the reference's rounding small. For r = 1 and u = 2 that is b[2] plus x[4..7]
      // times w[8..11], compared with y[5].
      double want = b[u];
      for (int k = 0; k < 4; ++k) want += double{x[r * 4 + k]} * w[u * 4 + k];
      EXPECT_TRUE(tolva_testing::FloatMatches(want, y->data.f[r * 3 + u])) << r << "," << u;
    }
  }

  // FlatBuffers grow from back to front, so the cut keeps the root offset and identifier but loses
  // the objects written first, such as the buffers. Both the verifying and the plain entry point
  // must return null.
  const std::string half = bytes.substr(0, bytes.size() / 2);
  EXPECT_EQ(FlatBufferModel::VerifyAndBuildFromBuffer(half.data(), half.size(), nullptr, &errors),
            nullptr);
  EXPECT_EQ(FlatBufferModel::BuildFromBuffer(half.data(), half.size(), &errors), nullptr);
}

TEST(PublicFormatTest, GatherOutOfRangeFailsInvoke) {
  tolva_testing::TfliteModelWriter w;
  const int table = w.AddConstant<float>("table", TensorType_FLOAT32, {3, 2}, {1, 2, 3, 4, 5, 6});
  const int ids = w.AddTensor("ids", TensorType_INT32, {2});
  const int rows = w.AddTensor("rows", TensorType_FLOAT32, {2, 2});
  w.AddOperator(BuiltinOperator_GATHER, {table, ids}, {rows});
  w.SetInputs({ids});
  w.SetOutputs({rows});
  const std::string bytes = w.Finish();
  tolva_testing::TfliteErrorCollector errors;
  auto model = FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size(), &errors);
  ASSERT_NE(model, nullptr);
  ops::builtin::BuiltinOpResolver resolver;
  std::unique_ptr<Interpreter> interpreter;
  ASSERT_EQ(InterpreterBuilder(*model, resolver)(&interpreter), kTfLiteOk);
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  int32_t* in = interpreter->typed_input_tensor<int32_t>(0);
  // Row 2 of the 3 by 2 table is {5, 6}, hence the 5 expected first in the output.
  in[0] = 2;
  in[1] = 0;
  ASSERT_EQ(interpreter->Invoke(), kTfLiteOk);
  EXPECT_EQ(interpreter->typed_output_tensor<float>(0)[0], 5.0f);
  // Index 3 is one past the last row. The ids are run-time input, so the error can only show in
  // Invoke, after a successful allocation and even after a good run.
  in[1] = 3;
  EXPECT_EQ(interpreter->Invoke(), kTfLiteError);
  EXPECT_THAT(errors.text(), HasSubstr("GATHER: index 3 is out of range [0, 3)."));
  EXPECT_THAT(errors.text(), HasSubstr("Node number 0 (GATHER) failed to invoke."));
}

}  // namespace
}  // namespace tflite
