/*
 * Turns one language's vocabulary and morpheme lists into costs and candidate forms for pieces of
 * a word. CSMorphology::Create first parses the lists into sets and maps and stops at the first
 * repeat; only then does the scorer's Create build the object around them, so a scorer never holds
 * a half-read table. Costs prices a piece, and HasWordUsingEndMorphemes repeats its search for a
 * last piece to tell which stem was meant. NormalizeWord and the affix lookups walk the same
 * ordered tables, so their results do not depend on the order of the input lists.
 */
#include "nlp/morphology/compound_splitting/compound_splitter_scorer.h"

#include <algorithm>
#include <cmath>

#include "absl/log/log.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "i18n/utf8/encodingutils.h"
#include "util/status/status_builder.h"

namespace nlp {
namespace {

// The first two pieces of `entry` cut at '/'; `second` stays unset without
// a '/'.
void CutEntry(const std::string& entry, std::string* first, std::string* second,
              bool* has_second) {
  // A split string has at least one piece, so pieces[0] exists even for an empty entry. Pieces
  // after the second are dropped: "e/a/x" gives "e" and "a", the same as "e/a".
  std::vector<absl::string_view> pieces = absl::StrSplit(entry, '/');
  *first = std::string(pieces[0]);
  *has_second = pieces.size() > 1;
  if (*has_second) *second = std::string(pieces[1]);
}

// Stops at the first repeat and leaves the set partly filled, so the caller must discard it on
// error.
absl::Status FillSet(const google::protobuf::RepeatedPtrField<std::string>& values,
                     std::set<std::string>* set) {
  for (const std::string& value : values) {
    if (!set->insert(value).second) {
      return util::InvalidArgumentErrorBuilder() << "duplicate value: " << value;
    }
  }
  return absl::OkStatus();
}

// Affix entries: without '/' an affix stands for itself.
absl::Status FillAffixMap(const google::protobuf::RepeatedPtrField<std::string>& entries,
                          std::map<std::string, std::string>* map) {
  for (const std::string& entry : entries) {
    std::string affix, replacement;
    bool has_replacement = false;
    CutEntry(entry, &affix, &replacement, &has_replacement);
    // "un" maps to itself, while "un/" has a second piece and maps to the empty string. Testing
    // the replacement for emptiness instead of the flag would mix up the two.
    if (!has_replacement) replacement = affix;
    // Only the affix is the key, so "un/x" followed by "un" is refused although the replacements
    // differ.
    if (!map->emplace(affix, replacement).second) {
      return util::InvalidArgumentErrorBuilder() << "duplicate key: " << affix;
    }
  }
  return absl::OkStatus();
}

}  // namespace

absl::StatusOr<CSMorphology> CSMorphology::Create(const CompoundMorphemes& morphemes) {
  CSMorphology m;
  // Each table is filled only while the status is still ok, so the error returned is that of the
  // first bad list in this order.
  absl::Status status = FillSet(morphemes.joint_morphemes(), &m.joint_morphemes_);
  if (status.ok()) status = FillSet(morphemes.end_morphemes(), &m.end_morphemes_);
  if (status.ok()) status = FillSet(morphemes.stemmer_suffixes(), &m.stemmer_suffixes_);
  if (status.ok()) status = FillSet(morphemes.generation_suffixes(), &m.generation_suffixes_);
  if (status.ok()) status = FillAffixMap(morphemes.separable_suffixes(), &m.separable_suffixes_);
  if (status.ok()) status = FillAffixMap(morphemes.separable_prefixes(), &m.separable_prefixes_);
  if (!status.ok()) return status;
  for (const std::string& entry : morphemes.substitutions()) {
    // Without '/' the ending is replaced by nothing.
    std::string ending, replacement;
    bool has_replacement = false;
    CutEntry(entry, &ending, &replacement, &has_replacement);
    // One ending may have several replacements, such as "n/r" and "n/"; only the same pair twice
    // is refused. "n" and "n/" are the same pair, since both leave the replacement empty.
    if (!m.substitutions_[ending].insert(replacement).second) {
      return util::InvalidArgumentErrorBuilder()
             << "duplicate value: " << ending << "/" << replacement;
    }
  }
  return m;
}

// Does everything that can fail before the constructor runs, because a constructor cannot return a
// status.
absl::StatusOr<std::unique_ptr<CompoundSplitterScorer>> CompoundSplitterScorer::Create(
    const CompoundVocabulary& vocabulary, const WordMapper* mapper, int joint_length_limit) {
  if (mapper == nullptr) {
    return util::InvalidArgumentErrorBuilder() << "The compound splitter scorer needs a word mapper";
  }
  absl::StatusOr<CSMorphology> morphology = CSMorphology::Create(vocabulary.morphemes());
  if (!morphology.ok()) return morphology.status();
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<CompoundSplitterScorer>(new CompoundSplitterScorer(
      vocabulary, *std::move(morphology), mapper, joint_length_limit));
}

// The initializer of vocabulary_ reads language_, so language_ must stay declared before
// vocabulary_ in the class. The mapper is passed on to the vocabulary and not kept here.
CompoundSplitterScorer::CompoundSplitterScorer(const CompoundVocabulary& vocabulary,
                                               CSMorphology morphology, const WordMapper* mapper,
                                               int joint_length_limit)
    : language_(static_cast<i18n::languages::Language>(vocabulary.language())),
      morphology_(std::move(morphology)),
      vocabulary_(std::make_unique<HashedVocabulary>(language_, vocabulary, mapper)),
      word_cost_(vocabulary.weights().word_cost()),
      joint_morpheme_cost_(vocabulary.weights().joint_morpheme_cost()),
      end_morpheme_cost_(vocabulary.weights().end_morpheme_cost()),
      substitution_cost_(vocabulary.weights().substitution_cost()),
      joint_length_limit_(joint_length_limit),
      minimal_word_length_(vocabulary.minimal_word_length()) {}

// Frequent words are cheaper: with word_cost 10 a count of 100 costs about 5.39 and a count of 50
// about 6.09. The result turns negative once ln(count) exceeds word_cost.
double CompoundSplitterScorer::WordCost(uint32_t count) const {
  // A count of 0 gives an infinite cost, which is never accepted.
  return word_cost_ - std::log(static_cast<double>(count));
}

// The result is a view into `word` and lives no longer than its characters. An ending equal to the
// whole word leaves an empty view.
absl::string_view CompoundSplitterScorer::StemWithout(absl::string_view word,
                                                      absl::string_view ending) {
  if (!ending.empty() && absl::EndsWith(word, ending)) {
    return word.substr(0, word.size() - ending.size());
  }
  return word;
}

double CompoundSplitterScorer::Costs(absl::string_view word, bool is_middle, bool is_last) const {
  // Tested before the word list, so a middle piece that is both a linking element and a word gets
  // the linking cost, even if the word would be cheaper.
  if (is_middle && HasJointMorpheme(word)) return joint_morpheme_cost_;
  uint32_t count = 0;
  double cost = HasWord(word, &count) ? WordCost(count) : kMaxCost;
  if (!is_last) return cost;
  for (const std::string& ending : morphology_.end_morphemes()) {
    // An ending that does not fit gives the whole word back, which is then priced again with the
    // ending cost on top. For "türen" with the endings "en" and "n", "tür" is found and "türe" is
    // not, so the cost is that of "tür" plus end_morpheme_cost_.
    if (HasWord(StemWithout(word, ending), &count)) {
      cost = std::min(cost, end_morpheme_cost_ + WordCost(count));
    }
  }
  return cost;
}

bool CompoundSplitterScorer::HasJointMorpheme(absl::string_view word) const {
  if (morphology_.joint_morphemes().count(std::string(word)) > 0) return true;
  // Length is counted in characters, not bytes: "ü" is one character but two bytes. With a limit
  // of 0 only the empty string passes here, and a negative limit admits nothing.
  return static_cast<int64_t>(EncodingUtils::UTF8StrLen(word)) <= joint_length_limit_;
}

bool CompoundSplitterScorer::HasEndMorpheme(absl::string_view word) const {
  return morphology_.end_morphemes().count(std::string(word)) > 0;
}

// Weighs the same candidates as Costs does for a last part, but also remembers which form won and
// its count.
bool CompoundSplitterScorer::HasWordUsingEndMorphemes(absl::string_view word, std::string* found,
                                                      uint32_t* count) const {
  found->clear();
  double best = kMaxCost;
  uint32_t kept = 0;
  uint32_t n = 0;
  if (HasWord(word, &n)) {
    *found = std::string(word);
    best = WordCost(n);
    kept = n;
  }
  for (const std::string& ending : morphology_.end_morphemes()) {
    const absl::string_view stem = StemWithout(word, ending);
    if (!HasWord(stem, &n)) continue;
    const double cost = end_morpheme_cost_ + WordCost(n);
    // Strictly less, so on equal cost the whole word wins over a stem, and an earlier ending in
    // byte order over a later one.
    if (cost < best) {
      *found = std::string(stem);
      best = cost;
      kept = n;
    }
  }
  *count = kept;
  return kept != 0;
}

// The word itself comes first, then stemmed forms, then substitutions. Duplicates are kept: two
// suffixes can lead to the same form, and a caller may see it at two different costs.
void CompoundSplitterScorer::NormalizeWord(
    absl::string_view word, std::vector<std::pair<std::string, double>>* forms) const {
  forms->clear();
  forms->emplace_back(std::string(word), 0.0);
  for (const std::string& suffix : morphology_.stemmer_suffixes()) {
    VLOG(1) << "stemmer_suffix: " << suffix;
    // The suffix must be shorter than the word, so the stem is never empty.
    if (suffix.size() >= word.size() || !absl::EndsWith(word, suffix)) continue;
    const absl::string_view stem = word.substr(0, word.size() - suffix.size());
    VLOG(1) << "  STEM: " << stem;
    for (const std::string& generated : morphology_.generation_suffixes()) {
      std::string candidate = absl::StrCat(stem, generated);
      VLOG(1) << " GEN: " << candidate;
      if (static_cast<int64_t>(candidate.size()) >= minimal_word_length_) {
        forms->emplace_back(std::move(candidate), 0.0);
      }
    }
  }
  for (const auto& [ending, replacements] : morphology_.substitutions()) {
    // The ending must be shorter than the word as well. For an empty word this skips even the
    // empty ending, so its only form is itself.
    if (ending.size() >= word.size()) continue;
    // An empty ending fits each non-empty word, so "/x" appends "x".
    if (!ending.empty() && !absl::EndsWith(word, ending)) continue;
    const absl::string_view stem = word.substr(0, word.size() - ending.size());
    for (const std::string& replacement : replacements) {
      VLOG(1) << "subst morpheme: " << ending << "/" << replacement;
      std::string candidate = absl::StrCat(stem, replacement);
      VLOG(1) << " GEN: " << candidate;
      // A replacement equal to its ending, such as "en/en", would only repeat the word at a higher
      // cost.
      if (!candidate.empty() && candidate != word) {
        forms->emplace_back(std::move(candidate), substitution_cost_);
      }
    }
  }
}

// Callers must look at the first string to learn whether an affix was found, because a real affix
// can have an empty replacement.
std::pair<std::string, std::string> CompoundSplitterScorer::GetLongestSeaprableAffix(
    const std::map<std::string, std::string>& affixes, absl::string_view word, bool is_suffix) {
  std::pair<std::string, std::string> best;
  for (const auto& [affix, replacement] : affixes) {
    // The best affix starts out empty, so an empty affix in the table is never chosen. Two
    // different affixes of one length cannot both fit, so there are no ties. For "unter" the best
    // grows from "u" to "un" to "unter".
    if (affix.size() <= best.first.size()) continue;
    const bool fits = is_suffix ? absl::EndsWith(word, affix) : absl::StartsWith(word, affix);
    if (fits) best = {affix, replacement};
  }
  return best;
}

std::pair<std::string, std::string> CompoundSplitterScorer::GetLongestSeparablePrefix(
    absl::string_view word) const {
  return GetLongestSeaprableAffix(morphology_.separable_prefixes(), word, false);
}

std::pair<std::string, std::string> CompoundSplitterScorer::GetLongestSeparableSuffix(
    absl::string_view word) const {
  return GetLongestSeaprableAffix(morphology_.separable_suffixes(), word, true);
}

}  // namespace nlp
