// CompoundSplitter: splits closed compounds into their member words before
// translation, per language, from the compound vocabularies of a language
// pair's package.
//
//   ASSIGN_OR_RETURN(std::unique_ptr<nlp::CompoundSplitter> splitter,
//                    nlp::CompoundSplitter::Create(vocabularies));
//   std::vector<std::string> parts;
//   splitter->Split("Haustür", i18n::languages::GERMAN, &parts);   // Haus, Tür
//   std::string text = "Die Haustür";
//   splitter->SplitAndReplace(i18n::languages::GERMAN, &text);     // "Die Haus Tür"
//
// The cheapest segmentation is found by dynamic programming over the
// word's characters: a member costs word_cost - ln(count), linking
// elements and inflected forms have costs of their own, separable affixes
// are cut off first, and listed exception words are never split. The parts
// get the capitalisation of the input word.
//
// Vocabularies come from packages: data that breaks their rules (two for
// one language, repeated morphemes) is refused by Create with
// InvalidArgument. After construction the splitter is read-only; every
// operation is const and may run on several threads at once.
#ifndef TOLVA_NLP_MORPHOLOGY_COMPOUND_SPLITTING_COMPOUND_SPLITTER_H_
#define TOLVA_NLP_MORPHOLOGY_COMPOUND_SPLITTING_COMPOUND_SPLITTER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"
#include "nlp/morphology/compound_splitting/compound_splitter_scorer.h"
#include "nlp/morphology/compound_splitting/compound_splitting.pb.h"
#include "nlp/morphology/compound_splitting/word_mapper.h"

namespace nlp {

struct CompoundSplitterOptions {
  // A linking element found between two parts is appended to the part
  // before it instead of being dropped.
  bool attach_joint_morphemes = false;
};

class CompoundSplitter {
 public:
  // One scorer per vocabulary; the message is not referenced afterwards.
  static absl::StatusOr<std::unique_ptr<CompoundSplitter>> Create(
      const CompoundVocabularies& vocabularies);

  CompoundSplitter(const CompoundSplitter&) = delete;
  CompoundSplitter& operator=(const CompoundSplitter&) = delete;

  bool IsSupportedLanguage(i18n::languages::Language language) const;
  // False, after an error log, for a code that names no language.
  bool IsSupportedLanguage(absl::string_view language_code) const;
  // Null for a language without vocabulary.
  const CompoundSplitterScorer* GetScorer(i18n::languages::Language language) const;

  // Splits one word. False with `parts` empty for an unsupported language,
  // an exception word, a word too short or without any segmentation; true
  // with `parts` empty for a word that is best left whole. `parts` are the
  // chosen forms in the word's capitalisation, `normalized_parts` the same
  // lower-case with the vocabulary form of the last part.
  // `found_joint_morphemes` (may be null) gets the linking elements.
  bool Split(absl::string_view word, i18n::languages::Language language,
             const CompoundSplitterOptions& options, std::vector<std::string>* parts,
             std::vector<std::string>* normalized_parts,
             std::vector<std::string>* found_joint_morphemes) const;
  bool Split(absl::string_view word, i18n::languages::Language language,
             std::vector<std::string>* parts) const;
  // False, after an error log, for a code that names no language.
  bool Split(absl::string_view word, absl::string_view language_code,
             std::vector<std::string>* parts) const;

  // Splits every word of the tab-separated lines of `text` and rewrites it
  // with the parts separated by single spaces (runs of spaces become one).
  // True when any word was split; false, text unchanged, for a language
  // without vocabulary.
  bool SplitAndReplace(i18n::languages::Language language, const CompoundSplitterOptions& options,
                       std::string* text) const;
  bool SplitAndReplace(i18n::languages::Language language, std::string* text) const;
  bool SplitAndReplace(absl::string_view language_code, std::string* text) const;

 private:
  explicit CompoundSplitter(std::unique_ptr<WordMapper> word_mapper);
  absl::Status CreateScorers(const CompoundVocabularies& vocabularies);

  absl::flat_hash_map<i18n::languages::Language, std::unique_ptr<CompoundSplitterScorer>> scorers_;
  absl::flat_hash_set<std::pair<i18n::languages::Language, uint32_t>> exceptions_;
  std::unique_ptr<WordMapper> word_mapper_;
};

}  // namespace nlp

#endif  // TOLVA_NLP_MORPHOLOGY_COMPOUND_SPLITTING_COMPOUND_SPLITTER_H_
