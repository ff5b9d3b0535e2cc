/*
 * Turns a serialized rule message into two pattern lists and one word limit, then tests sentences
 * against them. The constructor sorts each usable rule into one of these three members, and Match
 * only reads them, trying the word count on the raw sentence first, then equality and containment
 * on a single normalized copy. One hit is enough, so the rules combine as a logical "or".
 */
#include "translating/offline/rapid_response/fallback_to_pb.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "absl/log/log.h"
#include "absl/strings/match.h"
#include "absl/strings/string_view.h"
#include "translating/offline/rapid_response/fallback_to_pb_rules.pb.h"
#include "util/utf8/normalize_utf8.h"

namespace translating::offline {
namespace {

// Whether the sentence has at most `max_words` runs of non-space bytes.
// U+0020 is one byte that never occurs inside a longer UTF-8 sequence.
bool HasAtMostWords(absl::string_view sentence, int32_t max_words) {
  int32_t words = 0;
  bool in_word = false;
  for (const char c : sentence) {
    if (c == ' ') {
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      // Stops at the first word past the limit, so a long sentence is not scanned to its end. With
      // a limit of 3, "a  b c" counts 3 and passes, while "a b c d" returns false at "d".
      if (++words > max_words) return false;
    }
  }
  return true;
}

}  // namespace

FallbackToPB::FallbackToPB(absl::string_view serialized_rules) {
  FallbackToPBRules rules;
  // ParseFromArray takes an int length, so a larger size is turned away before the cast could
  // change it.
  if (serialized_rules.size() > std::numeric_limits<int>::max() ||
      !rules.ParseFromArray(serialized_rules.data(),
                            static_cast<int>(serialized_rules.size()))) {
    LOG(ERROR) << "Cannot parse the fallback-to-phrase-based rules ("
               << serialized_rules.size() << " bytes); no sentence falls back.";
    return;
  }
  rules_parsed_ = true;
  for (const FallbackToPBRule& rule : rules.rules()) {
    switch (rule.sub_rule_case()) {
      case FallbackToPBRule::kSubStrMatch: {
        const FallbackToPBRule::SubStrMatchRule& match = rule.sub_str_match();
        // An empty pattern would send every sentence to the phrase-based
        // engine.
        if (match.source_pattern().empty()) {
          LOG(WARNING) << "Rule ignored: source pattern is empty.";
          break;
        }
        (match.full_match() ? full_match_patterns_ : sub_str_patterns_)
            .push_back(match.source_pattern());
        break;
      }
      case FallbackToPBRule::kMaxSrcWords:
        if (rule.max_src_words() <= 0) {
          LOG(WARNING) << "Rule ignored: max_src_words " << rule.max_src_words()
                       << " is not above 0.";
          break;
        }
        // Limits of 2 and 5 leave 5 in either order; a sentence within the smaller limit is within
        // the larger one too.
        max_src_words_ = std::max(max_src_words_, rule.max_src_words());
        break;
      case FallbackToPBRule::SUB_RULE_NOT_SET:
        LOG(WARNING) << "Rule not set.";
        break;
    }
  }
}

bool FallbackToPB::Match(absl::string_view sentence) const {
  if (max_src_words_ == 0 && full_match_patterns_.empty() &&
      sub_str_patterns_.empty()) {
    return false;
  }
  // An empty or all-space sentence has zero words, so it matches whenever a limit is set.
  if (max_src_words_ > 0 && HasAtMostWords(sentence, max_src_words_)) {
    return true;
  }
  // With only a word limit there is nothing to compare, so the normalized copy is not built.
  if (full_match_patterns_.empty() && sub_str_patterns_.empty()) return false;
  const std::string normalized = NormalizeUTF8::NormalizeForMatch(sentence);
  for (const std::string& pattern : full_match_patterns_) {
    if (normalized == pattern) return true;
  }
  for (const std::string& pattern : sub_str_patterns_) {
    if (absl::StrContains(normalized, pattern)) return true;
  }
  return false;
}

}  // namespace translating::offline
