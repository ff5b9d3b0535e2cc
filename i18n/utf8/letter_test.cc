/*
 * Checks letter tests, case, comparison and width conversion, mostly through tables of short texts
 * with hand-worked answers. Ill-formed and cut-off bytes appear beside ordinary words, since
 * lengths and fallbacks matter as much as results. The half-width table is also compared with
 * ICU's normalizer, an independent source. Tests that expect a log message open a LogCapture
 * before the call, and they depend on rate limits that outlive a single test. The last test hands
 * whole functions to ExpectSameInPieces, to compare piecewise work with one pass.
 */
#include "i18n/utf8/letter.h"

#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "strings/encoding/log_excerpt.h"
#include "testing/inputs/guarded_buffer.h"
#include "testing/fixtures/log_capture.h"
#include "testing/inputs/utf8_piece_texts.h"
#include "unicode/normalizer2.h"
#include "unicode/unistr.h"
#include "util/hash/fingerprint.h"
#include "util/utf8/unicode/deprecated_utf8.h"
#include "util/utf8/unicode/offsetmap.h"

namespace {

using ::testing::ElementsAre;

// Passes the byte count explicitly, so the result does not depend on a terminating NUL.
int Capitalization(absl::string_view text) {
  GuardedBuffer buf(text);
  return GetCapitalizationFromUTF8String(buf.data(), buf.size());
}

TEST(LetterTest, CapitalizationClasses) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"abc", 0}, {"ABC", 1}, {"A", 1}, {"Abc", 2}, {"aBc", 3}, {"ABc", 3},
      {"123", 4}, {"", 4},
      {"abc\u01C5", 0},  // title case is not examined after the second
      {"A b", 2}, {"a", 0}, {"1a2", 0}, {"\u01C5ab", 2}, {"ÉCOLE", 1},
      {"école", 0}, {"a-B", 3},
  };
  // "A" and "Abc" separate classes 1 and 2: one upper-case character alone is all upper, and a
  // lower-case second character is needed for 2. In "a-B" the hyphen is skipped, so lower then
  // upper gives 3.
  for (const Case& c : cases) {
    EXPECT_EQ(Capitalization(c.text), c.expected) << c.text;
  }
}

TEST(LetterTest, CapitalizationRepairsIllFormedText) {
  LogCapture log;
  // The literal is split because "\xFFbc" would be read as one long hex escape. The bad byte
  // becomes a space, and "A bc" then has an upper and a lower character first, so class 2.
  EXPECT_EQ(Capitalization("A\xFF" "bc"), 2);
  // The message is limited to one in 60 seconds, so another ill-formed call shortly before in the
  // same process would leave this list empty.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("GetCapitalizationFromUTF8String: ill-formed UTF-8 "
                          "encountered"));
}

TEST(LetterTest, HalfWidthKatakanaToFullWidth) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"ｶﾞ", "ガ"}, {"ﾊﾟ", "パ"}, {"ｳﾞ", "ヴ"}, {"ｱ", "ア"},
      {"ﾞ", "\u309B"}, {"ｦﾞ", "ヲ\u309B"}, {"ﾜﾞ", "ワ\u309B"},
      {"ﾄﾞｷﾄﾞｷ", "ドキドキ"}, {"ﾎﾟﾎﾞﾎ", "ポボホ"}, {"ｶﾟ", "カ\u309C"},
      {"abc ガ｡", "abc ガ。"}, {"", ""}, {"ｶ\xEF", "カ\xEF"},
      {"\xEF\xBD", "\xEF\xBD"},
  };
  // The table covers marks that combine, marks that cannot and stay as spacing marks, a mark with
  // no letter before it, and EF sequences cut short.
  for (const Case& c : cases) {
    // The old content must be gone afterwards, which shows that the output is replaced and not
    // appended to.
    std::string out = "stale";
    UTF8HalfWidthKatakanaToFullWidth(c.in, &out);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(LetterTest, HalfWidthTableAgreesWithCompatibilityForms) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  ASSERT_TRUE(U_SUCCESS(status));
  // Stops before U+FF9E and U+FF9F on purpose: NFKC turns those marks into the combining U+3099
  // and U+309A, while the table uses the spacing U+309B and U+309C.
  for (UChar32 c = 0xFF61; c <= 0xFF9D; ++c) {
    std::string in;
    icu::UnicodeString(c).toUTF8String(in);
    std::string expected;
    nfkc->normalize(icu::UnicodeString(c), status).toUTF8String(expected);
    std::string out;
    UTF8HalfWidthKatakanaToFullWidth(in, &out);
    EXPECT_EQ(out, expected) << std::hex << c;
  }
}

