#include "translating/offline/prepostprocessor/sign_parting.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "absl/strings/ascii.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace translating {
namespace offline {
namespace prepostprocessor {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Three kinds of tokenizer over the same words, each reading a text run by
// run (runs end at spaces):
//   kWholeWords: a run that is a word of the vocabulary is one known piece,
//     any other one unknown piece (vocabularies that know words only at a
//     word's start);
//   kSpelled: the same, but any other run is spelled one known piece per
//     byte (vocabularies holding every letter);
//   kAsWritten: the vocabulary's words and signs anywhere, longest first,
//     anything else one unknown byte (vocabularies that read a word after a
//     sign as it is written).
enum class Reading { kWholeWords, kSpelled, kAsWritten };

const std::set<std::string>& Words() {
  static const auto* words = new std::set<std::string>{
      "Das", "Haus", "ist", "Katze", "Hallo", "Welt", "maison",
      "\xE6\x9D\xB1\xE4\xBA\xAC",  // 東京
      "\xE6\x97\xA5\xE6\x9C\xAC",  // 日本
      "\xEC\x84\x9C\xEC\x9A\xB8",  // 서울
  };
  return *words;
}

std::vector<ReadPiece> Read(Reading reading, absl::string_view text) {
  std::vector<ReadPiece> pieces;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    size_t end = text.find(' ', at);
    if (end == absl::string_view::npos) end = text.size();
    const std::string run(text.substr(at, end - at));
    if (reading == Reading::kAsWritten) {
      for (size_t k = at; k < end;) {
        size_t longest = 0;
        for (const std::string& word : Words()) {
          if (text.substr(k, word.size()) == word) longest = std::max(longest, word.size());
        }
        const bool sign = !absl::ascii_isalnum(static_cast<unsigned char>(text[k])) &&
                          static_cast<unsigned char>(text[k]) < 0x80;
        const size_t length = longest > 0 ? longest : 1;
        pieces.push_back({k, k + length, longest > 0 || sign});
        k += length;
      }
    } else if (Words().count(run) > 0) {
      pieces.push_back({at, end, true});
    } else if (reading == Reading::kSpelled) {
      for (size_t k = at; k < end; ++k) pieces.push_back({k, k + 1, true});
    } else {
      pieces.push_back({at, end, false});
    }
    at = end;
  }
  return pieces;
}

std::vector<size_t> Partings(Reading reading, absl::string_view text) {
  const std::vector<ReadPiece> joined = Read(reading, text);
  return SignPartings(text, joined,
                      [reading](absl::string_view part) { return Read(reading, part); });
}

TEST(SignPartingTest, AKnownWordBesideASignIsReadOnItsOwnWhereItsReadingAsWrittenKnowsLess) {
  const struct {
    Reading reading;
    std::string text;
    std::vector<size_t> cuts;
  } cases[] = {
      // Brackets, quotes, marks and symbols, at a word's start or end or
      // inside a run; each word beside one of them is read on its own.
      {Reading::kWholeWords, "Das \"Haus\" ist", {5, 9}},
      {Reading::kWholeWords, "(Haus", {1}},
      {Reading::kWholeWords, "Haus-", {4}},
      {Reading::kWholeWords, "&Haus #Katze /Welt", {1, 7, 14}},
      {Reading::kWholeWords, "Haus-Katze", {4, 5}},
      {Reading::kWholeWords, "Hallo\xE3\x80\x82Welt", {5, 8}},                   // 。
      {Reading::kWholeWords, "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x80\x81\xE6\x97\xA5\xE6\x9C\xAC",
       {6, 9}},                                                                     // 東京、日本
      {Reading::kWholeWords, "\xE3\x80\x8C\xE6\x97\xA5\xE6\x9C\xAC\xE3\x80\x8D",
       {3, 9}},                                                                     // 「日本」
      {Reading::kWholeWords, "#\xEC\x84\x9C\xEC\x9A\xB8", {1}},                  // #서울
      {Reading::kWholeWords, "\xF0\x9F\x91\x8D" "Haus", {4}},                    // an emoji
      {Reading::kWholeWords, "#\xEF\xB8\x8F\xE2\x83\xA3Haus", {7}},               // a keycap
      // Nothing to gain: the word is not known on its own, or it starts
      // with no letter, or no sign stands beside it.
      {Reading::kWholeWords, "(Qwzx) Haus", {}},
      {Reading::kWholeWords, "don't Das'Haus Das\u2019ist", {}},
      // A dot between letters or digits is part of a name; one after a word
      // or before a digit-led word is a sign.
      {Reading::kWholeWords, "Haus.Katze Haus.de Katze.2 v1.Haus", {}},
      {Reading::kWholeWords, "Haus. .Haus Haus.-Welt", {4, 7, 16, 18}},
      {Reading::kWholeWords, "1Haus 50% (1Haus", {}},
      {Reading::kWholeWords, "DasHaus", {}},
      // Addresses are names: "@Haus" is a word after a sign, "ich@Haus.de"
      // is not.
      {Reading::kWholeWords, "http://a.de/Haus www.Haus.de ich@Haus.de @Haus", {42}},
      // A spelled word is known letter by letter, less than whole.
      {Reading::kSpelled, "(maison 'maison'", {1, 9, 15}},
      {Reading::kSpelled, "(xyz", {}},
      // A model that reads the word as written keeps its reading.
      {Reading::kAsWritten, "Das \"Haus\" ist (Katze).", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_THAT(Partings(c.reading, c.text), ElementsAreArray(c.cuts));
  }
}

// A piece that starts a word holds the white space before it, as
// SentencePiece's do: it reads the word as beside a space already, and the
// word is neither read again nor parted from the sign after it.
TEST(SignPartingTest, APieceHoldingTheSpaceBeforeAWordReadsItWhole) {
  // "Das Haus." read ▁Das ▁Haus . and "(Hallo Welt)" read as one unknown
  // piece but ▁Welt: the words in question, each read once in one call.
  const struct {
    std::string text;
    std::vector<ReadPiece> joined;
    std::vector<std::string> asked;
    std::vector<size_t> cuts;
  } cases[] = {
      {"Das Haus.", {{0, 3, true}, {3, 8, true}, {8, 9, true}}, {}, {}},
      {"Das  Haus.", {{0, 3, true}, {3, 9, true}, {9, 10, true}}, {}, {}},
      {"(Hallo Welt)", {{0, 6, false}, {6, 11, true}, {11, 12, false}}, {"Hallo"}, {1}},
      {"(Hallo)", {{0, 7, false}}, {"Hallo"}, {1, 6}},
      {"Haus(Hallo)Welt", {{0, 4, true}, {4, 15, false}}, {"Hallo", "Welt"}, {5, 10, 11}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> asked;
    int calls = 0;
    const std::vector<size_t> cuts =
        SignPartings(c.text, c.joined, [&](absl::Span<const absl::string_view> words) {
          ++calls;
          std::vector<std::vector<ReadPiece>> readings;
          for (const absl::string_view word : words) {
            asked.emplace_back(word);
            readings.push_back(Read(Reading::kWholeWords, word));
          }
          return readings;
        });
    EXPECT_THAT(cuts, ElementsAreArray(c.cuts));
    EXPECT_THAT(asked, ElementsAreArray(c.asked));
    EXPECT_EQ(calls, c.asked.empty() ? 0 : 1);
  }
}

// Only a text with a code point of punctuation or a symbol may part; one
// without is not read again.
TEST(SignPartingTest, ATextWithoutASignIsNotReadAgain) {
  const struct {
    std::string text;
    bool sign;
  } cases[] = {
      {"Das Haus ist klein", false},
      {"\xE6\x9D\xB1\xE4\xBA\xAC\xE6\x97\xA5\xE6\x9C\xAC", false},  // 東京日本
      {"\xEC\x84\x9C\xEC\x9A\xB8 \xEC\x82\xAC\xEB\x9E\x8C", false},   // 서울 사람
      {"e\xCC\x81t\xC3\xA9 1990", false},                                   // a mark, digits
      {"\xFF\xFE", false},                                                   // ill-formed
      {"Haus.", true},
      {"\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x80\x81", true},                     // 、
      {"\xF0\x9F\x91\x8D", true},                                           // an emoji
      {"1+1", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HoldsSign(c.text), c.sign) << c.text;
    if (c.sign) continue;
    bool read = false;
    EXPECT_THAT(SignPartings(c.text, {{0, c.text.size(), false}},
                             [&read](absl::Span<const absl::string_view>) {
                               read = true;
                               return std::vector<std::vector<ReadPiece>>{};
                             }),
                IsEmpty());
    EXPECT_FALSE(read) << c.text;
  }
}

// The work per sign is bounded: of a longer word only its start is read,
// up to a whole character, as long as the longest piece of the reader or
// the bound, and it parts as that start reads.
TEST(SignPartingTest, OfAWordLongerThanTheBoundItsStartIsRead) {
  const std::string han = "\xE4\xBA\xBA";  // 人, three bytes
  std::string clause;
  for (int i = 0; i < 30; ++i) clause += han;
  const std::string accented = "e\xCC\x81";  // e and a combining acute: one cluster
  const struct {
    std::string text;
    size_t longest_piece;
    size_t longest_read;
    size_t cuts = 1;
  } cases[] = {
      {"(" + std::string(kMaxPartedWordBytes, 'a'), kMaxPartedWordBytes, kMaxPartedWordBytes},
      {"(" + std::string(kMaxPartedWordBytes + 1, 'a'), kMaxPartedWordBytes, kMaxPartedWordBytes},
      {"(" + std::string(1000, 'a'), kMaxPartedWordBytes, kMaxPartedWordBytes},
      // A clause of 30 characters after 、: 21 of them.
      {"\xE3\x80\x81" + clause, kMaxPartedWordBytes, kMaxPartedWordBytes / 3 * 3},
      // A reader whose pieces are shorter: as long as its longest.
      {"(" + std::string(20, 'a'), 5, 5},
      {"\xE3\x80\x81" + clause, 7, 6},
      // Never less than the first character, nor a character cut.
      {"\xE3\x80\x81" + clause, 2, 3},
      // A start that is one letter of the word knows nothing of it.
      {"(" + accented + "tude", 2, 3, 0},
      {"(" + accented + "tude", 4, 4},
      // Never more than the bound.
      {"(" + std::string(1000, 'a'), 1000, kMaxPartedWordBytes},
  };
  for (const auto& c : cases) {
    size_t longest_read = 0;
    const std::vector<ReadPiece> joined = {{0, c.text.size(), false}};
    const std::vector<size_t> cuts = SignPartings(
        c.text, joined,
        [&](absl::Span<const absl::string_view> words) {
          std::vector<std::vector<ReadPiece>> readings;
          for (const absl::string_view word : words) {
            longest_read = std::max(longest_read, word.size());
            readings.push_back({{0, word.size(), true}});
          }
          return readings;
        },
        c.longest_piece);
    EXPECT_EQ(cuts.size(), c.cuts) << c.text.size() << " " << c.longest_piece;
    EXPECT_EQ(longest_read, c.longest_read) << c.text.size() << " " << c.longest_piece;
  }
}

TEST(SignPartingTest, AnAnswerItemFollowsTheOneBeforeAsItsSourceFollowsItsNeighbour) {
  const std::optional<std::string> own;  // the answer's own space
  const std::string glued;
  const std::string thin = "\xE2\x80\xAF";
  const struct {
    std::vector<SourceSeparator> separators;
    std::vector<int> source_of;
    std::vector<std::optional<std::string>> between;
  } cases[] = {
      // The sign (1) and its word (2) in the source's order.
      {{{2, ""}}, {0, 1, 2, 3}, {own, own, glued, own}},
      // Only the first item of the word's translation.
      {{{2, ""}}, {0, 1, 2, 2, 3}, {own, own, glued, own, own}},
      // Reordered, or the sign without a translation: the answer's space.
      {{{2, ""}}, {0, 2, 1, 3}, {own, own, own, own}},
      {{{2, ""}}, {0, -1, 2, 3}, {own, own, own, own}},
      // Several signs with their words.
      {{{1, ""}, {4, ""}}, {0, 1, 2, 3, 4}, {own, glued, own, own, glued}},
      // A thin space between two words in order stays; reordered, a space.
      {{{1, thin}, {3, ""}}, {0, 1, 2, 3}, {own, thin, own, glued}},
      {{{1, thin}}, {1, 0}, {own, own}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(SeparatorsOfAnswer(c.separators, c.source_of), ElementsAreArray(c.between));
  }
  EXPECT_THAT(SeparatorsOfAnswer({{1, ""}}, {}), IsEmpty());
}

}  // namespace
}  // namespace prepostprocessor
}  // namespace offline
}  // namespace translating
