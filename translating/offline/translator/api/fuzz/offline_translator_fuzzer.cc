// A translator from a package's two specification files, over the files of
// the tiny test package (testing/packages/tiny_translator_package) written once into
// a scratch directory. Input: a switch byte, fields holding the model spec
// and the processor spec, then the text. By default each field is merged
// into the tiny package's own spec, so that most inputs still make a
// translator (bit 0 and bit 1 take the model and the processor spec alone);
// bit 2 asks for two replicas. Creation fails with a status or gives a
// translator that answers with results for every text or a status. Search
// lengths, beams and sizes are capped, so that a run stays short.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/packages/tiny_translator_package.h"
#include "translating/offline/translator/api/translator.h"
#include "translating/offline/translator/hybrid/fuzz/cap_runner_params.h"

namespace {

using translating::offline::translator::Translator;

struct OfflineTranslatorFuzzPackage {
  std::string dir;
  tolva_testing::TinyTranslatorPackage package;
};

const OfflineTranslatorFuzzPackage& GetOfflineTranslatorFuzzPackage() {
  static const auto* fuzz_package = [] {
    auto* p = new OfflineTranslatorFuzzPackage;
    p->dir = tolva_fuzz::ScratchDir() + "/tiny_de_en";
    p->package = tolva_testing::WriteTinyTranslatorPackage(p->dir, {});
    return p;
  }();
  return *fuzz_package;
}

void CapTranslatorSpec(Translator::TranslationModelSpec* spec) {
  if (spec->has_model_params()) {
    auto* params = spec->mutable_model_params();
    params->set_max_sequence_length(std::clamp(params->max_sequence_length(), -1, 16));
    params->set_max_batch_size(std::clamp(params->max_batch_size(), -1, 4));
  }
  if (spec->has_hybrid_model_params()) {
    tolva_fuzz::CapRunnerParams(spec->mutable_hybrid_model_params());
  }
}

}  // namespace

TOLVA_FUZZ_TARGET(offline_translator_fuzzer) {
  tolva_fuzz::QuietLogs();
  const OfflineTranslatorFuzzPackage& fuzz_package = GetOfflineTranslatorFuzzPackage();
  const tolva_testing::TinyTranslatorPackage& package = fuzz_package.package;
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t switches = in.Byte();
  Translator::TranslationModelSpec model_spec;
  if (!(switches & 1)) model_spec = package.model_spec;
  if (!model_spec.MergeFromString(in.Field())) return 0;
  Translator::PrePostProcessorSpec processor_spec;
  if (!(switches & 2)) processor_spec = package.processor_spec;
  if (!processor_spec.MergeFromString(in.Field())) return 0;
  CapTranslatorSpec(&model_spec);
  const std::string text(in.Rest());

  absl::StatusOr<std::unique_ptr<Translator>> translator =
      Translator::Create(model_spec, processor_spec, fuzz_package.dir, "",
                         (switches & 4) ? 2 : 1);
  if (!translator.ok()) return 0;
  FUZZ_CHECK((*translator)->batch_spec().length_ub >= 1);
  FUZZ_CHECK((*translator)->batch_spec().batch_size_ub >= 1);
  if (processor_spec.source_languages().empty() || processor_spec.target_languages().empty()) {
    return 0;
  }
  const std::string& source = processor_spec.source_languages(0);
  const std::string& target = processor_spec.target_languages(0);
  FUZZ_CHECK((*translator)->IsLanguagePairSupported(source, target));
  const std::vector<absl::string_view> texts = {text, "", text};
  absl::StatusOr<std::vector<translating::offline::translator::base::TranslationResult>> results =
      (*translator)->Translate(source, target, texts);
  if (results.ok()) FUZZ_CHECK(results->size() == texts.size());
  return 0;
}
