// The layout of a text to translate: its lines, their sentences, the pieces
// of a sentence too long for one engine call, the groups of sentences that
// the engines see at a time, and the joining of their translations back
// into the text's lines. A text is walked as it is translated: what a call
// keeps is bounded by a group, not by the text's lines or sentences.
//
//   std::vector<std::string> answers;
//   absl::Status status = TranslateLaidOut(
//       {"Hallo.\nGuten Tag."}, /*split_into_sentences=*/true, i18n::languages::GERMAN,
//       [](absl::Span<const LaidOutSentence> group, std::vector<std::string>* translations) {
//         ...one translation per sentence of the group...
//       },
//       &answers);
//   // answers {"Hello.\nGood day."}: the sentences "Hallo." and "Guten Tag.",
//   // each translated, and the line break between them as the text has it.
#ifndef TRANSLATING_NATIVE_APP_DICTIONARY_TEXT_LAYOUT_H_
#define TRANSLATING_NATIVE_APP_DICTIONARY_TEXT_LAYOUT_H_

#include <unicode/uversion.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "absl/functional/function_ref.h"
#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "i18n/languages/language.pb.h"

U_NAMESPACE_BEGIN
class BreakIterator;
U_NAMESPACE_END

namespace translating::native_app::mergeddict {

// `text` cut at its line breaks and tabs (LF, CR, VT, FF, NEL, U+2028,
// U+2029, tab): `lines` in order and `breaks[i]`, the run of those and of
// spaces between line i and line i + 1, as the text has it (a CRLF stays
// one break). Each line is translated on its own and the breaks are put
// back unchanged, so no engine ever sees, drops or moves one.
//
//   SplitLines("Hallo\r\nGuten Morgen\t") gives the lines "Hallo",
//   "Guten Morgen" and "" with the breaks "\r\n" and "\t".
struct TextLines {
  std::vector<absl::string_view> lines;
  std::vector<absl::string_view> breaks;  // one fewer than lines
};
TextLines SplitLines(absl::string_view text);

// A sentence longer than this is translated in pieces: a run-on text would
// otherwise be one sentence as long as the text.
inline constexpr size_t kLongSentenceBytes = 8 * 1024;

// One sentence of a text, or one piece of a sentence longer than
// kLongSentenceBytes, and what stands before its translation in the answer.
struct LaidOutSentence {
  enum class Place {
    // The first of its line: after `before`, the breaks (and the lines
    // without a sentence) since the sentence before, as the text has them.
    kLineStart,
    // After another sentence of its line: after one space.
    kInLine,
    // A piece that continues a sentence: after `before`, the white space
    // the text has at the cut, which is none where the cut fell between two
    // words written together (then one space, or none where both pieces
    // copied their characters at the cut).
    kContinuation,
  };
  absl::string_view text;
  Place place = Place::kLineStart;
  std::string before;
  // A word longer than a piece, which no engine sees: its translation is
  // the word itself, as written (composed, as the engines give text back).
  bool whole_word = false;
};

// Walks one text's sentences and pieces in order.
class TextLayout {
 public:
  // Without splitting, a line with something in it is one sentence.
  TextLayout(absl::string_view text, bool split_into_sentences, i18n::languages::Language language);
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  // The next sentence or piece; false after the last one, when `rest()`
  // holds what follows it in the answer (the breaks after it).
  bool Next(LaidOutSentence* sentence);
  const std::string& rest() const { return pending_; }

 private:
  // Moves to the next line's sentences; false after the last line.
  bool NextLine();
  // Cuts the next piece off `rest_of_sentence_`.
  void NextPiece(LaidOutSentence* sentence);

  absl::string_view text_;
  bool split_;
  i18n::languages::Language language_;
  size_t next_line_ = 0;
  bool lines_done_ = false;
  std::vector<absl::string_view> line_sentences_;
  size_t next_sentence_ = 0;
  bool first_of_line_ = true;
  // The break after the line whose sentences are being given.
  absl::string_view line_break_;
  // The sentence being given, or the part of a long one still to cut, and
  // where it stands.
  bool in_sentence_ = false;
  absl::string_view rest_of_sentence_;
  LaidOutSentence::Place place_ = LaidOutSentence::Place::kLineStart;
  std::string rest_before_;
  // The breaks since the last sentence given.
  std::string pending_;
  std::unique_ptr<icu::BreakIterator> words_;
};

// The engines see a text a group of sentences at a time, so that what
// pre-processing and decoding hold at once is bounded whatever the text's
// length (a pasted book, a run-on text without sentence marks, a list of
// many short lines): at most this many bytes and sentences.
inline constexpr size_t kSentenceGroupBytes = 32 * 1024;
inline constexpr size_t kSentenceGroupSentences = 256;

// Fills one translation per sentence of a group (whole words left out).
using TranslateGroup = absl::FunctionRef<absl::Status(absl::Span<const LaidOutSentence> group,
                                                      std::vector<std::string>* translations)>;

// `answers` gets one answer per text of `texts`: its sentences translated
// by `translate`, a group at a time (groups may hold sentences of several
// texts), and joined back into its lines. The sentences of one line are
// joined with one space and the pieces of a sentence with the white space
// at their cut; the text's own breaks stand between lines. Fails with the
// first failure of `translate`, naming the sentences of its group; then
// `answers` is no answer. `sentence_count`, when not null, gets the number
// of sentences and pieces the texts hold.
absl::Status TranslateLaidOut(absl::Span<const absl::string_view> texts, bool split_into_sentences,
                              i18n::languages::Language language, TranslateGroup translate,
                              std::vector<std::string>* answers, size_t* sentence_count = nullptr);

}  // namespace translating::native_app::mergeddict

#endif  // TRANSLATING_NATIVE_APP_DICTIONARY_TEXT_LAYOUT_H_