TEST(LetterTest, LetterTests) {
  EXPECT_TRUE(IsOstrandLetter('_'));
  EXPECT_TRUE(IsOstrandLetter('7'));
  EXPECT_TRUE(IsOstrandLetter('+'));
  EXPECT_FALSE(IsOstrandLetter('-'));
  // A negative value must be refused without reaching the table.
  EXPECT_FALSE(IsOstrandLetter(-5));
  EXPECT_TRUE(IsOstrandLetter(0xE9));
  bool cjk = false;
  EXPECT_TRUE(IsOstrandLetter(0x4E2D, &cjk));
  EXPECT_TRUE(cjk);
  EXPECT_TRUE(IsOstrandLetter('a', &cjk));
  EXPECT_FALSE(cjk);
  EXPECT_TRUE(IsOstrandCJKCharacter(0x4E2D));
  EXPECT_FALSE(IsOstrandNonCJKCharacter(0x4E2D));
  EXPECT_TRUE(IsOstrandNonCJKCharacter(0xE9));
  int count = 0;
  for (int c = 0; c < 128; ++c) count += ASCII_Letters[c];
  // 64 is 10 digits, 52 letters, '+' and '_'; an entry set or cleared by mistake changes the sum.
  EXPECT_EQ(count, 64);
}

TEST(LetterTest, UTF8LetterLengths) {
  struct Case {
    absl::string_view bytes;
    bool letter;
    int len;
    int cp;
  } cases[] = {
      {"\xC3", false, 1, 0xFFFD},
      {"\xE3\x81\x41", false, 2, 0xFFFD},
      {"\xC3\xA9x", true, 2, 0xE9},
      {"a", true, 1, 'a'},
      {",", false, 1, ','},
      {"\xEF\xBF\xBD", false, 3, 0xFFFD},
      {"", false, 0, 0xFFFD},
  };
  // E3 81 41 has length 2 because the 'A' is no continuation byte. EF BF BD is a well-formed
  // U+FFFD, so it has length 3, although its code point equals the error value.
  for (const Case& c : cases) {
    GuardedBuffer buf(c.bytes);
    int cp = 0;
    // Starts at a value that no case expects, so a length left unset would show.
    int len = -1;
    EXPECT_EQ(IsOstrandUTF8Letter(buf.data(), buf.data() + buf.size(), &cp,
                                  &len),
              c.letter)
        << c.bytes;
    EXPECT_EQ(len, c.len) << c.bytes;
    EXPECT_EQ(cp, c.cp) << c.bytes;
  }
  bool cjk = false;
  EXPECT_TRUE(IsOstrandUTF8Letter("中", &cjk));
  EXPECT_TRUE(cjk);
  // A null end works because this form decodes from the pointer alone.
  EXPECT_TRUE(IsOstrandUTF8LetterKnownLength("é", nullptr));
}

TEST(LetterTest, LeadingTerm) {
  absl::string_view term = "untouched";
  EXPECT_EQ(LeadingOstrandUTF8Term("  hi,x", &term), 4);
  EXPECT_EQ(term, "hi");
  term = "untouched";
  EXPECT_EQ(LeadingOstrandUTF8Term(",.;!", &term), 0);
  EXPECT_EQ(term, "untouched");
  // The offset counts bytes: 2 for the opening quote, then 2 + 1 + 2 for the word, giving 7.
  EXPECT_EQ(LeadingOstrandUTF8Term("«été»", &term), 7);
  EXPECT_EQ(term, "été");
}

TEST(LetterTest, CaseOfText) {
  // Compares two entry points with each other and so does not fix how the sharp s is upper-cased.
  // It takes two bytes, hence the length 7.
  EXPECT_EQ(UTF8ToUpper("straße", 7), UTF8UpperString("straße"));
  EXPECT_EQ(UTF8ToUpper("abc", 3), "ABC");
  // Lower-casing also brings half-width katakana to full width.
  EXPECT_EQ(UTF8ToLower("ÀBｶ", 6), "àbカ");
  std::string s = "ÉTÉ";
  UTF8LowerString(&s);
  EXPECT_EQ(s, "été");
  char buf[16];
  int out_len = 0;
  UTF8ToLower("ABC", 3, buf, sizeof(buf), &out_len);
  EXPECT_EQ(std::string(buf, out_len), "abc");

  OffsetMap map;
  EXPECT_EQ(util_utf8_deprecated::UTF8ToLower("Xｶ", 4, &map), "xカ");
  // Output offset 1, where the katakana starts, maps back to offset 1 in the source.
  EXPECT_EQ(map.MapBack(1), 1);
  char in_place[] = "HeLLo";
  util_utf8_deprecated::UTF8ToLower(in_place, 5, &out_len);
  EXPECT_EQ(std::string(in_place, out_len), "hello");
}

