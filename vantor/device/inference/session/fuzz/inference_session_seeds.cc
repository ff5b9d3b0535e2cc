// Seed inputs of inference_session_fuzzer: pipelines with and without
// state, with edges that share a name, and with an edge of no elements.
#include <string>

#include "testing/fuzz/seed_support.h"
#include "testing/inference/pipeline_file_writer.h"

TOLVA_FUZZ_SEEDS(InferenceSessionSeeds) {
  using namespace tolva_testing;  // NOLINT: the writer's many structs
  auto seed = [](const std::string& name, const PipelineFile& file) {
    tolva_fuzz::Seed("vantor/device/inference/session", "inference_session_fuzzer", name,
                     WritePipelineFile(file));
  };
  seed("add", AddPipeline("add"));
  seed("accumulate", AccumulatePipeline("step", {1, 2}, 3));

  PipelineFile same_names = AddPipeline("add");
  (*(*(*same_names.executables)[0].variants)[0].inputs)[1].name = "a";
  seed("edges_of_one_name", same_names);

  PipelineFile empty_edge = AccumulatePipeline("step", {1}, 4);
  (*(*(*empty_edge.executables)[0].variants)[0].inputs)[0].attr->shape = std::vector<int32_t>{0, 4};
  seed("edge_without_elements", empty_edge);
}
