#include "nlp/preproc/upp2/universal_preprocessor2.h"

#include <iterator>
#include <list>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/escaping.h"
#include "absl/strings/match.h"
#include "absl/strings/str_join.h"
#include "base/flags/commandlineflags.h"
#include "nlp/preproc/upp2/universal_preproc_component.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"
#include "util/utf8/grapheme_clusters.h"
#include "util/utf8/unicode/offsetmap.h"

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

// A row lists some offsets, not all: {3, 6} says that position 3 of the normalised text comes from
// byte 6 of the input. For "ﾊﾟ", two characters of three bytes become one of three, so the start
// maps to 0 and the end to 6. In the row with U+FEFF, three bytes shrink to one space, so the "c"
// from byte 8 lands at position 4.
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
    // The offsets have room for four entries per input byte, however far the text shrank. The
    // check stops the test before the loops below index into a vector of another size.
    ASSERT_EQ(offsets.size(), 4 * c.input.size()) << c.input;
    for (const auto& [position, input_byte] : c.offsets) {
      EXPECT_EQ(offsets[position], input_byte) << c.input << " at " << position;
    }
    // Positions inside characters and past the end stay -1.
    for (size_t i = normalized.size() + 1; i < offsets.size(); ++i) {
      // The entry at normalized.size() holds the end of the input, hence the start one further on.
      // For "ﾊﾟ" that leaves entries 4 to 23 of 24.
      ASSERT_EQ(offsets[i], -1) << c.input << " at " << i;
    }
  }
  // Empty input stands apart from the table because its offsets have one entry, the end at 0,
  // where four per byte would give none.
  const auto [empty, empty_offsets] = upp.NormalizeCharacters(UNKNOWN_LANGUAGE, "");
  EXPECT_EQ(empty, "");
  EXPECT_THAT(empty_offsets, ElementsAre(0));
}

TEST(UniversalPreprocessor2Test, InsideCharactersOffsetsAreUnset) {
  const UniversalPreprocessor2 upp;
  const auto [normalized, offsets] = upp.NormalizeCharacters(UNKNOWN_LANGUAGE, "ﾊﾟ");
  // パ takes three bytes: entry 0 is its start, 1 and 2 lie inside it, 3 is the end and maps past
  // both input characters to byte 6, and 4 is beyond the text.
  EXPECT_THAT(std::vector<int32_t>(offsets.begin(), offsets.begin() + 5),
              ElementsAre(0, -1, -1, 6, -1));
}

TEST(UniversalPreprocessor2Test, UnNormalizeCharacters) {
  const UniversalPreprocessor2 upp;
  const std::string input = "ＡＢＣ１２３";
  const auto [normalized, offsets] = upp.NormalizeCharacters(UNKNOWN_LANGUAGE, input);
  const std::list<Token> tokens = {Token("ABC", false, 0), Token("123", true, 3)};
  // The third argument is where the input begins in a larger text, and it is added to the mapped
  // offsets. Position 3 of the normalised text maps to byte 9, so the first token ends at 109 and
  // the second starts there.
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
  // The normalised text is five bytes long, since \xff became the three bytes of U+FFFD. The token
  // over positions 1 to 4 therefore maps back to the single byte at 1.
  const std::list<Token> replaced = upp.UnNormalizeCharacters(
      bad_byte, bad_offsets, 0, {Token(bad_normalized.substr(1, 3), false, 1)});
  EXPECT_EQ(replaced.front().text, "\xff");
  EXPECT_EQ(replaced.front().begin, 1);
  EXPECT_EQ(replaced.front().end, 2);
}

// The tokens miss the character boundaries in different ways. The normalised text is ten bytes
// with パ at 0 to 3: position 1 is inside it and gives -1, while 3 gives 6; 1000 lies outside the
// offsets and gives -1; -4 and 2 both give -1. The base of 50 is not added to such tokens, and the
// log carries the offsets and the length 13 without the words of the input.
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
  // The two bytes are the tail of パ, cut inside the character, and they come back as they went in.
  EXPECT_EQ(back.front().text, "\x83\x91");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Bad token: begin=-1 end=6 orig_text.length()=13",
                          "Bad token: begin=0 end=-1 orig_text.length()=13",
                          "Bad token: begin=-1 end=-1 orig_text.length()=13"));
}

