/*
 * Checks how PreProcText cuts strings into units and tokens, how token flags shape the strings
 * rebuilt from them, and how long units are broken up. Texts are built either from a string or
 * token by token with AppendToken, then read back as nested word lists, as joined strings or
 * through single Token fields. The remaining cases cover setting a text from its own unit,
 * neighbour lookup, and bad indices, where a unit index gives null and a warning but a token index
 * ends the process.
 */
#include "nlp/preproc/text/preproc_text.h"

#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace {

// A unit without tokens still adds an empty inner list, so a text with one empty unit compares
// equal to {{}} and not to {}.
std::vector<std::vector<std::string>> PreProcTextWords(const PreProcText& text) {
  std::vector<std::vector<std::string>> out;
  for (int u = 0; u < text.NUnits(); ++u) {
    std::vector<std::string> words;
    const TextUnit* unit = text.GetUnit(u);
    for (int i = 0; i < unit->NTokens(); ++i) words.push_back(unit->GetConstToken(i)->text);
    out.push_back(words);
  }
  return out;
}

using PreProcTextUnitWords = std::vector<std::vector<std::string>>;

TEST(PreProcTextTest, CutsUnitsAtTabsAndTokensAtSpaces) {
  // The double space yields no empty token, whereas the double tab two checks below does yield an
  // empty unit.
  EXPECT_EQ(PreProcTextWords(PreProcText("a  b\tc")), (PreProcTextUnitWords{{"a", "b"}, {"c"}}));
  EXPECT_EQ(PreProcTextWords(PreProcText("")), (PreProcTextUnitWords{{}}));
  EXPECT_EQ(PreProcTextWords(PreProcText("a\t\tb")), (PreProcTextUnitWords{{"a"}, {}, {"b"}}));
  PreProcText text("x y");
  // Set drops the earlier content: neither "x" nor "y" may survive.
  text.Set("p\tq r");
  EXPECT_EQ(PreProcTextWords(text), (PreProcTextUnitWords{{"p"}, {"q", "r"}}));
  EXPECT_EQ(text.NTokens(), 3);
  // "q" follows a tab and starts its unit, yet it carries the same space_before as a token after a
  // space.
  const Token* t = text.GetUnit(1)->GetConstToken(0);
  EXPECT_EQ(t->raw_text, "q");
  EXPECT_TRUE(t->space_before);
  EXPECT_FALSE(t->no_space_after);
  EXPECT_FALSE(t->zero_width_space_before);
}

TEST(PreProcTextTest, RawStringFollowsTheFlags) {
  PreProcText text;
  TextUnit* unit = text.AppendNewUnit();
  unit->AppendToken("I");
  // The arguments after the text are raw_text, space_before, no_space_after and
  // zero_width_space_before, in that order.
  unit->AppendToken("'m", "'m", false);
  unit->AppendToken("a", "a", true, true, false);  // nothing after it
  unit->AppendToken("b", "b", true, false, true);  // would get both separators
  // The first argument is written for space_before, the second for zero_width_space_before. "b"
  // asks for both, but no_space_after on "a" suppresses both.
  EXPECT_EQ(unit->GetRawString(" ", "|"), "I'm ab");
  unit->AppendToken("c", "c", true, false, true);
  // Nothing holds "c" back, so it gets both separators, the space first.
  EXPECT_EQ(unit->GetRawString(" ", "|"), "I'm ab |c");
  // An empty raw text adds nothing but still suppresses the next separator.
  unit->AppendToken("", "", true, true, false);
  unit->AppendToken("d");
  EXPECT_EQ(unit->GetRawString(" ", "|"), "I'm ab |cd");
  // No separator starts the result, even after leading empty tokens.
  TextUnit* second = text.AppendNewUnit();
  second->AppendToken("", "", true);
  second->AppendToken("e", "e", true, false, true);
  // For a whole text the second argument separates units, and the zero-width separator is U+200B.
  EXPECT_EQ(text.GetRawString(" ", "\n"), "I'm ab \u200B" "cd\ne");
  EXPECT_EQ(PreProcText("a b\tc").GetRawString("_", "\n"), "a_b\nc");
}

TEST(PreProcTextTest, StringSkipsEmptyTextsAndZeroWidthSpaceIsSecondSeparator) {
  PreProcText text;
  TextUnit* unit = text.AppendNewUnit();
  unit->AppendToken("a");
  unit->AppendToken("", "x", true);
  unit->AppendToken("b", "b", false, false, true);
  text.AppendNewUnit();
  text.AppendNewUnit("c");
  // "b" has space_before false, yet GetString still puts the separator before it; the empty second
  // unit shows as two adjacent bars.
  EXPECT_EQ(text.GetString(" ", "|"), "a b||c");
  EXPECT_EQ(text.GetRawString(" ", "|"), "a x\u200Bb||c");
}

