// Translator: the offline neural translation service of one language-pair
// package. Created from the package's model settings
// ("translation_model.pb"), its pre/post-processor settings
// ("processor_spec.pb"), its model files and its neural rapid-response
// rules; translates lists of texts through pre-processing, tokenisation,
// length-bucketed batches on the model runners, detokenisation,
// rapid-response correction and post-processing.
//
//   ASSIGN_OR_RETURN(std::unique_ptr<Translator> translator,
//                    Translator::Create(model_spec, processor_spec, package_dir,
//                                       rapid_response_rules, /*num_replicas=*/1));
//   if (translator->IsLanguagePairSupported("de", "en")) {
//     ASSIGN_OR_RETURN(std::vector<base::TranslationResult> results,
//                      translator->Translate("de", "en", {"Guten Morgen."}));
//     Use(results[0].full_translation);
//   }
//
// Specs and files come from a package: file names the specs give must stay
// inside the package directory, and bad data fails Create with a status.
// With more than one replica the batches of a call run on a "translate"
// pool, one runner per worker. Callers serialise calls to one translator.
#ifndef TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_API_TRANSLATOR_H_
#define TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_API_TRANSLATOR_H_

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "file/package_dir.h"
#include "absl/synchronization/mutex.h"
#include "absl/types/span.h"
#include "translating/offline/base/translate_instance.h"
#include "translating/offline/prepostprocessor/prepostprocessor_spec.pb.h"
#include "translating/offline/translator/base/batch_dispatcher.h"
#include "translating/offline/translator/base/translation_result.h"
#include "vantor/device/mt/embedded/file_handle.h"
#include "vantor/device/mt/embedded/translation_model_spec.pb.h"

class ThreadPool;

namespace translating {
namespace offline {

class NMTRapidResponse;

namespace prepostprocessor {
class PrePostProcessor;
class SpmProcessor;
class WpmProcessor;
}  // namespace prepostprocessor

namespace translator {
namespace base {
class MTModel;
}  // namespace base

class Translator {
 public:
  using TranslationModelSpec = vantor::device::mt::embedded::TranslationModelSpec;
  using PrePostProcessorSpec = prepostprocessor::PrePostProcessorSpec;
  using FileHandleMap = vantor::device::mt::embedded::FileHandleMap;

  // Maps the files the specs name below `model_dir` (a name that is
  // absolute, has a ".." component or a storage scheme is INVALID_ARGUMENT
  // and nothing is opened), then as the map overload.
  static absl::StatusOr<std::unique_ptr<Translator>> Create(
      TranslationModelSpec spec, PrePostProcessorSpec processor_spec,
      absl::string_view model_dir, absl::string_view nmt_rapid_response_rules,
      int32_t num_replicas);
  // The same below an open package directory, whose descriptor every name
  // is opened below.
  static absl::StatusOr<std::unique_ptr<Translator>> Create(
      TranslationModelSpec spec, PrePostProcessorSpec processor_spec,
      const file::PackageDir& package, absl::string_view nmt_rapid_response_rules,
      int32_t num_replicas);
  // From files keyed by the names the specs use. Adds one sub-sentence
  // splitter per config to the processor spec, then loads. A replica count
  // below 1 counts as 1.
  static absl::StatusOr<std::unique_ptr<Translator>> Create(
      TranslationModelSpec spec, PrePostProcessorSpec processor_spec,
      const FileHandleMap& file_handles, absl::string_view nmt_rapid_response_rules,
      int32_t num_replicas);

  ~Translator();
  Translator(const Translator&) = delete;
  Translator& operator=(const Translator&) = delete;

  // Both codes normalised; whether the package serves them.
  bool IsLanguagePairSupported(absl::string_view source, absl::string_view target) const;

  // Up to `count` words of the source language, each the text of one piece
  // of the source vocabulary, their ids spread evenly from the first to the
  // last; pieces with no text of their own (control pieces, the unknown
  // piece) are left out. For a check that reaches every part of the
  // vocabulary that text can reach.
  std::vector<std::string> SourceVocabularySample(size_t count) const;

  // Whether `word`, pre-processed as the pair's text is, is one piece of the
  // source vocabulary: a word the model knows whole, not one it spells out
  // piece by piece. False for a pair the package does not serve.
  bool KnowsSourceWord(absl::string_view source_language, absl::string_view target_language,
                       absl::string_view word) const;

