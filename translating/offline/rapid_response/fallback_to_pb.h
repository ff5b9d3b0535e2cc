// FallbackToPB: decides per sentence that the phrase-based engine, not the
// neural model, translates it: short sentences by word count, sentences
// equal to a listed text and sentences containing a listed text.
//
//   FallbackToPB fallback(rules_bytes);  // a serialized FallbackToPBRules
//   if (!fallback.rules_parsed()) LOG(ERROR) << "bad fallback rules";
//   if (fallback.Match(sentence)) TranslateWithPhraseBased(sentence);
//
// Patterns are stored in NormalizeUTF8::NormalizeForMatch form and compared
// with that form of the sentence; words are counted on the sentence as
// given. The rules come from remote configuration: a text that does not
// parse leaves no rules, and a broken rule is skipped with a warning.
// Immutable after construction; Match may run on any thread.
#ifndef TRANSLATING_OFFLINE_RAPID_RESPONSE_FALLBACK_TO_PB_H_
#define TRANSLATING_OFFLINE_RAPID_RESPONSE_FALLBACK_TO_PB_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"

namespace translating::offline {

class FallbackToPB {
 public:
  explicit FallbackToPB(absl::string_view serialized_rules);

  // True when the sentence must go to the phrase-based engine.
  bool Match(absl::string_view sentence) const;

  // False when the rules text did not parse; there are no rules then.
  bool rules_parsed() const { return rules_parsed_; }

 private:
  bool rules_parsed_ = false;
  std::vector<std::string> full_match_patterns_;
  std::vector<std::string> sub_str_patterns_;
  // The largest word-count rule; 0 when there is none.
  int32_t max_src_words_ = 0;
};

}  // namespace translating::offline

#endif  // TRANSLATING_OFFLINE_RAPID_RESPONSE_FALLBACK_TO_PB_H_
