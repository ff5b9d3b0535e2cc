// PrePostProcessor: the text processing around the offline translator's
// neural model. Before translation a sentence becomes sub-sentence units by
// the pre-processing steps its language pair's config names; after
// translation the period the pipeline appended is removed again and the
// target language's post-processor runs.
//
//   ASSIGN_OR_RETURN(std::unique_ptr<PrePostProcessor> processor,
//                    PrePostProcessor::Create(spec, /*skip_postprocessor=*/false));
//   for (const PreProcessorOutput& unit : processor->Preprocess("de", "en", text)) {
//     Translate(unit.surface_text);
//   }
//   std::string out = processor->Postprocess("de", "en", text, joined, has_period_trick);
//
// Configs are keyed by the normalised codes of their pair, "src.tgt", or
// "default" for the config with both codes empty; a pair without a config of
// its own takes "default", and without that passes through unprocessed.
// The spec comes from a package: a repeated config label or a component that
// cannot be built fails Create. Preprocess and Postprocess have no error
// result: a failing step is logged and the text passes on unprocessed.
// After Create the processor only reads and may serve several threads.
#ifndef TOLVA_TRANSLATING_OFFLINE_PREPOSTPROCESSOR_PREPOSTPROCESSOR_H_
#define TOLVA_TRANSLATING_OFFLINE_PREPOSTPROCESSOR_PREPOSTPROCESSOR_H_

#include <memory>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "translating/offline/prepostprocessor/prepostprocessor_spec.pb.h"

namespace nlp {
class ExtendedPreprocessor;
}  // namespace nlp

namespace translating {
namespace offline {
namespace prepostprocessor {

// The package file that holds the pre/post-processing steps.
inline constexpr char kPrePostProcessorSpecFile[] = "processor_spec.pb";

// One sub-sentence unit of a pre-processed sentence.
struct PreProcessorOutput {
  // The pipeline appended a sentence-final period that the translation
  // must lose again.
  bool has_period_trick = false;
  // The unit's text as the user entered it.
  std::string raw_text;
  // The unit's tokens joined by single spaces.
  std::string surface_text;
  // The unit was cut from the one before it inside a word longer than a
  // unit, and goes on with that word. Never where a character of a script
  // written without spaces stands at the cut: any of them may end a word.
  bool continues_word = false;
  // The unit was cut from the one before it inside a run without white
  // space, between a sign that one ends with and a letter: its answer
  // follows that one's without a space, as a word read apart from its sign
  // does within a unit.
  bool follows_sign = false;
};

class PrePostProcessor {
 public:
  // `skip_postprocessor`: Postprocess stops after removing the period (the
  // translator sets it for SentencePiece models).
  static absl::StatusOr<std::unique_ptr<PrePostProcessor>> Create(
      const PrePostProcessorSpec& spec, bool skip_postprocessor);

  ~PrePostProcessor();
  PrePostProcessor(const PrePostProcessor&) = delete;
  PrePostProcessor& operator=(const PrePostProcessor&) = delete;

  // The config of the pair, else the default one, else null.
  const PrePostProcessorSpec::Config* GetConfigForLangPair(absl::string_view source_language,
                                                           absl::string_view target_language) const;

  // The units of `source_text`, in order; one unit holding the whole text
  // when the pair has no config or a step fails.
  std::vector<PreProcessorOutput> Preprocess(absl::string_view source_language,
                                             absl::string_view target_language,
                                             absl::string_view source_text) const;

  // The translation without the appended period (when `has_period_trick`)
  // and post-processed for the target language. An empty text gives "", a
  // target the language enumeration does not know the text unchanged.
  // `source_language` is not used. A text that continues a sentence (a
  // piece of a long one) has no sentence start to write as one.
  std::string Postprocess(absl::string_view source_language, absl::string_view target_language,
                          absl::string_view source_text, absl::string_view text_to_postprocess,
                          bool has_period_trick, bool continues_sentence = false) const;

 private:
  explicit PrePostProcessor(bool skip_postprocessor);

  absl::Status Init(const PrePostProcessorSpec& spec);

  // Into lang_pair_to_config_, which is not changed after Init.
  const PrePostProcessorSpec::Config* default_config_ = nullptr;
  absl::flat_hash_map<std::string, PrePostProcessorSpec::Config> lang_pair_to_config_;
  const bool skip_postprocessor_;
  std::unique_ptr<nlp::ExtendedPreprocessor> preprocessor_;
};

}  // namespace prepostprocessor
}  // namespace offline
}  // namespace translating

#endif  // TOLVA_TRANSLATING_OFFLINE_PREPOSTPROCESSOR_PREPOSTPROCESSOR_H_
