#include "translating/offline/prepostprocessor/unknown_copies.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace translating {
namespace offline {
namespace prepostprocessor {
namespace {

// A source as pieces: a "|" before a piece continues the word, a "*" marks
// it unknown.
std::vector<SourcePiece> Pieces(const std::vector<std::string>& written) {
  std::vector<SourcePiece> pieces;
  for (std::string text : written) {
    SourcePiece piece;
    piece.starts_word = true;
    if (!text.empty() && text[0] == '|') {
      piece.starts_word = false;
      text.erase(0, 1);
    }
    if (!text.empty() && text[0] == '*') {
      piece.unknown = true;
      text.erase(0, 1);
    }
    piece.text = text;
    pieces.push_back(piece);
  }
  return pieces;
}

// The copies of the unknown pieces, in order; one starting a word of its
// own is written with a space before it.
std::vector<std::string> UnknownCopies(const std::vector<std::string>& written) {
  const std::vector<SourcePiece> pieces = Pieces(written);
  const std::vector<PieceCopy> copies = CopiesOfUnknownPieces(pieces);
  EXPECT_EQ(copies.size(), pieces.size());
  std::vector<std::string> out;
  for (size_t k = 0; k < pieces.size() && k < copies.size(); ++k) {
    if (!pieces[k].unknown) {
      EXPECT_EQ(copies[k].text, pieces[k].text);
      continue;
    }
    out.push_back((copies[k].starts_word ? " " : "") + copies[k].text);
  }
  return out;
}

TEST(UnknownCopiesTest, AWordWithNoKnownPieceIsCopiedWholeAndAPartlyKnownOneKeepsItsSymbols) {
  const struct {
    std::vector<std::string> pieces;
    std::vector<std::string> copies;
  } cases[] = {
      // Words of their own, whatever stands beside them.
      {{"Das", "*Qwzx", "ist"}, {" Qwzx"}},
      {{"*Qwzx", "|."}, {" Qwzx"}},
      {{"*(Qwzx)"}, {" (Qwzx)"}},
      {{"*Qwzx", "*Abc"}, {" Qwzx", " Abc"}},
      // Letters that only finish (or start) a word the model knows in part
      // go; its digits, symbols and emoji stay where they stand.
      {{"is", "|*t"}, {""}},
      {{"no", "|*n"}, {""}},
      {{"The", "house", "|*s", "|."}, {""}},
      {{"\xED\x95\x9C\xEA\xB5\xAD", "|*\xEC\x96\xB4"}, {""}},  // 한국 어
      {{"*Qw", "|zx"}, {" "}},
      {{"Haus", "|*123"}, {"123"}},
      {{"Haus", "|*x1\xEF\xB8\x8F\xE2\x83\xA3y"}, {"1\xEF\xB8\x8F\xE2\x83\xA3"}},
      {{"\xED\x95\x9C\xEA\xB5\xAD", "|*123"}, {"123"}},
      // What is not a letter parts a word: the run beside it is whole.
      {{"Haus", "|*\xE2\x9D\xA4\xEF\xB8\x8F"}, {"\xE2\x9D\xA4\xEF\xB8\x8F"}},
      {{"C", "|*+", "|*+"}, {"+", "+"}},
      {{"*", "|*(", "|petite", "|*)"}, {" ", "(", ")"}},
      {{"50", "|*%"}, {"%"}},
      // A script written without spaces: the unknown run after a known word
      // is a word of its own.
      {{"\xE6\x9D\xB1\xE4\xBA\xAC", "|*\xE6\x97\xA5\xE6\x9C\xAC"}, {" \xE6\x97\xA5\xE6\x9C\xAC"}},
      {{"\xE4\xB8\xAD", "|*\xE5\x9B\xBD"}, {" \xE5\x9B\xBD"}},
      {{"\xE6\x9D\xB1\xE4\xBA\xAC", "|*\xE3\x81\xA7\xE3\x81\x99"},
       {" \xE3\x81\xA7\xE3\x81\x99"}},
      {{"Tokyo", "|*\xE6\x97\xA5\xE6\x9C\xAC"}, {" \xE6\x97\xA5\xE6\x9C\xAC"}},
      // A mark finishes the word before it, in any script: it is never a
      // word of its own, and as a letter's part it is not copied.
      {{"\xE6\x9D\xB1\xE4\xBA\xAC", "|*\xCC\x81"}, {""}},  // 東京 and U+0301
      {{"\xE4\xBA\xBA", "|*\xCC\x81\xCC\x80"}, {""}},       // 人 and two marks
      {{"Haus", "|*\xCC\x81"}, {""}},
      // A zero-width joiner or space between letters parts two words; it
      // gives way to the space.
      {{"Das", "|*\xE2\x80\x8DHaus"}, {" Haus"}},
      {{"Das", "|*\xE2\x80\x8B\xE2\x80\x8DQwzx"}, {" Qwzx"}},
      {{"*Qwzx\xE2\x80\x8D", "|Haus"}, {" Qwzx"}},
      // Between emoji it is kept.
      {{"\xE2\x9D\xA4", "|*\xE2\x80\x8D\xF0\x9F\x94\xA5"}, {"\xE2\x80\x8D\xF0\x9F\x94\xA5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.pieces));
    EXPECT_EQ(UnknownCopies(c.pieces), c.copies);
  }
}

// A tokenizer may merge the unknown rest of a word with the unknown words
// after it, spaces and all, into one piece.
TEST(UnknownCopiesTest, WordsAfterASpaceInsideAnUnknownPieceComeBackWhole) {
  const struct {
    std::vector<std::string> pieces;
    std::vector<std::string> copies;
  } cases[] = {
      // Only the letters before the first space finish the known word.
      {{"The", "|*y wanted one more ticket for", "the", "concert", "|."},
       {" wanted one more ticket for"}},
      {{"The", "house", "|*s are", "small", "|."}, {" are"}},
      {{"Hello", "|,", "no", "|*body came", "|."}, {" came"}},
      {{"The", "|*y wanted"}, {" wanted"}},
      // Its digits and symbols stay beside it; the words after it follow.
      {{"Haus", "|*123 Qwzx Abc", "ist"}, {"123 Qwzx Abc"}},
      {{"Haus", "|*s 42", "|."}, {" 42"}},
      // White space is kept as written between words, and goes with a
      // word that is dropped.
      {{"The", "|*y\twanted  one"}, {" wanted  one"}},
      {{"*Qwzx\tAbc", "Das"}, {" Qwzx\tAbc"}},
      {{"Das", "|*\xE3\x80\x80Qwzx"}, {"\xE3\x80\x80Qwzx"}},  // an ideographic space
      // A word after the spaces that starts a known one keeps its symbols
      // only, as a word alone does.
      {{"The", "|*y wanted Qw", "|zx"}, {" wanted"}},
      {{"The", "|*y wanted Qw1", "|zx"}, {" wanted 1"}},
      // A space at a piece's end parts it from the next piece.
      {{"Das", "|*y ", "|*Qwzx"}, {"", " Qwzx"}},
      {{"*Qwzx ", "|*Abc"}, {" Qwzx ", "Abc"}},
      // A sign parts words as white space does: the word after a hyphen or
      // slash is no rest of the known word before it.
      {{"no", "|*n-standard", "Haus"}, {"-standard"}},
      {{"and", "|*/or", "cat"}, {"/or"}},
      {{"Haus", "|*s/Qwzx"}, {"/Qwzx"}},
      // A zero-width joiner before the first word parts it as before.
      {{"Das", "|*\xE2\x80\x8DQwzx Abc"}, {" Qwzx Abc"}},
      // A script written without spaces: the run is a word of its own.
      {{"\xE6\x9D\xB1\xE4\xBA\xAC", "|*\xE6\x97\xA5\xE6\x9C\xAC Qwzx"},
       {" \xE6\x97\xA5\xE6\x9C\xAC Qwzx"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.pieces));
    EXPECT_EQ(UnknownCopies(c.pieces), c.copies);
  }
}

TEST(UnknownCopiesTest, KeepsDigitsPunctuationSymbolsAndEmojiWhole) {
  const struct {
    std::string text;
    std::string kept;
  } cases[] = {
      {"abc123", "123"},
      {"x\xE2\x9D\xA4\xEF\xB8\x8Fy", "\xE2\x9D\xA4\xEF\xB8\x8F"},
      {"u\xCC\x88" "1", "1"},  // a letter with its mark
      {"a\xE2\x80\x8D" "b", ""},
      {"#\xEF\xB8\x8F\xE2\x83\xA3" "a", "#\xEF\xB8\x8F\xE2\x83\xA3"},
      {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"},
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"},
      {"(x)", "()"},
      {"50%", "50%"},
      {"\xD9\xA3\xD9\xAB\xD9\xA1\xD9\xA4", "\xD9\xA3\xD9\xAB\xD9\xA1\xD9\xA4"},  // ٣٫١٤
      {"a b\tc", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DigitsSymbolsAndEmoji(c.text), c.kept);
  }
}

TEST(UnknownCopiesTest, EachSourcePieceIsCopiedOnce) {
  const auto none = [](size_t, size_t) { return 0.0f; };
  const auto diagonal = [](size_t t, size_t s) { return t == s ? 1.0f : 0.0f; };
  const auto first = [](size_t, size_t s) { return s == 0 ? 0.9f : 0.1f; };
  const auto second_then_none = [](size_t t, size_t s) { return t == 0 && s == 1 ? 1.0f : 0.0f; };
  const struct {
    std::vector<bool> source;
    std::vector<bool> target;
    absl::FunctionRef<float(size_t, size_t)> attention;
    std::vector<int> from;
  } cases[] = {
      // Without attention the unknown pieces are taken in order, none twice.
      {{false, true, false, true, false}, {false, true, false, true, false}, none,
       {-1, 1, -1, 3, -1}},
      {{false, true, false, true}, {true, true, true}, none, {1, 3, -1}},
      {{false, false}, {true}, none, {-1}},
      // Attention decides where there is any, and the order goes on after it.
      {{true, true, false, false, true}, {true, true, false, false, true}, diagonal,
       {0, 1, -1, -1, 4}},
      {{true, true, true}, {true, true}, second_then_none, {1, 2}},
      // Every target piece attending the one source word: it comes out once.
      {{true, false}, {true, true, false, true}, first, {0, -1, -1, -1}},
      {{}, {true}, none, {-1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchUnknownPieces(c.source, c.target, c.source.size(), c.attention), c.from);
  }
  // Attention is asked for the pieces it covers only; past them the order
  // holds.
  EXPECT_EQ(MatchUnknownPieces({true, true, true}, {true, true}, 1,
                               [](size_t, size_t s) { return s == 2 ? 1.0f : 0.0f; }),
            std::vector<int>({0, 1}));
}

}  // namespace
}  // namespace prepostprocessor
}  // namespace offline
}  // namespace translating
