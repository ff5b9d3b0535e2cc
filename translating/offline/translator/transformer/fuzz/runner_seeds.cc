// Seed inputs of model_spec_fuzzer, translation_runner_fuzzer.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/inference/tflite_translation_graphs.h"
#include "translating/offline/translator/hybrid/model.h"
#include "translating/offline/translator/transformer/model.h"
#include "vantor/device/mt/embedded/file_handle.h"
#include "vantor/device/mt/embedded/hybrid_model_params.pb.h"
#include "vantor/device/mt/embedded/translation_model_spec.pb.h"

namespace {

using tolva_fuzz::DeterministicBytes;
using tolva_fuzz::EncodeField;
using tolva_fuzz::Seed;
using vantor::device::mt::embedded::MemoryFileHandle;

}  // namespace

// One spec is edited step by step and serialized at each seed call, so the order of edits matters:
// a later seed keeps what the earlier ones set. "size_lists" still has the maximum sizes 8 and 64,
// and "leaves_package" still has the size lists.
TOLVA_FUZZ_SEEDS(ModelSpecSeeds) {
  auto seed = [](const std::string& name,
                 const vantor::device::mt::embedded::TranslationModelSpec& spec) {
    Seed("translating/offline/translator/hybrid", "model_spec_fuzzer", name,
         DeterministicBytes(spec));
  };
  vantor::device::mt::embedded::TranslationModelSpec spec;
  spec.add_source_languages("de");
  spec.add_target_languages("en");
  auto* hybrid = spec.mutable_hybrid_model_params();
  (*hybrid->mutable_model_files())["encoder_0"] = "encoder.tflite";
  (*hybrid->mutable_model_files())["decoder_step_0"] = "sub/decoder.tflite";
  // Names the same file as "encoder_0", so one path is reached through two different fields.
  hybrid->mutable_source_spm_params()->set_model_file("encoder.tflite");
  auto* inference = hybrid->mutable_inference_params();
  inference->set_dynamic_size(false);
  inference->set_max_batch_size(8);
  inference->set_max_sequence_length(64);
  spec.mutable_metadata()->set_name("de_en");
  spec.mutable_metadata()->mutable_build_date()->set_year(2024);
  seed("fixed_sizes", spec);
  inference->set_dynamic_size(true);
  inference->add_batch_sizes(4);
  inference->add_batch_sizes(1);
  inference->add_sequence_lengths(32);
  seed("size_lists", spec);
  (*hybrid->mutable_model_files())["joint"] = "../secret";
  // The "joint" entry added just above climbs out of the package directory with "..".
  seed("leaves_package", spec);
  // A fresh message keeps the hybrid parameters out of this seed, which fills model_params
  // instead.
  vantor::device::mt::embedded::TranslationModelSpec wpm;
  wpm.mutable_model_params()->mutable_source_wpm_params()->set_model_file("wpm.model");
  wpm.mutable_model_params()->set_max_sequence_length(128);
  seed("wpm", wpm);
}

