// Fixed code-point classes that decide how a one-character token is spaced:
// quotes, brackets, sentence punctuation, digits and Latin letters.
//
//   CharClasses::IsOpenQuote(0x201C);   // true
//   CharClasses::IsDigit("٣");          // true: one character, in the class
//   CharClasses::IsDigit("12");         // false: more than one character
//
// The string forms hold only for a text of exactly one UTF-8 character.
#ifndef TOLVA_NLP_POSTPROC_INTERNAL_CHAR_CLASSES_H_
#define TOLVA_NLP_POSTPROC_INTERNAL_CHAR_CLASSES_H_

#include "absl/strings/string_view.h"

class CharClasses {
 public:
  static bool IsPunctuation(int cp);
  static bool IsDigit(int cp);
  static bool IsOpenQuote(int cp);
  static bool IsCloseQuote(int cp);
  static bool IsStartSentencePunctuation(int cp);  // ¡ and ¿
  static bool IsEndSentencePunctuation(int cp);
  static bool IsOpenExpressionPunctuation(int cp);
  static bool IsCloseExpressionPunctuation(int cp);
  static bool IsOpenPunctuation(int cp);
  static bool IsClosePunctuation(int cp);
  static bool IsLeadingSentencePunctuation(int cp);
  static bool IsTrailingSentencePunctuation(int cp);
  static bool IsLatin(int cp);

  static bool IsPunctuation(absl::string_view s);
  static bool IsDigit(absl::string_view s);
  static bool IsOpenQuote(absl::string_view s);
  static bool IsCloseQuote(absl::string_view s);
  static bool IsStartSentencePunctuation(absl::string_view s);
  static bool IsEndSentencePunctuation(absl::string_view s);
  static bool IsOpenExpressionPunctuation(absl::string_view s);
  static bool IsCloseExpressionPunctuation(absl::string_view s);
  static bool IsOpenPunctuation(absl::string_view s);
  static bool IsClosePunctuation(absl::string_view s);
  static bool IsLeadingSentencePunctuation(absl::string_view s);
  static bool IsTrailingSentencePunctuation(absl::string_view s);
  static bool IsLatin(absl::string_view s);
};

#endif  // TOLVA_NLP_POSTPROC_INTERNAL_CHAR_CLASSES_H_
