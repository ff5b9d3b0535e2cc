#include "nlp/preproc/upp2/universal_preprocessor2.h"

#include <iterator>
#include <list>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/log_capture.h"
#include "util/utf8/internal/offsetmap.h"

namespace nlp {
namespace universal_preprocessor {
namespace {

using i18n::languages::UNKNOWN_LANGUAGE;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Normalised text and the offsets at the start of each of its characters
// and at its end.
struct NormalizationCase {
  std::string input;
  std::string normalized;
  std::vector<std::pair<int, int>> offsets;  // (position in normalized, input byte)
};

TEST(UniversalPreprocessor2Test, NormalizeCharacters) {
  const UniversalPreprocessor2 upp;
  const NormalizationCase kCases[] = {
      // Half-width katakana with a combinable sound mark: one letter.
      {"ﾊﾟ", "パ", {{0, 0}, {3, 6}}},
      // A mark without a combined form is converted on its own.
      {"ｱﾞ", "ア\u309B", {{0, 0}, {3, 3}, {6, 6}}},
      {"ｶﾞｷ", "ガキ", {{0, 0}, {3, 6}, {6, 9}}},
      // Ethiopic: a double wordspace is a full stop, a single one stays.
      {"ሀ\u1361\u1361ለ", "ሀ.ለ", {{0, 0}, {3, 3}, {4, 9}, {7, 12}}},
      {"ሀ\u1361ለ", "ሀ\u1361ለ", {{0, 0}, {3, 3}, {6, 6}, {9, 9}}},
      // A backtick after an Armenian letter is an Armenian comma.
      {"Բ`", "Բ,", {{0, 0}, {2, 2}, {3, 3}}},
      {"a`", "a`", {{1, 1}, {2, 2}}},
      {"०१२३४५६७८९", "0123456789", {{0, 0}, {1, 3}, {9, 27}, {10, 30}}},
      {"ＡＢＣ１２３", "ABC123", {{0, 0}, {1, 3}, {5, 15}, {6, 18}}},
      // Invisible separators become spaces that map to all their bytes.
      {"\u200B", " ", {{0, 0}, {1, 3}}},
      {"a\u200Eb\uFEFFc", "a b c", {{1, 1}, {2, 4}, {3, 5}, {4, 8}, {5, 9}}},
      {"a\tb\nc\x01\u0085", "a b c  ", {{5, 5}, {6, 6}, {7, 8}}},
      // An ill-formed byte is U+FFFD in the text and that one byte in the input.
      {"a\xff" "b", "a\uFFFD" "b", {{0, 0}, {1, 1}, {4, 2}, {5, 3}}},
      {"\xe3\x81", "\uFFFD\uFFFD", {{0, 0}, {3, 1}, {6, 2}}},
      {"\uFFFD", "\uFFFD", {{0, 0}, {3, 3}}},
      // Samples of the folding table.
      {"«x»", "\"x\"", {{1, 2}, {2, 3}, {3, 5}}},
      {"\u00AD\u2013\u2014\u2212", "----", {{4, 11}}},
      {"‘’“”‹›", "''\"\"<>", {{6, 18}}},
      {"、。〈〉《》【】", ",.<>\"\"\"\"", {{8, 24}}},
      {"｡｢｣､", ".\"\",", {{4, 12}}},
      {"\uFF3C\uFF40\uFF5F\uFF60", "\uFF3C'()", {{3, 3}, {4, 6}, {6, 12}}},
      {"￠￡￥￦", "¢£¥₩", {{2, 3}, {4, 6}, {6, 9}, {9, 12}}},
      {"٪؟؛،۔", "%?;,.", {{5, 10}}},
      {"\u0F3A\u0F3B\u0F14\u0F0D", "(),.", {{4, 12}}},
      {"\uFE59\uFE5E\uFE5F\uFE66\uFE68\uFE6B", "(]#=\\@", {{6, 18}}},
      {"໐၉႙៥௭", "09957", {{5, 15}}},
  };
  for (const NormalizationCase& c : kCases) {
    const auto [normalized, offsets] = upp.NormalizeCharacters(UNKNOWN_LANGUAGE, c.input);
    EXPECT_EQ(normalized, c.normalized) << c.input;
    ASSERT_EQ(offsets.size(), 4 * c.input.size()) << c.input;
    for (const auto& [position, input_byte] : c.offsets) {
      EXPECT_EQ(offsets[position], input_byte) << c.input << " at " << position;
    }
    // Positions inside characters and past the end stay -1.
    for (size_t i = normalized.size() + 1; i < offsets.size(); ++i) {
      ASSERT_EQ(offsets[i], -1) << c.input << " at " << i;
    }
  }
  const auto [empty, empty_offsets] = upp.NormalizeCharacters(UNKNOWN_LANGUAGE, "");
  EXPECT_EQ(empty, "");
  EXPECT_THAT(empty_offsets, ElementsAre(0));
}

TEST(UniversalPreprocessor2Test, InsideCharactersOffsetsAreUnset) {
  const UniversalPreprocessor2 upp;
  const auto [normalized, offsets] = upp.NormalizeCharacters(UNKNOWN_LANGUAGE, "ﾊﾟ");
  EXPECT_THAT(std::vector<int32_t>(offsets.begin(), offsets.begin() + 5),
              ElementsAre(0, -1, -1, 6, -1));
}

TEST(UniversalPreprocessor2Test, UnNormalizeCharacters) {
  const UniversalPreprocessor2 upp;
  const std::string input = "ＡＢＣ１２３";
  const auto [normalized, offsets] = upp.NormalizeCharacters(UNKNOWN_LANGUAGE, input);
  const std::list<Token> tokens = {Token("ABC", false, 0), Token("123", true, 3)};
  const std::list<Token> back = upp.UnNormalizeCharacters(input, offsets, 100, tokens);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back.front().text, "ＡＢＣ");
  EXPECT_EQ(back.front().begin, 100);
  EXPECT_EQ(back.front().end, 109);
  EXPECT_EQ(back.back().text, "１２３");
  EXPECT_EQ(back.back().begin, 109);
  EXPECT_EQ(back.back().end, 118);
  EXPECT_TRUE(back.back().is_fixed);

