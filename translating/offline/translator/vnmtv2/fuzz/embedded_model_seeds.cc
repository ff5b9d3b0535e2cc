// Seed inputs of embedded_model_fuzzer: the demo package as it is, with the
// source kept reversed, with a wider beam, and with a step pipeline that
// lacks the decoder's edges.
#include <cstdint>
#include <string>

#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/inference/pipeline_file_writer.h"
#include "vantor/device/mt/embedded/translation_model_spec.pb.h"

TOLVA_FUZZ_SEEDS(EmbeddedModelSeeds) {
  using tolva_fuzz::DeterministicBytes;
  using tolva_fuzz::EncodeField;
  namespace vme = vantor::device::mt::embedded;
  auto seed = [](const std::string& name, uint8_t mode, const vme::TranslationModelSpec& spec,
                 const std::string& pipeline) {
    // Some source ids of the demo vocabulary and the end id.
    const std::string ids = {20, 40, 33, 2};
    tolva_fuzz::Seed("translating/offline/translator/vnmtv2", "embedded_model_fuzzer", name,
                     std::string(1, static_cast<char>(mode)) +
                         EncodeField(DeterministicBytes(spec)) + EncodeField(pipeline) + ids);
  };
  seed("demo", 7, vme::TranslationModelSpec(), "");
  vme::TranslationModelSpec reversed;
  reversed.mutable_model_params()->set_keep_source_order(false);
  seed("reversed_source", 7, reversed, "");
  vme::TranslationModelSpec wide;
  wide.mutable_model_params()->mutable_beam_search_params()->set_num_hyps_per_beam(2);
  seed("two_hypotheses", 7, wide, "");
  // A step pipeline without the decoder's edges.
  tolva_testing::PipelineFile narrow = tolva_testing::AddPipeline("decoder_step_0", 1);
  seed("narrow_step", 4, vme::TranslationModelSpec(), tolva_testing::WritePipelineFile(narrow));
}
