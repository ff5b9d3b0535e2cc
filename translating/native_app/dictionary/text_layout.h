// The layout of a text to translate: its lines, their sentences, the pieces
// of a sentence too long for one engine call, the groups of sentences that
// the engines see at a time, and the joining of the translations back into
// the text's lines.
//
//   std::vector<absl::string_view> sentences;
//   LaidOutText laid_out = AppendSentences("Hallo.\nGuten Tag.", true,
//                                          i18n::languages::GERMAN, &sentences);
//   // sentences {"Hallo.", "Guten Tag."}, one a line
//   std::string answer = JoinLines(laid_out, sentences, {"Hello.", "Good day."});
//   // "Hello.\nGood day."
#ifndef TRANSLATING_NATIVE_APP_DICTIONARY_TEXT_LAYOUT_H_
#define TRANSLATING_NATIVE_APP_DICTIONARY_TEXT_LAYOUT_H_

#include <cstddef>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "i18n/languages/language.pb.h"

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

// One text's sentences, line by line: line i holds the sentences
// [firsts[i], firsts[i + 1]) of the call's list. A long sentence's pieces
// follow one another; glued[k] says that sentence firsts[0] + k continues a
// word of the one before it, so that their translations join without a
// space.
struct LaidOutText {
  TextLines lines;
  std::vector<size_t> firsts;
  std::vector<bool> glued;
};

// Appends the sentences of `text` to `sentences`, each line's on their own;
// without splitting, a line with something in it is one sentence.
LaidOutText AppendSentences(absl::string_view text, bool split_into_sentences,
                            i18n::languages::Language language,
                            std::vector<absl::string_view>* sentences);

// The translations of one text: those of a line joined with one space (none
// inside a word cut for its length where both pieces are copies), and the
// text's own breaks between lines.
std::string JoinLines(const LaidOutText& text, absl::Span<const absl::string_view> sentences,
                      absl::Span<const std::string> translations);

// The end of the group of sentences that starts at `first`: the engines see
// at most 32 KiB of sentences, or one sentence, at a time.
size_t SentenceGroupEnd(absl::Span<const absl::string_view> sentences, size_t first);

}  // namespace translating::native_app::mergeddict

#endif  // TRANSLATING_NATIVE_APP_DICTIONARY_TEXT_LAYOUT_H_