  // An ill-formed byte comes back as itself.
  const std::string bad_byte = "a\xff" "b";
  const auto [bad_normalized, bad_offsets] = upp.NormalizeCharacters(UNKNOWN_LANGUAGE, bad_byte);
  const std::list<Token> replaced = upp.UnNormalizeCharacters(
      bad_byte, bad_offsets, 0, {Token(bad_normalized.substr(1, 3), false, 1)});
  EXPECT_EQ(replaced.front().text, "\xff");
  EXPECT_EQ(replaced.front().begin, 1);
  EXPECT_EQ(replaced.front().end, 2);
}

TEST(UniversalPreprocessor2Test, BadTokensKeepTheirTextAndLogNoInput) {
  const UniversalPreprocessor2 upp;
  const std::string input = "ﾊﾟ secret";
  const auto [normalized, offsets] = upp.NormalizeCharacters(UNKNOWN_LANGUAGE, input);
  LogCapture log;
  const std::list<Token> back = upp.UnNormalizeCharacters(
      input, offsets, 50,
      {Token("\x83\x91", false, 1, 3), Token("far", false, 0, 1000), Token("neg", false, -4, 2)});
  std::vector<std::pair<int32_t, int32_t>> ranges;
  for (const Token& token : back) ranges.emplace_back(token.begin, token.end);
  EXPECT_THAT(ranges, ElementsAre(std::pair(-1, 6), std::pair(0, -1), std::pair(-1, -1)));
  EXPECT_EQ(back.front().text, "\x83\x91");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Bad token: begin=-1 end=6 orig_text.length()=13",
                          "Bad token: begin=0 end=-1 orig_text.length()=13",
                          "Bad token: begin=-1 end=-1 orig_text.length()=13"));
}

std::vector<std::string> Upp2TokenTexts(const std::list<Token>& tokens) {
  std::vector<std::string> texts;
  for (const Token& token : tokens) {
    texts.push_back(token.text + "[" + std::to_string(token.begin) + "," +
                    std::to_string(token.end) + (token.is_fixed ? ",fixed" : "") + "]");
  }
  return texts;
}

