// nlp::WordPiecePreprocessor: turns words into WordPiece pieces for the
// neural translation models, and pieces back into words. Over its
// nlp::WordPieceModel it adds a word-start marker (U+2581) before every
// word, the set of characters the model knows, and an unknown-character
// symbol (U+2585) that stands in for any other character while encoding and
// is replaced by that character in the output.
//
//   nlp::WordPiecePreprocessor wpm;
//   if (!wpm.LoadFromPbStr(model_bytes)) return false;
//   std::vector<std::string> pieces;
//   wpm.Encode("hello", &pieces);            // appends, e.g. "▁he", "llo"
//   wpm.JoinUnkChars(&pieces);
//   std::string text = nlp::WordPiecePreprocessor::UndoSegmentation(pieces);
//
// Loading must not overlap other use; afterwards Encode, ContainsUnkChar
// and JoinUnkChars only read, and the UndoSegmentation forms use no state.
#ifndef NLP_WORD_PIECE_WORD_PIECE_PREPROCESSOR_H_
#define NLP_WORD_PIECE_WORD_PIECE_PREPROCESSOR_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "nlp/word_piece/word_piece_model.h"

namespace nlp {

// The UTF-8 bytes of a code point; "" (logged) for one that is not
// interchange-valid.
std::string UnicodeCharToUTF8(int32_t c);

class WordPiecePreprocessor {
 public:
  static constexpr int32_t kBOWCHAR = 0x2581;  // starts a word
  static constexpr char kBOWSTR[] = "\xE2\x96\x81";
  static constexpr int32_t kUNKCHAR = 0x2585;  // a character the model lacks
  static constexpr char kUNKSTR[] = "\xE2\x96\x85";

  WordPiecePreprocessor() = default;
  WordPiecePreprocessor(const WordPiecePreprocessor&) = delete;
  WordPiecePreprocessor& operator=(const WordPiecePreprocessor&) = delete;

  // Loads a serialized nlp.WordPieceModelPB and verifies its symbols.
  bool LoadFromPbStr(absl::string_view pb_str);
  // A valid model has exactly one symbol that is U+2585 alone, exactly one
  // that is U+2581 alone, and no other symbol holding U+2585. Fills the set
  // of known characters.
  bool VerifySymbols();

  // Appends the word's pieces: the word itself when it is an exception,
  // else the pieces of the marked word, each unknown character its own
  // piece. On failure the pieces appended so far stay.
  bool Encode(const std::string& word, std::vector<std::string>* parts) const;
  // Encodes the words in order; stops at the first that fails.
  bool Encode(absl::Span<const std::string> words,
              std::vector<std::string>* parts) const;

  // Whether the text holds U+2585 or a character the model does not know.
  bool ContainsUnkChar(absl::string_view text) const;
  // Merges each run of pieces holding unknown characters into one piece
  // (marker pieces inside a run are dropped). False when nothing merged.
  bool JoinUnkChars(std::vector<std::string>* pieces) const;

  // Pieces back to words: a piece starting with U+2581 starts a word (the
  // marker removed), any other continues the word before it.
  // `tokens_after` must not be null; `positions` (may be null) gets the
  // index of the piece that started each word.
  static void UndoSegmentation(absl::Span<const std::string> pieces,
                               std::vector<std::string>* tokens_after,
                               std::vector<int32_t>* positions);
  // The words joined by single spaces.
  static std::string UndoSegmentation(absl::Span<const std::string> pieces);
  // The same for space-separated pieces (empty pieces between spaces kept).
  static std::string UndoSegmentation(absl::string_view text);

 private:
  absl::flat_hash_set<int32_t> chars_;
  WordPieceModel model_;
};

}  // namespace nlp

#endif  // NLP_WORD_PIECE_WORD_PIECE_PREPROCESSOR_H_
