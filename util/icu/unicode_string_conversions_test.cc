/*
 * Checks the conversions between UTF-8, UTF-32, UnicodeText and ICU strings, then the search for
 * and repair of unpaired surrogates. Well-formed text is converted there and back and compared
 * with its source, while ill-formed bytes or units are compared with a spelled-out repaired
 * result. Input that must contain broken UTF-16 is built from raw units, because converting from
 * UTF-8 could not produce it.
 */
#include "util/icu/unicode_string_conversions.h"

#include <string>

#include "gtest/gtest.h"

namespace i18n_utils {
namespace {

// Takes the length from the string rather than from a terminator, and copies the units unchanged,
// so lone surrogates reach the function under test.
icu::UnicodeString Units(std::u16string units) {
  return icu::UnicodeString(units.data(), static_cast<int32_t>(units.size()));
}

TEST(UnicodeStringConversionsTest, RoundTrips) {
  const std::string utf8 = "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80";  // a é 中 😀
  const icu::UnicodeString from_piece = UnicodeStringFromStringPiece(utf8);
  EXPECT_EQ(from_piece.length(), 5);  // the emoji takes two units
  EXPECT_EQ(from_piece, UnicodeStringFromUTF8(utf8.data(), static_cast<int>(utf8.size())));
  EXPECT_EQ(StringFromUnicodeString(from_piece), utf8);

  const std::u32string utf32 = U"a\u00e9\u4e2d\U0001F600";
  EXPECT_EQ(UTF32FromUnicodeString(from_piece), utf32);
  EXPECT_EQ(UnicodeStringFromUTF32(utf32), from_piece);

  EXPECT_EQ(StringFromUnicodeString(UnicodeStringFromStringPiece("")), "");
  EXPECT_EQ(UTF32FromUnicodeString(icu::UnicodeString()), U"");
}

TEST(UnicodeStringConversionsTest, IllFormedUtf8BecomesReplacementCharacter) {
  // The literal is split because a hex escape takes in every hex digit that follows, so "b" would
  // become part of it.
  const std::string bad = "a\xff" "b";
  EXPECT_EQ(StringFromUnicodeString(UnicodeStringFromStringPiece(bad)), "a\xef\xbf\xbd" "b");
}

TEST(UnicodeStringConversionsTest, UnicodeTextBothWays) {
  UnicodeText text;
  // The 12 is a byte count: five ASCII characters, two letters of two bytes each and a four-byte
  // emoji reach exactly the end.
  text.CopyUTF8("Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80", 12);
  const icu::UnicodeString u = UnicodeStringFromUnicodeText(text);
  EXPECT_EQ(u, icu::UnicodeString::fromUTF8("Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80"));
  const UnicodeText back = UnicodeTextFromUnicodeString(u);
  EXPECT_EQ(back, text);
  EXPECT_EQ(UnicodeStringFromUnicodeText(UnicodeText()).length(), 0);
  EXPECT_EQ(UnicodeTextFromUnicodeString(icu::UnicodeString()).utf8_length(), 0);

  // Unpaired surrogates come out as U+FFFD; controls are repaired to spaces.
  const UnicodeText repaired =
      UnicodeTextFromUnicodeString(Units(u"a\xD800\x0001" u"b"));
  EXPECT_EQ(std::string(repaired.utf8_data(), repaired.utf8_length()),
            "a\xEF\xBF\xBD b");

  // Unchecked text converts leniently.
  UnicodeText raw;
  // The view holds "a" and one byte that is never valid UTF-8; that byte becomes one U+FFFD, hence
  // two units.
  raw.UnsafePointToUTF8("a\xFF", 2);
  EXPECT_EQ(UnicodeStringFromUnicodeText(raw).length(), 2);
}

TEST(UnicodeStringConversionsTest, SpanFindsUnpairedSurrogates) {
  EXPECT_EQ(SpanStructurallyValid(Units(u"ab\xDC00" u"c")), 2);   // lone trail
  EXPECT_EQ(SpanStructurallyValid(Units(u"ab\xD800")), 2);        // lead at the end
  EXPECT_EQ(SpanStructurallyValid(Units(u"a\xD800" u"b")), 1);    // lead without trail
  EXPECT_EQ(SpanStructurallyValid(Units(u"a\xD83D\xDE00")), 3);   // a pair is valid
  // The scan starts on the lead at index 1, passes its pair, and stops at index 3 on the second
  // trail.
  EXPECT_EQ(SpanStructurallyValid(Units(u"a\xD83D\xDE00\xDC00"), 1), 3);
  // A start beyond the end comes back as it is, so the result is 5 and not the length 2.
  EXPECT_EQ(SpanStructurallyValid(Units(u"ab"), 5), 5);
  EXPECT_EQ(SpanStructurallyValid(icu::UnicodeString()), 0);
  // A bogus ICU string has length 0, so it gives the same result as an empty one.
  icu::UnicodeString bogus;
  bogus.setToBogus();
  EXPECT_EQ(SpanStructurallyValid(bogus), 0);
  EXPECT_TRUE(IsStructurallyValid(Units(u"a\xD83D\xDE00")));
  EXPECT_FALSE(IsStructurallyValid(Units(u"\xDE00")));
}

TEST(UnicodeStringConversionsTest, CoerceReplacesOnlyUnpairedSurrogates) {
  icu::UnicodeString text = Units(u"\xDC00" u"a\xD83D\xDE00" u"b\xD800");
  CoerceToStructurallyValid(&text, 0xFFFD);
  EXPECT_EQ(text, Units(u"\xFFFD" u"a\xD83D\xDE00" u"b\xFFFD"));

  // 0xD800 lies in the BMP but is a surrogate, while 0x10000 below is no surrogate but needs two
  // units; each breaks a different half of the condition.
  EXPECT_DEATH(CoerceToStructurallyValid(&text, 0xD800),
               "U_IS_BMP\\(replace_char\\) && !U_IS_SURROGATE\\(replace_char\\) "
               "replace_char must be a non-surrogate BMP code point");
  EXPECT_DEATH(CoerceToStructurallyValid(&text, 0x10000), "non-surrogate BMP");
}

}  // namespace
}  // namespace i18n_utils
