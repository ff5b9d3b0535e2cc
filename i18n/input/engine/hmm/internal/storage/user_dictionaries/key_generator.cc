/*
 * Generates scored keys, as token sequences, for a target word: from the word alone, from the word
 * aligned with typed source tokens, or from the typed tokens as they are. Each token of the word
 * is replaced by its reconversion candidates (first stage), these are widened by the
 * reverse-initial expander (second stage), and CombinationGenerator turns both tables into keys.
 * Token vectors run backwards, with the first token in reading order at the end, and the index
 * arithmetic relies on it. Candidate scores are natural logs, so they add. Expansions move
 * iterators held as members, so calls on one generator must not overlap.
 */
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/key_generator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "absl/flags/flag.h"
#include "absl/log/log.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/combination_generator.h"
#include "i18n/input/engine/hmm/internal/storage/base/fast_math.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_coding_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

// This matters only for a complete source; an incomplete one that cannot be aligned gives no keys
// whatever the flag says.
ABSL_FLAG(bool, returns_empty_set_on_error, false,
          "Whether key generation gives no keys instead of falling back to the typed source "
          "tokens when the word cannot be aligned with them.");

namespace i18n_input::engine::hmm {
namespace {

using ExpandedValue = KeyGenerator::ExpandedValue;
using ExpandedValueList = KeyGenerator::ExpandedValueList;
using ExpandedValueTable = KeyGenerator::ExpandedValueTable;
using ScoredKey = KeyGenerator::ScoredKey;

// Candidates below this share of their position are dropped (about 0.1).
constexpr float kKeyGenMinLogShare = -2.3f;
constexpr int kKeyGenSecondStageHeads = 2;
constexpr int kKeyGenFirstStageHeads = 1;

// Equal as tokens: language, id and the prefix flag.
bool SameKeyGenToken(const TokenValue& a, const TokenValue& b) {
  return !a.LessThan(b) && !b.LessThan(a);
}

// ln(e^a + e^b) through the fast-math tables; a term more than 126 binary
// orders below the other adds nothing.
float KeyGenLogAdd(float a, float b) {
  // 1.442695 is 1 / ln 2 and turns natural logs into binary ones; kLn2 turns the result back. With
  // a = b = ln 0.5 the sum is -0.693 + log2(1 + 1) * 0.693 = 0, which is ln 1.
  constexpr float kLog2E = 1.442695f;
  constexpr float kLn2 = 0.6931472f;
  const float high = std::max(a, b);
  const float low = std::min(a, b);
  // Leaving early also keeps the argument of Exp2 from going below -126.
  if ((high - low) * kLog2E > 126.0f) return high;
  return high + FastMathClass::Log2(1.0f + FastMathClass::Exp2((low - high) * kLog2E)) * kLn2;
}

// Scores become shares of the list's total; shares below about 0.1 go.
void NormalizeExpandedIdList(ExpandedValueList* list) {
  // The total starts from the first element, so an empty list has to leave here.
  if (list->empty()) return;
  float total = (*list)[0].score;
  for (size_t i = 1; i < list->size(); ++i) total = KeyGenLogAdd(total, (*list)[i].score);
  // Subtracting the log of the total divides by it. Scores of ln 0.6, ln 0.3 and ln 0.05 become
  // shares of about 0.63, 0.32 and 0.05, and the last is dropped. The remaining shares are not
  // scaled up again, so they may add up to less than 1.
  for (ExpandedValue& value : *list) value.score -= total;
  list->erase(std::remove_if(list->begin(), list->end(),
                             [](const ExpandedValue& v) { return v.score < kKeyGenMinLogShare; }),
              list->end());
}

// One candidate per token, in token order, scores of repeats summed in the
// log domain. Each index keeps its direct flag (a list's flags are equal).
void DeduplicateExpandedIdList(ExpandedValueList* list) {
  // The map does two jobs: it finds repeats and it fixes the output order, which then no longer
  // depends on the order in which the expander gave the candidates.
  std::map<TokenValue, float, TokenValueComparator> merged;
  for (const ExpandedValue& value : *list) {
    auto [it, inserted] = merged.emplace(value.token, value.score);
    if (!inserted) it->second = KeyGenLogAdd(it->second, value.score);
  }
  // Writing back in place is possible because merging never makes more entries than the list had;
  // the resize below cuts off the leftover tail.
  size_t i = 0;
  for (const auto& [token, score] : merged) {
    (*list)[i].token = token;
    (*list)[i].score = score;
    ++i;
  }
  list->resize(merged.size());
}

// One candidate per position: the token itself, score 0, direct.
ExpandedValueTable ConvertToExpandedValueListVector(const std::vector<TokenValue>& tokens) {
  // A score of 0 is ln 1, so a position that has only its own token leaves the score of a key
  // unchanged.
  ExpandedValueTable table(tokens.size());
  for (size_t i = 0; i < tokens.size(); ++i) table[i].push_back({tokens[i], 0.0f, true});
  return table;
}

// Type 0 or 1 only for keys that begin (in reading order) with the source
// tokens; type 1 also needs direct tokens after them.
void MarkExpansionType(const std::vector<TokenValue>& source, bool source_is_complete,
                       std::vector<ScoredKey>* keys) {
  const size_t s = source.size();
  for (ScoredKey& key : *keys) {
    const size_t n = key.tokens.size();
    bool starts_with_source = n >= s;
    for (size_t k = 0; starts_with_source && k < s; ++k) {
      // Both vectors run backwards, so reading-order token k is found from the end. With n = 3 and
      // s = 2, key tokens 2 and 1 are compared with source tokens 1 and 0.
      starts_with_source = SameKeyGenToken(key.tokens[n - 1 - k], source[s - 1 - k]);
    }
    if (!starts_with_source) {
      key.expansion_type = 2;
      continue;
    }
    // For a complete source the matching beginning settles the type, and the direct flags are not
    // consulted.
    if (source_is_complete) {
      key.expansion_type = 0;
      continue;
    }
    // An empty source matches the beginning of any key, so it is ruled out of type 1 here.
    key.expansion_type = s > 0 ? 1 : 2;
    // Indexes below n - s are the tokens that follow the typed ones in reading order. With n = 3
    // and s = 1 these are 0 and 1, and one indirect token among them is enough for type 2.
    for (size_t i = 0; i + s < n && i < key.direct_flags.size(); ++i) {
      if (!key.direct_flags[i]) key.expansion_type = 2;
    }
  }
}

}  // namespace

KeyGenerator::ScoredKey::ScoredKey(std::vector<TokenValue> tokens, std::vector<bool> direct_flags,
                                   float score, bool direct, int expansion_type)
    : tokens(std::move(tokens)),
      direct_flags(std::move(direct_flags)),
      score(score),
      direct(direct),
      expansion_type(expansion_type) {}

// Orders by length first, then by token ids from index 0. Scores, flags and languages take no
// part, so keys with the same ids count as equal in a container that uses this order.
bool KeyGenerator::ScoredKeyComparator::operator()(const ScoredKey& a, const ScoredKey& b) const {
  if (a.tokens.size() != b.tokens.size()) return a.tokens.size() < b.tokens.size();
  for (size_t i = 0; i < a.tokens.size(); ++i) {
    const TokenValue& left = a.tokens[i];
    const TokenValue& right = b.tokens[i];
    // An id of 0 is only reported; the comparison still goes on by id, so the ordering stays
    // consistent.
    if (left.token_id() == 0 || right.token_id() == 0) {
      LOG(ERROR) << "Scored key contains invalid token. "
                 << "Left hand side token: " << left.DebugString()
                 << ", right hand side token: " << right.DebugString();
    }
    if (left.token_id() != right.token_id()) return left.token_id() < right.token_id();
  }
  return false;
}

KeyGenerator::KeyGenerator(const TokenDictionaryInterface* token_dictionary,
                           const TokenExpanderManager* expander_manager,
                           const std::string& negligible_target_chars)
    : negligible_target_chars_(negligible_target_chars) {
  RefreshData(token_dictionary, expander_manager);
}

KeyGenerator::~KeyGenerator() = default;

// A null argument keeps what was set before, so either part can be replaced alone. Both pointers
// are kept without ownership and must outlive their use here. A new manager replaces the three
// iterators as well, so none goes on walking the old one.
void KeyGenerator::RefreshData(const TokenDictionaryInterface* token_dictionary,
                               const TokenExpanderManager* expander_manager) {
  if (token_dictionary != nullptr) token_dictionary_ = token_dictionary;
  if (expander_manager == nullptr) return;
  expander_manager_ = expander_manager;
  const proto::TokenExpansionType reconversion[] = {proto::RECONVERSION};
  const proto::TokenExpansionType reverse_initial[] = {proto::REVERSE_INITIAL};
  const proto::TokenExpansionType initial[] = {proto::INITIAL};
  reconversion_it_.reset(expander_manager_->GetIterator(reconversion));
  reverse_initial_it_.reset(expander_manager_->GetIterator(reverse_initial));
  initial_it_.reset(expander_manager_->GetIterator(initial));
}

void KeyGenerator::SetNegligibleTargetChars(absl::string_view chars) {
  negligible_target_chars_ = std::string(chars);
}

// The character views point into target, not into text, so text can be cleared and refilled while
// they are in use.
bool KeyGenerator::StripAndConvertToReversedTokens(absl::string_view target, bool strip,
                                                   std::vector<TokenValue>* out) const {
  std::string text(target);
  if (strip && !negligible_target_chars_.empty()) {
    // Whole characters: a multi-byte character must not lose the bytes it
    // shares with a negligible one.
    std::vector<absl::string_view> negligible;
    string_utils::SplitToUTF8Chars(negligible_target_chars_, &negligible);
    std::vector<absl::string_view> chars;
    string_utils::SplitToUTF8Chars(target, &chars);
    text.clear();
    for (absl::string_view c : chars) {
      if (std::find(negligible.begin(), negligible.end(), c) == negligible.end()) {
        text.append(c.data(), c.size());
      }
    }
  }
  return token_coding_utils::GetReversedTokenValuesFromTargetString(token_dictionary_, text, out);
}

bool KeyGenerator::IsValid(absl::Span<const std::string> source_tokens,
                           absl::Span<const int> language_ids) const {
  if (source_tokens.size() != language_ids.size()) {
    LOG(ERROR) << "The size of language_ids and source tokens are not equal.("
               << language_ids.size() << " vs " << source_tokens.size() << ")";
    return false;
  }
  if (token_dictionary_ == nullptr) return false;
  // An unknown token language is refused only if the dictionary's own language is unknown too,
  // since nothing then tells which language is meant. A dictionary with a definite language lets
  // such tokens through.
  if (token_dictionary_->GetLanguage() == kUnknownLanguage &&
      std::find(language_ids.begin(), language_ids.end(), int{kUnknownLanguage}) !=
          language_ids.end()) {
    LOG(ERROR) << "Token dictionary manager contains multi dictionaries "
               << "but the source token language id is: UNKNOWN_LANGUAGE.";
    return false;
  }
  return true;
}

bool KeyGenerator::ConvertSourceTokens(absl::Span<const std::string> source_tokens,
                                       absl::Span<const int> language_ids,
                                       std::vector<TokenValue>* out) const {
  return token_dictionary_ != nullptr &&
         token_coding_utils::GetReversedTokenValuesFromSourceTokens(
             token_dictionary_, token_dictionary_->IsTokenStringReversed(), source_tokens,
             language_ids, out);
}

// Appends to out without clearing it, and the tests at the end look at the whole list. A caller
// that collects several expansions in one list therefore gets true as soon as it holds more than
// one candidate. A null iterator, as when no expander manager was ever given, counts as a failed
// expansion.
bool KeyGenerator::ExpandTokenValue(TokenExpanderManager::ManagerIterator* it,
                                    const TokenValue& token, float score_offset, bool direct,
                                    ExpandedValueList* out, bool accept_identity) const {
  if (it == nullptr) return false;
  it->Reset(token);
  for (; !it->Done(); it->Next()) {
    ExpandedValue expanded;
    float score = 0;
    if (!it->Get(&expanded.token, &score)) continue;
    if (token_dictionary_ != nullptr) token_dictionary_->UpdateEncodedString(&expanded.token);
    // Adding logs multiplies the weights, so the offset carries the score of the candidate being
    // expanded into its alternatives.
    expanded.score = score + score_offset;
    expanded.direct = direct;
    out->push_back(std::move(expanded));
  }
  if (out->empty()) return false;
  if (accept_identity || out->size() > 1) return true;
  // One candidate equal to the token: the expansion changed nothing.
  return !SameKeyGenToken(out->front().token, token);
}

void KeyGenerator::GenerateForNormalizedKey(const ExpandedValueTable& first_stage,
                                            std::vector<ScoredKey>* out) const {
  out->clear();
  if (first_stage.empty()) return;
  ExpandedValueTable second_stage;
  // With the second stage skipped the table stays empty, the same state that a failed expansion
  // leaves below.
  if (!skip_second_stage_) {
    second_stage.resize(first_stage.size());
    bool expanded = true;
    for (size_t i = 0; expanded && i < first_stage.size(); ++i) {
      for (const ExpandedValue& value : first_stage[i]) {
        if (!ExpandTokenValue(reverse_initial_it_.get(), value.token, value.score,
                              /*direct=*/false, &second_stage[i], /*accept_identity=*/false)) {
          expanded = false;
          break;
        }
      }
      // Different first-stage candidates can lead to the same alternative; merging adds up their
      // weights so that it appears once per position.
      DeduplicateExpandedIdList(&second_stage[i]);
    }
    // Alternatives for only some positions would give mixed keys of
    // unequal standing: none at all.
    if (!expanded) second_stage.clear();
  }
  CombinationGenerator(&first_stage, &second_stage, kKeyGenSecondStageHeads, kKeyGenFirstStageHeads)
      .Generate(out);
}

std::vector<ScoredKey> KeyGenerator::GenerateForValue(absl::string_view target) {
  std::vector<ScoredKey> keys;
  std::vector<TokenValue> tokens;
  if (!StripAndConvertToReversedTokens(target, /*strip=*/true, &tokens)) return keys;
  ExpandedValueTable first_stage(tokens.size());
  for (size_t i = 0; i < tokens.size(); ++i) {
    // One token without a real reconversion, meaning none at all or only itself, leaves the whole
    // word without keys, as a key needs a candidate at each position.
    if (!ExpandTokenValue(reconversion_it_.get(), tokens[i], 0.0f, /*direct=*/true, &first_stage[i],
                          /*accept_identity=*/false)) {
      return keys;
    }
  }
  GenerateForNormalizedKey(first_stage, &keys);
  // There are no typed tokens to compare with here, so the type follows from directness alone and
  // type 1 does not occur.
  for (ScoredKey& key : keys) key.expansion_type = key.direct ? 0 : 2;
  return keys;
}

// Needs at least as many target tokens as source tokens, which the caller checks; otherwise t - 1
// - k would wrap around. On false the table may be partly filled and must not be used.
bool KeyGenerator::AlignWithSourceTokens(const std::vector<TokenValue>& source,
                                         const std::vector<TokenValue>& target,
                                         ExpandedValueTable* first_stage) const {
  const size_t s = source.size();
  const size_t t = target.size();
  first_stage->assign(t, {});
  // Reading order: the k-th token of each is at the far end of its vector.
  for (size_t k = 0; k < s; ++k) {
    const TokenValue& typed = source[s - 1 - k];
    // With s = 2 and t = 3, target tokens 2 and 1 are paired with source tokens 1 and 0, and
    // target token 0 is left for the last loop.
    ExpandedValueList& list = (*first_stage)[t - 1 - k];
    ExpandedValueList candidates;
    if (!ExpandTokenValue(reconversion_it_.get(), target[t - 1 - k], 0.0f, /*direct=*/true,
                          &candidates, /*accept_identity=*/false)) {
      return false;
    }
    // The candidates whose alternatives include the typed token, unless one
    // is the typed token itself.
    ExpandedValueList reaching;
    bool typed_found = false;
    for (const ExpandedValue& candidate : candidates) {
      if (SameKeyGenToken(candidate.token, typed)) {
        // An exact match replaces the other candidates: what was typed is certain, so it stands
        // alone with score 0.
        list.assign(1, {typed, 0.0f, true});
        typed_found = true;
        break;
      }
      ExpandedValueList alternatives;
      // The result is ignored and identity accepted, because only the list matters here: it is
      // searched for the typed token.
      ExpandTokenValue(reverse_initial_it_.get(), candidate.token, candidate.score,
                       /*direct=*/false, &alternatives, /*accept_identity=*/true);
      for (const ExpandedValue& alternative : alternatives) {
        if (SameKeyGenToken(alternative.token, typed)) reaching.push_back(candidate);
      }
    }
    if (typed_found) continue;
    if (reaching.empty()) return false;
    // Normalizing after the filter makes the shares relative to the candidates that can explain
    // the typed token. Scores of ln 0.3 and ln 0.1 become shares of 0.75 and 0.25.
    NormalizeExpandedIdList(&reaching);
    list = std::move(reaching);
  }
  // The tokens after the typed ones take their own expansions.
  for (size_t i = 0; i + s < t; ++i) {
    if (!ExpandTokenValue(reconversion_it_.get(), target[i], 0.0f, /*direct=*/true,
                          &(*first_stage)[i], /*accept_identity=*/false)) {
      return false;
    }
  }
  return true;
}

std::vector<ScoredKey> KeyGenerator::GenerateForInitialKey(
    absl::Span<const std::string> source_tokens, absl::Span<const int> language_ids,
    absl::string_view target, bool source_is_complete) {
  std::vector<ScoredKey> keys;
  if (!IsValid(source_tokens, language_ids)) return keys;
  std::vector<TokenValue> source;
  if (!ConvertSourceTokens(source_tokens, language_ids, &source)) return keys;

  std::vector<TokenValue> tokens;
  const bool tokenized = StripAndConvertToReversedTokens(target, /*strip=*/true, &tokens);
  // An incomplete source needs the word's tokens to supply the rest of the key, while a complete
  // one can still fall back to the typed tokens.
  if (!tokenized && !source_is_complete) return keys;
  if (tokenized && !source_is_complete && tokens.size() < source.size()) return keys;

  bool aligned = false;
  ExpandedValueTable first_stage;
  // A complete source must match the word token for token. Two typed tokens against a word of
  // three are not aligned, and the typed tokens become the key unless the flag forbids it.
  if (tokenized && (!source_is_complete || tokens.size() == source.size())) {
    aligned = AlignWithSourceTokens(source, tokens, &first_stage);
  }
  if (aligned) {
    GenerateForNormalizedKey(first_stage, &keys);
  } else if (source_is_complete && !absl::GetFlag(FLAGS_returns_empty_set_on_error)) {
    GenerateForNormalizedKey(ConvertToExpandedValueListVector(source), &keys);
  }
  MarkExpansionType(source, source_is_complete, &keys);
  return keys;
}

std::vector<ScoredKey> KeyGenerator::GenerateWithoutExpansion(
    absl::Span<const std::string> source_tokens, absl::Span<const int> language_ids) {
  std::vector<ScoredKey> keys;
  std::vector<TokenValue> source;
  if (!IsValid(source_tokens, language_ids) ||
      !ConvertSourceTokens(source_tokens, language_ids, &source)) {
    return keys;
  }
  // The flags take their size from source, so they have to be made before source is moved into the
  // key.
  std::vector<bool> direct_flags(source.size(), true);
  keys.emplace_back(std::move(source), std::move(direct_flags), 1.0f, true, 0);
  return keys;
}

}  // namespace i18n_input::engine::hmm
