/*
 * Finds phrases in token lists and rewrites badly translated spans according to rules parsed once
 * at construction. The two shorter ApplyRules forms lead to the list form, which normalizes the
 * tokens and runs the rules in order; each rule locates its source phrase, walks the target for
 * its bad phrase, weighs the attention and merges the span. Three structures move in lockstep
 * throughout: the visible target, its normalized twin used for matching, and the columns of the
 * alignment matrix. A change to one without the others would make later indices point at the wrong
 * tokens.
 */
#include "translating/offline/rapid_response/nmt_rapid_response.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/match.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "translating/offline/rapid_response/nmt_rapid_response_rules.pb.h"
#include "util/utf8/normalize_utf8.h"

namespace translating::offline {

using ::translating::offline::translator::base::TranslateInstance;

// Consumes the phrase token by token. For "new york" and the tokens "new", "york" with
// skip_spaces, "new" leaves " york", the space is dropped, and "york" uses up the rest, so the
// result is 2. A start at or past the end of the list gives -1.
int FindASpan(absl::Span<const std::string> tokens, int start_idx,
              absl::string_view phrase, bool skip_spaces) {
  if (phrase.empty()) return -1;
  CHECK(start_idx >= 0);
  const int num_tokens = static_cast<int>(tokens.size());
  absl::string_view rest = phrase;
  for (int i = start_idx; i < num_tokens; ++i) {
    const std::string& token = tokens[i];
    if (!token.empty() && !absl::StartsWith(rest, token)) return -1;
    // The token is already known to be a prefix of the rest, so equal sizes mean that the phrase
    // is used up exactly here.
    if (rest.size() == token.size()) return i + 1;
    rest.remove_prefix(token.size());
    if (skip_spaces) {
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
  }
  return -1;
}

// There is at most one span per start, but spans may overlap: "a a" in "a", "a", "a" gives (0,2)
// and (1,3). An empty token before the phrase also counts as a start, so two spans can share an
// end.
std::set<std::pair<int, int>> FindSpans(absl::Span<const std::string> tokens,
                                        absl::string_view phrase,
                                        bool skip_spaces) {
  std::set<std::pair<int, int>> spans;
  if (phrase.empty()) return spans;
  const int num_tokens = static_cast<int>(tokens.size());
  for (int start = 0; start < num_tokens; ++start) {
    const int end = FindASpan(tokens, start, phrase, skip_spaces);
    if (end != -1) spans.emplace(start, end);
  }
  return spans;
}

// The source and bad target are copied as they come, so they must already be in normalized form to
// match normalized tokens. Only the good target is normalized here. Members are initialized in
// declaration order, so good_target_ must stay declared before normalized_good_target_, and both
// it and bad_target_ before good_contains_bad_.
NMTRapidResponse::Rule::Rule(const NMTRapidResponseRule& rule,
                             bool skip_spaces)
    : source_(rule.source()),
      bad_target_(rule.bad_target()),
      good_target_(rule.good_target()),
      normalized_good_target_(NormalizeUTF8::NormalizeForMatch(good_target_)),
      good_contains_bad_(
          absl::StrContains(normalized_good_target_, bad_target_)),
      skip_spaces_(skip_spaces),
      attention_threshold_(rule.attention_threshold()) {}

bool NMTRapidResponse::Rule::ApplyRule(
    const std::vector<std::string>& source,
    std::vector<std::string>* match_target, std::vector<std::string>* target,
    std::vector<std::vector<float>>* align_prob) const {
  const std::set<std::pair<int, int>> source_spans =
      FindSpans(source, source_, skip_spaces_);
  if (source_spans.empty()) return false;
  bool applied = false;
  // Replacements shorten the target, so its length is read every round.
  for (int start_idx = 0; start_idx < static_cast<int>(match_target->size());
       ++start_idx) {
    const int end_idx =
        FindASpan(*match_target, start_idx, bad_target_, skip_spaces_);
    if (end_idx == -1) continue;
    CHECK(end_idx > start_idx);
    // Looked up again for each candidate, because an earlier replacement shifts the indices of all
    // tokens after it.
    if (good_contains_bad_) {
      const std::set<std::pair<int, int>> good_spans =
          FindSpans(*match_target, normalized_good_target_, skip_spaces_);
      const bool inside_good = std::any_of(
          good_spans.begin(), good_spans.end(), [&](const auto& span) {
            return span.first <= start_idx && span.second >= end_idx;
          });
      if (inside_good) continue;
    }
    // Source spans are tried by rising start and the first that reaches the threshold is enough;
    // their attentions are not added together.
    for (const auto& [source_start, source_end] : source_spans) {
      float sum = 0.0f;
      for (int j = source_start; j < source_end; ++j) {
        const std::vector<float>& row = (*align_prob)[j];
        for (int k = start_idx; k < end_idx; ++k) sum += row[k];
      }
      // The mean over the bad target tokens of the attention each pays to
      // the whole source phrase.
      const float average = sum / static_cast<float>(end_idx - start_idx);
      if (average >= attention_threshold_) {
        UpdateTarget({start_idx, end_idx}, match_target, target, align_prob);
        applied = true;
        // The span has been merged, so end_idx no longer holds. The outer loop then steps past the
        // new token, and this rule does not match its own replacement again.
        break;
      }
    }
  }
  return applied;
}

// Expects a span that is not empty and lies inside the target. A span of one token keeps all
// lengths and only swaps the text.
void NMTRapidResponse::Rule::UpdateTarget(
    const std::pair<int, int>& span, std::vector<std::string>* match_target,
    std::vector<std::string>* target,
    std::vector<std::vector<float>>* align_prob) const {
  const int span_len = span.second - span.first;
  CHECK(span_len > 0);
  const int first = span.first;
  const int last = span.second;
  // Every row shrinks, including those of source tokens outside the phrase, as all rows must stay
  // as wide as the target. A row 0, 0.6, 0.3, 0.9, 0.1 with span (1,4) becomes 0, 0.6, 0.1.
  for (std::vector<float>& row : *align_prob) {
    float sum = 0.0f;
    for (int k = first; k < last; ++k) sum += row[k];
    row[first] = sum / static_cast<float>(span_len);
    row.erase(row.begin() + first + 1, row.begin() + last);
  }
  (*target)[first] = good_target_;
  target->erase(target->begin() + first + 1, target->begin() + last);
  (*match_target)[first] = normalized_good_target_;
  // The twin gets the normalized text, so that later rules can match the replacement.
  match_target->erase(match_target->begin() + first + 1,
                      match_target->begin() + last);
}

NMTRapidResponse::NMTRapidResponse(absl::string_view serialized_rules,
                                   bool skip_spaces) {
  NMTRapidResponseRules rules;
  // The size is tested before the cast, since the parser takes an int length.
  if (serialized_rules.size() > std::numeric_limits<int>::max() ||
      !rules.ParseFromArray(serialized_rules.data(),
                            static_cast<int>(serialized_rules.size()))) {
    LOG(ERROR) << "Cannot parse the NMT rapid-response rules ("
               << serialized_rules.size()
               << " bytes); no translation is corrected.";
    return;
  }
  // Tells only that the bytes parsed; it stays true even if every rule below is dropped.
  rules_parsed_ = true;
  rules_.reserve(rules.rules_size());
  for (const NMTRapidResponseRule& rule : rules.rules()) {
    // The chain stops at the first failing test, so a rule with several faults logs one warning. A
    // threshold of exactly 1.0 or below zero is kept.
    if (rule.source().empty()) {
      LOG(WARNING) << "Rule ignored: source is empty.";
    } else if (rule.bad_target().empty()) {
      LOG(WARNING) << "Rule ignored: bad target is empty.";
    } else if (rule.good_target().empty()) {
      LOG(WARNING) << "Rule ignored: good target is empty.";
    } else if (rule.attention_threshold() > 1.0f) {
      LOG(WARNING) << "Rule ignored: attent threshold is greater than 1.0.";
    } else {
      rules_.emplace_back(rule, skip_spaces);
    }
  }
}

bool NMTRapidResponse::ApplyRules(
    absl::Span<const std::string> source, std::vector<std::string>* target,
    std::vector<std::vector<float>>* align_prob) const {
  // Without rules the call ends before the shape checks, so a matrix that does not fit is fatal
  // only when there is a rule to apply.
  if (rules_.empty()) return false;
  CHECK(align_prob->size() == source.size());
  // The rules index rows and columns without further bounds checks and rely on this shape.
  for (const std::vector<float>& row : *align_prob) {
    CHECK(row.size() == target->size());
  }
  std::vector<std::string> norm_source;
  norm_source.reserve(source.size());
  for (const std::string& token : source) {
    norm_source.push_back(NormalizeUTF8::NormalizeForMatch(token));
  }
  std::vector<std::string> match_target;
  match_target.reserve(target->size());
  for (const std::string& token : *target) {
    match_target.push_back(NormalizeUTF8::NormalizeForMatch(token));
  }
  bool applied = false;
  for (const Rule& rule : rules_) {
    // The call stands on the right of |=, so each rule runs even after an earlier one has applied.
    applied |= rule.ApplyRule(norm_source, &match_target, target, align_prob);
  }
  return applied;
}

bool NMTRapidResponse::ApplyRules(absl::Span<const std::string> source,
                                  parlux::DecodeOut* out) const {
  return ApplyRules(source, &out->tokens, &out->align_prob);
}

bool NMTRapidResponse::ApplyRules(TranslateInstance* instance) const {
  if (instance->detokenizer_output_alignment_prob.empty()) return false;
  CHECK(instance->preprocessor_output_tokens.size() >=
        instance->detokenizer_output_alignment_prob.size());
  const std::vector<std::vector<float>>& alignment =
      instance->detokenizer_output_alignment_prob;
  // A row longer than the tokens fails the size check of the list form.
  const size_t num_target =
      std::min(alignment.front().size(),
               instance->detokenizer_output_tokens.size());
  std::vector<std::string> target(
      instance->detokenizer_output_tokens.begin(),
      instance->detokenizer_output_tokens.begin() + num_target);
  // The list form edits in place, so it works on copies and the detokenizer's fields stay as they
  // were.
  std::vector<std::vector<float>> align_prob = alignment;
  const absl::Span<const std::string> source(
      instance->preprocessor_output_tokens.data(), alignment.size());
  if (!ApplyRules(source, &target, &align_prob)) return false;
  instance->rapid_response_output_tokens = std::move(target);
  instance->rapid_response_output_alignment_prob = std::move(align_prob);
  return true;
}

}  // namespace translating::offline