  // One result per text, in order. INVALID_ARGUMENT for a code the package
  // does not serve (the source is checked first); any failure of a step
  // fails the call and gives no results. A text longer than the model takes
  // is cut into units between words, whose translations are joined by a
  // space; a word longer than a unit comes back as written, whole.
  // `continuing[i]` says that texts[i] continues a sentence (a piece of a
  // long one), whose start post-processing does not write as a sentence's.
  //   Translate("fr", "en", {"La maison https://example.org/un/chemin/assez/long"})
  //   // full_translation "The house https://example.org/un/chemin/assez/long"
  absl::StatusOr<std::vector<base::TranslationResult>> Translate(
      absl::string_view source_language, absl::string_view target_language,
      absl::Span<const absl::string_view> texts, const std::vector<bool>& continuing = {});

  // The steps of Translate. Codes are normalised ones.
  absl::StatusOr<base::TranslationResult> PreprocessAndTokenize(absl::string_view source,
                                                                absl::string_view target,
                                                                absl::string_view text);
  absl::Status TranslateOneBatch(int32_t replica,
                                 const std::vector<base::TranslateInstance*>& batch);
  absl::Status DetokenizeAndRapidResponse(base::TranslateInstance* instance);
  void PostProcess(absl::string_view text, base::TranslationResult& result,
                   bool continues_sentence = false);

  // One row per source token (word-piece ids from `source_starts` on), one
  // entry per target token: the attention between their ids, summed over
  // the source ids and averaged over the target ids. Untouched when either
  // start list is empty.
  static void InduceTokenAlignment(absl::Span<const int32_t> source_starts,
                                   absl::Span<const int32_t> target_starts,
                                   absl::Span<const std::vector<float>> attention,
                                   std::vector<std::vector<float>>* alignment);
  // `out` = the target tokens with each one holding "<unk>" replaced by the
  // source token it attends most. One that attends none (a model without
  // attention, or one whose attention misses) takes the next source token
  // that `source_unknown` (one flag per source token; shorter means false)
  // marks as holding an unknown piece, in order, since the model leaves
  // what it does not know where it stands. A source token is copied once:
  // "" when it was taken already or none is left. True when any was
  // replaced.
  static bool ReplaceUnkTokens(absl::Span<const std::string> source_tokens,
                               const std::vector<bool>& source_unknown,
                               absl::Span<const std::string> target_tokens,
                               absl::Span<const std::vector<float>> alignment,
                               std::vector<std::string>* out);

  // The processor spec with the splitters Create added. Their tokenizer is
  // named by the handle under which the translator shared its loaded source
  // model while the splitters were built; the handle names nothing now.
  const PrePostProcessorSpec& processor_spec() const { return processor_spec_; }
  const base::BatchDispatcherSpec& batch_spec() const { return batch_spec_; }
  int32_t num_replicas() const { return num_replicas_; }

 private:
  Translator(TranslationModelSpec spec, PrePostProcessorSpec processor_spec,
             FileHandleMap file_handles, absl::string_view nmt_rapid_response_rules,
             int32_t num_replicas);

  absl::Status Load();
  absl::Status LoadLanguages();
  absl::Status CreateSpmProcessors();
  absl::Status CreateWpmProcessors();
  // Refuses, from the files' bytes before anything is built from them, a
  // source vocabulary longer than the model's input embedding and a target
  // vocabulary longer than its output layer, or, of word pieces, shorter.
  absl::Status CheckVocabularyCounts() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  // Refuses a beam search whose end id is not the target vocabulary's end.
  absl::Status CheckTargetEnd() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  // The pieces of the source vocabulary (SentencePiece or word pieces).
  int64_t SourcePieceCount() const;
  // Refuses batch bounds below 1.
  absl::Status CheckBatchBounds() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  absl::Status RunBatches(std::vector<std::vector<base::TranslateInstance*>>& batches);

  TranslationModelSpec model_spec_;
  PrePostProcessorSpec processor_spec_;
  FileHandleMap file_handles_;
  const std::string nmt_rapid_response_rules_;
  base::BatchDispatcherSpec batch_spec_;
  absl::Mutex mutex_;
  std::set<std::string> source_languages_;
  std::set<std::string> target_languages_;
  std::unique_ptr<prepostprocessor::PrePostProcessor> prepostprocessor_;
  std::shared_ptr<prepostprocessor::WpmProcessor> source_wpm_processor_;
  std::shared_ptr<prepostprocessor::WpmProcessor> target_wpm_processor_;
  // The source processors are shared with the splitters that measure with them.
  std::shared_ptr<prepostprocessor::SpmProcessor> source_spm_processor_;
  std::shared_ptr<prepostprocessor::SpmProcessor> target_spm_processor_;
  const int32_t num_replicas_;
  std::vector<std::unique_ptr<base::MTModel>> models_;
  std::unique_ptr<ThreadPool> thread_pool_;
  std::unique_ptr<NMTRapidResponse> nmt_rapid_response_;
};

}  // namespace translator
}  // namespace offline
}  // namespace translating

#endif  // TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_API_TRANSLATOR_H_
