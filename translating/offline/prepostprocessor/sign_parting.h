// Where a word written against a sign -- a bracket, a quote, a mark, a
// symbol, CJK punctuation -- is read as it is beside a space, and which
// words of the answer stand against the sign's translation again.
//
// A tokenizer reads "(Haus", "#서울" or "、日本" as one run. A vocabulary
// holding the word only at a word's start then knows none of it, and the
// word comes back untranslated. Read beside a space, the word is known, and
// the answer sets it against the sign again, as the source has it.
//
//   // The model's reading of a text: pieces with their byte offsets.
//   auto read = [&](absl::string_view text) { return Pieces(text); };
//   std::vector<size_t> cuts = SignPartings("Das \"Haus\" ist", read("Das \"Haus\" ist"), read);
//   // cuts == {5, 9}: "Haus" read on its own, from byte 5 to 9
//   // The same with the words in question read in one call:
//   cuts = SignPartings(text, read(text), [&](absl::Span<const absl::string_view> words) {
//     return PiecesOfEach(words);
//   });
//   std::vector<std::optional<std::string>> between = SeparatorsOfAnswer({{2, ""}}, {0, 1, 2, 3});
//   // between[2] == "": the answer's third piece follows the sign's without a space
#ifndef TOLVA_TRANSLATING_OFFLINE_PREPOSTPROCESSOR_SIGN_PARTING_H_
#define TOLVA_TRANSLATING_OFFLINE_PREPOSTPROCESSOR_SIGN_PARTING_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "absl/functional/function_ref.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"

namespace translating {
namespace offline {
namespace prepostprocessor {

// One piece of a tokenizer's reading of a text.
struct ReadPiece {
  size_t begin = 0;    // byte offsets in the text read
  size_t end = 0;
  bool known = false;  // a piece of the vocabulary, not its unknown piece
};

// A tokenizer's reading of a text, pieces in order.
using TextReader = absl::FunctionRef<std::vector<ReadPiece>(absl::string_view)>;
// A tokenizer's reading of each of several words, each read as it is
// beside a space, in the order given; offsets in each word.
using WordsReader =
    absl::FunctionRef<std::vector<std::vector<ReadPiece>>(absl::Span<const absl::string_view>)>;

// Whether a known piece that reads bytes [begin, end) of `word` only spells
// one of its letters, as a vocabulary that holds every letter spells a word
// it lacks: the piece reads one grapheme cluster of a word of more, not a
// character of a script written without spaces (which may be a word). Such
// a piece knows nothing of the word.
bool SpellsALetter(absl::string_view word, size_t begin, size_t end);

// Of a word longer than this only its start is read on its own, up to the
// last grapheme cluster that ends within it: no vocabulary holds a piece so
// long, and the bound keeps the work of a text linear. A clause of a script
// written without spaces is one such word.
inline constexpr size_t kMaxPartedWordBytes = 64;

// The byte offsets of `text` at which a word and a sign written against
// it part, in order. A word -- letters, marks and digits, starting with a
// letter -- right after a sign or right before one (a sign: a grapheme
// cluster that starts with Unicode punctuation or a symbol) that `joined`
// (the reading of the whole text) starts with no known piece of its own --
// an unknown piece, one begun before the word or one that only spells a
// letter (SpellsALetter) -- is read on its own where `read` of the word
// alone starts with a known piece that is more than a letter. A model that
// reads the word as written is never given it otherwise; an apostrophe
// between letters ("c'est") is no sign, nor is a dot between letters or
// digits ("Node.js", "libc.so.6"), and the words of a web or mail address
// ("http://a.de/Haus", "ich@haus.de") never part. Only such words
// are read again, all in one call of `read`, and of each only its start as
// long as `longest_piece` bytes (the longest piece the reader knows; at
// most kMaxPartedWordBytes, at least one grapheme cluster): the first
// piece of the word lies within it. A text without a sign costs one pass
// over its bytes.
std::vector<size_t> SignPartings(absl::string_view text, absl::Span<const ReadPiece> joined,
                                 WordsReader read, size_t longest_piece = kMaxPartedWordBytes);
// The same with `read` called on each word.
std::vector<size_t> SignPartings(absl::string_view text, absl::Span<const ReadPiece> joined,
                                 TextReader read);

// Whether `text` holds a code point of Unicode punctuation or a symbol:
// without one, SignPartings parts nothing in it and reads nothing.
bool HoldsSign(absl::string_view text);

// What stands before a source item in the source where it is not the one
// space a word follows another with: nothing before a word read apart from
// the sign written against it, a no-break or thin space where the source
// has one.
struct SourceSeparator {
  int item = 0;      // the source item's index
  std::string text;  // what stands before it
};

// Per piece or token of an answer, what it follows the one before with
// where the source decides it, else null (the answer's own space): the
// separator of the source item it translates (`separators`, by item in
// order), where the one before translates the item before that, as the
// source's order has them. `source_of` gives each answer item's source
// item, -1 for none.
std::vector<std::optional<std::string>> SeparatorsOfAnswer(
    absl::Span<const SourceSeparator> separators, absl::Span<const int> source_of);

}  // namespace prepostprocessor
}  // namespace offline
}  // namespace translating

#endif  // TOLVA_TRANSLATING_OFFLINE_PREPOSTPROCESSOR_SIGN_PARTING_H_
