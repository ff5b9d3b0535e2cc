// Decides whether a sentence boundary lies between two neighbouring
// white-space-separated pieces of Thai, Lao, Khmer or Burmese text, where
// white space separates phrases as well as sentences.
//
//   ThaiSentenceBreaker breaker;
//   breaker.ShouldBeBroken(left, right, "noneshort");
//   breaker.Break(input, "noneshort add_periods", true, &output);
//
// Strategy strings name strategies by words they contain: "noneshort" or
// "after25ng" pick the rule, "add_periods" lets Break close sentences with
// a period. Stateless after construction; one breaker may be shared.
#ifndef TOLVA_NLP_PREPROC_SEGMENTATION_THAI_SENTENCE_BREAKER_H_
#define TOLVA_NLP_PREPROC_SEGMENTATION_THAI_SENTENCE_BREAKER_H_

#include <string>

#include "absl/strings/string_view.h"
#include "nlp/preproc/text/preproc_text.h"

class UnicodeText;
namespace i18n_utils {
class UnicodeSet;
}

class ThaiSentenceBreaker {
 public:
  ThaiSentenceBreaker();
  virtual ~ThaiSentenceBreaker();
  ThaiSentenceBreaker(const ThaiSentenceBreaker&) = delete;
  ThaiSentenceBreaker& operator=(const ThaiSentenceBreaker&) = delete;

  // Regroups the units of `input` into sentence units in `output`. With
  // `check_letters`, neighbours that both lack applicable letters are
  // always separated and the others by ShouldBeBroken.
  virtual void Break(const PreProcText& input, const std::string& strategy, bool check_letters,
                     PreProcText* output);
  // Empty pieces never break. A strategy with neither "noneshort" nor
  // "after25ng" is a programming error (fatal).
  virtual bool ShouldBeBroken(const std::string& left, const std::string& right,
                              const std::string& strategy);
  // The units' tokens joined with nothing between them.
  virtual bool ShouldBeBroken(const TextUnit& left, const TextUnit& right,
                              const std::string& strategy);
  virtual bool ShouldAddPeriodAfter(const TextUnit& unit, const std::string& strategy);
  // Fewer than 13 characters.
  virtual bool IsShort(const UnicodeText& text);
  virtual bool IsParen(const UnicodeText& text);
  // Ends in ".", "!", ";" or "?".
  virtual bool EndsWithSentenceEnd(const UnicodeText& text);
  virtual bool EndsWithPunctuation(const UnicodeText& text);
  virtual bool EndsWithPeriod(const UnicodeText& text);

  bool HasStrategy(absl::string_view name, absl::string_view strategy) const;
  // Holds a Thai, Lao, Khmer or Myanmar letter.
  bool ContainsApplicableLetter(absl::string_view text) const;

 private:
  i18n_utils::UnicodeSet* applicable_letters_;
};

#endif  // TOLVA_NLP_PREPROC_SEGMENTATION_THAI_SENTENCE_BREAKER_H_
