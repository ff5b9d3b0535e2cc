// Folds text to a canonical form, character by character: a pair table
// joins Japanese voicing marks with their kana (and two Ethiopic wordspaces
// into "."), then a one-character table maps compatibility forms, script
// digits and punctuation to plain ones and deletes diacritics.
//
//   nlp::UnicodeNormalizer::NormalizeString("ｶﾞ");      // "ガ"
//   nlp::UnicodeNormalizer::NormalizeString("\u060C");  // ","
//
// The result serves as a look-up key and to judge whether a token is
// ASCII-like; it is not meant for display. Tables are built on first use and
// shared by all threads.
//
// A text an engine may copy untranslated is folded keeping its combining
// marks:
//
//   nlp::UnicodeNormalizer::NormalizeStringKeepingMarks("g\u0303\u060C");  // "g\u0303,"
#ifndef TOLVA_NLP_COMMON_UNICODE_NORMALIZER_H_
#define TOLVA_NLP_COMMON_UNICODE_NORMALIZER_H_

#include <string>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/string_view.h"

namespace nlp {

class UnicodeNormalizer {
 public:
  static std::string NormalizeString(absl::string_view s);

  // NormalizeString, except that the combining marks the table deletes stay
  // where they stand, on a letter or on none: what an engine copies keeps
  // every mark it was written with.
  static std::string NormalizeStringKeepingMarks(absl::string_view s);

  // Two characters (UTF-8) to their replacement: 131 entries.
  static const absl::flat_hash_map<std::string, std::string>& GetTwoCharMap();
  // Code point to its replacement (possibly empty): 1,882 entries.
  static const absl::flat_hash_map<int, std::string>& GetMap();
};

}  // namespace nlp

#endif  // TOLVA_NLP_COMMON_UNICODE_NORMALIZER_H_
