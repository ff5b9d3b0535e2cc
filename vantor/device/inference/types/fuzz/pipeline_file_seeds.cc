// Seed inputs of pipeline_file_fuzzer: sound pipeline files, one with every
// field, and files broken in the ways loading must refuse or survive.
#include <string>
#include <vector>

#include "testing/fuzz/seed_support.h"
#include "testing/inference/pipeline_file_writer.h"

// Each call of the lambda hands one named file to pipeline_file_fuzzer. The broken files start as
// copies of sound, so each differs from a good file only in what its own block changes.
TOLVA_FUZZ_SEEDS(PipelineFileSeeds) {
  using namespace tolva_testing;  // NOLINT: the writer's many structs
  auto seed = [](const std::string& name, const std::string& bytes) {
    tolva_fuzz::Seed("vantor/device/inference/types", "pipeline_file_fuzzer", name, bytes);
  };
  const PipelineFile sound = AccumulatePipeline("step", {1, 2, 4}, 3);
  seed("sound", WritePipelineFile(sound));

  PipelineFile every = AccumulatePipeline("every", {2}, 2);
  PipelineExecutable& exe = (*every.executables)[0];
  PipelineVariant& variant = (*exe.variants)[0];
  (*variant.inputs)[0].attr->quantization = PipelineQuantization{128, 0.25};
  (*variant.inputs)[0].attr->reserved_1 = 1;
  variant.reserved_3 = 3;
  variant.binary_blob->reserved_2 = "r2";
  exe.target->inference_type = 1;
  // This push_back can move the executables and leave exe dangling, so the edits through exe and
  // variant come before it.
  every.executables->push_back(AccumulateExecutable("second", {1}, 2));
  seed("every_field", WritePipelineFile(every));

  // The edit at index 1 needs the first executable of sound to have at least two variants.
  PipelineFile no_target = sound;
  (*no_target.executables)[0].target.reset();
  (*(*no_target.executables)[0].variants)[1].inputs.reset();
  seed("no_target", WritePipelineFile(no_target));

  PipelineFile out_of_range = sound;
  PipelineVariant& broken = (*(*out_of_range.executables)[0].variants)[0];
  (*broken.buffer_refs)[0] = PipelineBufferRef{7, 1000};
  (*broken.inputs)[0].graph_index = 9;
  (*broken.inputs)[0].dispatch_stride_axis = 6;
  broken.binary_blob->data.reset();
  seed("out_of_range", WritePipelineFile(out_of_range));

  PipelineFile other_type = sound;
  other_type.file_identifier = "TFL3";
  seed("other_identifier", WritePipelineFile(other_type));
  seed("executable_root", WriteExecutableFile(AccumulateExecutable("enc", {1}, 2)));
  const std::string bytes = WritePipelineFile(sound);
  // The length is rounded down to a third, so offsets near the start can point past the end.
  seed("truncated", bytes.substr(0, bytes.size() / 3));
}
