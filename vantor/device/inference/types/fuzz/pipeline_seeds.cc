// Seed inputs of tensor_attr_def_fuzzer: inference pipeline files whose
// edges carry sound and refused tensor attributes.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/fuzz/seed_support.h"
#include "testing/inference/pipeline_file_writer.h"

namespace {

// Type code, dimensions or none, zero point, scale; a type code above 255
// leaves the edge without attributes.
struct SeedEdge {
  // An int rather than uint8_t, so that 256 can be held and mean an edge without attributes.
  int type;
  // nullopt leaves the shape field unset, which differs from an empty list of dimensions.
  std::optional<std::vector<int>> shape;
  int zero_point = 0;
  double scale = 0;
};

std::string PipelineFileOf(const std::vector<std::vector<SeedEdge>>& executables) {
  tolva_testing::PipelineFile file;
  file.name = "pipeline";
  file.executables.emplace();
  // Counts edges across the whole file, so edge names do not repeat between executables.
  int n = 0;
  for (const std::vector<SeedEdge>& edges : executables) {
    tolva_testing::PipelineVariant variant;
    variant.inputs.emplace();
    variant.outputs.emplace();
    for (const SeedEdge& edge : edges) {
      tolva_testing::PipelineEdge def;
      def.name = "edge" + std::to_string(n++);
      if (edge.type <= 255) {
        def.attr.emplace();
        def.attr->data_type = static_cast<uint8_t>(edge.type);
        if (edge.shape) def.attr->shape = std::vector<int32_t>(edge.shape->begin(), edge.shape->end());
        if (edge.scale != 0) {
          def.attr->quantization = tolva_testing::PipelineQuantization{edge.zero_point, edge.scale};
        }
      }
      // n was already raised for the name, so edge1, edge3 and so on get axis 0. Below, an edge
      // goes to the inputs while they do not outnumber the outputs, so edges alternate: first
      // input, second output, third input.
      if (n % 2 == 0) def.dispatch_stride_axis = 0;
      (variant.inputs->size() <= variant.outputs->size() ? *variant.inputs : *variant.outputs)
          .push_back(std::move(def));
    }
    tolva_testing::PipelineExecutable exe;
    exe.name = "exe";
    // n is the running total, not this executable's own count: in the sound seed it is 4 and then
    // 6, and neither leaves remainder 2, so both executables get a target.
    if (n % 3 != 2) exe.target = tolva_testing::PipelineTarget{"tflite", "cpu", 1};
    exe.variants = {std::move(variant)};
    file.executables->push_back(std::move(exe));
  }
  return tolva_testing::WritePipelineFile(file);
}

}  // namespace

TOLVA_FUZZ_SEEDS(PipelineSeeds) {
  auto seed = [](const std::string& name, const std::vector<std::vector<SeedEdge>>& executables) {
    tolva_fuzz::Seed("vantor/device/inference/types", "tensor_attr_def_fuzzer", name,
                     PipelineFileOf(executables));
  };
  seed("sound", {{{3, std::vector<int>{1, 4}, 128, 0.5},
                  {6, std::vector<int>{2, -1}},
                  {8, std::vector<int>{2, 3, 4}},
                  {1, std::nullopt}},
                 {{4, std::vector<int>{8}, 0, 0.25}, {8, std::vector<int>{1, 2, 3, 4, 5, 6}}}});
  // In turn: a code without a type, seven dimensions where the limit is 6, a negative size other
  // than -1, a product of 2^31 that is one more than int32_t holds, no attributes, and type 0.
  seed("refused", {{{5, std::vector<int>{1}},
                    {8, std::vector<int>{1, 1, 1, 1, 1, 1, 1}},
                    {8, std::vector<int>{2, -2}},
                    {8, std::vector<int>{65536, 32768}},
                    {256, std::nullopt},
                    {0, std::vector<int>{3}}}});
}
