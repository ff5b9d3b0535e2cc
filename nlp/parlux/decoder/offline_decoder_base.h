// OfflineDecoderBase: the base of the camera-text phrase decoder, and the
// text steps that the translation front end runs around any offline decoder:
// preprocessing of source text by a todo of component short names, removal
// of WordPiece segmentation (optionally rebuilding the word alignment), and
// per-language post-processing of target text.
//
//   absl::StatusOr<std::string> input =
//       OfflineDecoderBase::Preprocess(preprocessor, language, "upp:wpm", sentence);
//   if (!input.ok()) return;  // already logged; the sentence stays empty
//   ...
//   absl::StatusOr<std::string> output =
//       OfflineDecoderBase::Postprocess(target_language, sentence, translation);
//
// The steps run on package data and user text, so a failing component or
// an alignment that does not fit the pieces is logged at error severity and
// returned as a status: the caller leaves that sentence's translation empty
// and goes on. Every static step is stateless and may run on any thread.
#ifndef TOLVA_NLP_PARLUX_DECODER_OFFLINE_DECODER_BASE_H_
#define TOLVA_NLP_PARLUX_DECODER_OFFLINE_DECODER_BASE_H_

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "i18n/languages/language.pb.h"

namespace nlp {
class ExtendedPreprocessor;
}  // namespace nlp

namespace parlux {
struct DecodeOut;
}  // namespace parlux

class OfflineDecoderBase {
 public:
  OfflineDecoderBase() = default;
  virtual ~OfflineDecoderBase() = default;

  // Builds the process-wide post-processor selector now, so that the first
  // translation does not pay for it.
  virtual void InitDecoder();

  // The surface text of `text` after the components that `todo` names
  // (short names joined by ':'), run with `language`'s default options.
  // A null preprocessor or a failed run is an error.
  static absl::StatusOr<std::string> Preprocess(const nlp::ExtendedPreprocessor* preprocessor,
                                                i18n::languages::Language language,
                                                absl::string_view todo, absl::string_view text);

  // A word of a pre-processed text and what the user wrote for it.
  struct Word {
    std::string surface;  // what the decoder reads
    // The token's text as written when the surface is its only word and
    // the text spells it alike (SpelledAlike: "GPU" for "gpu", "\u201C"
    // for "\"", "\u2026house" for "...house"), as the words written
    // together with it do theirs ("\u0663\u066B\u0661" reads "3 . 1",
    // each written as read); else the surface.
    std::string written;
    // What the source has between the word before and this one: "" when
    // written against it, the white space as written when it is space
    // separators other than the space ("\u202F"), else " ".
    std::string separator = " ";
  };
  // Whether `word` (UTF-8) is punctuation and symbols only.
  static bool IsMark(absl::string_view word);

  // The words of Preprocess's text (split at spaces and tabs) with what was
  // written for them; each written as its surface and after a space when
  // the tokens do not give that text. Every space separator (Unicode's Zs:
  // a no-break, narrow, thin or ideographic space ...) parts words as a
  // space does.
  static absl::StatusOr<std::vector<Word>> PreprocessWords(
      const nlp::ExtendedPreprocessor* preprocessor, i18n::languages::Language language,
      absl::string_view todo, absl::string_view text);

  // Where `written` spells `surface` alike: cut into runs of marks
  // (punctuation and symbols, with the combining marks after them) and
  // runs of anything else, each run of marks stands for a run of marks and
  // each other run is the same but for case. The (surface, written) byte
  // offsets at which runs meet, from (0, 0) to the two sizes; empty when
  // they do not spell alike.
  static std::vector<std::pair<size_t, size_t>> SpelledAlike(absl::string_view surface,
                                                             absl::string_view written);

  // Space-separated WordPiece pieces back to words joined by single spaces.
  static std::string UndoWPMSegment(absl::string_view text);
  static std::string UndoWPMSegment(absl::Span<const std::string> pieces);

  // Merges the pieces of `source_before` into `*source_after` and the piece
  // tokens of `target_before` into `target_after->tokens`, and sums the
  // piece alignment into one row per source word and one column per target
  // word: cell (i, j) is the sum over the word pieces' rows and columns
  // divided by the number of target pieces of word j. The alignment needs a
  // row per source piece, each with a column per target piece; otherwise
  // the result is an error and the outputs hold no alignment. The outputs
  // must not be null.
  static absl::Status UndoWPMSegmentWithAlign(absl::Span<const std::string> source_before,
                                              const parlux::DecodeOut& target_before,
                                              std::vector<std::string>* source_after,
                                              parlux::DecodeOut* target_after);

  // Who sets the spaces beside a mark (a token of IsMark) in Postprocess.
  enum class MarkSpaces {
    kTargetLanguage,  // the target language's rules ("100 %" -> "100%")
    // The translation, which has them where the source has them: a space
    // beside a mark stays.
    kTranslation,
  };
  // `target_text` post-processed for `trg_lang` given its source; returned
  // byte for byte for UNKNOWN_LANGUAGE. A language without a post-processor
  // or a failing post-processor is an error. A text that continues a
  // sentence (a piece of a long one) has no sentence start to write as one.
  static absl::StatusOr<std::string> Postprocess(
      i18n::languages::Language trg_lang, absl::string_view source_text,
      absl::string_view target_text, MarkSpaces mark_spaces = MarkSpaces::kTargetLanguage,
      bool continues_sentence = false);
};

#endif  // TOLVA_NLP_PARLUX_DECODER_OFFLINE_DECODER_BASE_H_