TOLVA_FUZZ_SEEDS(RunnerSeeds) {
  // Builds a runner from the graphs first and writes the seed after that, so a seed whose outcome
  // is not the expected one ends the program with status 1 and is not written.
  auto seed = [](const std::string& name,
                 const translating::offline::translator::hybrid::HybridModelParams& params,
                 const std::vector<std::string>& graphs, const std::string& batch) {
    // The first seeds must make a runner, or they only reach its refusals.
    std::set<std::string> names;
    // The set drops repeated file names and sorts the rest, as the fuzz target does when it hands
    // out its graph fields. Two signatures that share a file therefore take one graph.
    for (const auto& [signature, file] : params.model_files()) names.insert(file);
    vantor::device::mt::embedded::FileHandleMap files;
    size_t next = 0;
    for (const std::string& file : names) {
      // Graphs are matched to names by position, so the caller must pass at least as many graphs
      // as there are distinct names.
      files[file] = std::make_shared<const MemoryFileHandle>(graphs[next++]);
    }
    const bool made =
        (params.is_transformer_model()
             ? translating::offline::translator::transformer::Model::Create(files, params)
             : translating::offline::translator::hybrid::Model::Create(files, params))
            .ok();
    // "swapped_graphs" must fail and the other seeds must succeed. For "hybrid", made = false
    // gives false != true and exits; for "swapped_graphs", made = false gives false != false and
    // goes on.
    if (made != (name != "swapped_graphs")) {
      std::cerr << "runner seed " << name << (made ? " makes" : " does not make") << " a runner\n";
      std::exit(1);
    }
    // The order is the one the fuzz target reads: parameters, graphs, then the batch. The batch
    // goes last without field encoding because the target takes it as the rest of the input.
    std::string bytes = EncodeField(DeterministicBytes(params));
    for (const std::string& graph : graphs) bytes += EncodeField(graph);
    Seed(TOLVA_SEED_FOLDER, "translation_runner_fuzzer", name, bytes + batch);
  };
  const std::string batch = "w w w\t0 0 0\nw w\t1 1\n";
  translating::offline::translator::hybrid::HybridModelParams params;
  auto& files = *params.mutable_model_files();
  files["encoder_0"] = "encoder.tflite";
  files["decoder_init_0"] = "init.tflite";
  files["decoder_step_0"] = "step.tflite";
  params.mutable_inference_params()->set_batch_major(true);
  auto* decoder = params.mutable_decoder_params();
  // Six steps is also the size of the position tables in "transformer_positions". Creation refuses
  // more steps than positions, so raising this alone would make that seed exit.
  decoder->set_target_seq_len(6);
  auto* beam = decoder->mutable_beam_search_params();
  beam->set_num_hyps_per_beam(2);
  beam->set_start_id(2);
  beam->set_eos_id(3);
  beam->set_secondary_eos_id(-1);
  beam->set_eos_margin(1.0f);
  const auto hybrid = tolva_testing::HybridWeights::Random({4, 2, 2}, 1);
  const tolva_testing::HybridLayout batch_major{true, true};
  // Fields follow the distinct file names in name order.
  seed("hybrid", params,
       {tolva_testing::HybridEncoderModel(hybrid, batch_major),
        tolva_testing::HybridDecoderInitModel(hybrid, batch_major),
        tolva_testing::HybridDecoderStepModel(hybrid, batch_major)},
       batch);
  translating::offline::translator::hybrid::HybridModelParams transformer = params;
  // The copy brings along the step limit and the beam settings, but the transformer runner looks
  // up other signature names, so the hybrid entries are dropped.
  transformer.mutable_model_files()->clear();
  (*transformer.mutable_model_files())["encode"] = "encode.tflite";
  (*transformer.mutable_model_files())["decode_step"] = "step.tflite";
  transformer.set_is_transformer_model(true);
  // The transformer runner refuses any count but one hypothesis per row, so the 2 copied from the
  // hybrid parameters has to be replaced.
  transformer.mutable_decoder_params()->mutable_beam_search_params()->set_num_hyps_per_beam(1);
  // Vocabulary 4, width 4, one layer: the batch's ids 0 and 1, start id 2 and end id 3 all lie
  // within 0 to 3.
  const auto weights = tolva_testing::TransformerWeights::Random({4, 4, 1}, 1);
  seed("transformer", transformer,
       {tolva_testing::TransformerEncodeModel(weights),
        tolva_testing::TransformerDecodeStepModel(weights)},
       batch);
  // Position tables cover the six steps the search may take.
  const auto positioned = tolva_testing::TransformerWeights::Random({4, 4, 1, 6}, 1);
  seed("transformer_positions", transformer,
       {tolva_testing::TransformerEncodeModel(positioned),
        tolva_testing::TransformerDecodeStepModel(positioned)},
       batch);
  // "encode.tflite" sorts before "step.tflite", so here it receives the step graph. That graph has
  // no "encode" signature, and creation fails as the check above expects.
  seed("swapped_graphs", transformer,
       {tolva_testing::TransformerDecodeStepModel(weights),
        tolva_testing::TransformerEncodeModel(weights)},
       batch);
}
