/*
 * Pins down the answers that the EncodingUtils helpers give for whole, ill-formed and cut-off
 * characters, mostly by literal byte strings with hand-worked results. Tables of cases drive the
 * decoder and the clipping tests, while the others call the static helpers one by one. Output
 * variables often start with a value that no correct answer would leave, so a missed or an
 * unwanted write shows up. Guarded buffers stand in where the point is how far a helper reads. The
 * tests share no state and can run in any order.
 */
#include "i18n/utf8/encodingutils.h"

#include <string>
#include <vector>

#include "absl/strings/cord.h"
#include "gtest/gtest.h"
#include "testing/inputs/guarded_buffer.h"
#include "testing/inputs/utf8_piece_texts.h"

namespace {

// The helpers count in int, so the cast keeps comparisons with a string's size free of mixed
// signedness.
int Len(const std::string& s) { return static_cast<int>(s.size()); }

TEST(EncodingUtilsTest, DecodeOneCharacter) {
  struct Case {
    std::string bytes;
    int cp;
    int length;
  };
  // U+FFFD alone doesn't tell an error from a genuine character; the length does, 1 against 3. A
  // surrogate such as ED A0 80 decodes to 0xD800 with length 3, although the encoder refuses that
  // value. C0 80 is an overlong NUL and counts as ill-formed. Texts holding a NUL are built with
  // an explicit length, as a plain literal would end there.
  const Case cases[] = {
      {"\xC3\xA9", 0xE9, 2},         {std::string("\xC3\0", 2), 0xFFFD, 1},
      {"\xEF\xBF\xBD", 0xFFFD, 3},   {"\xED\xA0\x80", 0xD800, 3},
      {"A", 'A', 1},                 {std::string("\0", 1), 0, 1},
      {"\xF0\x9F\x98\x80", 0x1F600, 4}, {"\xC0\x80", 0xFFFD, 1},
      {"\x80", 0xFFFD, 1},
  };
  for (const Case& c : cases) {
    int cp = -1;
    // c_str() supplies the closing NUL that the unbounded form relies on: it can't continue a
    // character, so decoding stops there at the latest.
    EXPECT_EQ(EncodingUtils::DecodeUTF8Char(c.bytes.c_str(), &cp), c.length);
    EXPECT_EQ(cp, c.cp);
  }
  int cp = -1;
  // Only two of the three bytes are offered, so the answer is 0, not 1. A caller can then tell
  // "more bytes needed" from "bad byte".
  EXPECT_EQ(EncodingUtils::DecodeUTF8Char("\xE4\xB8\xAD", 2, &cp), 0);
  EXPECT_EQ(cp, 0xFFFD);
  EXPECT_EQ(EncodingUtils::DecodeUTF8Char("\xE4", 1, &cp), 0);
  EXPECT_EQ(EncodingUtils::DecodeUTF8Char("a", 0, &cp), 0);
  EXPECT_EQ(EncodingUtils::DecodeUTF8Char("a", 1, &cp), 1);
  EXPECT_EQ(cp, 'a');
}

// The unbounded form reads no further than a byte that cannot continue the
// character; the bounded form no further than its length.
TEST(EncodingUtilsTest, DecodeStaysInsideItsInput) {
  int cp = 0;
  // F0 announces four bytes, but the NUL in third place already settles that the character is
  // ill-formed. A decoder that fetched all four first would read beyond these three.
  GuardedBuffer nul_inside(std::string("\xF0\x9F\0", 3));
  EXPECT_EQ(EncodingUtils::DecodeUTF8Char(nul_inside.data(), &cp), 1);
  EXPECT_EQ(cp, 0xFFFD);
  GuardedBuffer ascii_last("a");
  EXPECT_EQ(EncodingUtils::DecodeUTF8Char(ascii_last.data(), &cp), 1);
  GuardedBuffer whole("\xF0\x9F\x98\x80");
  EXPECT_EQ(EncodingUtils::DecodeUTF8Char(whole.data(), &cp), 4);
  GuardedBuffer cut("\xF0\x9F\x98");
  EXPECT_EQ(EncodingUtils::DecodeUTF8Char(cut.data(), cut.size(), &cp), 0);
  // The whole-text form can't stop at a 0 as the single-character form does, so it spends the
  // cut-off bytes one at a time: three bytes, three U+FFFD.
  EXPECT_EQ(EncodingUtils::DecodeUTF8(cut.view()),
            (std::vector<int>{0xFFFD, 0xFFFD, 0xFFFD}));
}

TEST(EncodingUtilsTest, DecodeWholeText) {
  // C3 wants a continuation byte and 28 is none, so just C3 is replaced and decoding resumes at
  // 28, which survives as itself.
  EXPECT_EQ(EncodingUtils::DecodeUTF8("\x61\xC3\x28\x62"),
            (std::vector<int>{0x61, 0xFFFD, 0x28, 0x62}));
  EXPECT_EQ(EncodingUtils::DecodeUTF8("\xE2\x82"),
            (std::vector<int>{0xFFFD, 0xFFFD}));
  // The literal is split because "a" is a hex digit and would otherwise be read as part of the
  // \xBD escape.
  EXPECT_EQ(EncodingUtils::DecodeUTF8("\xEF\xBF\xBD" "a"),
            (std::vector<int>{0xFFFD, 'a'}));
  // A NUL is an ordinary character here, unlike in the counting and stepping helpers that stop at
  // it.
  EXPECT_EQ(EncodingUtils::DecodeUTF8(std::string("a\0b", 3)),
            (std::vector<int>{'a', 0, 'b'}));
  // The vector starts filled to show that it is cleared even when a negative length leaves nothing
  // to decode.
  std::vector<int> out = {1, 2, 3};
  EncodingUtils::DecodeUTF8("x", -1, &out);
  EXPECT_TRUE(out.empty());
}

TEST(EncodingUtilsTest, Encode) {
  // The surrogate, the value past U+10FFFF and the negative one each become the three bytes of
  // U+FFFD, so four inputs give 1 + 3 * 3 = 10 bytes.
  const int cps[] = {0x41, 0xD800, 0x110000, -1};
  EXPECT_EQ(EncodingUtils::EncodeAsUTF8(cps, 4),
            "A\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(EncodingUtils::EncodeAsUTF8(std::u32string(U"a\u00E9\U0001F600")),
            "a\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(EncodingUtils::EncodeAsUTF8(std::u32string{0xFFFFFFFFu}),
            "\xEF\xBF\xBD");
  // Four bytes are the most a single character needs. The strings below are built from the
  // returned count, which is what marks the end of the output.
  char buf[4];
  EXPECT_EQ(EncodingUtils::EncodeAsUTF8Char(0x4E2D, buf), 3);
  EXPECT_EQ(std::string(buf, 3), "\xE4\xB8\xAD");

  // 0x80 goes through the Windows-1252 table to U+20AC, three bytes. 0x81 is undefined there and
  // stays U+0081, while 0x9F becomes U+0178, so both take two.
  EXPECT_EQ(EncodingUtils::UCS2CharToUTF8Char(0x80, buf), 3);
  EXPECT_EQ(std::string(buf, 3), "\xE2\x82\xAC");
  EXPECT_EQ(EncodingUtils::UCS2CharToUTF8Char(0x81, buf), 2);
  EXPECT_EQ(std::string(buf, 2), "\xC2\x81");
  EXPECT_EQ(EncodingUtils::UCS2CharToUTF8Char(0x9F, buf), 2);
  EXPECT_EQ(std::string(buf, 2), "\xC5\xB8");
  EXPECT_EQ(EncodingUtils::UCS2CharToUTF8Char(0xDC00, buf), 3);
  EXPECT_EQ(std::string(buf, 3), "\xEF\xBF\xBD");

  EXPECT_EQ(EncodingUtils::Latin1CharToUTF8Char('\x01', buf), 3);
  EXPECT_EQ(std::string(buf, 3), "\xEF\xBF\xBD");
  EXPECT_EQ(EncodingUtils::Latin1CharToUTF8Char('\xE9', buf), 2);
  EXPECT_EQ(std::string(buf, 2), "\xC3\xA9");
  // Byte 0x85 becomes U+FFFD here because the Latin-1 forms don't consult the Windows-1252 table
  // that UCS2CharToUTF8Char uses for the same range.
  EXPECT_EQ(EncodingUtils::EncodeLatin1AsUTF8("a\xE9\x85"),
            "a\xC3\xA9\xEF\xBF\xBD");
}

TEST(EncodingUtilsTest, SingleCharacterConversions) {
  uint16_t u = 0;
  // The trailing "!" is ignored: this helper converts the first character and reports its length,
  // whereas UTF8ToLatin1 below insists on exactly one.
  EXPECT_EQ(EncodingUtils::UTF8CharToUCS2Char("\xC3\xA9!", 3, &u), 2);
  EXPECT_EQ(u, 0xE9);
  // The 7 must survive both failures, as a result of 0 promises that nothing was written. U+1F600
  // fails because it doesn't fit in 16 bits.
  u = 7;
  EXPECT_EQ(EncodingUtils::UTF8CharToUCS2Char("\xF0\x9F\x98\x80", 4, &u), 0);
  EXPECT_EQ(EncodingUtils::UTF8CharToUCS2Char("\xC3", 1, &u), 0);
  EXPECT_EQ(u, 7);

  char c = 0;
  EXPECT_TRUE(EncodingUtils::UTF8ToLatin1("\xC3\xA9", 2, &c));
  EXPECT_EQ(c, '\xE9');
  EXPECT_FALSE(EncodingUtils::UTF8ToLatin1("\xC2\x85", 2, &c));  // C1 control
  EXPECT_FALSE(EncodingUtils::UTF8ToLatin1("ab", 2, &c));
  // C4 80 is U+0100, the first code point beyond Latin-1.
  EXPECT_FALSE(EncodingUtils::UTF8ToLatin1("\xC4\x80", 2, &c));

  const std::string s = "\xC3\xA9x";
  int len = -1;
  int cp = -1;
  EXPECT_TRUE(EncodingUtils::IsBeginWithUTF8Char(s.data(), s.data() + 3, &len));
  EXPECT_EQ(len, 2);
  EXPECT_FALSE(EncodingUtils::IsBeginWithUTF8Char(s.data(), s.data(), &len));
  EXPECT_EQ(len, 0);
  // An ill-formed start reports length 1 rather than 0, so a loop that steps by the length still
  // moves on; 0 is kept for the empty range.
  EXPECT_FALSE(EncodingUtils::IsBeginWithUTF8Char(s.data(), s.data() + 1, &len));
  EXPECT_EQ(len, 1);
  EXPECT_TRUE(EncodingUtils::GetUnicodeForUTF8Char(s.data(), s.data() + 3, &len, &cp));
  EXPECT_EQ(cp, 0xE9);
  EXPECT_FALSE(
      EncodingUtils::GetUnicodeForUTF8Char(s.data() + 1, s.data() + 3, &len, &cp));
  EXPECT_EQ(cp, 0);
  EXPECT_EQ(len, 1);
}

TEST(EncodingUtilsTest, Counting) {
  // This form counts bytes that don't continue a character, so C3 and 41 give 2 and a lone
  // continuation byte gives 0.
  EXPECT_EQ(EncodingUtils::UTF8StrLen(absl::string_view("\xC3\xA9\x41")), 2);
  EXPECT_EQ(EncodingUtils::UTF8StrLen(absl::string_view("\x80")), 0);
  // The character E4 B8 AD is completed by the append. Since just "a", E4 and "b" are counted, the
  // place where its bytes are divided doesn't matter.
  absl::Cord cord("a\xE4");
  cord.Append("\xB8\xAD" "b");
  EXPECT_EQ(EncodingUtils::UTF8StrLen(cord), 3);
  EXPECT_EQ(EncodingUtils::UTF8StrLen("ab\xC3\xA9", 4), 3);
  // The form with a length stops at a NUL, at an ill-formed character and at a cut-off one, which
  // makes 2 the answer in all three cases.
  EXPECT_EQ(EncodingUtils::UTF8StrLen(std::string("ab\0cd", 5).data(), 5), 2);
  EXPECT_EQ(EncodingUtils::UTF8StrLen("ab\xFF" "cd", 5), 2);
  EXPECT_EQ(EncodingUtils::UTF8StrLen("ab\xE4\xB8", 4), 2);
  EXPECT_EQ(EncodingUtils::UTF8StrLen("ab", -3), 0);
}

TEST(EncodingUtilsTest, Stepping) {
  // Characters start at offsets 0, 1, 3 and 6, with the terminator at 7. Three steps therefore
  // cover 1 + 2 + 3 = 6 bytes, and ten steps end at 7.
  const char* text = "a\xC3\xA9\xE4\xB8\xAD!";
  EXPECT_EQ(EncodingUtils::AdvanceOneUTF8Character(text + 1), text + 3);
  EXPECT_EQ(EncodingUtils::AdvanceUTF8Characters(text, 3), text + 6);
  EXPECT_EQ(EncodingUtils::AdvanceUTF8Characters(text, 10), text + 7);
  EXPECT_EQ(EncodingUtils::BackUpOneUTF8Character(text, text + 6), text + 3);
  EXPECT_EQ(EncodingUtils::BackUpOneUTF8Character(text, text), text);
  EXPECT_EQ(EncodingUtils::BackUpOneUTF8Character(text + 1, text + 2), text + 1);

  // A character cut off by the terminator: stepping stops at the NUL.
  GuardedBuffer cut(std::string("a\xE4\0", 3));
  EXPECT_EQ(EncodingUtils::AdvanceUTF8Characters(cut.data(), 5), cut.data() + 2);

  std::string s = "a\xC3\xA9\xE4\xB8\xAD!";
  EXPECT_TRUE(EncodingUtils::TruncateUTF8String(&s, 2));
  EXPECT_EQ(s, "a\xC3\xA9");
  EXPECT_FALSE(EncodingUtils::TruncateUTF8String(&s, 2));
  EXPECT_FALSE(EncodingUtils::TruncateUTF8String(&s, 9));
  std::string cut_end = "ab\xE3";
  // E3 announces three bytes and is counted as the third character although two are absent, so the
  // string isn't longer than three and keeps its tail.
  EXPECT_FALSE(EncodingUtils::TruncateUTF8String(&cut_end, 3));
  EXPECT_EQ(cut_end, "ab\xE3");

  int n = -1;
  const std::string t = "ab\xE3\x81";
  EXPECT_TRUE(EncodingUtils::IsTruncatedUTF8(t.data(), t.data() + 4, &n));
  EXPECT_EQ(n, 2);
  EXPECT_FALSE(EncodingUtils::IsTruncatedUTF8(t.data(), t.data() + 2, &n));
  EXPECT_EQ(n, 0);
}

TEST(EncodingUtilsTest, Clip) {
  struct Case {
    std::string in;
    int max_len;
    std::string out;
  };
  // Three bytes of the limit go to the dots. With 12, nine remain, "hello wor", and the cut moves
  // back to the space: "hello...". With 10, seven remain, which hold two three-byte characters but
  // not a third. If no whole character fits beside the dots, as with 3 or with 5 for three-byte
  // characters, the result is empty, without dots.
  const Case cases[] = {
      {"hello world foo", 12, "hello..."},
      {"hello world foo", 15, "hello world foo"},
      {"hello world foo", 3, ""},
      {"abcdefghijklmnopqrstuvwxyz", 10, "abcdefg..."},
      {"\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87", 10,
       "\xE4\xB8\xAD\xE6\x96\x87..."},
      {"a\x01" "bcdefghijklmnop", 8, "a?bcd..."},
      {"aaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbb", 26, "aaaaaaaaaaaaaaaaaaaa..."},
      {"\xE4\xB8\xAD\xE4\xB8\xAD", 5, ""},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    EXPECT_EQ(EncodingUtils::ClipUTF8String(&s, c.max_len), Len(c.out)) << c.in;
    EXPECT_EQ(s, c.out);
    EXPECT_LE(Len(s), std::max(c.max_len, 0));
  }
  // With a limit of 0 the result is 0 but the array keeps its text, so here the return value isn't
  // the length of what remains.
  char buf[] = "hello world";
  EXPECT_EQ(EncodingUtils::ClipUTF8String(buf, 0), 0);
  EXPECT_STREQ(buf, "hello world");  // unchanged
}

TEST(EncodingUtilsTest, AsciiAndScriptTests) {
  EXPECT_TRUE(EncodingUtils::IsUTF8String("a\xC3\xA9", 3));
  EXPECT_FALSE(EncodingUtils::IsUTF8String("a\xC3", 2));
  EXPECT_TRUE(EncodingUtils::IsASCII7BIT("abc", 3));
  // A null pointer is accepted only with length 0; the death test below covers null with a
  // positive length.
  EXPECT_TRUE(EncodingUtils::IsASCII7BIT(nullptr, 0));
  EXPECT_FALSE(EncodingUtils::IsASCII7BIT("a\xC3\xA9", 3));
  EXPECT_FALSE(EncodingUtils::HasBothASCIIAndNonASCIIChars("a", 1));
  EXPECT_TRUE(EncodingUtils::HasBothASCIIAndNonASCIIChars("a\xC3\xA9", 3));
  EXPECT_FALSE(EncodingUtils::HasBothASCIIAndNonASCIIChars("", 0));

  EXPECT_TRUE(EncodingUtils::HasCJKChars("abc\xE4\xB8\xAD", 6));
  EXPECT_FALSE(EncodingUtils::HasCJKChars("abc", 3));
  // A bad byte is no CJK letter, and does not hide one after it.
  EXPECT_FALSE(EncodingUtils::HasCJKChars("a\xFF", 2));
  EXPECT_TRUE(EncodingUtils::HasCJKChars("a\xFF\xE3\x81\x82", 5));
  EXPECT_TRUE(EncodingUtils::HasThaiChars("x\xE0\xB8\x81", 4));
  EXPECT_FALSE(EncodingUtils::HasThaiChars("x\xE4\xB8\xAD", 4));

  EXPECT_TRUE(EncodingUtils::IsFirstLetterCJK("\xE4\xB8\xAD" "a", 4));
  EXPECT_FALSE(EncodingUtils::IsFirstLetterCJK("a\xE4\xB8\xAD", 4));
  // Two of three bytes don't make a letter, even though the lead byte belongs to a CJK character.
  EXPECT_FALSE(EncodingUtils::IsFirstLetterCJK("\xE4\xB8\xAD", 2));
  EXPECT_FALSE(EncodingUtils::IsFirstLetterCJK("", 0));
  EXPECT_TRUE(EncodingUtils::IsLastLetterCJK("a\xE4\xB8\xAD", 4));
  EXPECT_FALSE(EncodingUtils::IsLastLetterCJK("\xE4\xB8\xAD" "a", 4));

  GuardedBuffer cut("ab\xE4\xB8");
  EXPECT_FALSE(EncodingUtils::HasCJKChars(cut.data(), cut.size()));
  EXPECT_FALSE(EncodingUtils::IsLastLetterCJK(cut.data(), cut.size()));
}

TEST(EncodingUtilsTest, CharacterTables) {
  EXPECT_TRUE(EncodingUtils::IsUTF8Hyphen("-", 1));
  // The length must cover exactly one character, so a hyphen followed by anything else is refused.
  EXPECT_FALSE(EncodingUtils::IsUTF8Hyphen("-a", 2));
  EXPECT_TRUE(EncodingUtils::IsUTF8Hyphen("\xE2\x80\x94", 3));
  EXPECT_FALSE(EncodingUtils::IsUTF8Hyphen("\xE2\x80", 2));
  EXPECT_TRUE(EncodingUtils::IsUTF8Quote("\xE2\x80\x9C", 3));
  EXPECT_FALSE(EncodingUtils::IsUTF8Quote("'", 1));
  EXPECT_TRUE(EncodingUtils::IsUTF8Apostrophe("'", 1));
  EXPECT_TRUE(EncodingUtils::IsUTF8Apostrophe("\xE2\x80\x99", 3));
  EXPECT_TRUE(EncodingUtils::IsUTF8SoftHyphen("\xC2\xAD", 2));
  EXPECT_TRUE(EncodingUtils::IsUTF8Ignore("\xE2\x80\x8D", 3));
  EXPECT_TRUE(EncodingUtils::IsUTF8Whitespace("\xE3\x80\x80", 3));
  EXPECT_FALSE(EncodingUtils::IsUTF8Whitespace("  ", 2));
  // The length decides, not the byte at the pointer: zero bytes are no quote.
  EXPECT_FALSE(EncodingUtils::IsUTF8Quote("\"", 0));

  // The tables overlap: U+2019 is both a quote and an apostrophe, while the ASCII U+0027 is an
  // apostrophe only.
  EXPECT_TRUE(EncodingUtils::IsQuote(0x2019));
  EXPECT_TRUE(EncodingUtils::IsApostrophe(0x2019));
  EXPECT_FALSE(EncodingUtils::IsQuote(0x27));
  EXPECT_TRUE(EncodingUtils::IsHyphen(0x2011));
  EXPECT_FALSE(EncodingUtils::IsHyphen(0x2015));
  EXPECT_TRUE(EncodingUtils::IsSoftHyphen(0x1806));
  EXPECT_TRUE(EncodingUtils::IsIgnore(0x200C));
  EXPECT_FALSE(EncodingUtils::IsIgnore(0x200B));
  EXPECT_FALSE(EncodingUtils::IsIgnore(-1));
}

TEST(EncodingUtilsTest, HtmlEntities) {
  // The old content must vanish, since the result replaces the string instead of being appended.
  std::string out = "old";
  EncodingUtils::ConvertToHtmlEntityDetectCopyASCII("a\xC3\xA9", 3, &out);
  EXPECT_EQ(out, "a&#233;");
  EncodingUtils::ConvertToHtmlEntityDetectCopyASCII("\xF0\x9F\x98\x80<", 5, &out);
  EXPECT_EQ(out, "&#128512;<");
  // FF, E4 and B8 are each bad and each becomes one space, so the text keeps its five bytes.
  EncodingUtils::ConvertToHtmlEntityDetectCopyASCII("a\xFF" "b\xE4\xB8", 5, &out);
  EXPECT_EQ(out, "a b  ");
  EncodingUtils::ConvertToHtmlEntityDetectCopyASCII("", 0, &out);
  EXPECT_EQ(out, "");
}

// The second argument is a pattern matched against the message of the dying process. It spells out
// the checked expression, so renaming a parameter in such a check breaks this test.
TEST(EncodingUtilsDeathTest, Preconditions) {
  EXPECT_DEATH(EncodingUtils::IsASCII7BIT("a", -1), "text_len >= 0");
  EXPECT_DEATH(EncodingUtils::IsASCII7BIT(nullptr, 2), "text != nullptr");
  EXPECT_DEATH(EncodingUtils::HasBothASCIIAndNonASCIIChars("a", -1), "len >= 0");
}

// The string and string-view forms take texts of any length in pieces,
// with the answers of one piece.
TEST(EncodingUtilsTest, LongTextFormsAnswerAsInOnePiece) {
  ExpectSameInPieces("DecodeUTF8", [](absl::string_view t) {
    return EncodingUtils::DecodeUTF8(t);
  });
  ExpectSameInPieces("EncodeLatin1AsUTF8", [](absl::string_view t) {
    return EncodingUtils::EncodeLatin1AsUTF8(t);
  });
  // Clipping works in place, so the lambda clips its own copy and returns the count together with
  // the text, letting both take part in the comparison.
  ExpectSameInPieces("ClipUTF8String", [](absl::string_view t) {
    std::string s(t);
    const int n = EncodingUtils::ClipUTF8String(&s, 20);
    return std::make_pair(n, s);
  });
}

}  // namespace
