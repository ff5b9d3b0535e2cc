// Seed inputs of offline_translator_fuzzer, prepostprocessor_fuzzer.
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/packages/tiny_translator_package.h"
#include "translating/offline/prepostprocessor/prepostprocessor_spec.pb.h"
#include "vantor/device/mt/embedded/translation_model_spec.pb.h"

namespace {

namespace fs = std::filesystem;
using tolva_fuzz::DeterministicBytes;
using tolva_fuzz::EncodeField;
using tolva_fuzz::Seed;

}  // namespace

// Writes the tiny package only to obtain its specs, then emits seeds for two fuzzers through one
// lambda each.
TOLVA_FUZZ_SEEDS(OfflineTranslatorSeeds) {
  // The process id keeps seed writers running at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("tolva_seeds_" + std::to_string(getpid()));
  const tolva_testing::TinyTranslatorPackage package =
      tolva_testing::WriteTinyTranslatorPackage(dir.string(), {});
  // The seeds below use just the specs held in memory, so the files can go already.
  fs::remove_all(dir);
  using translating::offline::prepostprocessor::PrePostProcessorSpec;

  auto ppp = [](const std::string& name, uint8_t switches, const PrePostProcessorSpec& spec,
                const std::string& source, const std::string& target, const std::string& text) {
    Seed("translating/offline/prepostprocessor", "prepostprocessor_fuzzer", name,
         std::string(1, static_cast<char>(switches)) + EncodeField(DeterministicBytes(spec)) +
             EncodeField(source) + EncodeField(target) + text);
  };
  ppp("tiny", 0, package.processor_spec, "de", "en", "Guten Morgen");
  ppp("tiny_other_pair", 1, package.processor_spec, "fr", "hy", "Bonjour :");
  // Without its languages the first config no longer names a pair, and the seed then asks for
  // pt-BR to de.
  PrePostProcessorSpec fallback = package.processor_spec;
  fallback.mutable_configs(0)->clear_source_language();
  fallback.mutable_configs(0)->clear_target_language();
  ppp("default_config", 2, fallback, "pt-BR", "de", "Ol\xC3\xA1 mundo");
  PrePostProcessorSpec splitter;
  splitter.add_preproc_components(
      "PreprocSubSentenceSplitter/split:max_length=3:todo=\"lc\":"
      "epp_components=\"PreprocLowercaser/lc:activate_languages=\"");
  auto* config = splitter.add_configs();
  config->set_source_language("de");
  config->set_target_language("en");
  config->add_preproc_source_todos("split");
  // Six words against a max_length of 3, so that the splitter has something to cut.
  ppp("splitter", 0, splitter, "de", "en", "eins zwei drei vier f\xC3\xBCnf sechs");

  // The layout follows the order in which the fuzzer reads: switch byte, model field, processor
  // field, then the rest as text.
  auto translator = [](const std::string& name, uint8_t switches, const std::string& model,
                       const std::string& processor, const std::string& text) {
    Seed("translating/offline/translator/api", "offline_translator_fuzzer", name,
         std::string(1, static_cast<char>(switches)) + EncodeField(model) +
             EncodeField(processor) + text);
  };
  // Empty fields merge nothing, which leaves the package's own specs as they are.
  translator("tiny", 0, "", "", "Guten Morgen. Wie geht es dir?");
  // Switch 4 is bit 2, which asks for two replicas.
  translator("tiny_two_replicas", 4, "", "", "hallo welt das haus ist klein der hund ist gross");
  // Words written against brackets, quotes, signs and CJK punctuation.
  translator("signs", 0, "", "",
             "Das \"Haus\" (klein)-Hund #welt \xE6\x97\xA5\xE6\x9C\xAC\xE3\x80\x81ja "
             "http://a.de/haus");
  // Words that only start like a known word, beside a hyphen or a slash,
  // and no-break and thin spaces between words.
  translator("known_starts_and_spaces", 0, "", "",
             "Das Hausboot-Fahrt ist\xE2\x80\xAFklein,\xC2\xA0" "derzeit hund/hundefutter "
             "l'haus 12\xC2\xA0kg");
  // Switch 3 sets bits 0 and 1, so nothing is merged into the package's specs and both have to be
  // given whole.
  translator("whole_specs", 3, DeterministicBytes(package.model_spec),
             DeterministicBytes(package.processor_spec), "Danke");
  vantor::device::mt::embedded::TranslationModelSpec dynamic;
  // The one field set is merged over the package's model spec, and the other parameters stay.
  dynamic.mutable_hybrid_model_params()->mutable_inference_params()->set_dynamic_size(true);
  translator("dynamic_sizes", 0, DeterministicBytes(dynamic), "", "ja nein");
  // The file name climbs out of the package directory; Create checks names before it opens any
  // file.
  vantor::device::mt::embedded::TranslationModelSpec outside;
  (*outside.mutable_hybrid_model_params()->mutable_model_files())["encode"] = "../encode.tflite";
  translator("leaves_package", 0, DeterministicBytes(outside), "", "ja");
  // Merging appends to a repeated field, so de-DE joins the package's source languages.
  // LoadLanguages then refuses the spec, either for a duplicate after normalizing or because the
  // count no longer matches the model spec's.
  PrePostProcessorSpec twice;
  twice.add_source_languages("de-DE");
  translator("duplicate_source", 0, "", DeterministicBytes(twice), "ja");
}
