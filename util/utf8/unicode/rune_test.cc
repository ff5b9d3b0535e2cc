/*
 * Checks decoding, encoding, the UTF-8 and rune string functions, and the class and case lookups
 * against hand-worked values. Decoding results are compared as a pair of rune and length, because
 * Runeerror alone does not tell malformed bytes (1), cut-off input (0) and an encoded U+FFFD (3)
 * apart. The string tests use short texts mixing runes of different byte lengths, so byte offsets
 * and rune counts differ.
 */
#include "util/utf8/unicode/rune.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "testing/inputs/guarded_buffer.h"

namespace {

struct Decoded {
  Rune rune;
  int length;
  bool operator==(const Decoded& o) const {
    return rune == o.rune && length == o.length;
  }
  // Lets a failed EXPECT_EQ show the rune in hex and the length in decimal; std::dec undoes
  // std::hex for the length.
  friend std::ostream& operator<<(std::ostream& os, const Decoded& d) {
    return os << "{U+" << std::hex << d.rune << std::dec << ", " << d.length << "}";
  }
};

Decoded Char(const char* s) {
  Decoded d;
  d.length = chartorune(&d.rune, s);
  return d;
}

Decoded CharN(const char* s, int n) {
  Decoded d;
  d.length = charntorune(&d.rune, s, n);
  return d;
}

TEST(RuneTest, Decoding) {
  EXPECT_EQ(Char("A"), (Decoded{'A', 1}));
  EXPECT_EQ(Char("\xC3\xA9"), (Decoded{0xE9, 2}));
  // Overlong forms are refused: this is 0 in two bytes, and E0 9F BF below is 0x7FF in three.
  EXPECT_EQ(Char("\xC0\x80"), (Decoded{Runeerror, 1}));
  EXPECT_EQ(Char("\xED\xA0\x80"), (Decoded{0xD800, 3}));
  EXPECT_EQ(Char("\xE0\x9F\xBF"), (Decoded{Runeerror, 1}));
  EXPECT_EQ(Char("\xF0\x9F\x98\x80"), (Decoded{0x1F600, 4}));
  // This would be 0x110000, just past Runemax; F8 in the next line is no valid lead byte.
  EXPECT_EQ(Char("\xF4\x90\x80\x80"), (Decoded{Runeerror, 1}));
  EXPECT_EQ(Char("\xF8\x88\x80\x80"), (Decoded{Runeerror, 1}));
  EXPECT_EQ(Char("\x80"), (Decoded{Runeerror, 1}));
  EXPECT_EQ(Char("\xE3\x81"), (Decoded{Runeerror, 1}));  // stops at the NUL
  EXPECT_EQ(Char("\xEF\xBF\xBD"), (Decoded{Runeerror, 3}));

  // The same bytes gave 1 above, where a NUL followed them. Here the length ends the input, so
  // more bytes could still complete the rune.
  EXPECT_EQ(CharN("\xE3\x81", 2), (Decoded{Runeerror, 0}));
  EXPECT_EQ(CharN("\xC3\xA9", 1), (Decoded{Runeerror, 0}));
  EXPECT_EQ(CharN("A", 0), (Decoded{Runeerror, 0}));
  EXPECT_EQ(CharN("A", 1), (Decoded{'A', 1}));
  // The second byte already rules the rune out, so this is malformed although E3 announces three
  // bytes.
  EXPECT_EQ(CharN("\xE3x", 2), (Decoded{Runeerror, 1}));
  EXPECT_EQ(CharN("\xF0\x9F\x98\x80", 3), (Decoded{Runeerror, 0}));
  EXPECT_EQ(CharN("\xF0\x9F\x98\x80", 4), (Decoded{0x1F600, 4}));

  Rune r;
  int consumed;
  EXPECT_TRUE(isvalidcharntorune("\xEF\xBF\xBD", 3, &r, &consumed));
  EXPECT_EQ(consumed, 3);
  EXPECT_FALSE(isvalidcharntorune("\xFF", 1, &r, &consumed));
  EXPECT_FALSE(isvalidcharntorune("\xE3\x81", 2, &r, &consumed));
  EXPECT_TRUE(isvalidcharntorune("z", 1, &r, &consumed));
}

TEST(RuneTest, DecodingStaysInsideTheInput) {
  // These are one byte short of what their lead announces. F7 could only lead to a value above
  // Runemax, but with three bytes it still counts as cut off.
  for (const char* tail : {"\xC3", "\xE3\x81", "\xF0\x9F\x98", "\xF7\xBF\xBF"}) {
    GuardedBuffer buf(tail);
    Rune r;
    EXPECT_EQ(charntorune(&r, buf.data(), buf.size()), 0) << tail;
    EXPECT_EQ(fullrune(buf.data(), buf.size()), 0);
    EXPECT_EQ(utfnlen(buf.data(), buf.size()), 0);
  }
}

TEST(RuneTest, Encoding) {
  // Takes values at the edges of the encoded lengths, such as 0x7FF for two bytes and 0xFFFF and
  // 0x10000 for three and four, plus a surrogate, which is encoded as it stands.
  const struct {
    Rune rune;
    std::string bytes;
  } cases[] = {
      {'x', "x"},
      {0x7FF, "\xDF\xBF"},
      {0xD800, "\xED\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, "\xEF\xBF\xBD"},
      {-1, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    // runetochar writes no NUL, so the string below is built from the returned length.
    char buf[UTFmax];
    const int n = runetochar(buf, &c.rune);
    EXPECT_EQ(std::string(buf, n), c.bytes) << c.rune;
    EXPECT_EQ(runelen(c.rune), n);
  }
  const Rune runes[] = {'a', 0xE9, 0x3042, 0x1F600, 0x110000};
  // 0x110000 counts 3, the length of the U+FFFD written in its place.
  EXPECT_EQ(runenlen(runes, 5), 1 + 2 + 3 + 4 + 3);
  EXPECT_EQ(fullrune("\xE3\x81\x82", 3), 1);
  EXPECT_EQ(fullrune("\xE3\x81\x82", 2), 0);
  EXPECT_EQ(fullrune("a", 0), 0);
}

TEST(RuneTest, Utf8Strings) {
  // The runes start at bytes 0, 1, 3, 6 and 8.
  const char* s = "a\xC3\xA9\xE3\x81\x82\xC3\xA9z";
  EXPECT_EQ(utflen(s), 5);
  EXPECT_EQ(utfnlen(s, 5), 2);  // the cut-off third rune is not counted
  EXPECT_EQ(utfnlen(s, 6), 3);
  EXPECT_EQ(utfrune(s, 0xE9), s + 1);
  EXPECT_EQ(utfrrune(s, 0xE9), s + 6);
  EXPECT_EQ(utfrune(s, 'z'), s + 8);
  EXPECT_EQ(utfrune(s, 0x1F600), nullptr);
  // The needle ends inside a rune: after its first rune the match is made on bytes.
  EXPECT_EQ(utfutf(s, "\xE3\x81\x82\xC3"), s + 3);
  // The first é, at byte 1, is followed by another character, so the search must go on to the one
  // at 6.
  EXPECT_EQ(utfutf(s, "\xC3\xA9z"), s + 6);
  EXPECT_EQ(utfutf(s, "q"), nullptr);
}

TEST(RuneTest, UtfecpyCutsAtRuneBoundaries) {
  const char* s = "ab\xC3\xA9" "cd";
  // The text has 6 bytes, so 7 is the smallest size that holds it whole. At 4 the last byte copied
  // is A9, and the cut moves back to C3 at index 2, leaving "ab".
  const struct {
    int size;
    std::string out;
  } cases[] = {{1, ""}, {3, "ab"}, {4, "ab"}, {5, "ab\xC3\xA9"}, {6, "ab\xC3\xA9" "c"},
               {7, "ab\xC3\xA9" "cd"}, {20, "ab\xC3\xA9" "cd"}};
  for (const auto& c : cases) {
    char buf[20];
    // Filled so that a NUL found in the buffer must have been written by utfecpy.
    memset(buf, 'X', sizeof(buf));
    char* end = utfecpy(buf, buf + c.size, s);
    EXPECT_EQ(std::string(buf), c.out) << c.size;
    EXPECT_EQ(end, buf + c.out.size());
  }
  char one[1];
  EXPECT_EQ(utfecpy(one, one, s), one);
}

TEST(RuneTest, RuneStrings) {
  const Rune abc[] = {'a', 0x3042, 'c', 0};
  const Rune bc[] = {0x3042, 'c', 0};
  Rune buf[16];
  runestrcpy(buf, abc);
  EXPECT_EQ(runestrlen(buf), 3);
  EXPECT_EQ(runestrcmp(buf, abc), 0);
  // buf is now a, 0x3042, c, 0x3042, c, which gives the first and last matches at 1 and 3 below.
  runestrcat(buf, bc);
  EXPECT_EQ(runestrlen(buf), 5);
  EXPECT_EQ(runestrchr(buf, 0x3042), buf + 1);
  EXPECT_EQ(runestrrchr(buf, 0x3042), buf + 3);
  EXPECT_EQ(runestrchr(buf, 0), buf + 5);
  EXPECT_EQ(runestrstr(buf, bc), buf + 1);
  EXPECT_EQ(runestrstr(abc, buf), nullptr);
  EXPECT_LT(runestrcmp(abc, bc), 0);
  EXPECT_EQ(runestrncmp(buf, abc, 3), 0);
  // The fourth rune is 0x3042 in buf and the terminator in abc.
  EXPECT_NE(runestrncmp(buf, abc, 4), 0);

  runestrcpy(buf, abc);
  // Appends one rune of bc and then a 0, so the length goes from 3 to 4.
  runestrncat(buf, bc, 1);
  EXPECT_EQ(runestrlen(buf), 4);
  Rune padded[6];
  // bc has two runes, so places 2 to 5 are filled with zeros.
  runestrncpy(padded, bc, 6);
  EXPECT_EQ(padded[2], 0);
  EXPECT_EQ(padded[5], 0);

  // Room for two runes and the 0: the third rune of abc is dropped.
  Rune small[3];
  Rune* end = runestrecpy(small, small + 3, abc);
  EXPECT_EQ(end, small + 2);
  EXPECT_EQ(*end, 0);
  EXPECT_EQ(runestrecpy(buf, buf + 16, abc), buf + 3);

  Rune* copy = runestrdup(abc);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(runestrcmp(copy, abc), 0);
  free(copy);
}

TEST(RuneTest, ClassesAndCases) {
  EXPECT_TRUE(isalpharune(0x3042));
  EXPECT_FALSE(isalpharune('1'));
  EXPECT_TRUE(isdigitrune(0x0663));
  EXPECT_TRUE(isspacerune(0x3000));
  // U+FEFF, the byte order mark, does not have the White_Space property.
  EXPECT_FALSE(isspacerune(0xFEFF));
  EXPECT_TRUE(isideographicrune(0x2EBF0));  // CJK extension I, Unicode 15.1
  EXPECT_TRUE(isupperrune(0x100));
  EXPECT_FALSE(isupperrune(0x101));
  EXPECT_TRUE(islowerrune(0x101));
  EXPECT_TRUE(istitlerune(0x1C5));
  EXPECT_EQ(toupperrune(0x101), 0x100);
  // A rune that is already upper case comes back unchanged.
  EXPECT_EQ(toupperrune(0x100), 0x100);
  EXPECT_EQ(tolowerrune(0x130), 'i');
  EXPECT_EQ(totitlerune(0x1C6), 0x1C5);
  EXPECT_EQ(tolowerrune(0x1C89), 0x1C89);  // paired only from Unicode 16.0
}

}  // namespace