// One string per token, such as ",[4,5,fixed]" for a fixed comma from byte 4 to 5, so that a
// failed ElementsAre shows which token differs.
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
  // White space is stripped from the pieces before they are placed, and their offsets run on from
  // the begin of the replaced token: "ab" takes 2 to 4, "," 4 to 5 and "cd" 5 to 7, which is where
  // "ab,cd" ended.
  auto first = upp.SplitToken({Token(" ab "), Token(",", true), Token("cd\t")}, &tokens,
                              std::next(tokens.begin()), false);
  EXPECT_THAT(Upp2TokenTexts(tokens),
              ElementsAre("x[0,1]", "ab[2,4]", ",[4,5,fixed]", "cd[5,7]", "y[8,9]"));
  // With false as the last argument the result points at the first new token; with true, as below,
  // at the token after the new ones.
  EXPECT_EQ(first->text, "ab");

  // Two back from the end is "cd", which spans 5 to 7, so "c" and "d" take one byte each of it.
  auto after = upp.SplitToken({Token("c"), Token("d")}, &tokens, std::prev(tokens.end(), 2), true);
  EXPECT_EQ(after->text, "y");
  EXPECT_THAT(Upp2TokenTexts(tokens),
              ElementsAre("x[0,1]", "ab[2,4]", ",[4,5,fixed]", "c[5,6]", "d[6,7]", "y[8,9]"));
  // Both splices fill the replaced range exactly, 2 + 1 + 2 bytes for five and 1 + 1 for two, so
  // nothing is logged.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ::testing::IsEmpty());
}

TEST(UniversalPreprocessor2Test, FaultySplicesAreLoggedWithoutText) {
  const UniversalPreprocessor2 upp;
  std::list<Token> tokens = {Token("secret text", false, 3)};
  LogCapture log;
  // An empty splice changes nothing.
  EXPECT_EQ(upp.SplitToken({}, &tokens, tokens.begin(), false), tokens.begin());
  // The return value follows the last argument even here: the token itself for false, the one
  // after it for true, which is end() in a list of one.
  EXPECT_EQ(upp.SplitToken({}, &tokens, tokens.begin(), true), tokens.end());
  EXPECT_THAT(Upp2TokenTexts(tokens), ElementsAre("secret text[3,14]"));

  // Pieces that do not add up: the splice happens and is logged.
  upp.SplitToken({Token("secret"), Token(" "), Token("tex")}, &tokens, tokens.begin(), false);
  // The piece of one space is stripped to an empty token and stays in the list at [9,9]. "tex"
  // then ends at 12 and not at 14, which is the mismatch that the last message reports.
  EXPECT_THAT(Upp2TokenTexts(tokens), ElementsAre("secret[3,9]", "[9,9]", "tex[9,12]"));
  const std::vector<std::string> errors = log.Messages(absl::LogSeverity::kError);
  EXPECT_THAT(errors, ElementsAre("SplitToken is called with empty splice.",
                                  "SplitToken is called with empty splice.",
                                  "Splice contains an empty token",
                                  "invalid token splice: 3 new tokens end at 12, the replaced "
                                  "token spans [3, 14)"));
  // Messages give counts and offsets; the text of a token must stay out of the log.
  for (const std::string& error : errors) EXPECT_THAT(error, Not(HasSubstr("secret")));
}

// Normalize works in place and turns an ill-formed byte into a space, where NormalizeCharacters
// puts U+FFFD.
TEST(UniversalPreprocessor2Test, Normalize) {
  std::string text = "a\xff" "e\u0301";
  UniversalPreprocessor2::Normalize(&text);
  EXPECT_EQ(text, "a é");

  // Three characters of three bytes each fold into one, so the map leads from position 3 back to
  // byte 9 and from 4, past the "!", to 10.
  std::string malayalam = "\u0D28\u0D4D\u200D!";
  OffsetMap map;
  UniversalPreprocessor2::Normalize(i18n::languages::MALAYALAM, &malayalam, &map, false);
  EXPECT_EQ(malayalam, "\u0D7B!");
  EXPECT_EQ(map.MapBack(3), 9);
  EXPECT_EQ(map.MapBack(4), 10);

  // A sequence of this kind also folds without the language when the last argument is true, and
  // stays as it is when that argument is false. The map may be null.
  std::string forced = "\u0D33\u0D4D\u200D";
  UniversalPreprocessor2::Normalize(UNKNOWN_LANGUAGE, &forced, nullptr, true);
  EXPECT_EQ(forced, "\u0D7E");
  std::string kept = "\u0D33\u0D4D\u200D";
  UniversalPreprocessor2::Normalize(UNKNOWN_LANGUAGE, &kept, nullptr, false);
  EXPECT_EQ(kept, "\u0D33\u0D4D\u200D");
}

