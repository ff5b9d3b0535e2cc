// UniversalPreprocessor2, the universal preprocessor engine: for now its
// character normalisation and token splitting. Rule components work on a
// normalised copy of each input token (punctuation, digits and full-width
// forms of many scripts folded to ASCII, white space and invisible
// separators turned into spaces, half-width katakana made full width); the
// offsets that NormalizeCharacters records take their tokens back to the
// input's own bytes.
//
//   const UniversalPreprocessor2 upp;
//   auto [normalized, offsets] = upp.NormalizeCharacters(language, "ＡＢＣ１２３");
//   // normalized "ABC123"; offsets[1] == 3: 'B' comes from input byte 3
//   std::list<Token> tokens = ...;   // over `normalized`
//   tokens = upp.UnNormalizeCharacters("ＡＢＣ１２３", offsets, 0, tokens);
//
// Whole texts are normalised for display (and Malayalam chillus made atomic)
// by the static Normalize. Everything is const after construction and may be
// used from several threads.
#ifndef TOLVA_NLP_PREPROC_UPP2_UNIVERSAL_PREPROCESSOR2_H_
#define TOLVA_NLP_PREPROC_UPP2_UNIVERSAL_PREPROCESSOR2_H_

#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"
#include "nlp/preproc/internal/preproc_segment.h"

class OffsetMap;

namespace nlp {
namespace universal_preprocessor {

class UniversalPreprocessor2 {
 public:
  UniversalPreprocessor2();
  UniversalPreprocessor2(const UniversalPreprocessor2&) = delete;
  UniversalPreprocessor2& operator=(const UniversalPreprocessor2&) = delete;

  // The normalised text and, for each of its characters, at the position
  // of its first byte, the input byte it comes from (-1 inside characters
  // and past the end); the entry at the text's length holds the input's
  // length. The offsets have 4 entries per input byte. An ill-formed input
  // byte becomes U+FFFD (three bytes) mapped to that one byte. The language
  // is not consulted.
  std::pair<std::string, std::vector<int32_t>> NormalizeCharacters(
      i18n::languages::Language language, absl::string_view text) const;

  // `tokens` (over the normalised text) with the input's bytes as texts and
  // their input offsets plus `base`. A token that does not start and end on
  // a mapped position keeps its text and gets the raw offsets (possibly -1),
  // logged as "Bad token".
  std::list<Token> UnNormalizeCharacters(absl::string_view input,
                                         const std::vector<int32_t>& offsets, int32_t base,
                                         const std::list<Token>& tokens) const;

  // Replaces `*it` in `tokens` by `new_tokens`: each with ASCII white space
  // stripped, its own is_fixed, and offsets that run on from the replaced
  // token's begin. Returns the first inserted token, or with `after` the
  // token that followed the replaced one. New tokens that do not add up to
  // the replaced token are logged as an invalid splice; an empty splice is
  // logged and changes nothing.
  std::list<Token>::iterator SplitToken(const std::vector<Token>& new_tokens,
                                        std::list<Token>* tokens, std::list<Token>::iterator it,
                                        bool after) const;

  // Normalize(UNKNOWN_LANGUAGE, text, nullptr, false).
  static void Normalize(std::string* text);
  // Ill-formed bytes become spaces, then the text is normalised for display
  // (edits recorded in `offset_map` when given), and for MALAYALAM or
  // `malayalam` the chillu letters are made atomic. BURMESE and HAWAIIAN
  // are not supported: logged, and the text is left as it was.
  static void Normalize(i18n::languages::Language language, std::string* text,
                        OffsetMap* offset_map, bool malayalam);

 private:
  void FillNormalizationMap();

  // Code point to the code point it is folded to; filled at construction.
  absl::flat_hash_map<int32_t, int32_t> normalization_map_;
};

}  // namespace universal_preprocessor
}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_UPP2_UNIVERSAL_PREPROCESSOR2_H_
