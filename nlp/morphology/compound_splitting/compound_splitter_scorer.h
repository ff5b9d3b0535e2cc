// CompoundSplitterScorer: one language's costs for the compound splitter:
// which strings are words of the vocabulary and at what cost, which are
// linking elements and endings, the forms under which a piece of a word is
// looked up, and the separable prefixes and suffixes.
//
//   ASSIGN_OR_RETURN(std::unique_ptr<CompoundSplitterScorer> scorer,
//                    CompoundSplitterScorer::Create(vocabulary, mapper, 0));
//   double cost = scorer->Costs("haus", /*is_middle=*/false, /*is_last=*/false);
//   // word_cost - ln(count of "haus"), or kMaxCost when it is no word
//
// CSMorphology holds the morpheme lists in byte-wise order, which decides
// the order of candidate forms. Lists come from package data: a repeated
// entry is refused with "duplicate value: " or "duplicate key: ". Read-only
// after construction; every operation is const and thread-safe.
#ifndef TOLVA_NLP_MORPHOLOGY_COMPOUND_SPLITTING_COMPOUND_SPLITTER_SCORER_H_
#define TOLVA_NLP_MORPHOLOGY_COMPOUND_SPLITTING_COMPOUND_SPLITTER_SCORER_H_

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"
#include "nlp/morphology/compound_splitting/compound_splitting.pb.h"
#include "nlp/morphology/compound_splitting/hashed_vocabulary.h"
#include "nlp/morphology/compound_splitting/word_mapper.h"

namespace nlp {

class CSMorphology {
 public:
  // The tables of `morphemes`; InvalidArgument "duplicate value: " (sets,
  // substitution pairs) or "duplicate key: " (affix maps) for a repeat.
  static absl::StatusOr<CSMorphology> Create(const CompoundMorphemes& morphemes);

  const std::set<std::string>& joint_morphemes() const { return joint_morphemes_; }
  const std::set<std::string>& end_morphemes() const { return end_morphemes_; }
  const std::set<std::string>& stemmer_suffixes() const { return stemmer_suffixes_; }
  const std::set<std::string>& generation_suffixes() const { return generation_suffixes_; }
  const std::map<std::string, std::string>& separable_suffixes() const {
    return separable_suffixes_;
  }
  const std::map<std::string, std::string>& separable_prefixes() const {
    return separable_prefixes_;
  }
  const std::map<std::string, std::set<std::string>>& substitutions() const {
    return substitutions_;
  }

 private:
  std::set<std::string> joint_morphemes_;
  std::set<std::string> end_morphemes_;
  std::set<std::string> stemmer_suffixes_;
  std::set<std::string> generation_suffixes_;
  std::map<std::string, std::string> separable_suffixes_;
  std::map<std::string, std::string> separable_prefixes_;
  std::map<std::string, std::set<std::string>> substitutions_;
};

class CompoundSplitterScorer {
 public:
  // The cost of what cannot be used: the largest finite double.
  static constexpr double kMaxCost = std::numeric_limits<double>::max();

  // `mapper` is borrowed and must outlive the scorer; null is
  // InvalidArgument, as are broken morpheme lists. A string of at most
  // `joint_length_limit` characters also counts as a linking element.
  static absl::StatusOr<std::unique_ptr<CompoundSplitterScorer>> Create(
      const CompoundVocabulary& vocabulary, const WordMapper* mapper, int joint_length_limit);

  // The cost of `word` as a part: a linking element in the middle costs
  // joint_morpheme_cost; a vocabulary word word_cost - ln(count); a last
  // part may also be a word after an ending, at end_morpheme_cost more.
  double Costs(absl::string_view word, bool is_middle, bool is_last) const;
  bool HasJointMorpheme(absl::string_view word) const;
  bool HasEndMorpheme(absl::string_view word) const;
  bool HasWord(absl::string_view word) const { return vocabulary_->HasWord(word); }
  bool HasWord(absl::string_view word, uint32_t* count) const {
    return vocabulary_->HasWord(word, count);
  }
  // The cheapest vocabulary form of a last part (itself or without an
  // ending) in `found`, with its count; false (found empty) when none.
  bool HasWordUsingEndMorphemes(absl::string_view word, std::string* found,
                                uint32_t* count) const;
  // The forms under which `word` is looked up, each with its extra cost:
  // itself, stems with generation suffixes, and substitutions.
  void NormalizeWord(absl::string_view word,
                     std::vector<std::pair<std::string, double>>* forms) const;
  // (affix, replacement) of the longest separable affix the word begins
  // (ends) with, case-sensitively; two empty strings when none.
  std::pair<std::string, std::string> GetLongestSeparablePrefix(absl::string_view word) const;
  std::pair<std::string, std::string> GetLongestSeparableSuffix(absl::string_view word) const;

  i18n::languages::Language language() const { return language_; }
  const HashedVocabulary& vocabulary() const { return *vocabulary_; }
  int minimal_word_length() const { return minimal_word_length_; }

 private:
  CompoundSplitterScorer(const CompoundVocabulary& vocabulary, CSMorphology morphology,
                         const WordMapper* mapper, int joint_length_limit);

  static std::pair<std::string, std::string> GetLongestSeaprableAffix(
      const std::map<std::string, std::string>& affixes, absl::string_view word, bool is_suffix);
  // `word` without `ending` when it is not empty and ends the word, else
  // the whole word.
  static absl::string_view StemWithout(absl::string_view word, absl::string_view ending);
  double WordCost(uint32_t count) const;

  i18n::languages::Language language_;
  CSMorphology morphology_;
  std::unique_ptr<HashedVocabulary> vocabulary_;
  double word_cost_;
  double joint_morpheme_cost_;
  double end_morpheme_cost_;
  double substitution_cost_;
  int joint_length_limit_;
  int minimal_word_length_;
};

}  // namespace nlp

#endif  // TOLVA_NLP_MORPHOLOGY_COMPOUND_SPLITTING_COMPOUND_SPLITTER_SCORER_H_
