// What a translation copies of the source pieces its model does not know,
// and which unknown piece of the answer takes which of them.
//
// A piece the model cannot translate comes back as the source wrote it,
// once, where its word goes. A word with no known piece is copied whole, a
// word of its own even where a script written without spaces runs it on
// from a known word; of a word the model knows in part only the digits,
// symbols and emoji of its unknown pieces come back, beside the
// translation, so that letters that only finish a word are never glued to
// it. An unknown piece may hold several words and the spaces or signs
// between them (a tokenizer merges runs of unknown characters): each of its
// words is judged on its own, and only the one that goes on from a known
// piece is the rest of that word.
//
//   std::vector<PieceCopy> copies = CopiesOfUnknownPieces(
//       {{"Haus", true, false}, {"123", false, true}, {"Tokyo", true, false}});
//   // copies[1] = {"123", false}: "Haus123" comes out "house123"
//   copies = CopiesOfUnknownPieces(
//       {{"The", true, false}, {"y wanted", false, true}, {"the", true, false}});
//   // copies[1] = {"wanted", true}: "They wanted the" comes out "Das wanted das"
//   std::vector<int> from = MatchUnknownPieces(
//       source_unknown, target_unknown, attention[0].size(),
//       [&](size_t target, size_t source) { return attention[target][source]; });
//   // from[t] = the source piece whose copy target piece t takes, or -1
#ifndef TOLVA_TRANSLATING_OFFLINE_PREPOSTPROCESSOR_UNKNOWN_COPIES_H_
#define TOLVA_TRANSLATING_OFFLINE_PREPOSTPROCESSOR_UNKNOWN_COPIES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/functional/function_ref.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"

namespace translating {
namespace offline {
namespace prepostprocessor {

// One piece of a tokenised source.
struct SourcePiece {
  std::string text;          // as the source wrote it, without white space before it
  bool starts_word = false;  // white space, or nothing, stands before it
  bool unknown = false;      // the model has no piece for it
};

// What an unknown piece of the answer spells for a source piece.
struct PieceCopy {
  std::string text;
  bool starts_word = false;  // a word of the answer starts with it
};

// One copy per piece. A maximal run of unknown pieces that joins no known
// piece inside a word is copied whole; it starts a word where its first
// piece does, or where it follows a known word with no space between in a
// script written without spaces ("東京日本"), or with a zero-width
// character between letters, which then goes. A run that continues or
// starts a word of known pieces ("Haus123", "ist" as "is" and "t") keeps
// only the digits, punctuation, symbols and emoji of each piece. White
// space inside an unknown piece parts words, and so does a sign beside a
// word ("n-standard" after "no" is "n", "-" and "standard"), each judged as
// a piece of its own; the copies keep the white space between them as
// written, except beside a word that keeps nothing, after which the next
// copy starts a word of its own (a sign goes on from it). A known piece's
// copy is its text.
std::vector<PieceCopy> CopiesOfUnknownPieces(absl::Span<const SourcePiece> pieces);

// Per target piece, the source piece whose copy it takes, or -1: each
// piece that `target_unknown` marks takes the source piece it attends most
// (`attention(target, source)` above 0, asked for the first `attended`
// source pieces only), else the next unknown source piece after the last
// one taken, in order, as a model without attention leaves what it does
// not know where it stands. A source piece is copied once: one attended or
// found again gives -1. `source_unknown` has one flag per source piece.
std::vector<int> MatchUnknownPieces(const std::vector<bool>& source_unknown,
                                    const std::vector<bool>& target_unknown, size_t attended,
                                    absl::FunctionRef<float(size_t, size_t)> attention);

// The grapheme clusters of `text` that are not letters, marks or invisible
// format characters: its digits, punctuation, symbols and emoji.
std::string DigitsSymbolsAndEmoji(absl::string_view text);

// Whether code point `c` is of a script written without spaces between
// words (Han, kana, Thai, ...): a line may break between any two of its
// characters, and so may a word.
bool IsSpaceless(int32_t c);

// Whether code point `c` is white space that parts words as a space does:
// any but line breaks and tabs (a no-break, thin or ideographic space).
bool PartsWordsAsSpace(int32_t c);

// Where a word of `text` lies: byte offsets.
struct WordSpan {
  size_t begin = 0;
  size_t end = 0;
};

// The words of `text`, in order: maximal runs of letters, marks and digits
// of scripts written with spaces, an apostrophe between two letters inside
// ("c'est", "don't"). White space, signs (punctuation and symbols),
// invisible format characters and the characters of a script written
// without spaces part them.
std::vector<WordSpan> WordsOf(absl::string_view text);

}  // namespace prepostprocessor
}  // namespace offline
}  // namespace translating

#endif  // TOLVA_TRANSLATING_OFFLINE_PREPOSTPROCESSOR_UNKNOWN_COPIES_H_
