#include "translating/native_app/dictionary/invisible_marks.h"

#include <map>
#include <set>
#include <string>

#include "absl/strings/ascii.h"
#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_replace.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace translating::native_app::mergeddict {
namespace {

using ::testing::IsEmpty;
using ::testing::Not;

// Words a pair knows, in any ASCII case, for the reading of marks alone:
// German words, short English ones inside foreign words, Cyrillic, Han and
// Persian words.
bool KnowsTestWord(absl::string_view word) {
  static const auto* const words = new std::set<std::string>{
      "das", "haus", "ist", "klein", "katze", "gut", "guten", "son", "us", "hello",
      "\u0434\u043E\u043C", "\u043A\u043E\u0448\u043A\u0430", "\u6771\u4EAC", "\u0645\u06CC",
      "\u062E\u0648\u0627\u0647\u0645"};
  return words->contains(absl::AsciiStrToLower(word));
}

// Every run of invisible marks that shapes nothing between two letters
// reads as one zero-width space: it parts two known words; inside a known
// word, between unknown words and in a number it goes. Between a known word
// and an unknown one it parts them where the pair reads an unknown word by
// its pieces (which would drop a glued one); where the pair copies it whole
// it parts them only where case, script or a digit starts a word. `|`
// stands for the mark.
TEST(InvisibleMarksTest, ARunOfMarksBetweenLettersReadsAsAZeroWidthSpace) {
  const struct {
    const char* text;
    const char* read_by_pieces;
    const char* copied_whole;
  } shapes[] = {
      {"Das|Haus ist klein.", "Das Haus ist klein.", "Das Haus ist klein."},
      {"Das|Qwzx ist klein.", "Das Qwzx ist klein.", "Das Qwzx ist klein."},
      {"Qwzx|Haus", "Qwzx Haus", "Qwzx Haus"},
      {"das|qwzx", "das qwzx", "dasqwzx"},
      {"qwzx|das", "qwzx das", "qwzxdas"},
      {"qw|das", "qw das", "qwdas"},
      {"QW|DAS", "QW DAS", "QWDAS"},
      {"qw|Das", "qw Das", "qw Das"},
      {"qw|haus", "qw haus", "qwhaus"},
      {"La mai|son est petite.", "La mai son est petite.", "La maison est petite."},
      {"Haus|boot", "Haus boot", "Hausboot"},
      {"Das Ha|us", "Das Haus", "Das Haus"},
      {"G|u|t|e|n Tag", "Guten Tag", "Guten Tag"},
      {"Qw|zx", "Qwzx", "Qwzx"},
      {"\u0434\u043E\u043C|\u043A\u043E\u0448\u043A\u0430",
       "\u0434\u043E\u043C \u043A\u043E\u0448\u043A\u0430",
       "\u0434\u043E\u043C \u043A\u043E\u0448\u043A\u0430"},
      {"\u0434\u043E|\u043C", "\u0434\u043E\u043C", "\u0434\u043E\u043C"},
      {"\u0434\u043E\u043C|qwzx", "\u0434\u043E\u043C qwzx", "\u0434\u043E\u043C qwzx"},
      {"\u6771\u4EAC|\u30A2\u30A4\u30A6", "\u6771\u4EAC \u30A2\u30A4\u30A6",
       "\u6771\u4EAC \u30A2\u30A4\u30A6"},
      {"hello|1", "hello 1", "hello 1"},
      {"1|000", "1000", "1000"},
      {"Das||Haus", "Das Haus", "Das Haus"},
      {"|Das |Haus|", "Das Haus", "Das Haus"},
  };
  const std::string marks[] = {"\u200B", "\u200C", "\u200D", "\u2060", "\u00AD",
                               "\u034F", "\uFEFF", "\uFE0F", "\u200E", "\u2063"};
  for (const std::string& mark : marks) {
    for (const auto& shape : shapes) {
      const std::string text = absl::StrReplaceAll(shape.text, {{"|", mark}});
      EXPECT_EQ(WithoutInvisibleMarks(text, UnknownWords::kReadByPieces, KnowsTestWord),
                shape.read_by_pieces)
          << absl::CHexEscape(text);
      EXPECT_EQ(WithoutInvisibleMarks(text, UnknownWords::kCopiedWhole, KnowsTestWord),
                shape.copied_whole)
          << absl::CHexEscape(text);
    }
  }
  // A run that keeps a mark shapes the letters beside it into one word.
  EXPECT_EQ(WithoutInvisibleMarks("\u0645\u06CC\u200C\u2060\u062E\u0648\u0627\u0647\u0645",
                                  UnknownWords::kReadByPieces, KnowsTestWord),
            "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645");
}

// A text of 2,000 words with marks between them asks about each word, and
// each pair of neighbours, once.
TEST(InvisibleMarksTest, EachWordIsAskedOnce) {
  const char* const words[] = {"Das", "Haus", "ist", "klein", "Qwzx", "Katze"};
  std::string marked, spaced;
  for (size_t i = 0; i < 2000; ++i) {
    absl::StrAppend(&marked, i == 0 ? "" : "\u200B", words[i % 6]);
    absl::StrAppend(&spaced, i == 0 ? "" : " ", words[i % 6]);
  }
  std::map<std::string, int> asked;
  EXPECT_EQ(WithoutInvisibleMarks(marked, UnknownWords::kReadByPieces,
                                  [&](absl::string_view word) {
                                    ++asked[std::string(word)];
                                    return KnowsTestWord(word);
                                  }),
            spaced);
  EXPECT_THAT(asked, Not(IsEmpty()));
  for (const auto& [word, times] : asked) EXPECT_EQ(times, 1) << word;
}

}  // namespace
}  // namespace translating::native_app::mergeddict