// A language that Normalize does not serve leaves text and map as they were, even with true as the
// last argument, and logs one error that names it.
TEST(UniversalPreprocessor2Test, NormalizeLeavesUnsupportedLanguagesAlone) {
  LogCapture log;
  for (const auto language : {i18n::languages::BURMESE, i18n::languages::HAWAIIAN}) {
    std::string text = "a\xff" "e\u0301";
    OffsetMap map;
    // One unchanged byte is recorded beforehand, so that a cleared map would be noticed as well as
    // an extended one: it still has to read "=1".
    map.AddUnchanged(1);
    UniversalPreprocessor2::Normalize(language, &text, &map, true);
    EXPECT_EQ(text, "a\xff" "e\u0301");
    EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits: =1}");
  }
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Normalize not implemented for BURMESE on mobile",
                          "Normalize not implemented for HAWAIIAN on mobile"));
}


// Tokens as "text[begin,end)" with "*" when fixed, joined by spaces.
std::string EngineTokens(const std::vector<Token>& tokens) {
  std::vector<std::string> out;
  for (const Token& token : tokens) {
    out.push_back(absl::StrCat(token.text, "[", token.begin, ",", token.end, ")",
                               token.is_fixed ? "*" : ""));
  }
  return absl::StrJoin(out, " ");
}

struct EngineCase {
  std::string todo;
  std::string text;
  std::string tokens;
};

TEST(UniversalPreprocessor2EngineTest, SafeTokenize) {
  const EngineCase kCases[] = {
      // Pre-splitting and fixed tokens only.
      {"", "x<br>y", "x[0,1)* <br>[1,5)* y[5,6)*"},
      {"", "<a href=u>link</a>", "<a href=u>[0,10)* link[10,14)* </a>[14,18)*"},
      {"", "a<b>c", "a<b>c[0,5)"},
      {"", "x < y > z", "x[0,1)* <[2,3)* y[4,5)* >[6,7)* z[8,9)*"},
      {"", "abc漢字def", "abc[0,3)* 漢字[3,9) def[9,12)*"},
      {"", "ｈｅｌｌｏ", "ｈｅｌｌｏ[0,15)*"},
      {"", "人々", "人々[0,6)"},
      {"", "２０１９年", "２０１９年[0,15)"},
      {"", "ひらがなカタカナ漢字", "ひらがなカタカナ漢字[0,30)"},
      {"", "漢字,漢字", "漢字[0,6) ,[6,7)* 漢字[7,13)"},
      {"", "a,b", "a,b[0,3)"},
      {"", "ภาษา.", "ภาษา.[0,13)"},
      {"", "   ", ""},
      {"", "3.14 -5 +1.5 1/2 12:30 (555)123-4567",
       "3.14[0,4)* -5[5,7)* +1.5[8,12)* 1/2[13,16)* 12:30[17,22)* (555)123-4567[23,36)*"},
      {"", "12. x 12.", "12.[0,3)* x[4,5)* 12.[6,9)"},
      {"", "#tag @who #tag2", "#tag[0,4)* @who[5,9)* #tag2[10,15)"},
      {"", "U.S.A.", "U.S.A.[0,6)*"},
      // The rule components.
      {"contractions", "I'M", "I[0,1)* 'M[1,3)*"},
      {"units", "12:30:45PM", "12:30:45[0,8)* PM[8,10)*"},
      {"finalpunct", "U.S.,", "U.S.[0,4)* ,[4,5)*"},
      {"left::right:", "(word)", "([0,1)* word[1,5)* )[5,6)*"},
      {"finalpunct", "example.com,", "example.com[0,11)* ,[11,12)*"},
      // Normalised for the rules, the input's own characters in the output.
      {"left:finalpunct", "“Hi!", "“[0,3)* Hi[3,5)* ![5,6)*"},
  };
  const UniversalPreprocessor2* upp = UniversalPreprocessor2::GetSingleton();
  for (const EngineCase& c : kCases) {
    // The stale token has to be gone afterwards: results replace the contents of the vector and
    // are not appended.
    std::vector<Token> tokens = {Token("stale")};
    ASSERT_TRUE(upp->SafeTokenize(UNKNOWN_LANGUAGE, c.todo, c.text, &tokens).ok()) << c.text;
    EXPECT_EQ(EngineTokens(tokens), c.tokens) << c.todo << " on " << c.text;
  }
}

