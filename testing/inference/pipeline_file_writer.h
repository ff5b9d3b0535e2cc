// Writes inference pipeline files ("VIPE" flat buffers) for tests. Every
// table of the format is a struct whose members are the table's fields; an
// absent member is not written, a present one is written even when it holds
// the field's default, so tests can leave out or damage any field.
//
//   PipelineFile file = AccumulatePipeline("step", {1, 4});   // sound, two variants
//   dir.Write("step.vipe", WritePipelineFile(file));
//
//   PipelineExecutable& exe = (*file.executables)[0];
//   exe.target.reset();                                         // no target
//   (*(*exe.variants)[0].buffer_refs)[0].buffer_index = 7;     // no such buffer
//   file.file_identifier = "XXXX";                             // another type
//
// The graphs inside are TensorFlow Lite models made with TfliteModelWriter.
#ifndef TESTING_PIPELINE_FILE_WRITER_H_
#define TESTING_PIPELINE_FILE_WRITER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolva_testing {

struct PipelineQuantization {
  std::optional<int32_t> zero_point;
  std::optional<double> scale;
};

struct PipelineTensorAttr {
  std::optional<uint8_t> data_type;
  std::optional<uint8_t> reserved_1;
  std::optional<std::vector<int32_t>> shape;
  std::optional<PipelineQuantization> quantization;
};

struct PipelineTarget {
  std::optional<std::string> device_type;
  std::optional<std::string> device_arch;
  std::optional<uint8_t> inference_type;
};

struct PipelineEdge {
  std::optional<std::string> name;
  std::optional<PipelineTensorAttr> attr;
  std::optional<int32_t> dispatch_stride_axis;
  std::optional<std::string> graph_node_name;
  std::optional<int32_t> graph_index;
};

struct PipelineStateEdge {
  std::optional<std::string> input;
  std::optional<std::string> output;
};

struct PipelineBinaryBlob {
  std::optional<std::string> format;
  // Written 16-byte aligned, as model readers like it.
  std::optional<std::string> data;
  std::optional<std::string> reserved_2;
};

struct PipelineBufferRef {
  std::optional<int32_t> buffer_index;
  std::optional<int32_t> tensor_index;
};

struct PipelineBufferData {
  std::optional<std::string> data;
};

struct PipelineVariant {
  std::optional<int32_t> dispatch_stride;
  std::optional<std::vector<PipelineEdge>> inputs;
  std::optional<std::vector<PipelineEdge>> outputs;
  std::optional<int32_t> reserved_3;
  std::optional<std::vector<PipelineStateEdge>> state_edges;
  std::optional<PipelineBinaryBlob> binary_blob;
  std::optional<std::vector<PipelineBufferRef>> buffer_refs;
};

struct PipelineExecutable {
  std::optional<std::string> name;
  std::optional<PipelineTarget> target;
  std::optional<std::vector<PipelineVariant>> variants;
  std::optional<std::vector<PipelineBufferData>> buffers;
};

struct PipelineFile {
  std::optional<std::string> name;
  std::optional<std::vector<PipelineExecutable>> executables;
  // Four characters; empty: none.
  std::string file_identifier = "VIPE";
};

// The file's bytes.
std::string WritePipelineFile(const PipelineFile& file);
// One executable as the root table of a flat buffer of its own.
std::string WriteExecutableFile(const PipelineExecutable& executable,
                                const std::string& file_identifier = "");

// --- Sound pieces.

// Data type codes of the format.
inline constexpr uint8_t kPipelineBool = 1;
inline constexpr uint8_t kPipelineUint8 = 3;
inline constexpr uint8_t kPipelineInt16 = 4;
inline constexpr uint8_t kPipelineInt32 = 6;
inline constexpr uint8_t kPipelineFloat32 = 8;

PipelineTensorAttr PipelineAttr(uint8_t data_type, std::vector<int32_t> shape);
PipelineEdge PipelineEdgeOf(std::string name, PipelineTensorAttr attr, int32_t graph_index,
                            std::optional<int32_t> dispatch_stride_axis = std::nullopt);

// A TensorFlow Lite graph of one step of a running sum, for `stride`
// dispatches of `width` floats:
//   inputs  0 "x" [stride, width], 1 "state" [1, width]
//   outputs 0 "y" = x + addend [stride, width], 1 "next_state" = state + bias [1, width]
// where "addend" (tensor 2) holds 1, 2, 3, ... and "bias" (tensor 3) holds
// `bias` everywhere.
inline constexpr int kAccumulateBiasTensor = 3;
std::string AccumulateModel(int stride, int width, float bias = 0.5f);

// An executable "name" for tflite:cpu:float with one variant of that graph
// per stride: "x" and "y" strided along axis 0, the state edge
// "state" <- "next_state", and the bias bound to the executable's one
// shared buffer.
PipelineExecutable AccumulateExecutable(const std::string& name, const std::vector<int>& strides,
                                        int width = 4, float bias = 0.5f);
// A pipeline "name" holding AccumulateExecutable(name, strides, width).
PipelineFile AccumulatePipeline(const std::string& name, const std::vector<int>& strides = {1},
                                int width = 4);

// A pipeline "name" of one executable for tflite:cpu:float with one
// variant over the TensorFlow Lite `model`, whose graph inputs and outputs
// are the edges (name, attributes) in order, and the state edges given.
using PipelineEdgeList = std::vector<std::pair<std::string, PipelineTensorAttr>>;
PipelineFile TflitePipeline(const std::string& name, std::string model,
                            const PipelineEdgeList& inputs, const PipelineEdgeList& outputs,
                            std::vector<PipelineStateEdge> state_edges = {});

// A pipeline "name" of one executable for tflite:cpu:float with one
// variant: float32 inputs "a" and "b" and the output "c" = a + b, each
// [1, width].
PipelineFile AddPipeline(const std::string& name, int width = 4);

// A pipeline "name" of one executable for tflite:cpu:float with one
// variant that looks up rows of constant tables: int32 "ids" [1, 3],
// reshaped to [3], into a table of 5 rows of 2 (row i holds 2i and 2i + 1)
// and, as it is, into one of 7 rows of zeros; float32 "scale" [1, 2] into
// none. The output "out" [1, 3, 2] = (table5[ids] + table7[ids]) x scale.
PipelineFile LookupPipeline(const std::string& name);

}  // namespace tolva_testing

#endif  // TESTING_PIPELINE_FILE_WRITER_H_
