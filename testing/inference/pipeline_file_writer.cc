/*
 * Turns nested structs of optional fields into flat buffer bytes, and builds ready-made sample
 * pipelines out of the same structs. A flat buffer is written children first, so each table writer
 * finishes its strings, vectors and sub-tables before it opens its own table builder; opening one
 * while another is open breaks the library's nesting rule. An absent member travels as a null
 * offset or a skipped setter, and so leaves no field behind. The sample functions only fill
 * structs, apart from the model bytes, which they finish first and carry in the variant's blob.
 * Callers may therefore alter a sample before serializing it.
 */
#include "testing/inference/pipeline_file_writer.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "testing/inference/tflite_model_writer.h"
#include "vantor/device/inference/types/pipeline_def_generated.h"

namespace tolva_testing {
namespace {

namespace vi = vantor::device::inference;
using flatbuffers::FlatBufferBuilder;
using flatbuffers::Offset;

// A null offset makes the later add_ call write nothing, so an absent string stays distinct from
// an empty one, which is written with length 0.
Offset<flatbuffers::String> String(FlatBufferBuilder& fbb, const std::optional<std::string>& s) {
  return s ? fbb.CreateString(*s) : Offset<flatbuffers::String>();
}

Offset<flatbuffers::Vector<uint8_t>> Bytes(FlatBufferBuilder& fbb,
                                           const std::optional<std::string>& bytes) {
  if (!bytes) return {};
  // Must directly precede CreateVector, since it pads for the very next vector. The 16-byte
  // alignment is relative to the buffer, so a reader sees it only if the buffer itself starts at
  // an aligned address.
  fbb.ForceVectorAlignment(bytes->size(), 1, 16);
  return fbb.CreateVector(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
}

// The tables of `items` written with `write`, or none when absent.
template <typename T, typename Write>
auto Tables(FlatBufferBuilder& fbb, const std::optional<std::vector<T>>& items, Write write)
    -> Offset<flatbuffers::Vector<decltype(write(fbb, items->front()))>> {
  // Only absence yields no field; a list that is present but empty still becomes a vector of
  // length 0.
  if (!items) return {};
  // front() appears only inside decltype and is never run, so an empty list is fine here.
  std::vector<decltype(write(fbb, items->front()))> offsets;
  // Each table is finished before the vector of offsets is begun, as a vector cannot be open while
  // tables are being written.
  for (const T& item : *items) offsets.push_back(write(fbb, item));
  return fbb.CreateVector(offsets);
}

Offset<vi::TensorAttrDef> WriteAttr(FlatBufferBuilder& fbb, const PipelineTensorAttr& attr) {
  auto shape = attr.shape ? fbb.CreateVector(*attr.shape) : Offset<flatbuffers::Vector<int32_t>>();
  Offset<vi::QuantizationParamsDef> quantization;
  // Quantization that is present with neither member set still produces a table, only one without
  // fields.
  if (attr.quantization) {
    vi::QuantizationParamsDefBuilder q(fbb);
    if (attr.quantization->zero_point) q.add_zero_point(*attr.quantization->zero_point);
    if (attr.quantization->scale) q.add_scale(*attr.quantization->scale);
    quantization = q.Finish();
  }
  vi::TensorAttrDefBuilder b(fbb);
  if (attr.data_type) b.add_data_type(*attr.data_type);
  if (attr.reserved_1) b.add_reserved_1(*attr.reserved_1);
  b.add_shape(shape);
  b.add_quantization(quantization);
  return b.Finish();
}

Offset<vi::ExecutableEdgeDef> WriteEdge(FlatBufferBuilder& fbb, const PipelineEdge& edge) {
  auto name = String(fbb, edge.name);
  auto attr = edge.attr ? WriteAttr(fbb, *edge.attr) : Offset<vi::TensorAttrDef>();
  // Written from its own member, not from the name, so a test can make the two disagree.
  auto graph_node_name = String(fbb, edge.graph_node_name);
  vi::ExecutableEdgeDefBuilder b(fbb);
  b.add_name(name);
  b.add_attr(attr);
  if (edge.dispatch_stride_axis) b.add_dispatch_stride_axis(*edge.dispatch_stride_axis);
  b.add_graph_node_name(graph_node_name);
  if (edge.graph_index) b.add_graph_index(*edge.graph_index);
  return b.Finish();
}

Offset<vi::ExecutableStateEdgeDef> WriteStateEdge(FlatBufferBuilder& fbb,
                                                  const PipelineStateEdge& edge) {
  auto input = String(fbb, edge.input);
  auto output = String(fbb, edge.output);
  vi::ExecutableStateEdgeDefBuilder b(fbb);
  b.add_input(input);
  b.add_output(output);
  return b.Finish();
}

Offset<vi::ExecutableBufferDataDef> WriteBufferData(FlatBufferBuilder& fbb,
                                                    const PipelineBufferData& buffer) {
  auto data = Bytes(fbb, buffer.data);
  vi::ExecutableBufferDataDefBuilder b(fbb);
  b.add_data(data);
  return b.Finish();
}

Offset<vi::ExecutableVariantBufferRefDef> WriteBufferRef(FlatBufferBuilder& fbb,
                                                         const PipelineBufferRef& ref) {
  // The fields are scalars stored inline, so the builder can open at once. The indexes are not
  // checked against the buffers or the model, which lets tests write dangling ones.
  vi::ExecutableVariantBufferRefDefBuilder b(fbb);
  if (ref.buffer_index) b.add_buffer_index(*ref.buffer_index);
  if (ref.tensor_index) b.add_tensor_index(*ref.tensor_index);
  return b.Finish();
}

Offset<vi::ExecutableVariantDef> WriteVariant(FlatBufferBuilder& fbb,
                                              const PipelineVariant& variant) {
  auto inputs = Tables(fbb, variant.inputs, WriteEdge);
  auto outputs = Tables(fbb, variant.outputs, WriteEdge);
  auto state_edges = Tables(fbb, variant.state_edges, WriteStateEdge);
  Offset<vi::ExecutableBinaryBlob> blob;
  // A blob that is present but has no members is written as an empty table, which differs from a
  // variant without a blob.
  if (variant.binary_blob) {
    auto format = String(fbb, variant.binary_blob->format);
    auto data = Bytes(fbb, variant.binary_blob->data);
    auto reserved_2 = String(fbb, variant.binary_blob->reserved_2);
    vi::ExecutableBinaryBlobBuilder b(fbb);
    b.add_format(format);
    b.add_data(data);
    b.add_reserved_2(reserved_2);
    blob = b.Finish();
  }
  auto buffer_refs = Tables(fbb, variant.buffer_refs, WriteBufferRef);
  // Opened only now because the edges, state edges, blob and buffer references above are tables or
  // vectors of their own.
  vi::ExecutableVariantDefBuilder b(fbb);
  if (variant.dispatch_stride) b.add_dispatch_stride(*variant.dispatch_stride);
  b.add_inputs(inputs);
  b.add_outputs(outputs);
  if (variant.reserved_3) b.add_reserved_3(*variant.reserved_3);
  b.add_state_edges(state_edges);
  b.add_binary_blob(blob);
  b.add_buffer_refs(buffer_refs);
  return b.Finish();
}

Offset<vi::ExecutableDef> WriteExecutable(FlatBufferBuilder& fbb,
                                          const PipelineExecutable& executable) {
  auto name = String(fbb, executable.name);
  Offset<vi::TargetDef> target;
  if (executable.target) {
    auto device_type = String(fbb, executable.target->device_type);
    auto device_arch = String(fbb, executable.target->device_arch);
    vi::TargetDefBuilder b(fbb);
    b.add_device_type(device_type);
    b.add_device_arch(device_arch);
    if (executable.target->inference_type) b.add_inference_type(*executable.target->inference_type);
    target = b.Finish();
  }
  auto variants = Tables(fbb, executable.variants, WriteVariant);
  // Variants refer to these buffers by position in the list, not by offset, so writing them after
  // the variants does no harm.
  auto buffers = Tables(fbb, executable.buffers, WriteBufferData);
  vi::ExecutableDefBuilder b(fbb);
  b.add_name(name);
  b.add_target(target);
  b.add_variants(variants);
  b.add_buffers(buffers);
  return b.Finish();
}

template <typename T>
std::string Finish(FlatBufferBuilder& fbb, Offset<T> root, const std::string& file_identifier) {
  if (file_identifier.empty()) {
    fbb.Finish(root);
  } else {
    // The identifier takes exactly four bytes in a flat buffer, so a longer one is cut: "VIPE2"
    // becomes "VIPE".
    std::string identifier = file_identifier;
    identifier.resize(flatbuffers::kFileIdentifierLength, '\0');
    fbb.Finish(root, identifier.c_str());
  }
  // Copies with an explicit size because the bytes contain zeros, and before the caller's builder
  // frees its memory.
  return std::string(reinterpret_cast<const char*>(fbb.GetBufferPointer()), fbb.GetSize());
}

// Scalars are written whenever the caller gave them, defaults included.
FlatBufferBuilder NewFlatBufferBuilder() {
  FlatBufferBuilder fbb;
  // By default the builder drops a scalar equal to its schema default, and a reader could not tell
  // it from one left out.
  fbb.ForceDefaults(true);
  return fbb;
}

// Raw element bytes in the host's byte order, with no header: four floats give 16 bytes.
template <typename T>
std::string FloatBytes(const std::vector<T>& values) {
  std::string bytes(values.size() * sizeof(T), '\0');
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

}  // namespace

std::string WritePipelineFile(const PipelineFile& file) {
  FlatBufferBuilder fbb = NewFlatBufferBuilder();
  auto name = String(fbb, file.name);
  auto executables = Tables(fbb, file.executables, WriteExecutable);
  vi::PipelineDefBuilder b(fbb);
  b.add_name(name);
  b.add_executables(executables);
  // The root table is closed while the arguments are evaluated, so it is complete before the
  // buffer is finished.
  return Finish(fbb, b.Finish(), file.file_identifier);
}

std::string WriteExecutableFile(const PipelineExecutable& executable,
                                const std::string& file_identifier) {
  FlatBufferBuilder fbb = NewFlatBufferBuilder();
  return Finish(fbb, WriteExecutable(fbb, executable), file_identifier);
}

PipelineTensorAttr PipelineAttr(uint8_t data_type, std::vector<int32_t> shape) {
  PipelineTensorAttr attr;
  attr.data_type = data_type;
  attr.shape = std::move(shape);
  return attr;
}

PipelineEdge PipelineEdgeOf(std::string name, PipelineTensorAttr attr, int32_t graph_index,
                            std::optional<int32_t> dispatch_stride_axis) {
  PipelineEdge edge;
  // Copied before the next line moves the name away; swapping the two would leave this one with a
  // moved-from string.
  edge.graph_node_name = name;
  edge.name = std::move(name);
  edge.attr = std::move(attr);
  edge.graph_index = graph_index;
  edge.dispatch_stride_axis = dispatch_stride_axis;
  return edge;
}

std::string AccumulateModel(int stride, int width, float bias) {
  TfliteModelWriter w;
  // The order of these tensor additions matters: "bias" must come fourth to have the index
  // kAccumulateBiasTensor, so a new tensor belongs after it.
  int x = w.AddTensor("x", tflite::TensorType_FLOAT32, {stride, width});
  int state = w.AddTensor("state", tflite::TensorType_FLOAT32, {1, width});
  std::vector<float> addend(static_cast<size_t>(stride) * width);
  // Counts on across rows: with stride 2 and width 4, row 0 adds 1 to 4 and row 1 adds 5 to 8.
  for (size_t i = 0; i < addend.size(); ++i) addend[i] = static_cast<float>(i + 1);
  int addend_tensor = w.FloatConstant("addend", {stride, width}, addend);
  int bias_tensor = w.FloatConstant("bias", {1, width}, std::vector<float>(width, bias));
  int y = w.Add(x, addend_tensor, "y");
  // One run adds the bias once whatever the stride: a state of 0 becomes 0.5 with the default
  // bias, for stride 1 and stride 4 alike.
  int next_state = w.Add(state, bias_tensor, "next_state");
  w.SetInputs({x, state});
  w.SetOutputs({y, next_state});
  return w.Finish();
}

PipelineExecutable AccumulateExecutable(const std::string& name, const std::vector<int>& strides,
                                        int width, float bias) {
  PipelineExecutable executable;
  executable.name = name;
  executable.target = PipelineTarget{"tflite", "cpu", 0};
  // Buffer 0 holds `width` floats, the same values as the "bias" constant inside each model, and
  // is shared by the variants.
  executable.buffers = {{FloatBytes(std::vector<float>(width, bias))}};
  // Makes the list present even if `strides` is empty, so the file then has an empty variant list,
  // not a missing one.
  executable.variants.emplace();
  for (int stride : strides) {
    PipelineVariant variant;
    variant.dispatch_stride = stride;
    // Only "x" gets a stride axis. For stride 4 and width 4 it is [4, 4], while "state" stays [1,
    // 4].
    variant.inputs = {
        PipelineEdgeOf("x", PipelineAttr(kPipelineFloat32, {stride, width}), 0, 0),
        PipelineEdgeOf("state", PipelineAttr(kPipelineFloat32, {1, width}), 1)};
    variant.outputs = {
        PipelineEdgeOf("y", PipelineAttr(kPipelineFloat32, {stride, width}), 0, 0),
        PipelineEdgeOf("next_state", PipelineAttr(kPipelineFloat32, {1, width}), 1)};
    // Matches the edges by name, so these strings must stay equal to the names given above.
    variant.state_edges = {{PipelineStateEdge{"state", "next_state"}}};
    variant.binary_blob = PipelineBinaryBlob{"tflite_flatbuffer", AccumulateModel(stride, width, bias),
                                             std::nullopt};
    // Binds buffer 0 to the model's "bias" tensor, and so depends on the tensor order in
    // AccumulateModel.
    variant.buffer_refs = {{0, kAccumulateBiasTensor}};
    executable.variants->push_back(std::move(variant));
  }
  return executable;
}

// The edges get their list position as graph index, so `inputs` and `outputs` must follow the
// order the model passed to SetInputs and SetOutputs. No edge has a stride axis, and the
// executable has no shared buffers.
PipelineFile TflitePipeline(const std::string& name, std::string model,
                            const PipelineEdgeList& inputs, const PipelineEdgeList& outputs,
                            std::vector<PipelineStateEdge> state_edges) {
  PipelineVariant variant;
  variant.dispatch_stride = 1;
  variant.inputs.emplace();
  for (size_t i = 0; i < inputs.size(); ++i) {
    variant.inputs->push_back(
        PipelineEdgeOf(inputs[i].first, inputs[i].second, static_cast<int32_t>(i)));
  }
  variant.outputs.emplace();
  for (size_t i = 0; i < outputs.size(); ++i) {
    variant.outputs->push_back(
        PipelineEdgeOf(outputs[i].first, outputs[i].second, static_cast<int32_t>(i)));
  }
  // An empty list leaves the field out of the file instead of writing an empty vector.
  if (!state_edges.empty()) variant.state_edges = std::move(state_edges);
  variant.binary_blob = PipelineBinaryBlob{"tflite_flatbuffer", std::move(model), std::nullopt};
  PipelineExecutable executable;
  executable.name = name;
  executable.target = PipelineTarget{"tflite", "cpu", 0};
  executable.variants = {std::move(variant)};
  PipelineFile file;
  file.name = name;
  file.executables = {std::move(executable)};
  return file;
}

PipelineFile AddPipeline(const std::string& name, int width) {
  TfliteModelWriter w;
  int a = w.AddTensor("a", tflite::TensorType_FLOAT32, {1, width});
  int b = w.AddTensor("b", tflite::TensorType_FLOAT32, {1, width});
  int c = w.Add(a, b, "c");
  // The same order as the edge list below, which is what pairs "a" and "b" with graph inputs 0 and
  // 1.
  w.SetInputs({a, b});
  w.SetOutputs({c});
  return TflitePipeline(name, w.Finish(),
                        {{"a", PipelineAttr(kPipelineFloat32, {1, width})},
                         {"b", PipelineAttr(kPipelineFloat32, {1, width})}},
                        {{"c", PipelineAttr(kPipelineFloat32, {1, width})}});
}

PipelineFile LookupPipeline(const std::string& name) {
  TfliteModelWriter w;
  const int ids = w.AddTensor("ids", tflite::TensorType_INT32, {1, 3});
  const int scale = w.AddTensor("scale", tflite::TensorType_FLOAT32, {1, 2});
  std::vector<float> five(10);
  for (size_t i = 0; i < five.size(); ++i) five[i] = static_cast<float>(i);
  // Flattened ids make the first lookup give [3, 2] instead of [1, 3, 2], so the model has one
  // lookup through a reshape and one directly on the input.
  const int flat = w.Reshape(ids, w.Int32Constant("flat_shape", {1}, {3}), "flat");
  const int rows5 = w.Gather(w.FloatConstant("table5", {5, 2}, five), flat, "rows5");
  // Restores the leading dimension so that the shape equals that of "rows7" in the sum.
  const int rows5_3d = w.Reshape(rows5, w.Int32Constant("shape", {3}, {1, 3, 2}), "rows5_3d");
  // Zeros leave the sum unchanged, so the output depends on the first table and the scale alone.
  const int rows7 =
      w.Gather(w.FloatConstant("table7", {7, 2}, std::vector<float>(14, 0.0f)), ids, "rows7");
  const int sum = w.Add(rows5_3d, rows7, "sum");
  // The scale is broadcast over the three rows. Ids 0, 2, 4 select (0, 1), (4, 5), (8, 9); a scale
  // of (1, 10) gives (0, 10), (4, 50), (8, 90).
  const int out = w.Mul(sum, scale, "out");
  w.SetInputs({ids, scale});
  w.SetOutputs({out});
  return TflitePipeline(name, w.Finish(),
                        {{"ids", PipelineAttr(kPipelineInt32, {1, 3})},
                         {"scale", PipelineAttr(kPipelineFloat32, {1, 2})}},
                        {{"out", PipelineAttr(kPipelineFloat32, {1, 3, 2})}});
}

PipelineFile AccumulatePipeline(const std::string& name, const std::vector<int>& strides,
                                int width) {
  PipelineFile file;
  file.name = name;
  // The bias is left at the default of AccumulateExecutable; the pipeline and its executable share
  // one name.
  file.executables = {AccumulateExecutable(name, strides, width)};
  return file;
}

}  // namespace tolva_testing