TEST(UniversalPreprocessor2Test, SplitToken) {
  const UniversalPreprocessor2 upp;
  std::list<Token> tokens = {Token("x", false, 0), Token("ab,cd", false, 2), Token("y", false, 8)};
  LogCapture log;
  auto first = upp.SplitToken({Token(" ab "), Token(",", true), Token("cd\t")}, &tokens,
                              std::next(tokens.begin()), false);
  EXPECT_THAT(Upp2TokenTexts(tokens),
              ElementsAre("x[0,1]", "ab[2,4]", ",[4,5,fixed]", "cd[5,7]", "y[8,9]"));
  EXPECT_EQ(first->text, "ab");

  auto after = upp.SplitToken({Token("c"), Token("d")}, &tokens, std::prev(tokens.end(), 2), true);
  EXPECT_EQ(after->text, "y");
  EXPECT_THAT(Upp2TokenTexts(tokens),
              ElementsAre("x[0,1]", "ab[2,4]", ",[4,5,fixed]", "c[5,6]", "d[6,7]", "y[8,9]"));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ::testing::IsEmpty());
}

TEST(UniversalPreprocessor2Test, FaultySplicesAreLoggedWithoutText) {
  const UniversalPreprocessor2 upp;
  std::list<Token> tokens = {Token("secret text", false, 3)};
  LogCapture log;
  // An empty splice changes nothing.
  EXPECT_EQ(upp.SplitToken({}, &tokens, tokens.begin(), false), tokens.begin());
  EXPECT_EQ(upp.SplitToken({}, &tokens, tokens.begin(), true), tokens.end());
  EXPECT_THAT(Upp2TokenTexts(tokens), ElementsAre("secret text[3,14]"));

  // Pieces that do not add up: the splice happens and is logged.
  upp.SplitToken({Token("secret"), Token(" "), Token("tex")}, &tokens, tokens.begin(), false);
  EXPECT_THAT(Upp2TokenTexts(tokens), ElementsAre("secret[3,9]", "[9,9]", "tex[9,12]"));
  const std::vector<std::string> errors = log.Messages(absl::LogSeverity::kError);
  EXPECT_THAT(errors, ElementsAre("SplitToken is called with empty splice.",
                                  "SplitToken is called with empty splice.",
                                  "Splice contains an empty token",
                                  "invalid token splice: 3 new tokens end at 12, the replaced "
                                  "token spans [3, 14)"));
  for (const std::string& error : errors) EXPECT_THAT(error, Not(HasSubstr("secret")));
}

TEST(UniversalPreprocessor2Test, Normalize) {
  std::string text = "a\xff" "e\u0301";
  UniversalPreprocessor2::Normalize(&text);
  EXPECT_EQ(text, "a é");

  std::string malayalam = "\u0D28\u0D4D\u200D!";
  OffsetMap map;
  UniversalPreprocessor2::Normalize(i18n::languages::MALAYALAM, &malayalam, &map, false);
  EXPECT_EQ(malayalam, "\u0D7B!");
  EXPECT_EQ(map.MapBack(3), 9);
  EXPECT_EQ(map.MapBack(4), 10);

  std::string forced = "\u0D33\u0D4D\u200D";
  UniversalPreprocessor2::Normalize(UNKNOWN_LANGUAGE, &forced, nullptr, true);
  EXPECT_EQ(forced, "\u0D7E");
  std::string kept = "\u0D33\u0D4D\u200D";
  UniversalPreprocessor2::Normalize(UNKNOWN_LANGUAGE, &kept, nullptr, false);
  EXPECT_EQ(kept, "\u0D33\u0D4D\u200D");
}

TEST(UniversalPreprocessor2Test, NormalizeLeavesUnsupportedLanguagesAlone) {
  LogCapture log;
  for (const auto language : {i18n::languages::BURMESE, i18n::languages::HAWAIIAN}) {
    std::string text = "a\xff" "e\u0301";
    OffsetMap map;
    map.AddUnchanged(1);
    UniversalPreprocessor2::Normalize(language, &text, &map, true);
    EXPECT_EQ(text, "a\xff" "e\u0301");
    EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits: =1}");
  }
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Normalize not implemented for BURMESE on mobile",
                          "Normalize not implemented for HAWAIIAN on mobile"));
}

}  // namespace
}  // namespace universal_preprocessor
}  // namespace nlp
