/*
 * Each test fills plain pipeline structs, serialises them with WritePipelineFile or
 * WriteExecutableFile, and reads the bytes back through the generated flatbuffer accessors. The
 * small helpers turn flatbuffer strings and vectors into standard types, so that values compare
 * simply and an absent field is told apart from one stored at its default. The last test goes
 * further: it takes the TensorFlow Lite model out of each variant, runs it, and checks that the
 * names, shapes and tensor indices in the description agree with the real graph. Tables read back
 * point into the serialised string, which has to outlive them.
 */
#include "testing/inference/pipeline_file_writer.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "gtest/gtest.h"
#include "tensorflow/lite/interpreter.h"
#include "tensorflow/lite/kernels/register.h"
#include "tensorflow/lite/model.h"
#include "testing/inference/tflite_kernel_harness.h"
#include "vantor/device/inference/types/pipeline_def_generated.h"

namespace tolva_testing {
namespace {

namespace vi = vantor::device::inference;

// An absent vector and an empty one both come back empty, so a test that cares about the
// difference has to compare the field with nullptr.
std::vector<int32_t> Ints(const flatbuffers::Vector<int32_t>* v) {
  return v == nullptr ? std::vector<int32_t>{} : std::vector<int32_t>(v->begin(), v->end());
}

std::string Text(const flatbuffers::String* s) { return s == nullptr ? "<absent>" : s->str(); }

// The length is passed explicitly, so NUL bytes survive. The vector must be present: v is
// dereferenced unchecked.
std::string Bytes(const flatbuffers::Vector<uint8_t>* v) {
  return std::string(reinterpret_cast<const char*>(v->data()), v->size());
}

// Whether the table holds the field (the generated tables hide their base).
template <typename T>
bool Present(const T* table, flatbuffers::voffset_t field) {
  // The lookup gives 0 when the table's vtable has no entry for the field. An accessor cannot show
  // this, since it returns the default both for a missing scalar and for one stored at that
  // default.
  return reinterpret_cast<const flatbuffers::Table*>(table)->GetOptionalFieldOffset(field) != 0;
}

// The result points into `bytes`, so the caller keeps that string alive and unchanged. A failed
// verification is recorded but does not stop the test, because gtest's ASSERT macros need a
// function returning void.
const vi::PipelineDef* Verified(const std::string& bytes) {
  flatbuffers::Verifier verifier(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_TRUE(vi::VerifyPipelineDefBuffer(verifier));
  return vi::GetPipelineDef(bytes.data());
}

// Every field of every table, scalars at their defaults included: a
// present default must be written, or a test of "absent means default"
// could not tell the two apart.
TEST(PipelineFileWriterTest, WritesEveryFieldGiven) {
  PipelineExecutable exe;
  exe.name = "exe";
  exe.target = PipelineTarget{"tflite", "cpu", 3};
  PipelineEdge edge;
  edge.name = "in";
  edge.attr = PipelineTensorAttr{kPipelineUint8, 9, std::vector<int32_t>{2, -1},
                                 PipelineQuantization{128, 0.25}};
  // An absent axis and an absent graph index also read as -1, as the empty edge below shows, so
  // only the Present checks prove that these two were written.
  edge.dispatch_stride_axis = -1;
  edge.graph_node_name = "node";
  edge.graph_index = -1;
  PipelineVariant variant;
  variant.dispatch_stride = 1;
  variant.inputs = {edge};
  variant.outputs = {PipelineEdge{}};
  variant.reserved_3 = 0;
  variant.state_edges = {{PipelineStateEdge{"in", "out"}}};
  // The length 7 counts five letters, the NUL and the x. Without it the string would end after
  // "model", and the test would not notice a writer that stops at a NUL.
  variant.binary_blob = PipelineBinaryBlob{"tflite_flatbuffer", std::string("model\0x", 7), "r2"};
  // Index 5 lies beyond the two buffers of this executable: references are expected to come back
  // just as given, not matched against the buffer list.
  variant.buffer_refs = {{0, -1}, {5, 77}};
  exe.variants = {variant};
  // The second buffer has an entry but no data. It must still take up index 1, or the indices of
  // later buffers would shift.
  exe.buffers = {{std::string("weights")}, {std::nullopt}};
  PipelineFile file;
  file.name = "pipe";
  file.executables = {exe};

  const std::string bytes = WritePipelineFile(file);
  EXPECT_TRUE(flatbuffers::BufferHasIdentifier(bytes.data(), "VIPE"));
  const vi::PipelineDef* pipeline = Verified(bytes);
  EXPECT_EQ(Text(pipeline->name()), "pipe");
  ASSERT_EQ(pipeline->executables()->size(), 1u);
  const vi::ExecutableDef* e = pipeline->executables()->Get(0);
  EXPECT_EQ(Text(e->name()), "exe");
  EXPECT_EQ(Text(e->target()->device_type()), "tflite");
  EXPECT_EQ(Text(e->target()->device_arch()), "cpu");
  EXPECT_EQ(e->target()->inference_type(), 3);
  ASSERT_EQ(e->buffers()->size(), 2u);
  EXPECT_EQ(Bytes(e->buffers()->Get(0)->data()), "weights");
  EXPECT_EQ(e->buffers()->Get(1)->data(), nullptr);

  const vi::ExecutableVariantDef* v = e->variants()->Get(0);
  EXPECT_TRUE(Present(v, vi::ExecutableVariantDef::VT_DISPATCH_STRIDE));
  EXPECT_TRUE(Present(v, vi::ExecutableVariantDef::VT_RESERVED_3));
  EXPECT_EQ(v->dispatch_stride(), 1);
  const vi::ExecutableEdgeDef* in = v->inputs()->Get(0);
  EXPECT_EQ(Text(in->name()), "in");
  EXPECT_EQ(in->attr()->data_type(), kPipelineUint8);
  EXPECT_EQ(in->attr()->reserved_1(), 9);
  EXPECT_EQ(Ints(in->attr()->shape()), (std::vector<int32_t>{2, -1}));
  EXPECT_EQ(in->attr()->quantization()->zero_point(), 128);
  EXPECT_EQ(in->attr()->quantization()->scale(), 0.25);
  EXPECT_TRUE(Present(in, vi::ExecutableEdgeDef::VT_DISPATCH_STRIDE_AXIS));
  EXPECT_TRUE(Present(in, vi::ExecutableEdgeDef::VT_GRAPH_INDEX));
  EXPECT_EQ(Text(in->graph_node_name()), "node");

  // The empty edge: every field absent, read as its default.
  const vi::ExecutableEdgeDef* out = v->outputs()->Get(0);
  EXPECT_EQ(out->name(), nullptr);
  EXPECT_EQ(out->attr(), nullptr);
  EXPECT_FALSE(Present(out, vi::ExecutableEdgeDef::VT_GRAPH_INDEX));
  EXPECT_EQ(out->graph_index(), -1);
  EXPECT_EQ(out->dispatch_stride_axis(), -1);

  EXPECT_EQ(Text(v->state_edges()->Get(0)->input()), "in");
  EXPECT_EQ(Text(v->state_edges()->Get(0)->output()), "out");
  EXPECT_EQ(Text(v->binary_blob()->format()), "tflite_flatbuffer");
  EXPECT_EQ(Bytes(v->binary_blob()->data()), std::string("model\0x", 7));
  // Both addresses are reduced modulo 16 because the string's own memory may start anywhere. Equal
  // remainders mean that the model's offset within the file is a multiple of 16: if the string
  // starts at an address ending in 8, the model's must end in 8 too.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(v->binary_blob()->data()->data()) % 16,
            reinterpret_cast<uintptr_t>(bytes.data()) % 16);
  EXPECT_EQ(Text(v->binary_blob()->reserved_2()), "r2");
  ASSERT_EQ(v->buffer_refs()->size(), 2u);
  EXPECT_TRUE(Present(v->buffer_refs()->Get(0), vi::ExecutableVariantBufferRefDef::VT_BUFFER_INDEX));
  EXPECT_EQ(v->buffer_refs()->Get(1)->buffer_index(), 5);
  EXPECT_EQ(v->buffer_refs()->Get(1)->tensor_index(), 77);
}

TEST(PipelineFileWriterTest, LeavesOutWhatIsAbsent) {
  PipelineFile file;
  file.file_identifier = "";
  std::string bytes = WritePipelineFile(file);
  EXPECT_FALSE(flatbuffers::BufferHasIdentifier(bytes.data(), "VIPE"));
  flatbuffers::Verifier verifier(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // A null identifier makes the verifier skip the identifier check and test only the structure.
  EXPECT_TRUE(verifier.VerifyBuffer<vi::PipelineDef>(nullptr));
  const vi::PipelineDef* pipeline = vi::GetPipelineDef(bytes.data());
  EXPECT_EQ(pipeline->name(), nullptr);
  EXPECT_EQ(pipeline->executables(), nullptr);

  file.file_identifier = "XY";  // padded with NULs
  bytes = WritePipelineFile(file);
  // The first four bytes of a flatbuffer hold the root offset and the next four the identifier, so
  // "XY" fills bytes 4 and 5 and NULs fill 6 and 7.
  EXPECT_EQ(bytes.substr(4, 4), std::string("XY\0\0", 4));
}

TEST(PipelineFileWriterTest, AnExecutableAsARootOfItsOwn) {
  const std::string bytes = WriteExecutableFile(AccumulateExecutable("enc", {1}), "VIPE");
  flatbuffers::Verifier verifier(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // The root type is named here because the identifier is the same one pipeline files carry and
  // cannot tell the two apart. The assertion stops the test before GetRoot reads a malformed
  // buffer.
  ASSERT_TRUE(verifier.VerifyBuffer<vi::ExecutableDef>("VIPE"));
  const auto* exe = flatbuffers::GetRoot<vi::ExecutableDef>(bytes.data());
  EXPECT_EQ(Text(exe->name()), "enc");
  EXPECT_EQ(exe->variants()->size(), 1u);
}

TEST(PipelineFileWriterTest, TheAccumulatePipelineDescribesItsGraphs) {
  const std::string bytes = WritePipelineFile(AccumulatePipeline("step", {1, 3}, 2));
  const vi::PipelineDef* pipeline = Verified(bytes);
  const vi::ExecutableDef* exe = pipeline->executables()->Get(0);
  ASSERT_EQ(exe->variants()->size(), 2u);
  const std::vector<float> bias = {0.5f, 0.5f};
  // Two floats of four bytes each make the 8 bytes compared, bit for bit.
  EXPECT_EQ(Bytes(exe->buffers()->Get(0)->data()),
            std::string(reinterpret_cast<const char*>(bias.data()), 8));

  for (int v = 0; v < 2; ++v) {
    const vi::ExecutableVariantDef* variant = exe->variants()->Get(v);
    const int stride = variant->dispatch_stride();
    EXPECT_EQ(stride, v == 0 ? 1 : 3);
    // FlatBufferModel does not copy the buffer it is given. This copy is declared before the model
    // and the interpreter, so it is destroyed after both.
    const std::string model = Bytes(variant->binary_blob()->data());
    TfliteErrorCollector errors;
    auto flat = tflite::FlatBufferModel::VerifyAndBuildFromBuffer(model.data(), model.size(),
                                                                  nullptr, &errors);
    ASSERT_NE(flat, nullptr) << errors.text();
    tflite::ops::builtin::BuiltinOpResolver resolver;
    std::unique_ptr<tflite::Interpreter> interpreter;
    ASSERT_EQ(tflite::InterpreterBuilder(*flat, resolver)(&interpreter), kTfLiteOk);
    ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk) << errors.text();

    // The edges name the graph's inputs and outputs by position and shape.
    for (auto [edges, graph] : {std::pair(variant->inputs(), interpreter->inputs()),
                                std::pair(variant->outputs(), interpreter->outputs())}) {
      ASSERT_EQ(edges->size(), graph.size());
      for (const vi::ExecutableEdgeDef* edge : *edges) {
        // graph_index is a position in the graph's input or output list, not a tensor index; the
        // lookup through `graph` turns one into the other.
        const TfLiteTensor* tensor = interpreter->tensor(graph[edge->graph_index()]);
        EXPECT_EQ(Text(edge->name()), tensor->name);
        EXPECT_EQ(Ints(edge->attr()->shape()),
                  std::vector<int32_t>(tensor->dims->data, tensor->dims->data + tensor->dims->size));
      }
    }
    // Unlike graph_index, tensor_index in a buffer reference is the tensor's own index in the
    // graph.
    EXPECT_EQ(variant->buffer_refs()->Get(0)->tensor_index(), kAccumulateBiasTensor);
    EXPECT_STREQ(interpreter->tensor(kAccumulateBiasTensor)->name, "bias");

    std::vector<float> x(stride * 2, 10.0f);
    std::memcpy(interpreter->typed_input_tensor<float>(0), x.data(), x.size() * 4);
    const float state[2] = {1.0f, 2.0f};
    std::memcpy(interpreter->typed_input_tensor<float>(1), state, sizeof(state));
    ASSERT_EQ(interpreter->Invoke(), kTfLiteOk) << errors.text();
    const float* y = interpreter->typed_output_tensor<float>(0);
    // With every x at 10, stride 1 gives {11, 12} and stride 3 gives 11 to 16, one more per
    // element across rows. All these values are exact in a float, so equality is a fair test.
    for (int i = 0; i < stride * 2; ++i) EXPECT_EQ(y[i], 10.0f + i + 1);
    const float* next = interpreter->typed_output_tensor<float>(1);
    // The state moves by 0.5 per element, the bias value, once per call: {1, 2} becomes {1.5, 2.5}
    // for stride 3 as well as for stride 1.
    EXPECT_EQ(next[0], 1.5f);
    EXPECT_EQ(next[1], 2.5f);
  }
}

}  // namespace
}  // namespace tolva_testing
