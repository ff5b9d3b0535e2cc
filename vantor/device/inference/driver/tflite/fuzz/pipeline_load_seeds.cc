// Seed inputs of pipeline_load_fuzzer: pipelines that load and run on the
// TensorFlow Lite driver, and ones with the parts missing that loading must
// refuse.
#include <string>

#include "testing/fuzz/seed_support.h"
#include "testing/inference/pipeline_file_writer.h"

// Each broken seed copies the sound pipeline and spoils a single part, which lets the rest of the
// file pass and leads the loader to that one check.
TOLVA_FUZZ_SEEDS(PipelineLoadSeeds) {
  using namespace tolva_testing;  // NOLINT: the writer's many structs
  auto seed = [](const std::string& name, const PipelineFile& file) {
    tolva_fuzz::Seed("vantor/device/inference/driver/tflite", "pipeline_load_fuzzer", name,
                     WritePipelineFile(file));
  };
  seed("add", AddPipeline("add"));
  seed("lookup", LookupPipeline("lookup"));
  const PipelineFile sound = AccumulatePipeline("step", {1, 2}, 3);
  seed("accumulate", sound);

  // Only the second variant loses its blob. The first stays complete, so a loader that looked at
  // the first alone would miss it.
  PipelineFile no_blob = sound;
  (*(*no_blob.executables)[0].variants)[1].binary_blob.reset();
  seed("no_blob", no_blob);

  PipelineFile out_of_range = sound;
  PipelineVariant& broken = (*(*out_of_range.executables)[0].variants)[0];
  (*broken.buffer_refs)[0] = PipelineBufferRef{7, 1000};
  seed("buffer_ref_out_of_range", out_of_range);

  PipelineFile graph_index = sound;
  (*(*(*graph_index.executables)[0].variants)[0].outputs)[1].graph_index = 5;
  seed("graph_index_out_of_range", graph_index);

  PipelineFile no_attr = sound;
  (*(*(*no_attr.executables)[0].variants)[1].inputs)[0].attr.reset();
  seed("edge_without_attr", no_attr);

  // The edge itself and its input remain; just the output end is missing.
  PipelineFile state_edge = sound;
  (*(*(*state_edge.executables)[0].variants)[0].state_edges)[0].output.reset();
  seed("state_edge_without_output", state_edge);

  // The second variant ends up with one output fewer than it had, while the first keeps its own,
  // so the two disagree.
  PipelineFile uneven = sound;
  (*(*uneven.executables)[0].variants)[1].outputs->pop_back();
  seed("variants_differ", uneven);
}
