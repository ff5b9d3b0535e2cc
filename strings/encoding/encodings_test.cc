/*
 * Checks the encoders and decoders against fixed text, with round trips for Base32 and file names.
 * Much of the weight is on edges: destinations one byte too short, truncated escapes, embedded
 * NULs and characters outside an alphabet. The lenient results are pinned as deliberately as the
 * strict ones, so a stricter decoder would fail here. The tests share no fixture or state and can
 * run in any order.
 */
#include "strings/encoding/encodings.h"

#include <cstring>
#include <string>

#include "gtest/gtest.h"

namespace TOLVAx_strings {
namespace {

// Inputs of 0 to 6 bytes cover the empty string, each possible size of the last group and a second
// group.
TEST(Base32Test, Rfc4648Vectors) {
  const struct {
    const char* in;
    const char* b32;
    const char* b32hex;
  } kCases[] = {
      {"", "", ""},
      {"f", "MY======", "CO======"},
      {"fo", "MZXQ====", "CPNG===="},
      {"foo", "MZXW6===", "CPNMU==="},
      {"foob", "MZXW6YQ=", "CPNMUOG="},
      {"fooba", "MZXW6YTB", "CPNMUOJ1"},
      {"foobar", "MZXW6YTBOI======", "CPNMUOJ1E8======"},
  };
  for (const auto& c : kCases) {
    std::string out;
    EXPECT_TRUE(Base32Escape(c.in, &out));
    EXPECT_EQ(out, c.b32) << c.in;
    EXPECT_EQ(out.size(), CalculateBase32EscapedLen(std::strlen(c.in)));
    EXPECT_TRUE(Base32HexEscape(c.in, &out));
    EXPECT_EQ(out, c.b32hex) << c.in;

    // `back` is reused for both alphabets, so the second decode also shows that old content is
    // replaced.
    std::string back;
    EXPECT_TRUE(Base32Unescape(c.b32, &back));
    EXPECT_EQ(back, c.in);
    EXPECT_TRUE(Base32HexUnescape(c.b32hex, &back));
    EXPECT_EQ(back, c.in);
  }
}

TEST(Base32Test, PointerFormReportsShortDestination) {
  const unsigned char in[] = {'f', 'o', 'o', 'b', 'a', 'r'};
  char out[16];
  EXPECT_EQ(Base32Escape(in, 6, out, 16), 16);
  EXPECT_EQ(std::string(out, 16), "MZXW6YTBOI======");
  // Fifteen characters leave 7 after the first group, one short of the second, so the result is 0
  // rather than 8.
  EXPECT_EQ(Base32Escape(in, 6, out, 15), 0);

  // Three bytes are enough although the group has 8 characters, because the room needed follows
  // the significant characters.
  char bytes[3];
  EXPECT_EQ(Base32Unescape("MZXW6===", 8, bytes, 3), 3);
  EXPECT_EQ(std::string(bytes, 3), "foo");
  EXPECT_EQ(Base32Unescape("MZXW6===", 8, bytes, 2), -1);
}

TEST(Base32Test, LenientForms) {
  std::string out;
  EXPECT_TRUE(Base32Unescape("my======", &out));
  EXPECT_EQ(out, "f");
  // Five characters without padding: the missing three are read as pads, which leaves 3 bytes.
  EXPECT_TRUE(Base32Unescape("MZXW6", &out));
  EXPECT_EQ(out, "foo");
  EXPECT_TRUE(Base32Unescape("MY", &out));
  EXPECT_EQ(out, "f");
  // A malformed count of 3 significant characters still yields 5 bytes.
  EXPECT_TRUE(Base32Unescape("MZX", &out));
  EXPECT_EQ(out.size(), 5u);
  EXPECT_EQ(out.substr(0, 1), "f");
  EXPECT_TRUE(Base32HexUnescape("co======", &out));
  EXPECT_EQ(out, "f");
}

TEST(Base32Test, RejectsCharactersOutsideTheAlphabet) {
  // Starts non-empty so that the check below proves a failed decode clears the string.
  std::string out = "stale";
  EXPECT_FALSE(Base32Unescape("MZ!W6===", &out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(Base32Unescape("MZXW1===", &out));   // 1 is not Base32
  EXPECT_FALSE(Base32HexUnescape("CPNMW===", &out));  // W is not base32hex
}

TEST(Base32Test, GroupHelpersRoundTrip) {
  const unsigned char bytes[5] = {0x12, 0x34, 0xAB, 0xCD, 0xEF};
  char digits[8];
  FiveBytesToEightBase32Digits(bytes, digits);
  unsigned char back[5];
  EightBase32DigitsToFiveBytes(digits, back);
  EXPECT_EQ(std::memcmp(bytes, back, 5), 0);

  char hex[10];
  EightBase32DigitsToTenHexDigits(digits, hex);
  EXPECT_EQ(std::string(hex, 10), "1234abcdef");
  char digits2[8];
  // Upper-case hex must give the same digits as the lower-case text produced above.
  TenHexDigitsToEightBase32Digits("1234ABCDEF", digits2);
  EXPECT_EQ(std::string(digits, 8), std::string(digits2, 8));
}

TEST(EscapeStrForCSVTest, DoublesQuotesAndChecksRoom) {
  char buf[8];
  // The escaped text has 4 characters, so 5 bytes is the exact fit with the NUL and 4 is one too
  // few.
  EXPECT_EQ(EscapeStrForCSV("a\"b", buf, 5), 4);
  EXPECT_STREQ(buf, "a\"\"b");
  EXPECT_EQ(EscapeStrForCSV("a\"b", buf, 4), -1);
  EXPECT_EQ(EscapeStrForCSV("", buf, 1), 0);
  EXPECT_STREQ(buf, "");
  // With no room even for the NUL, empty input fails as well.
  EXPECT_EQ(EscapeStrForCSV("", buf, 0), -1);
}

TEST(QuotedPrintableTest, Decodes) {
  // Covers a hex escape, both kinds of soft line break and a stray equals sign whose following
  // letters survive.
  EXPECT_EQ(QuotedPrintableUnescape("a=3Db=\r\nc=\nd=ZZ"), "a=bcdZZ");
  EXPECT_EQ(QuotedPrintableUnescape("x=3d"), "x=");
  EXPECT_EQ(QuotedPrintableUnescape("x=\ry"), "x\ry");  // CR without LF
  EXPECT_EQ(QuotedPrintableUnescape("x=4"), "x4");      // too near the end
  // The explicit length carries the NUL into the view; a plain literal would end before it and
  // prove nothing.
  EXPECT_EQ(QuotedPrintableUnescape(absl::string_view("ab\0cd", 5)), "ab");

  EXPECT_EQ(QEncodingUnescape("a_b=3F"), "a b?");
  EXPECT_EQ(QEncodingUnescape("a=\r\nb"), "ab");
  EXPECT_EQ(QEncodingUnescape("a=\nb"), "a\nb");  // no soft break on LF
  EXPECT_EQ(QEncodingUnescape("a=4"), "a4");
}

TEST(Base64Test, LengthsAndWebSafePadding) {
  EXPECT_EQ(CalculateBase64EscapedLen(0), 0);
  EXPECT_EQ(CalculateBase64EscapedLen(1), 4);
  EXPECT_EQ(CalculateBase64EscapedLen(4), 8);
  EXPECT_EQ(CalculateWebSafeBase64EscapedLen(1), 2);
  EXPECT_EQ(CalculateWebSafeBase64EscapedLen(2), 3);
  EXPECT_EQ(CalculateWebSafeBase64EscapedLen(3), 4);
  EXPECT_EQ(CalculateWebSafeBase64EscapeWithPaddingLen(5), 8);
  // The size_t operand makes the shift 64-bit where size_t is; the 2^40 groups are far beyond the
  // cap.
  EXPECT_EQ(CalculateBase64EscapedLen(size_t{3} << 40), 2147483647);

  std::string out;
  // These bytes split into the 6-bit values 62, 63 and 60, so both replaced characters appear in
  // one result.
  WebSafeBase64EscapeWithPadding("\xfb\xff", &out);
  EXPECT_EQ(out, "-_8=");
  WebSafeBase64EscapeWithPadding("f", &out);
  EXPECT_EQ(out, "Zg==");
}

TEST(CEscapeTest, AppendsAbseilEscaping) {
  std::string out = "x";
  // The leading x must survive, since the function appends.
  CEscapeAndAppend("a\n\"\x01", &out);
  EXPECT_EQ(out, "xa\\n\\\"\\001");
}

TEST(CEscapeTest, UnescapeKeepsNulEscapes) {
  std::string out;
  std::string error;
  ASSERT_TRUE(CUnescapeForNullTerminatedString("a\\0b\\x00-\\u0000\\101\\n",
                                               &out, &error));
  EXPECT_EQ(out, "a\\0b\\x00-\\u0000A\n");
  // Hex escapes take every hex digit: \x00c is one escape of value 0x0C.
  ASSERT_TRUE(CUnescapeForNullTerminatedString("\\x00c", &out));
  EXPECT_EQ(out, "\f");
  // The octal escape takes three digits, so the final 2 is literal. The expected literal is split
  // to keep the 2 apart from the hex escape.
  ASSERT_TRUE(CUnescapeForNullTerminatedString("\\x41\\0012", &out));
  EXPECT_EQ(out, "A\x01" "2");

  EXPECT_FALSE(CUnescapeForNullTerminatedString("bad\\q", &out, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(CUnescapeForNullTerminatedString("end\\", &out, &error));
  EXPECT_FALSE(CUnescapeForNullTerminatedString("\\xg", &out, &error));
  // The message depends on the escape passed to Abseil including the g; with \x alone the cause
  // would read differently.
  EXPECT_NE(error.find("non-hex"), std::string::npos) << error;
  // Octal 777 is 511, which does not fit in a byte.
  EXPECT_FALSE(CUnescapeForNullTerminatedString("\\777", &out, &error));
}

TEST(HexTest, EncodesAndDecodesLeniently) {
  const unsigned char bytes[] = {0x00, 0x7f, 0xA5, 0xff};
  EXPECT_EQ(b2a_hex(reinterpret_cast<const char*>(bytes), 4), "007fa5ff");
  // Longer than the result, so leftover characters would show.
  std::string s = "junk";
  b2a_hex(bytes, &s, 2);
  EXPECT_EQ(s, "007f");

  unsigned char out[3];
  // Mixed case and a pair of non-digits, which decode to 0.
  a2b_hex("0aFFzz", out, 3);
  EXPECT_EQ(out[0], 0x0A);
  EXPECT_EQ(out[1], 0xFF);
  EXPECT_EQ(out[2], 0x00);
  std::string str;
  a2b_hex("4142", &str, 2);
  EXPECT_EQ(str, "AB");

  ByteStringToAscii("\x01\x02\x03", 2, &str);
  EXPECT_EQ(str, "0102");
  // A count above the size is cut to the size, not read past the end.
  ByteStringToAscii("\x01", 10, &str);
  EXPECT_EQ(str, "01");
}

TEST(HexDeathTest, NegativeCountIsFatal) {
  std::string out;
  // Matches the text of the CHECK condition, so renaming that parameter means changing this
  // pattern.
  EXPECT_DEATH(ByteStringToAscii("ab", -1, &out), "bytes_to_read >= 0");
}

TEST(BinTest, BothBitOrders) {
  // 0x81 reads the same in both directions, so 0x02 is the byte that tells the two orders apart.
  EXPECT_EQ(b2a_bin("\x81\x02", true), "1000000100000010");
  EXPECT_EQ(b2a_bin("\x81\x02", false), "1000000101000000");
  EXPECT_EQ(a2b_bin("1000000100000010", true), "\x81\x02");
  EXPECT_EQ(a2b_bin("1000000101000000", false), "\x81\x02");
  // The x sets its bit like a 1 does, giving bits 7, 6 and 5, or 0xE0.
  EXPECT_EQ(a2b_bin("1x1", true), std::string("\xE0", 1));
  // A NUL ends the reading; the rest stays zero.
  EXPECT_EQ(a2b_bin(absl::string_view("11\0" "1111111111", 12), true),
            std::string("\xC0\x00", 2));
}

TEST(FileNameTest, EscapesAndRoundTrips) {
  std::string out;
  // Holds both a slash and a tilde: if the tilde were kept as is, the way back would turn it into
  // a slash.
  EscapeFileName("a/b~c", &out);
  EXPECT_EQ(out, "a~b%7ec");
  std::string back;
  UnescapeFileName(out, &back);
  EXPECT_EQ(back, "a/b~c");

  out.clear();
  EscapeFileName("A-Z_0.9% ", &out);
  EXPECT_EQ(out, "A-Z_0.9%25%20");
  // The prefix shows that unescaping appends too.
  back = "p:";
  UnescapeFileName("x%4", &back);  // too short to be an escape
  EXPECT_EQ(back, "p:x%4");
}

TEST(ShellEscapeTest, Quoting) {
  EXPECT_EQ(ShellEscape("abc"), "abc");
  EXPECT_EQ(ShellEscape("a/b:c,d@e=f+g"), "a/b:c,d@e=f+g");
  EXPECT_EQ(ShellEscape("a b"), "'a b'");
  EXPECT_EQ(ShellEscape(""), "''");
  EXPECT_EQ(ShellEscape("it's"), "\"it's\"");
  // The single quote forces the double-quoted form, where the dollar sign, double quote, backslash
  // and backquote each gain a backslash.
  EXPECT_EQ(ShellEscape("'$x\"\\`"), "\"'\\$x\\\"\\\\\\`\"");
}

}  // namespace
}  // namespace TOLVAx_strings