TEST(UniversalPreprocessor2EngineTest, InputTokenLists) {
  const UniversalPreprocessor2* upp = UniversalPreprocessor2::GetSingleton();
  std::vector<Token> tokens = {Token("stale")};
  // An empty list, and a list of one empty token, are valid input: the status is OK and the output
  // is emptied.
  ASSERT_TRUE(upp->SafeTokenize(UNKNOWN_LANGUAGE, "left", std::list<Token>{}, &tokens).ok());
  EXPECT_TRUE(tokens.empty());
  ASSERT_TRUE(
      upp->SafeTokenize(UNKNOWN_LANGUAGE, "left", std::list<Token>{Token("")}, &tokens).ok());
  EXPECT_TRUE(tokens.empty());
  // A fixed input token comes out whole, shifted by its begin; the other is
  // processed with offsets from its own begin.
  const std::list<Token> input = {Token("a b,c", true, 10), Token("(x", false, 20)};
  ASSERT_TRUE(upp->SafeTokenize(UNKNOWN_LANGUAGE, "left", input, &tokens).ok());
  // White space cuts other text, yet the fixed token keeps its space and spans five bytes, 10 to
  // 15.
  EXPECT_EQ(EngineTokens(tokens), "a b,c[10,15)* ([20,21)* x[21,22)*");
}

TEST(UniversalPreprocessor2EngineTest, OperationsAndUnknownNames) {
  const UniversalPreprocessor2* upp = UniversalPreprocessor2::GetSingleton();
  absl::StatusOr<std::vector<UniversalPreprocComponent*>> ops = upp->GetOperations("left::right:");
  ASSERT_TRUE(ops.ok());
  // Empty names are skipped, so the double colon and the one at the end add nothing, and the
  // components come in the order written.
  ASSERT_EQ(ops->size(), 2u);
  EXPECT_EQ((*ops)[0]->GetShortName(), "left");
  EXPECT_EQ((*ops)[1]->GetShortName(), "right");
  // A second look-up gives the same pointers: components are kept between calls and not made anew,
  // so a caller must not delete them.
  EXPECT_EQ(*upp->GetOperations("left::right:"), *ops);
  EXPECT_TRUE(upp->GetOperations("")->empty());
  // A full spec of the list serves too.
  ASSERT_TRUE(upp->GetOperations("UniversalPreprocLeftOpenings/left").ok());
  EXPECT_EQ(upp->GetOperations("UniversalPreprocLeftOpenings/left")->front(), ops->front());

  const std::vector<std::string> kAll = {
      "contractions", "contractions_light", "ampersand", "symboldquot", "symbolbrack",
      "symbolsep",    "symbolmisc",         "symbolcons", "emoticons",  "finalpunct",
      "identity",     "long",               "punctseq",  "placeholder", "left",
      "right",        "num",                "dates",     "units",       "tags",
      "upp1_hyphen_splitter", "pomar_segment"};
  const std::string all = absl::StrJoin(kAll, ":");
  ops = upp->GetOperations(all);
  ASSERT_TRUE(ops.ok()) << ops.status();
  ASSERT_EQ(ops->size(), 22u);
  for (size_t i = 0; i < kAll.size(); ++i) EXPECT_EQ((*ops)[i]->GetShortName(), kAll[i]);
  std::vector<Token> tokens;
  ASSERT_TRUE(upp->SafeTokenize(UNKNOWN_LANGUAGE, all, "Hi (you), 10:30pm 漢字です!", &tokens).ok());
  EXPECT_FALSE(tokens.empty());

  for (const char* todo : {"left:segment", "char_segment", "no_such_op"}) {
    tokens = {Token("stale")};
    const absl::Status status = upp->SafeTokenize(UNKNOWN_LANGUAGE, todo, "text", &tokens);
    EXPECT_EQ(status.code(), absl::StatusCode::kNotFound) << todo;
    EXPECT_THAT(status.message(), HasSubstr("Unable to get ")) << todo;
    EXPECT_THAT(status.message(), HasSubstr("Existing short names: '")) << todo;
    EXPECT_TRUE(tokens.empty());
  }
}

