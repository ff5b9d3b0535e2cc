// NMTRapidResponse: corrects known bad neural translations after decoding.
// A rule names a source phrase, a bad target phrase and its replacement; when
// the source phrase occurs in the source tokens, the bad phrase in the target
// tokens, and the bad span's mean attention onto an occurrence of the source
// phrase reaches the rule's threshold, the bad span becomes one token holding
// the replacement and the alignment matrix shrinks to match.
//
//   NMTRapidResponse rapid_response(rules_bytes, /*skip_spaces=*/true);
//   if (rapid_response.ApplyRules(source_words, decode_out.get())) { ... }
//
// Source and bad target phrases are stored in NormalizeForMatch form and
// compared with that form of each token. With `skip_spaces` a phrase is
// spelled by space-separated tokens ("a b" by "a", "b"); without it the
// tokens' bytes must concatenate to it (SentencePiece pieces).
//
// The rules come from remote configuration: a text that does not parse
// leaves no rules, and an invalid rule is dropped with a warning.
// Immutable after construction; ApplyRules keeps its working data per call,
// so one corrector may serve several threads.
#ifndef TRANSLATING_OFFLINE_RAPID_RESPONSE_NMT_RAPID_RESPONSE_H_
#define TRANSLATING_OFFLINE_RAPID_RESPONSE_NMT_RAPID_RESPONSE_H_

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "nlp/parlux/decode_out.h"
#include "translating/offline/base/translate_instance.h"

namespace translating::offline {

class NMTRapidResponseRule;

// The end index (exclusive) of the span of `tokens` that starts at
// `start_idx` and spells `phrase`, or -1. Empty tokens inside the span add
// nothing; with `skip_spaces` spaces after each token's bytes are skipped.
// `start_idx` must not be negative.
int FindASpan(absl::Span<const std::string> tokens, int start_idx,
              absl::string_view phrase, bool skip_spaces);

// Every (start, end) span of `tokens` that spells `phrase`, ordered by start.
std::set<std::pair<int, int>> FindSpans(absl::Span<const std::string> tokens,
                                        absl::string_view phrase,
                                        bool skip_spaces);

class NMTRapidResponse {
 public:
  class Rule {
   public:
    Rule(const NMTRapidResponseRule& rule, bool skip_spaces);

    // Replaces, left to right, each occurrence of the bad target in
    // `match_target` whose mean attention onto an occurrence of the source
    // phrase in `source` reaches the threshold. `target` and `align_prob`
    // change in step with `match_target`. True when anything was replaced.
    bool ApplyRule(const std::vector<std::string>& source,
                   std::vector<std::string>* match_target,
                   std::vector<std::string>* target,
                   std::vector<std::vector<float>>* align_prob) const;

    // Makes the target tokens [span.first, span.second) one token holding
    // the good target; each alignment row gets their mean in their place.
    void UpdateTarget(const std::pair<int, int>& span,
                      std::vector<std::string>* match_target,
                      std::vector<std::string>* target,
                      std::vector<std::vector<float>>* align_prob) const;

    const std::string& source() const { return source_; }
    const std::string& bad_target() const { return bad_target_; }
    const std::string& good_target() const { return good_target_; }
    float attention_threshold() const { return attention_threshold_; }

   private:
    std::string source_;
    std::string bad_target_;
    std::string good_target_;
    std::string normalized_good_target_;
    // A good target around the bad one must not be replaced again.
    bool good_contains_bad_;
    bool skip_spaces_;
    float attention_threshold_;
  };

  NMTRapidResponse(absl::string_view serialized_rules, bool skip_spaces);

  // Applies every rule in order, each seeing the changes of the ones before.
  // `align_prob` has one row per source token and each row one entry per
  // target token (fatal otherwise). True when a rule changed the target.
  bool ApplyRules(absl::Span<const std::string> source,
                  std::vector<std::string>* target,
                  std::vector<std::vector<float>>* align_prob) const;
  // The same on the legacy decoder's tokens and attention matrix.
  bool ApplyRules(absl::Span<const std::string> source, parlux::DecodeOut* out) const;
  // The same on a detokenized instance; only when a rule applied, sets its
  // rapid-response tokens and alignment.
  bool ApplyRules(translator::base::TranslateInstance* instance) const;

  // False when the rules text did not parse; there are no rules then.
  bool rules_parsed() const { return rules_parsed_; }
  const std::vector<Rule>& rules() const { return rules_; }

 private:
  bool rules_parsed_ = false;
  std::vector<Rule> rules_;
};

}  // namespace translating::offline

#endif  // TRANSLATING_OFFLINE_RAPID_RESPONSE_NMT_RAPID_RESPONSE_H_
