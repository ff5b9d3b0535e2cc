/*
 * Loads a scorer and a set of exception keys per language, then cuts words into the cheapest chain
 * of parts. Split rejects exception words, removes separable affixes from the original spelling,
 * lower-cases what remains and searches it from left to right, keeping the best cost and a back
 * pointer for each character position. The chain is read off backwards, linking elements are
 * dropped or attached, and the input's capitalisation is put back last. The other Split overloads
 * and SplitAndReplace all end up in that one search.
 */
#include "nlp/morphology/compound_splitting/compound_splitter.h"

#include <algorithm>

#include "absl/log/log.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "i18n/languages/language_utils.h"
#include "i18n/utf8/letter.h"
#include "i18n/utf8/strutil.h"
#include "util/hash/fingerprint.h"
#include "util/status/status_builder.h"
#include "util/utf8/unicode/unilib.h"

namespace nlp {
namespace {

// A step of the search: where the part ending here begins (-1: none) and
// the form chosen for it.
struct BackPointer {
  // Stays -1 for a position that no chain reaches and for position 0. When the affixes use up the
  // whole word there are no characters left, and the final check reads exactly that entry.
  int32_t start = -1;
  std::string part;
};

// Search pieces are at most this many characters.
constexpr int kMaxPartLength = 50;

bool CodeToLanguage(absl::string_view code, i18n::languages::Language* language) {
  if (LanguageFromCode(code, language)) return true;
  LOG(ERROR) << "Could not get Language enum from code: " << code;
  return false;
}

// Exception hashes are narrowed to 32 bits when loaded, so the key has to be narrowed the same way
// or the lookup would miss. The word must already be mapped, which makes exceptions independent of
// case.
uint32_t ExceptionKey(absl::string_view mapped_word) {
  return static_cast<uint32_t>(
      FingerprintInterleavedImplementation(mapped_word.data(), mapped_word.size()));
}

// Gives the parts the capitalisation class of `word`.
void CapitalizeLike(absl::string_view word, std::vector<std::string>* parts) {
  switch (GetCapitalizationFromUTF8String(word.data(), static_cast<int>(word.size()))) {
    case 0:
      for (std::string& part : *parts) part = UniLib::ToLower(part);
      return;
    case 1:
      for (std::string& part : *parts) UTF8UpperString(&part);
      return;
    case 2:
      for (std::string& part : *parts) UTF8UpperFirstChar(&part);
      return;
    case 3:
      // This class is decided by the first character alone: upper-case gives every part an
      // upper-case first letter, otherwise all parts are lowered.
      if (UTF8IsFirstCharUpper(word.data(), static_cast<int>(word.size()))) {
        for (std::string& part : *parts) UTF8UpperFirstChar(&part);
      } else {
        for (std::string& part : *parts) part = UniLib::ToLower(part);
      }
      return;
    default:
      VLOG(1) << "Keep word " << word << " lowercased";
      return;
  }
}

}  // namespace

CompoundSplitter::CompoundSplitter(std::unique_ptr<WordMapper> word_mapper)
    : word_mapper_(std::move(word_mapper)) {}

absl::StatusOr<std::unique_ptr<CompoundSplitter>> CompoundSplitter::Create(
    const CompoundVocabularies& vocabularies) {
  absl::StatusOr<std::unique_ptr<WordMapper>> mapper =
      WordMapper::Create(WordMapper::kLowercaseAllLanguages);
  if (!mapper.ok()) return mapper.status();
  // The constructor is private, so std::make_unique cannot reach it. The mapper has to be in place
  // before CreateScorers, which hands a pointer to it to each scorer.
  std::unique_ptr<CompoundSplitter> splitter(new CompoundSplitter(*std::move(mapper)));
  const absl::Status created = splitter->CreateScorers(vocabularies);
  if (!created.ok()) return created;
  return splitter;
}

absl::Status CompoundSplitter::CreateScorers(const CompoundVocabularies& vocabularies) {
  for (const CompoundVocabulary& vocabulary : vocabularies.vocabularies()) {
    const auto language = static_cast<i18n::languages::Language>(vocabulary.language());
    VLOG(1) << "Add vocab for: " << LanguageName(language) << "\t"
            << vocabulary.hashed_words_size();
    // Checked before anything of this vocabulary is stored, so a second one can neither replace a
    // scorer nor add exceptions to it.
    if (scorers_.contains(language)) {
      return util::InvalidArgumentErrorBuilder()
             << "duplicate compound vocabulary for language " << vocabulary.language() << " ("
             << LanguageName(language) << ")";
    }
    for (uint64_t hash : vocabulary.exception_hashes()) {
      exceptions_.emplace(language, static_cast<uint32_t>(hash));
    }
    // The mapper is only lent to the scorer; the splitter keeps ownership.
    absl::StatusOr<std::unique_ptr<CompoundSplitterScorer>> scorer =
        CompoundSplitterScorer::Create(vocabulary, word_mapper_.get(), 0);
    if (!scorer.ok()) return scorer.status();
    scorers_.emplace(language, *std::move(scorer));
  }
  return absl::OkStatus();
}

bool CompoundSplitter::IsSupportedLanguage(i18n::languages::Language language) const {
  return scorers_.contains(language);
}

bool CompoundSplitter::IsSupportedLanguage(absl::string_view language_code) const {
  i18n::languages::Language language;
  // The order matters: language has no value until the code lookup succeeds, and && then skips the
  // second call.
  return CodeToLanguage(language_code, &language) && IsSupportedLanguage(language);
}

// The scorer still belongs to the splitter, so the pointer must not outlive it.
const CompoundSplitterScorer* CompoundSplitter::GetScorer(
    i18n::languages::Language language) const {
  const auto found = scorers_.find(language);
  return found == scorers_.end() ? nullptr : found->second.get();
}

bool CompoundSplitter::Split(absl::string_view word, i18n::languages::Language language,
                             std::vector<std::string>* parts) const {
  std::vector<std::string> normalized_parts;
  return Split(word, language, CompoundSplitterOptions(), parts, &normalized_parts, nullptr);
}

bool CompoundSplitter::Split(absl::string_view word, absl::string_view language_code,
                             std::vector<std::string>* parts) const {
  // An unknown code returns before the main overload could clear the output.
  parts->clear();
  i18n::languages::Language language;
  if (!CodeToLanguage(language_code, &language)) return false;
  return Split(word, language, parts);
}

bool CompoundSplitter::Split(absl::string_view word, i18n::languages::Language language,
                             const CompoundSplitterOptions& options,
                             std::vector<std::string>* parts,
                             std::vector<std::string>* normalized_parts,
                             std::vector<std::string>* found_joint_morphemes) const {
  parts->clear();
  if (found_joint_morphemes != nullptr) found_joint_morphemes->clear();
  const CompoundSplitterScorer* scorer = GetScorer(language);
  if (scorer == nullptr) {
    VLOG(1) << "Unsupported language " << LanguageName(language);
    return false;
  }

  const std::string lower = word_mapper_->MapWord(language, word);
  const uint32_t key = ExceptionKey(lower);
  VLOG(5) << "HASH: " << lower << "\t" << key;
  // Tested on the whole word before affixes are cut, so a listed word stays whole even if it
  // starts with a separable prefix.
  if (exceptions_.contains(std::make_pair(language, key))) {
    VLOG(1) << "Word " << word << " found in exception list";
    return false;
  }

  // Separable affixes match the word in its own spelling and case.
  const auto [prefix, prefix_out] = scorer->GetLongestSeparablePrefix(word);
  absl::string_view rest = word.substr(prefix.size());
  // Searched in what the prefix left over, so the two affixes cannot overlap.
  const auto [suffix, suffix_out] = scorer->GetLongestSeparableSuffix(rest);
  rest.remove_suffix(suffix.size());
  const std::string stem = word_mapper_->MapWord(language, rest);
  VLOG(1) << "SEPARABLE PREFIX: " << prefix << " " << prefix_out;
  VLOG(1) << "SEPARABLE SUFFIX: " << suffix << " " << suffix_out;
  VLOG(1) << "Preprocessed input text: " << stem;

  // Positions count characters, not bytes: "haustür" has 7 characters in 8 bytes. The pieces point
  // into stem, which must stay unchanged during the search. SkipEmpty makes an empty stem give no
  // pieces instead of one empty piece.
  const std::vector<absl::string_view> chars =
      absl::StrSplit(stem, UTF8StringUtils::FixedUTF8Length(1), absl::SkipEmpty());
  const int n = static_cast<int>(chars.size());
  // A split needs room for two parts of minimal length: with a minimum of 4, a stem of 7
  // characters is turned away. A cut affix already counts as a split, so the limit does not apply
  // then.
  if (n < 2 * scorer->minimal_word_length() && prefix.empty() && suffix.empty()) {
    VLOG(1) << "CS WORD TOO SHORT";
    return false;
  }

  constexpr double kMaxCost = CompoundSplitterScorer::kMaxCost;
  // Entry i is the cheapest cost of covering the first i characters, and kMaxCost means not
  // reachable. For "haustür", entry 4 covers "haus" and entry 7 the whole word.
  std::vector<double> cost(n + 1, kMaxCost);
  std::vector<BackPointer> back(n + 1);
  cost[0] = 0;
  const int max_length = std::min(scorer->vocabulary().GetMaximalWordLength(), kMaxPartLength);
  std::vector<std::pair<std::string, double>> forms;
  for (int start = 0; start < n; ++start) {
    // No chain ends here, so none can go on from here. Parts always run forward, so the cost of a
    // start is final by the time the loop gets to it.
    if (cost[start] == kMaxCost) continue;
    std::string piece;
    // Looks at the best chain up to this point only, as one back pointer is kept per position.
    const bool after_joint = scorer->HasJointMorpheme(back[start].part);
    for (int end = start + 1; end <= std::min(start + max_length, n); ++end) {
      piece.append(chars[end - 1].data(), chars[end - 1].size());
      const bool is_last = end == n;
      // Neither the first nor the last part counts as a middle one, so the rule against
      // neighbouring linking elements never applies to them.
      const bool is_middle = start > 0 && !is_last;
      scorer->NormalizeWord(piece, &forms);
      // A piece may have several forms, each with an extra cost. The chosen form is what gets
      // stored, so a part can be spelled differently from the input.
      for (const auto& [form, extra] : forms) {
        double c = scorer->Costs(form, is_middle, is_last) + extra;
        // No two linking elements in a row.
        if (is_middle && after_joint && scorer->HasJointMorpheme(form)) c = kMaxCost;
        bool acceptable = c < kMaxCost;
        // A last part with an end morpheme may not directly follow a linking element.
        if (is_last && scorer->HasEndMorpheme(form)) acceptable = acceptable && !after_joint;
        // On a tie the chain found first stays. Starts are tried in ascending order, so that is
        // the one with the longer last part.
        if (acceptable && cost[start] + c < cost[end]) {
          VLOG(3) << "localcosts: " << c << " " << form;
          cost[end] = cost[start] + c;
          back[end] = {start, form};
        }
      }
    }
  }

  if (back[n].start == -1 && prefix.empty() && suffix.empty()) {
    VLOG(1) << "CS NOTHING FOUND";
    return false;
  }
  // Covers both -1, where the stem has no segmentation or is empty, and 0, where a single part
  // spans all of it.
  if (back[n].start <= 0) {
    // At most one part: only the separable affixes split the word.
    if (!prefix.empty()) {
      if (!prefix_out.empty()) parts->push_back(prefix_out);
      if (!stem.empty()) parts->push_back(stem);
      if (!suffix.empty() && !suffix_out.empty()) parts->push_back(suffix_out);
      VLOG(1) << "CS WORD CAN BE EXPLAINED WITH SEPARABLE AFFIXES";
    } else if (!suffix.empty()) {
      if (!stem.empty()) parts->push_back(stem);
      if (!suffix_out.empty()) parts->push_back(suffix_out);
      VLOG(1) << "CS WORD CAN BE EXPLAINED WITH SEPARABLE AFFIXES";
    } else {
      VLOG(1) << "CS WORD CAN BE EXPLAINED BUT NO SPLITS FOUND";
    }
    return true;
  }

  VLOG(2) << "Scores for word " << word;
  std::vector<std::string> chain;
  // Walks from the end to position 0, so parts come out last first: for "haustür" cut at 4, "tür"
  // and then "haus". The reverse iterators below restore the order.
  for (int end = n; end > 0; end = back[end].start) {
    VLOG(2) << back[end].part << ":" << cost[end];
    chain.push_back(back[end].part);
  }
  if (!prefix.empty() && !prefix_out.empty()) parts->push_back(prefix_out);
  parts->insert(parts->end(), chain.rbegin(), chain.rend());
  if (!suffix.empty() && !suffix_out.empty()) parts->push_back(suffix_out);

  // Linking elements are looked for strictly between the first and last part, which takes at least
  // three.
  if (parts->size() >= 3) {
    bool previous_joint = false;
    for (size_t i = 1; i + 1 < parts->size(); ++i) {
      std::string& part = (*parts)[i];
      VLOG(1) << "Compound part: " << part;
      if (scorer->HasJointMorpheme(part)) {
        // With "s" as a linking element, "arbeit", "s", "zimmer" becomes "arbeits", "zimmer" here,
        // or "arbeit", "zimmer" without the option. The text must be used before the part is
        // cleared below.
        if (options.attach_joint_morphemes) (*parts)[i - 1] += part;
        if (found_joint_morphemes != nullptr) found_joint_morphemes->push_back(part);
        part.clear();
        previous_joint = true;
      } else {
        // An empty entry marks a middle part with no linking element before it. With s as the
        // linking element, a, b, s, c records "" and "s", while a, s, b, c records just "s".
        if (found_joint_morphemes != nullptr && !previous_joint) {
          found_joint_morphemes->push_back("");
        }
        previous_joint = false;
      }
    }
  }
  // Drops the emptied linking elements (and cuts parts that hold spaces).
  *parts = absl::StrSplit(absl::StrJoin(*parts, " "), ' ', absl::SkipEmpty());

  // Copied before the capitalisation step, so these parts keep their lower-case forms. Only the
  // last part can carry an ending and is swapped for the form the scorer finds.
  if (normalized_parts != nullptr) {
    *normalized_parts = *parts;
    if (!normalized_parts->empty()) {
      std::string found;
      uint32_t count = 0;
      scorer->HasWordUsingEndMorphemes(normalized_parts->back(), &found, &count);
      normalized_parts->back() = found;
    }
  }
  // Comes last because the scorer lookups above work on the forms as the search chose them.
  CapitalizeLike(word, parts);
  return true;
}

bool CompoundSplitter::SplitAndReplace(i18n::languages::Language language,
                                       const CompoundSplitterOptions& options,
                                       std::string* text) const {
  if (!IsSupportedLanguage(language)) return false;
  bool any = false;
  // Empty fields are kept, so joining restores the same number of tabs.
  std::vector<std::string> lines = absl::StrSplit(*text, '\t');
  std::vector<std::string> parts;
  std::vector<std::string> normalized_parts;
  for (std::string& line : lines) {
    VLOG(1) << line;
    std::vector<std::string> words = absl::StrSplit(line, ' ', absl::SkipEmpty());
    for (std::string& word : words) {
      // The result is not used, since it is also true for a word best left whole. Whether there
      // are parts decides, and Split clears them on every call, so nothing carries over from the
      // previous word.
      Split(word, language, options, &parts, &normalized_parts, nullptr);
      if (parts.empty()) continue;
      word = absl::StrJoin(parts, " ");
      any = true;
    }
    line = absl::StrJoin(words, " ");
  }
  *text = absl::StrJoin(lines, "\t");
  VLOG(1) << *text;
  return any;
}

bool CompoundSplitter::SplitAndReplace(i18n::languages::Language language,
                                       std::string* text) const {
  return SplitAndReplace(language, CompoundSplitterOptions(), text);
}

bool CompoundSplitter::SplitAndReplace(absl::string_view language_code, std::string* text) const {
  i18n::languages::Language language;
  if (!CodeToLanguage(language_code, &language)) return false;
  return SplitAndReplace(language, text);
}

}  // namespace nlp