TEST(LetterTest, SingleCharacters) {
  std::string s = "été";
  UTF8UpperFirstChar(&s);
  EXPECT_EQ(s, "Été");
  s = "";
  UTF8UpperFirstChar(&s);
  EXPECT_EQ(s, "");
  LogCapture log;
  // The limiter in the conversion helper is static, so a message logged by an earlier test could
  // otherwise suppress the one expected below.
  TOLVAx_strings::LogRateLimit::ResetAllForTesting();
  s = "\xFF" "a";
  UTF8UpperFirstChar(&s);
  EXPECT_EQ(s, " a");
  // The excerpt has both bytes, not just the bad one, because the caller passes min(size, UTFmax)
  // = 2 as the length.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Invalid UTF-8: \"\\xff\\x61\" (2 bytes)"));

  // Four bytes, as the form without an output size requires.
  char out[4];
  int consumed = -1;
  int written = -1;
  UTF8CharToLower("Ä!", out, 3, &consumed, &written);
  EXPECT_EQ(std::string(out, written), "ä");
  EXPECT_EQ(consumed, 2);
  // `consumed` is 2 from the call before, so the zeros show that the counts are reset even when
  // there is no input.
  UTF8CharToLower("A", out, 0, &consumed, &written);
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(written, 0);

  EXPECT_TRUE(UTF8IsFirstCharUpper("Éa"));
  EXPECT_FALSE(UTF8IsFirstCharUpper("éA"));
  EXPECT_FALSE(UTF8IsFirstCharUpper(""));
  EXPECT_FALSE(UTF8IsFirstCharUpper("\xC3", 1));
  EXPECT_TRUE(UTF8IsFirstCharLower("éA"));
  // The lead byte C3 needs a continuation byte and 28 is none, so the first character is
  // ill-formed.
  EXPECT_FALSE(UTF8IsFirstCharLower("\xC3\x28", 2));
  EXPECT_TRUE(UTF8IsFirstCharTitlecase("\u01C5x"));
  EXPECT_FALSE(UTF8IsFirstCharTitlecase("Dx"));

  EXPECT_EQ(UTF8FirstLetterNumBytes("中", 3), 3);
  EXPECT_EQ(UTF8FirstLetterNumBytes("中", 0), 0);
  EXPECT_EQ(UTF8FirstLetterNumBytes(""), 0);
  // The answer comes from the lead byte alone, although the string has one byte.
  EXPECT_EQ(UTF8FirstLetterNumBytes("\xF0"), 4);
  EXPECT_EQ(PreviousUTF8CharInBuffer("a\xC3\xA9", 3), 1);
  EXPECT_EQ(PreviousUTF8CharInBuffer("a\xC3", 2), -1);
  EXPECT_EQ(PreviousUTF8CharInBuffer("\xA9\xA9", 2), -1);
  EXPECT_EQ(PreviousUTF8CharInBuffer("", 0), -1);
}

TEST(LetterTest, CompareAndFingerprintIgnoringCase) {
  EXPECT_EQ(UTF8CompareIgnoreCase("ABC", "abc"), 0);
  EXPECT_LT(UTF8CompareIgnoreCase("abc", "abcd"), 0);
  EXPECT_GT(UTF8CompareIgnoreCase("b", "A"), 0);
  EXPECT_EQ(UTF8CompareIgnoreCase("ÉTÉ", "été"), 0);
  EXPECT_EQ(UTF8CompareIgnoreCase("", ""), 0);
  EXPECT_GT(UTF8CompareIgnoreCase("a", ""), 0);
  EXPECT_EQ(UTF8FingerprintIgnoreCase("ÉTÉ"), UTF8FingerprintIgnoreCase("été"));
  // Ties the fingerprint to the hash of the lower-cased bytes, so a change of either the
  // conversion or the hash shows up here.
  EXPECT_EQ(UTF8FingerprintIgnoreCase("ABC"),
            FingerprintInterleavedImplementation("abc", 3));
}

TEST(LetterTest, Width) {
  std::string out;
  UTF8FullWidthASCIIToHalfWidth("ＡＢ１", true, &out);
  EXPECT_EQ(out, "AB1");
  std::string s = "ＡＢ１！";
  UTF8FullWidthAlphaNumToHalfWidth(&s);
  // The full-width exclamation mark stays, since this form converts letters and digits only.
  EXPECT_EQ(s, "AB1！");
  UTF8FullWidthKatakanaToHalfWidth("カナ", &out);
  EXPECT_EQ(out, "ｶﾅ");
}

// The string and string-view forms take texts of any length in pieces,
// with the answers of one piece.
TEST(LetterTest, LongTextFormsAnswerAsInOnePiece) {
  ExpectSameInPieces("width", [](absl::string_view t) {
    std::vector<std::string> out(4);
    UTF8FullWidthASCIIToHalfWidth(t, true, &out[0]);
    UTF8FullWidthASCIIToHalfWidth(t, false, &out[1]);
    UTF8FullWidthKatakanaToHalfWidth(t, &out[2]);
    // The in-place form needs a string of its own, because `t` is a read-only view.
    out[3] = std::string(t);
    UTF8FullWidthAlphaNumToHalfWidth(&out[3]);
    return out;
  });
  // Both string-view forms are returned as a pair, so a difference in either direction of case
  // fails the comparison.
  ExpectSameInPieces("case", [](absl::string_view t) {
    return std::make_pair(UTF8LowerString(t), UTF8UpperString(t));
  });
}

}  // namespace