TEST(UniversalPreprocessor2EngineTest, DefaultTodoFailsWithoutEndingTheProcess) {
  const UniversalPreprocessor2* upp = UniversalPreprocessor2::GetSingleton();
  EXPECT_THAT(UniversalPreprocessor2::GetDefaultTodo(), HasSubstr(":segment:"));
  std::vector<Token> tokens;
  EXPECT_EQ(upp->SafeTokenize("some text", &tokens).code(), absl::StatusCode::kNotFound);
  // The capture starts after the SafeTokenize call, so the two messages expected below are those
  // of Tokenize and GetTokenizedText.
  LogCapture log;
  upp->Tokenize("some text", &tokens);
  EXPECT_TRUE(tokens.empty());
  EXPECT_EQ(UniversalPreprocessor2::GetTokenizedText("some text"), "");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ::testing::ElementsAre(HasSubstr("Unable to get "), HasSubstr("Unable to get ")));

  // A todo that the engine can serve, set through the flag.
  std::string saved;
  ASSERT_TRUE(GetCommandLineOption("universal_preproc_todo", &saved));
  SetCommandLineOption("universal_preproc_todo", "left:right");
  EXPECT_EQ(UniversalPreprocessor2::GetTokenizedText("(some text)"), "( some text )");
  SetCommandLineOption("universal_preproc_todo", saved);
  EXPECT_EQ(UniversalPreprocessor2::GetDefaultTodo(), saved);
}

// Kana decide for Japanese and bopomofo for Chinese. Han characters alone are used by both, so
// they leave the language unknown, as "hello" does.
TEST(UniversalPreprocessor2EngineTest, DetectTextLanguage) {
  const UniversalPreprocessor2* upp = UniversalPreprocessor2::GetSingleton();
  EXPECT_EQ(upp->DetectTextLanguage("漢字ひらがな"), i18n::languages::JAPANESE);
  EXPECT_EQ(upp->DetectTextLanguage("ㄅ漢"), i18n::languages::CHINESE);
  EXPECT_EQ(upp->DetectTextLanguage("漢字"), UNKNOWN_LANGUAGE);
  EXPECT_EQ(upp->DetectTextLanguage("hello"), UNKNOWN_LANGUAGE);
  EXPECT_EQ(GetUnicodeScript(0), UScript_Common);
}

// The refused forms mark the edges: "<b>" is no tag here, "Dr." has one period where "z.B." and
// "Ph.D." have two, "#tag2" differs from an accepted link by its digit, and "example.com," from an
// accepted URL by the comma that finalpunct cuts off in the table above.
TEST(UniversalPreprocessor2EngineTest, PredicatesAndText) {
  const UniversalPreprocessor2* upp = UniversalPreprocessor2::GetSingleton();
  for (const char* tag : {"<a href=x>", "</a>", "<br>", "<br/>", "<BR>", "</br>"}) {
    EXPECT_TRUE(upp->IsTag(tag)) << tag;
  }
  for (const char* tag : {"", "<b>", "< y >", "<>", "<brx>"}) EXPECT_FALSE(upp->IsTag(tag)) << tag;
  EXPECT_TRUE(upp->IsGenericAbbreviation("z.B."));
  EXPECT_TRUE(upp->IsGenericAbbreviation("Ph.D."));
  EXPECT_FALSE(upp->IsGenericAbbreviation("Dr."));
  EXPECT_TRUE(upp->IsTwitterLink("#tag"));
  EXPECT_FALSE(upp->IsTwitterLink("#tag2"));
  EXPECT_FALSE(upp->IsTwitterLink("tag"));
  EXPECT_TRUE(upp->IsUrlOrEmail("example.com"));
  EXPECT_FALSE(upp->IsUrlOrEmail("example.com,"));
  EXPECT_EQ(UniversalPreprocessor2::kSymbolsTrailingURL.size(), 19u);
  EXPECT_TRUE(UniversalPreprocessor2::EndsWithTrailingSymbol("x\\"));
  EXPECT_FALSE(UniversalPreprocessor2::EndsWithTrailingSymbol(""));
  EXPECT_EQ(UniversalPreprocessor2::GetText({Token("a"), Token("b")}), "a b");
  EXPECT_EQ(UniversalPreprocessor2::GetText({}), "");
}

