// Helpers for the post-processing side of the segment model: the separator
// between two output tokens as recorded in token annotations, the segment
// flags "partial sentence" and "title or headline", and character tests of
// the post-processors.
//
//   nlp::PostprocUtilities::SetSeparator("-", &left, &right);
//   nlp::PostprocUtilities::GetSeparator(left, right);   // "-"
//   nlp::PostprocUtilities::StartsWithLowerCase("  (hello");  // true
#ifndef TOLVA_NLP_POSTPROC_INTERNAL_POSTPROC_UTILITIES_H_
#define TOLVA_NLP_POSTPROC_INTERNAL_POSTPROC_UTILITIES_H_

#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"
#include "nlp/preproc/text/preproc_text.h"
#include "nlp/preproc/segments/segment.pb.h"

namespace nlp {

inline constexpr char kDefaultSeparator[] = " ";

// What decides the separator before and after one output token.
struct UserOutputToken {
  UserOutputToken() = default;
  // From the segment token's annotations and, when not null, the legacy
  // token that stands for it (its flags and raw text).
  UserOutputToken(const ::Token* legacy, const Token& token, int index);

  bool attach_to_next = false;
  bool legacy_no_space_after = false;
  bool has_preceding_space = false;
  bool legacy_space_before = false;
  std::string separator = kDefaultSeparator;
  int32_t rift_group = -1;
  int32_t index = 0;
  std::string text;
};

class PostprocUtilities {
 public:
  static std::string GetSeparator(const UserOutputToken& left, const UserOutputToken& right);
  static std::string GetSeparator(const Token& left, const Token& right);
  // Records `separator` in the annotations of both (required) tokens so
  // that GetSeparator gives it back.
  static void SetSeparator(absl::string_view separator, Token* left, Token* right);
  static bool IsDefaultSeparator(absl::string_view separator) { return separator == " "; }
  static std::string GetDefaultSeparator() { return kDefaultSeparator; }

  static bool IsTitleOrHeadline(const Segment& segment);
  static void SetTitleOrHeadline(bool value, Segment* segment);
  static bool IsPartialSentence(const Segment& segment);
  static void SetPartialSentence(bool value, Segment* segment);

  // Sentence punctuation, quotes and brackets, also ", " style texts with a
  // space on each side.
  static bool IsPunctuation(absl::string_view text);
  // False for null or empty text.
  static bool IsGeorgian(const char* text);
  // Whether the first letter after white space, punctuation and symbols
  // ("«", "…", "€", an emoji) is lower case (Georgian never is).
  static bool StartsWithLowerCase(absl::string_view text);
};

}  // namespace nlp

#endif  // TOLVA_NLP_POSTPROC_INTERNAL_POSTPROC_UTILITIES_H_
