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

// The work per sign is bounded: a longer word is never read alone.
TEST(SignPartingTest, AWordLongerThanTheBoundIsNeverReadAlone) {
  size_t longest_read = 0;
  for (const size_t length : {kMaxPartedWordBytes, kMaxPartedWordBytes + 1}) {
    const std::string text = "(" + std::string(length, 'a');
    const std::vector<ReadPiece> joined = {{0, text.size(), false}};
    const std::vector<size_t> cuts = SignPartings(text, joined, [&](absl::string_view part) {
      longest_read = std::max(longest_read, part.size());
      return std::vector<ReadPiece>{{0, part.size(), true}};
    });
    EXPECT_EQ(cuts.size(), length <= kMaxPartedWordBytes ? 1u : 0u) << length;
  }
  EXPECT_EQ(longest_read, kMaxPartedWordBytes);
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
