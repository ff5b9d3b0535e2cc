#include "translating/offline/prepostprocessor/unknown_words.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace translating {
namespace offline {
namespace prepostprocessor {
namespace {

// A reading written as its pieces, which spell the text in order; a "*"
// before a piece marks it unknown. SentencePiece pieces hold the space
// before a word, word pieces do not.
struct Written {
  std::string text;
  std::vector<ReadPiece> reading;
};

Written Read(const std::vector<std::string>& pieces) {
  Written written;
  for (std::string piece : pieces) {
    const bool unknown = !piece.empty() && piece[0] == '*';
    if (unknown) piece.erase(0, 1);
    const size_t begin = written.text.size();
    written.text += piece;
    written.reading.push_back({begin, written.text.size(), !unknown});
  }
  return written;
}

// The reading in the same notation once each run is one unknown piece.
std::vector<std::string> AsTheModelReadsIt(const std::vector<std::string>& pieces) {
  const Written written = Read(pieces);
  const std::vector<PieceRun> runs = UnknownWordRuns(written.text, written.reading);
  std::vector<std::string> out;
  size_t run = 0;
  for (size_t k = 0; k < pieces.size();) {
    if (run < runs.size() && runs[run].first == k) {
      EXPECT_LT(k, runs[run].end);
      const ReadPiece& last = written.reading[runs[run].end - 1];
      out.push_back("*" + written.text.substr(written.reading[k].begin,
                                               last.end - written.reading[k].begin));
      k = runs[run++].end;
      continue;
    }
    out.push_back(pieces[k++]);
  }
  EXPECT_EQ(run, runs.size());
  return out;
}

TEST(UnknownWordsTest, AWordTranslatesFromItsKnownPiecesOnlyWhereTheyLeaveAnEnding) {
  const struct {
    size_t letters;
    size_t known;
    bool translates;
  } cases[] = {
      {1, 1, true},  {4, 4, true},   {6, 5, true},   {7, 4, true},
      {8, 5, true},  {9, 6, true},   {10, 6, false}, {4, 2, true},  // 서울에서
      {6, 3, false}, {8, 4, false},  {5, 2, false},  {2, 1, true},  {3, 1, false},
      {1, 0, false}, {0, 0, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TranslatesFromKnownPieces(c.letters, c.known), c.translates)
        << c.letters << " " << c.known;
  }
}

TEST(UnknownWordsTest, AWordThatOnlyStartsLikeAKnownWordIsReadAsOneUnknownPiece) {
  const struct {
    std::vector<std::string> reading;
    std::vector<std::string> read;
  } cases[] = {
      // A known start that leaves more than an ending: the word is unknown.
      {{"Das", " Haus", "*boot", " ist"}, {"Das", "* Hausboot", " ist"}},
      {{"Das", " Haus", " ist", " der", "*zeit"}, {"Das", " Haus", " ist", "* derzeit"}},
      {{"Der", " Die", "*nst"}, {"Der", "* Dienst"}},
      {{"Die", "*ses"}, {"*Dieses"}},
      {{"\xD0\xB8", "*\xD0\xBD\xD1\x82\xD0\xB5\xD1\x80\xD1\x84\xD0\xB5\xD0\xB9\xD1\x81"},
       {"*\xD0\xB8\xD0\xBD\xD1\x82\xD0\xB5\xD1\x80\xD1\x84\xD0\xB5\xD0\xB9\xD1\x81"}},  // интерфейс
      {{"\xD0\xB8", "*\xD0\xB3\xD1\x80\xD0\xB0", " \xD0\xB8", " \xD0\xB4\xD0\xBE\xD0\xBC"},
       {"*\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0", " \xD0\xB8", " \xD0\xB4\xD0\xBE\xD0\xBC"}},  // игра и дом
      {{"Hello", "*,", " no", "*body", " came"}, {"Hello", "*,", "* nobody", " came"}},
      {{"Haus", "*1Katze"}, {"*Haus1Katze"}},
      // An ending, a particle or digits after a known word: read as it is.
      {{"The", " house", "*s"}, {"The", " house", "*s"}},
      {{"Katze", "*n"}, {"Katze", "*n"}},
      {{"Haus", "*123"}, {"Haus", "*123"}},
      {{"\xD0\xB4\xD0\xBE\xD0\xBC", "*2024"}, {"\xD0\xB4\xD0\xBE\xD0\xBC", "*2024"}},  // дом2024
      {{"is", "*t"}, {"is", "*t"}},
      {{"The", "*se"}, {"The", "*se"}},
      {{"Hallo", "*oo"}, {"Hallo", "*oo"}},
      {{"\xEC\x84\x9C\xEC\x9A\xB8", "*\xEC\x97\x90\xEC\x84\x9C"},
       {"\xEC\x84\x9C\xEC\x9A\xB8", "*\xEC\x97\x90\xEC\x84\x9C"}},  // 서울에서: syllables
      {{"\xEC\x84\x9C\xEC\x9A\xB8", "*\xED\x8A\xB9\xEB\xB3\x84\xEC\x8B\x9C"},
       {"*\xEC\x84\x9C\xEC\x9A\xB8\xED\x8A\xB9\xEB\xB3\x84\xEC\x8B\x9C"}},  // 서울특별시
      // Letters spelled one piece each are not known: only longer pieces
      // count, or one that is the whole word.
      {{"la", "n", "g", "a", "g", "e"}, {"*langage"}},
      {{"des", " le", "t", "t", "r", "e", "s"}, {"des", "* lettres"}},
      {{"x", "y", "z", "z", "y"}, {"*xyzzy"}},
      {{"chien", "n", "e"}, {"chien", "n", "e"}},
      {{"petite", "s"}, {"petite", "s"}},
      {{"a", " b"}, {"a", " b"}},
      // Each word beside a sign, a digit or another script is judged alone.
      {{"Haus", "*boot-Fahrt"}, {"*Hausboot-Fahrt"}},
      {{"no", "*n-standard"}, {"no", "*n-standard"}},
      {{"*(", "Haus", "*boot)"}, {"*(", "*Hausboot)"}},
      {{"*C-", "\xD0\xB8", "*\xD0\xBD\xD1\x82\xD0\xB5\xD1\x80"},
       {"*C-", "*\xD0\xB8\xD0\xBD\xD1\x82\xD0\xB5\xD1\x80"}},
      {{"Haus", "*\xE2\x9D\xA4\xEF\xB8\x8F"}, {"Haus", "*\xE2\x9D\xA4\xEF\xB8\x8F"}},
      {{"*1990"}, {"*1990"}},
      {{"Haus", "*\xD0\xB4\xD0\xBE\xD0\xBC"}, {"Haus", "*\xD0\xB4\xD0\xBE\xD0\xBC"}},
      {{"Haus", "*\xD0\xBA\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0"},
       {"*Haus\xD0\xBA\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0"}},
      // Runs of Han characters and kana are read as they are, and a word
      // of another script beside them is judged on its own.
      {{"\xE6\x9D\xB1\xE4\xBA\xAC", "*\xE6\x97\xA5\xE6\x9C\xAC"},
       {"\xE6\x9D\xB1\xE4\xBA\xAC", "*\xE6\x97\xA5\xE6\x9C\xAC"}},
      {{"\xE6\x97\xA5\xE6\x9C\xAC", "\xE8\xAA\x9E", "*\xE3\x81\xA7\xE3\x81\x99"},
       {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE8\xAA\x9E", "*\xE3\x81\xA7\xE3\x81\x99"}},
      {{"To", "*kyo", "\xE6\x97\xA5\xE6\x9C\xAC"}, {"*Tokyo", "\xE6\x97\xA5\xE6\x9C\xAC"}},
      // An apostrophe between letters is inside the word, and no letter.
      {{"c'", "est"}, {"c'", "est"}},
      {{"do", "*n't"}, {"do", "*n't"}},
      {{"au", "*jourd'hui"}, {"*aujourd'hui"}},
      // A zero-width joiner parts words.
      {{"Das", "*\xE2\x80\x8DHaus"}, {"Das", "*\xE2\x80\x8DHaus"}},
      // A piece of nothing but the space before the word goes with it.
      {{"Das", " ", "g", "r", "o", "s", "s"}, {"Das", "* gross"}},
      // A piece that reaches into the next word takes it along.
      {{"Haus", "*boot Qwzx", " ist"}, {"*Hausboot Qwzx", " ist"}},
      {{"The", "*y wanted", " the"}, {"The", "*y wanted", " the"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.reading));
    EXPECT_EQ(AsTheModelReadsIt(c.reading), c.read);
  }
}

}  // namespace
}  // namespace prepostprocessor
}  // namespace offline
}  // namespace translating