// The text is 12 bytes: \xFF at 2, the two Han characters from 3 to 9, a space at 9, "c" at 10 and
// a lone lead byte \xC3 at 11. Tokens may leave gaps but not overlap, and they have to be exact
// slices of the input, ill-formed bytes included; joined, they lack nothing but the space.
TEST(UniversalPreprocessor2EngineTest, IllFormedInputKeepsExactOffsets) {
  const UniversalPreprocessor2* upp = UniversalPreprocessor2::GetSingleton();
  const std::string text = "ab\xFF漢字 c\xC3";
  std::vector<Token> tokens;
  ASSERT_TRUE(upp->SafeTokenize(UNKNOWN_LANGUAGE, "left:pomar_segment", text, &tokens).ok());
  std::string joined;
  int32_t end = 0;
  for (const Token& token : tokens) {
    // The two assertions stop the test before the slice below is taken with offsets outside the
    // text.
    ASSERT_GE(token.begin, end);
    ASSERT_LE(token.end, static_cast<int32_t>(text.size()));
    EXPECT_EQ(token.text, text.substr(token.begin, token.end - token.begin));
    end = token.end;
    joined += token.text;
  }
  EXPECT_EQ(joined, "ab\xFF漢字c\xC3");
}

// Sequences that an engine copies as they stand: words of joining scripts
// with their joiners, emoji with skin tones and joined into one, keycaps,
// emoji-style selectors, a flag and a letter with its combining mark.
constexpr const char* kWholeSequences[] = {
    "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645",
    "\u0DC1\u0DCA\u200D\u0DBB\u0DD3",
    "\U0001F9D1\U0001F3FD\u200D\U0001F4BB",
    "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466",
    "#\uFE0F\u20E3",
    "1\uFE0F\u20E3",
    "*\uFE0F\u20E3",
    "\u00A9\uFE0F",
    "\U0001F1E9\U0001F1EA",
    "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F",
    "e\u0301",
};

// Whatever the rules of a todo cut, no token boundary falls inside such a
// sequence, wherever it stands among words and punctuation.
TEST(UniversalPreprocessor2EngineTest, NoTokenEndsInsideAGraphemeCluster) {
  const UniversalPreprocessor2* upp = UniversalPreprocessor2::GetSingleton();
  const std::string todos[] = {
      "", "left:finalpunct:emoticons:right:punctseq:symboldquot:symbolbrack:units:num:symbolsep:"
          "symbolmisc:symbolcons:contractions_light:dates:pomar_segment:"};
  for (const char* sequence : kWholeSequences) {
    // The sequence stands alone, between words, in brackets, glued to letters, doubled before a
    // comma and in quotes, so that cuts are made right beside it.
    for (const std::string& text :
         {std::string(sequence), absl::StrCat("Das ", sequence, " Haus."),
          absl::StrCat("(", sequence, ")"), absl::StrCat("x", sequence, "y"),
          absl::StrCat(sequence, sequence, ","), absl::StrCat("\"", sequence, "!\"")}) {
      for (const std::string& todo : todos) {
        // The trace escapes the bytes, since joiners and selectors are invisible in a failure
        // message.
        SCOPED_TRACE(absl::StrCat(absl::CHexEscape(text), " with ", todo));
        std::vector<Token> tokens;
        ASSERT_TRUE(upp->SafeTokenize(UNKNOWN_LANGUAGE, todo, text, &tokens).ok());
        for (const Token& token : tokens) {
          // Both ends are checked, since neighbouring tokens need not touch: white space may lie
          // between them.
          EXPECT_FALSE(utf8::CutsJoinedCluster(text, token.begin)) << token.text;
          EXPECT_FALSE(utf8::CutsJoinedCluster(text, token.end)) << token.text;
        }
        // The boundary checks would also pass with the sequence dropped from the output, so some
        // token has to contain it in full.
        bool whole = false;
        for (const Token& token : tokens) {
          whole = whole || absl::StrContains(token.text, sequence);
        }
        EXPECT_TRUE(whole) << EngineTokens(tokens);
      }
    }
  }
}

}  // namespace
}  // namespace universal_preprocessor
}  // namespace nlp
