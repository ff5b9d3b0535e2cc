// Seed inputs of tensor_attr_def_fuzzer: inference pipeline files whose
// edges carry sound and refused tensor attributes.
#include <optional>
#include <string>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "testing/fuzz/seed_support.h"
#include "vantor/device/inference/pipeline_def_generated.h"

namespace {

// Type code, dimensions or none, zero point, scale; a type code above 255
// leaves the edge without attributes.
struct SeedEdge {
  int type;
  // No value leaves the shape field out of the file, while an empty vector would still write a
  // shape, one with zero dimensions.
  std::optional<std::vector<int>> shape;
  int zero_point = 0;
  // Zero also means unquantized: PipelineFile then writes no quantization parameters and ignores
  // zero_point.
  double scale = 0;
};

// Builds the whole pipeline in one builder, with one variant per executable. Strings, vectors and
// inner tables are created before the table that refers to them, because FlatBufferBuilder cannot
// start one object inside another unfinished one.
std::string PipelineFile(const std::vector<std::vector<SeedEdge>>& executables) {
  namespace vi = vantor::device::inference;
  flatbuffers::FlatBufferBuilder fbb;
  std::vector<flatbuffers::Offset<vi::ExecutableDef>> defs;
  // Runs on across executables, so edge names do not repeat within a file: "sound" gets edge0 to
  // edge3, then edge4 and edge5.
  int n = 0;
  for (const std::vector<SeedEdge>& edges : executables) {
    // Edges are dealt out in turn, inputs first: of four edges, edge0 and edge2 become inputs,
    // edge1 and edge3 outputs.
    std::vector<flatbuffers::Offset<vi::ExecutableEdgeDef>> inputs, outputs;
    for (const SeedEdge& edge : edges) {
      flatbuffers::Offset<vi::TensorAttrDef> attr;
      if (edge.type <= 255) {
        flatbuffers::Offset<flatbuffers::Vector<int>> shape;
        if (edge.shape) shape = fbb.CreateVector(*edge.shape);
        flatbuffers::Offset<vi::QuantizationParamsDef> quantization;
        if (edge.scale != 0) {
          quantization = vi::CreateQuantizationParamsDef(fbb, edge.zero_point, edge.scale);
        }
        attr = vi::CreateTensorAttrDef(fbb, static_cast<uint8_t>(edge.type), 0, shape,
                                       quantization);
      }
      auto def = vi::CreateExecutableEdgeDef(fbb, fbb.CreateString("edge" + std::to_string(n++)),
                                             attr, n % 2 == 0 ? 0 : -1);
      (inputs.size() <= outputs.size() ? inputs : outputs).push_back(def);
    }
    auto variant = vi::CreateExecutableVariantDef(fbb, 1, fbb.CreateVector(inputs),
                                                  fbb.CreateVector(outputs));
    auto target = n % 3 == 2 ? 0
                             : vi::CreateTargetDef(fbb, fbb.CreateString("tflite"),
                                                   fbb.CreateString("cpu"), 1);
    defs.push_back(vi::CreateExecutableDef(fbb, fbb.CreateString("exe"), target,
                                           fbb.CreateVector(std::vector{variant})));
  }
  vi::FinishPipelineDefBuffer(
      fbb, vi::CreatePipelineDef(fbb, fbb.CreateString("pipeline"), fbb.CreateVector(defs)));
  // The size is passed because the bytes may contain zeros; the copy is needed because fbb frees
  // its buffer on return.
  return std::string(reinterpret_cast<const char*>(fbb.GetBufferPointer()), fbb.GetSize());
}

}  // namespace

TOLVA_FUZZ_SEEDS(PipelineSeeds) {
  auto seed = [](const std::string& name, const std::vector<std::vector<SeedEdge>>& executables) {
    tolva_fuzz::Seed("vantor/device/inference", "tensor_attr_def_fuzzer", name,
                     PipelineFile(executables));
  };
  seed("sound", {{{3, std::vector<int>{1, 4}, 128, 0.5},
                  {6, std::vector<int>{2, -1}},
                  {8, std::vector<int>{2, 3, 4}},
                  {1, std::nullopt}},
                 {{4, std::vector<int>{8}, 0, 0.25}, {8, std::vector<int>{1, 2, 3, 4, 5, 6}}}});
  // 65536 * 32768 is 2^31, one more than a signed 32-bit integer holds. The seven-dimension shape
  // is one longer than the longest in "sound".
  seed("refused", {{{5, std::vector<int>{1}},
                    {8, std::vector<int>{1, 1, 1, 1, 1, 1, 1}},
                    {8, std::vector<int>{2, -2}},
                    {8, std::vector<int>{65536, 32768}},
                    {256, std::nullopt},
                    {0, std::vector<int>{3}}}});
}
