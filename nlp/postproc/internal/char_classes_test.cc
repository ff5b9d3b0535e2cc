/*
 * Checks the fixed character classes from three sides: the one-character rule of the string forms,
 * the unions that build the derived classes, and hand-picked rows. The union test walks every code
 * point below 0x10000 and also pins class sizes, so an intended change to a set needs its count
 * updated here.
 */
#include "nlp/postproc/internal/char_classes.h"

#include "gtest/gtest.h"

namespace {

TEST(CharClassesTest, StringFormsNeedExactlyOneCharacter) {
  EXPECT_TRUE(CharClasses::IsOpenQuote("\u201C"));
  EXPECT_FALSE(CharClasses::IsOpenQuote("\u201C\u201C"));
  EXPECT_FALSE(CharClasses::IsOpenQuote(""));
  EXPECT_TRUE(CharClasses::IsDigit("\u0663"));   // Arabic-Indic three
  // The class is a fixed set, narrower than Unicode's decimal digits.
  EXPECT_FALSE(CharClasses::IsDigit("\u0969"));  // Devanagari three
  EXPECT_FALSE(CharClasses::IsDigit("12"));
  EXPECT_FALSE(CharClasses::IsPunctuation("\xE3\x80"));  // cut-off character
  // The length is given so that the view holds a real NUL character; from the bare literal it
  // would be empty.
  EXPECT_FALSE(CharClasses::IsPunctuation(absl::string_view("\0", 1)));
}

TEST(CharClassesTest, ClassesAgreeWithTheirDefinitions) {
  // Derived classes are unions of the base ones; check every code point of
  // the ranges the sets come from.
  int counts[6] = {};
  for (int cp = 0; cp < 0x10000; ++cp) {
    const bool open = CharClasses::IsOpenPunctuation(cp);
    const bool close = CharClasses::IsClosePunctuation(cp);
    // ASSERT ends the test at the first mismatch, so one broken class does not report thousands of
    // code points.
    ASSERT_EQ(open, CharClasses::IsOpenExpressionPunctuation(cp) || CharClasses::IsOpenQuote(cp))
        << cp;
    ASSERT_EQ(close,
              CharClasses::IsCloseExpressionPunctuation(cp) || CharClasses::IsCloseQuote(cp))
        << cp;
    ASSERT_EQ(CharClasses::IsLeadingSentencePunctuation(cp),
              open || CharClasses::IsStartSentencePunctuation(cp))
        << cp;
    ASSERT_EQ(CharClasses::IsTrailingSentencePunctuation(cp),
              close || CharClasses::IsEndSentencePunctuation(cp))
        << cp;
    counts[0] += CharClasses::IsPunctuation(cp);
    counts[1] += CharClasses::IsDigit(cp);
    counts[2] += CharClasses::IsOpenQuote(cp);
    counts[3] += CharClasses::IsCloseQuote(cp);
    counts[4] += CharClasses::IsEndSentencePunctuation(cp);
    counts[5] += open;
  }
  // The union checks alone would still pass if a base class lost a member, so sizes are pinned
  // too, in the order of the additions above. The 59 for open punctuation includes the 23 open
  // quotes.
  const int expected[6] = {242, 30, 23, 20, 39, 59};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(counts[i], expected[i]) << i;
}

TEST(CharClassesTest, Rows) {
  struct Row {
    int cp;
    bool punct, open_quote, close_quote, end, open_expr, close_expr, latin;
  };
  // The ASCII quote is open and close at once, U+201E only open. Latin also covers marks such as
  // `(` and U+00BF, but not U+0250.
  const Row rows[] = {
      {'(', true, false, false, false, true, false, true},
      {'"', true, true, true, false, false, false, true},
      {'.', true, false, false, true, false, false, true},
      {0x00BF, true, false, false, false, false, false, true},
      {0x201E, true, true, false, false, false, false, false},
      {0x3002, true, false, false, true, false, false, false},
      {0x300D, true, false, true, false, false, false, false},
      {0xFF5D, true, false, false, false, false, true, false},
      {0x1E9E, false, false, false, false, false, false, true},
      {0x2C65, false, false, false, false, false, false, true},
      {0x0250, false, false, false, false, false, false, false},
      {'a', false, false, false, false, false, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.cp);
    EXPECT_EQ(CharClasses::IsPunctuation(r.cp), r.punct);
    EXPECT_EQ(CharClasses::IsOpenQuote(r.cp), r.open_quote);
    EXPECT_EQ(CharClasses::IsCloseQuote(r.cp), r.close_quote);
    EXPECT_EQ(CharClasses::IsEndSentencePunctuation(r.cp), r.end);
    EXPECT_EQ(CharClasses::IsOpenExpressionPunctuation(r.cp), r.open_expr);
    EXPECT_EQ(CharClasses::IsCloseExpressionPunctuation(r.cp), r.close_expr);
    EXPECT_EQ(CharClasses::IsLatin(r.cp), r.latin);
  }
  // The table has no column for this class, so it is checked here, through the string form.
  EXPECT_TRUE(CharClasses::IsStartSentencePunctuation("\u00A1"));
  EXPECT_FALSE(CharClasses::IsStartSentencePunctuation("!"));
}

}  // namespace