TEST(PreProcTextTest, SetFromUnitCopiesAllFields) {
  PreProcText text("x\ty");
  TextUnit* unit = text.GetUnit(0);
  unit->AppendToken("t", "r", false, true, true);
  // The argument lives in the storage being replaced, so its tokens must be copied before the old
  // units go. The checks below fetch the unit again instead of using the old pointer.
  text.Set(*unit);  // the unit belongs to the text itself
  ASSERT_EQ(text.NUnits(), 1);
  ASSERT_EQ(text.GetUnit(0)->NTokens(), 2);
  const Token* t = text.GetUnit(0)->GetConstToken(1);
  EXPECT_EQ(t->text, "t");
  EXPECT_EQ(t->raw_text, "r");
  EXPECT_FALSE(t->space_before);
  EXPECT_TRUE(t->no_space_after);
  EXPECT_TRUE(t->zero_width_space_before);
}

TEST(PreProcTextTest, TokenContextAndOutOfRangeUnits) {
  PreProcText text("a b c");
  Token *prev, *cur, *next;
  // A neighbour beyond either end of the unit comes back as null.
  text.GetUnit(0)->GetTokenContext(0, &prev, &cur, &next);
  EXPECT_EQ(prev, nullptr);
  EXPECT_EQ(cur->text, "a");
  EXPECT_EQ(next->text, "b");
  text.GetUnit(0)->GetTokenContext(2, &prev, &cur, &next);
  EXPECT_EQ(prev->text, "b");
  EXPECT_EQ(next, nullptr);

  PreProcText two("a\tb");
  // The capture has to exist before the lookups whose warnings it collects.
  LogCapture log;
  EXPECT_EQ(two.GetUnit(-1), nullptr);
  EXPECT_EQ(two.GetUnit(2), nullptr);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              testing::ElementsAre("unit index -1 out of bounds (valid range: 0..1)",
                                   "unit index 2 out of bounds (valid range: 0..1)"));
}

TEST(PreProcTextDeathTest, TokenIndexOutsideTheUnitStops) {
  PreProcText text("a");
  // The pattern is a regular expression, hence the escaped parentheses.
  EXPECT_DEATH(text.GetUnit(0)->GetToken(1), "index < tokens_->size\\(\\)");
  EXPECT_DEATH(text.GetUnit(0)->GetToken(-1), "index < tokens_->size\\(\\)");
}

TEST(PreProcTextTest, BreakUnitsLongerThan) {
  struct Case {
    const char* text;
    int max_tokens;
    PreProcTextUnitWords expected;
    // The expected return value: whether any unit was broken.
    bool cut;
  };
  // The expected pieces fit cutting from the end, so a short remainder lands in front: seven
  // tokens with limit 2 give sizes 1, 2, 2, 2. Punctuation inside a window moves the cut to just
  // after it: in "a b , c d e f" with limit 3, "d e f" goes first, then the window "b , c" gives
  // up only "c".
  const Case cases[] = {
      {"a , b c d e", 3, {{"a", ",", "b"}, {"c", "d", "e"}}, true},
      {"a b , c d e f", 3, {{"a", "b", ","}, {"c"}, {"d", "e", "f"}}, true},
      {"a b c", 3, {{"a", "b", "c"}}, false},
      {"a b c d e f g\tx y", 2, {{"a"}, {"b", "c"}, {"d", "e"}, {"f", "g"}, {"x", "y"}}, true},
      // A cut point at the last position of a window is not used: pieces
      // stay non-empty.
      {"a b c d .", 3, {{"a", "b"}, {"c", "d", "."}}, true},
      {"a b c . d . e .", 2, {{"a", "b"}, {"c", "."}, {"d", "."}, {"e", "."}}, true},
      {". . . . .", 1, {{"."}, {"."}, {"."}, {"."}, {"."}}, true},
      {"a b", 0, {{"a", "b"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PreProcText text(c.text);
    EXPECT_EQ(text.BreakUnitsLongerThan(c.max_tokens), c.cut);
    EXPECT_EQ(PreProcTextWords(text), c.expected);
    // A limit below 1 leaves the text whole, so the size bounds below do not apply.
    if (c.max_tokens < 1) continue;
    for (int u = 0; u < text.NUnits(); ++u) {
      EXPECT_GT(text.GetUnit(u)->NTokens(), 0);
      EXPECT_LE(text.GetUnit(u)->NTokens(), c.max_tokens);
    }
  }
}

TEST(PreProcTextTest, BreakKeepsTokenFlags) {
  PreProcText text;
  TextUnit* unit = text.AppendNewUnit();
  for (int i = 0; i < 4; ++i) unit->AppendToken("w", "raw", false, true, true);
  // Unit 1 exists only after the cut, so going on without it would dereference null. Its token 1
  // is the fourth one appended.
  ASSERT_TRUE(text.BreakUnitsLongerThan(2));
  const Token* t = text.GetUnit(1)->GetConstToken(1);
  EXPECT_EQ(t->raw_text, "raw");
  EXPECT_FALSE(t->space_before);
  EXPECT_TRUE(t->no_space_after);
  EXPECT_TRUE(t->zero_width_space_before);
}

}  // namespace
