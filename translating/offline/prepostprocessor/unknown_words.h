// Which words of a tokenizer's reading the model is given as one unknown
// piece: a word that only starts like a word of the vocabulary is not that
// word.
//
// A vocabulary that holds a word but not a longer one starting with it
// reads "Hausboot" as "▁Haus" and the unknown "boot", "интерфейс" as "▁и"
// and "нтерфейс", and a vocabulary that holds every letter spells
// "langage" as "▁la" and "n g a g e". The model would translate the known
// start and the rest would go; read as one unknown piece, the word comes
// back whole, as written, where it stands.
//
//   // "Das Hausboot ist": ▁Das ▁Haus boot ▁ist
//   std::vector<PieceRun> runs = UnknownWordRuns(
//       "Das Hausboot ist", {{0, 3, true}, {3, 8, true}, {8, 12, false}, {12, 16, true}});
//   // runs == {{1, 3}}: ▁Haus and boot are one unknown piece
#ifndef TOLVA_TRANSLATING_OFFLINE_PREPOSTPROCESSOR_UNKNOWN_WORDS_H_
#define TOLVA_TRANSLATING_OFFLINE_PREPOSTPROCESSOR_UNKNOWN_WORDS_H_

#include <cstddef>
#include <vector>

#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "translating/offline/prepostprocessor/sign_parting.h"

namespace translating {
namespace offline {
namespace prepostprocessor {

// Pieces [first, end) of a reading, in its order.
struct PieceRun {
  size_t first = 0;
  size_t end = 0;
  friend bool operator==(const PieceRun& a, const PieceRun& b) {
    return a.first == b.first && a.end == b.end;
  }
};

// Whether a word of `letters` letters (grapheme clusters; a Hangul syllable
// is one; its digits, which come back as written in any case, are none) of
// which `known` are read by known pieces translates from them: they cover
// more than half of it and leave at most three letters, or exactly half and
// leave at most two, an ending or a particle ("houses", "Katzen",
// "Haus123", "서울에서").
bool TranslatesFromKnownPieces(size_t letters, size_t known);

// The runs of `reading` (pieces of `text`, in order, with byte offsets in
// it) that the model is to read as one unknown piece each: the pieces that
// read a word (unknown_copies.h's WordsOf: letters and digits between white
// space, signs and the text's ends) that does not translate from its known
// pieces, with any piece of a word after it that one of them reaches into.
// A known piece that spells one letter of a longer word (SpellsALetter)
// reads none of it. Runs of Han characters and kana are no such words, and
// a run of one unknown piece is none: the reading is as the model needs it.
std::vector<PieceRun> UnknownWordRuns(absl::string_view text, absl::Span<const ReadPiece> reading);

}  // namespace prepostprocessor
}  // namespace offline
}  // namespace translating

#endif  // TOLVA_TRANSLATING_OFFLINE_PREPOSTPROCESSOR_UNKNOWN_WORDS_H_
