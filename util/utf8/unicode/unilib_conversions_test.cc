/*
 * Pins the exact bytes that UniLib's case, width and escape conversions produce for short
 * hand-written UTF-8 strings. The string forms return a complete result however much the text
 * grows; the buffer forms write into the caller's storage and report source bytes taken in
 * consumed and bytes written in filled. Around the plain mappings, the tests probe results that
 * change length, output buffers that are too small, malformed input and input that ends at the
 * edge of readable memory. The log rate limiter keeps its state from call to call, so the logging
 * test resets it before it counts messages.
 */
#include <cstring>
#include <string>
#include <vector>

#include "absl/strings/escaping.h"
#include "absl/strings/match.h"
#include "gtest/gtest.h"
#include "strings/encoding/log_excerpt.h"
#include "testing/inputs/guarded_buffer.h"
#include "testing/fixtures/log_capture.h"
#include "util/utf8/unicode/offsetmap.h"
#include "util/utf8/unicode/unilib.h"

namespace {

// Lower, upper and title use one-to-one mappings, so ß stays ß in upper case, while folding may
// expand a character: ß gives "ss". U+0130 shows both, as "i" when lowered but "i" plus U+0307
// when folded. Literals are split, as in "\xC3\x80" "B", because a hex escape would otherwise
// swallow a following letter that is a hex digit.
TEST(UniLibCaseTest, LowerUpperTitleAndFold) {
  EXPECT_EQ(UniLib::ToLower("\xC3\x80" "B"), "\xC3\xA0" "b");    // ÀB
  EXPECT_EQ(UniLib::ToLower("\xC4\xB0"), "i");                   // U+0130
  EXPECT_EQ(UniLib::ToLower("\xE1\xBA\x9E"), "\xC3\x9F");        // U+1E9E
  EXPECT_EQ(UniLib::ToLower("\xF0\x9E\xB5\x90"), "\xF0\x9E\xB5\x90");  // Garay
  // U+1C89 comes back unchanged because it has no case mapping in the Unicode 15.1 data behind the
  // tables.
  EXPECT_EQ(UniLib::ToLower("\xE1\xB2\x89"), "\xE1\xB2\x89");    // U+1C89
  EXPECT_EQ(UniLib::ToFolded("Stra\xC3\x9F" "e"), "strasse");
  EXPECT_EQ(UniLib::ToFolded("\xC4\xB0"), "i\xCC\x87");
  EXPECT_EQ(UniLib::ToFolded("\xEF\xAC\x80\xC5\x89\xE1\xBE\x80"),
            "ff\xCA\xBCn\xE1\xBC\x80\xCE\xB9");
  EXPECT_EQ(UniLib::ToUpper("\xC3\x9F"), "\xC3\x9F");
  EXPECT_EQ(UniLib::ToUpper("a\xE1\xBE\x80"), "A\xE1\xBE\x88");
  const std::string dz_a = "\xC7\x86" "a";  // ǆa
  // Title case applies to each character, not to the first of a word: ǆ becomes the titlecase
  // digraph U+01C5 and the "a" after it still becomes "A".
  EXPECT_EQ(UniLib::ToTitle(dz_a.data(), static_cast<int>(dz_a.size())),
            "\xC7\x85" "A");
}

TEST(UniLibCaseTest, LowerHack) {
  const std::string kana = "\xEF\xBD\xB6\xEF\xBE\x9E\xEF\xBD\xB7\xEF\xBE\x9E";
  const std::string fullwidth = "\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\x91";  // ＡＢ１
  // With the flag true, a half-width base and its voiced mark merge into one full-width kana, so
  // each 6-byte pair becomes 3 bytes. With false the kana pass through, but full-width letters and
  // digits are narrowed and lowered either way.
  EXPECT_EQ(UniLib::ToLowerHack(kana.data(), static_cast<int>(kana.size()),
                                true, nullptr),
            "\xE3\x82\xAC\xE3\x82\xAE");  // ガギ
  EXPECT_EQ(UniLib::ToLowerHack(kana.data(), static_cast<int>(kana.size()),
                                false, nullptr),
            kana);
  for (bool ja : {true, false}) {
    EXPECT_EQ(UniLib::ToLowerHack(fullwidth.data(),
                                  static_cast<int>(fullwidth.size()), ja,
                                  nullptr),
              "ab1");
  }
}

TEST(UniLibCaseTest, LowerRecordsEditsInTheMap) {
  const std::string text = "Gro\xC3\x9F \xC4\xB0STANBUL \xE2\x84\xAA";  // K sign
  OffsetMap map;
  char out[64];
  int consumed;
  int filled;
  UniLib::ToLower(text.data(), static_cast<int>(text.size()), out,
                  sizeof(out), &consumed, &filled, &map);
  EXPECT_EQ(std::string(out, filled), "gro\xC3\x9F istanbul k");
  EXPECT_EQ(consumed, static_cast<int>(text.size()));
  // Read the map as source bytes kept and dropped. "Gro", ß, the space and the first byte of
  // U+0130 make 7, and its second byte is dropped; "STANBUL", a space and one byte for the Kelvin
  // sign make 9, and 2 more are dropped. That is 19 bytes in and 16 out. Case changes of equal
  // length count as kept.
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits: =7 -1 =9 -2}");
  EXPECT_EQ(map.MapBack(filled), consumed);
  // Source offset 8 is the "S" after the two-byte U+0130, which shrank by one byte, so it lands at
  // 7.
  EXPECT_EQ(map.MapForward(8), 7);

  OffsetMap hack_map;
  const std::string ja = "x\xEF\xBD\xB6\xEF\xBE\x9E\xEF\xBC\xA1";
  EXPECT_EQ(UniLib::ToLowerHack(ja.data(), static_cast<int>(ja.size()), true,
                                &hack_map),
            "x\xE3\x82\xAC" "a");
  // The "x" and the 3-byte ガ count as 4 kept bytes, and the other 3 bytes of the kana pair are
  // dropped. The full-width A then keeps 1 byte and drops 2.
  EXPECT_EQ(hack_map.DebugString(), "{Offsetmap icu::Edits: =4 -3 =1 -2}");
}

// Five source bytes against four bytes of room yield no partial result: both counts are 0 rather
// than 4. Starting them at -1 shows that the call sets them even when it converts nothing.
TEST(UniLibCaseTest, BufferFormsConvertNothingIntoASmallBuffer) {
  char out[4];
  int consumed = -1;
  int filled = -1;
  UniLib::ToLower("ABCDE", 5, out, 4, &consumed, &filled, nullptr);
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(filled, 0);
  UniLib::ToUpper("abcde", 5, out, 4, &consumed, &filled);
  EXPECT_EQ(consumed, 0);
  UniLib::FullwidthToHalfwidth("abcde", 5, out, 4, true, &consumed, &filled);
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(filled, 0);
}

TEST(UniLibCaseTest, StringFormsGrowTheirBuffer) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "\xC4\xB0";  // folds to 3 bytes each
  std::string expected;
  for (int i = 0; i < 500; ++i) expected += "i\xCC\x87";
  // The 1000 source bytes fold to 1500, so a result buffer sized from the source would be too
  // short.
  EXPECT_EQ(UniLib::ToFolded(text), expected);
  // Twice the source size is 2000 bytes, which leaves room for the 1500 that folding produces.
  std::vector<char> big(text.size() * 2);
  int consumed;
  int filled;
  UniLib::ToFolded(text.data(), static_cast<int>(text.size()), big.data(),
                   static_cast<int>(big.size()), &consumed, &filled);
  EXPECT_EQ(std::string(big.data(), filled), expected);

  // Upper-casing U+0250..: ɐ (2 bytes) becomes Ɐ (3 bytes).
  std::string small;
  for (int i = 0; i < 100; ++i) small += "\xC9\x90";
  std::string upper;
  for (int i = 0; i < 100; ++i) upper += "\xE2\xB1\xAF";
  EXPECT_EQ(UniLib::ToUpper(small), upper);
  EXPECT_EQ(UniLib::ToLower(upper), small);
}

TEST(UniLibCaseTest, InvalidInputIsRepairedAndLogged) {
  LogCapture sink;
  TOLVAx_strings::LogRateLimit::ResetAllForTesting();
  // Each of the three malformed bytes turns into one space, so 6 bytes in give 6 out. The
  // truncated pair E3 81 becomes two spaces, not one.
  EXPECT_EQ(UniLib::ToLower("AB\xFF" "Z\xE3\x81"), "ab z  ");
  ASSERT_EQ(sink.Messages().size(), 1u);
  EXPECT_EQ(sink.Messages()[0], "Invalid UTF-8: \"AB\\xffZ\\xe3\\x81\" (6 bytes)");
  // Repairs are logged at most once a minute.
  EXPECT_EQ(UniLib::ToUpper("a\xFF"), "A ");
  EXPECT_EQ(sink.Messages().size(), 1u);

  // The reset reopens the limiter but leaves the captured messages in place, so the next one is
  // found at index 1.
  TOLVAx_strings::LogRateLimit::ResetAllForTesting();
  char out[32];
  int consumed;
  int filled;
  UniLib::ToFolded("X\xC0", 2, out, sizeof(out), &consumed, &filled);
  EXPECT_EQ(std::string(out, filled), "x ");
  ASSERT_EQ(sink.Messages().size(), 2u);
  EXPECT_EQ(sink.Messages()[1], "Invalid UTF-8: \"\" (0 bytes)");
}

TEST(UniLibWidthTest, FullwidthToHalfwidth) {
  const std::string abc = "\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3\xEF\xBC\x88"
                          "\xEF\xBC\x91\xEF\xBC\x89";  // ＡＢＣ（１）
  // The last argument picks the output for markup characters: true gives plain ASCII, false gives
  // HTML entities such as &lt; for ＜.
  EXPECT_EQ(UniLib::FullwidthToHalfwidth(abc.data(),
                                         static_cast<int>(abc.size()), true),
            "ABC(1)");
  const std::string markup = "\xEF\xBC\x9C\xEF\xBD\x82\xEF\xBC\x9E";  // ＜ｂ＞
  EXPECT_EQ(UniLib::FullwidthToHalfwidth(markup.data(),
                                         static_cast<int>(markup.size()), false),
            "&lt;b&gt;");
  // Entities outgrow the source: the string form keeps converting.
  std::string quotes = "plain ";
  for (int i = 0; i < 50; ++i) quotes += "\xEF\xBC\x82";  // ＂
  std::string expected = "plain ";
  for (int i = 0; i < 50; ++i) expected += "&quot;";
  // Each 3-byte quote becomes a 6-byte entity, so 156 source bytes grow to 306.
  EXPECT_EQ(UniLib::FullwidthToHalfwidth(quotes.data(),
                                         static_cast<int>(quotes.size()), false),
            expected);
  const std::string others = "\xE3\x80\x80\xEF\xBF\xA0\xEF\xBF\xA6\xEF\xBD\x9F";
  EXPECT_EQ(UniLib::FullwidthToHalfwidth(others.data(),
                                         static_cast<int>(others.size()), true),
            " \xC2\xA2\xE2\x82\xA9\xE2\xA6\x85");
}

TEST(UniLibWidthTest, AlphanumAndKatakana) {
  const std::string an = "\xEF\xBC\xA1\xEF\xBC\x81\xEF\xBD\x9A\xEF\xBC\x99";
  // The full-width exclamation mark stays wide, since this variant narrows just letters and
  // digits.
  EXPECT_EQ(UniLib::FullwidthAlphanumToHalfwidth(an.data(),
                                                 static_cast<int>(an.size())),
            "A\xEF\xBC\x81z9");
  // The rows cover voiced and semi-voiced kana, which split into base and mark; 『』, which share
  // the half-width forms of 「」; and ヮ, ヵ and ヸ, which have no half-width form and stay as they
  // are.
  const struct {
    const char* in;
    const char* out;
  } kana[] = {
      {"\xE3\x82\xAC", "\xEF\xBD\xB6\xEF\xBE\x9E"},               // ガ
      {"\xE3\x83\xB4", "\xEF\xBD\xB3\xEF\xBE\x9E"},               // ヴ
      {"\xE3\x83\x91", "\xEF\xBE\x8A\xEF\xBE\x9F"},               // パ
      {"\xE3\x83\xB7\xE3\x83\xBA", "\xEF\xBE\x9C\xEF\xBE\x9E\xEF\xBD\xA6\xEF\xBE\x9E"},
      {"\xE3\x80\x8E\xE3\x82\xA2\xE3\x80\x8F", "\xEF\xBD\xA2\xEF\xBD\xB1\xEF\xBD\xA3"},
      {"\xE3\x83\xAE\xE3\x83\xB5\xE3\x83\xB8", "\xE3\x83\xAE\xE3\x83\xB5\xE3\x83\xB8"},
      {"\xE3\x82\x9B\xE3\x83\xBC", "\xEF\xBE\x9E\xEF\xBD\xB0"},
  };
  for (const auto& k : kana) {
    EXPECT_EQ(UniLib::FullwidthKatakanaToHalfwidth(
                  k.in, static_cast<int>(strlen(k.in))),
              k.out)
        << k.in;
  }
  // Growth: every voiced kana doubles.
  std::string many;
  std::string halves;
  for (int i = 0; i < 40; ++i) {
    many += "\xE3\x82\xAC";
    halves += "\xEF\xBD\xB6\xEF\xBE\x9E";
  }
  EXPECT_EQ(UniLib::FullwidthKatakanaToHalfwidth(
                many.data(), static_cast<int>(many.size())),
            halves);
}

TEST(UniLibWidthTest, InPlaceConversionThatGrowsLosesNothing) {
  // ＂ (3 bytes) becomes &quot; (6 bytes) in the same buffer.
  char buf[64] = "\xEF\xBC\x82" "ab\xEF\xBC\x82";
  int consumed;
  int filled;
  // Source and destination are the same array. Writing the first entity fills bytes 0 to 5, over
  // "ab" and the start of the second quote, so the conversion must keep the unread source
  // elsewhere before it writes. The result is 14 bytes from 8.
  UniLib::FullwidthToHalfwidth(buf, 8, buf, sizeof(buf), false, &consumed,
                               &filled);
  EXPECT_EQ(consumed, 8);
  EXPECT_EQ(std::string(buf, filled), "&quot;ab&quot;");
}

TEST(UniLibEscapeTest, EscapesEveryKindOfCharacter) {
  EXPECT_EQ(UniLib::UTF8EscapeString("a\n\"\xC3\xA9\xF0\x9F\x98\x80\\'\t\r\x01"),
            "a\\n\\\"\\u00E9\\U0001F600\\\\\\'\\t\\r\\u0001");
  char out[8];
  int consumed;
  int filled;
  // "ab" fits, the escape of é (6 bytes) does not.
  UniLib::UTF8EscapeString("ab\xC3\xA9z", 5, out, 7, &consumed, &filled);
  EXPECT_EQ(consumed, 2);
  EXPECT_EQ(std::string(out, filled), "ab");
  UniLib::UTF8EscapeString("ab\xC3\xA9z", 5, out, 8, &consumed, &filled);
  EXPECT_EQ(consumed, 4);
  EXPECT_EQ(std::string(out, filled), "ab\\u00E9");
}

// The comparison covers the first character of each string, so whatever follows it may differ.
TEST(UniLibTest, CharEqual) {
  EXPECT_TRUE(UniLib::UTF8CharEqual("\xC3\xA9z", "\xC3\xA9y"));
  EXPECT_FALSE(UniLib::UTF8CharEqual("\xC3\xA9", "\xC3\xA8"));
  EXPECT_TRUE(UniLib::UTF8CharEqual("ab", "ac"));
  // A character cut off by the terminator compares up to it.
  EXPECT_TRUE(UniLib::UTF8CharEqual("\xE3\x81", "\xE3\x81"));
  EXPECT_FALSE(UniLib::UTF8CharEqual("\xE3\x81", "\xE3\x81\x82"));
}

// Inputs whose last byte is the last readable byte give the same results as
// the same bytes with memory after them.
TEST(UniLibTest, ConversionsStayInsideTheirInput) {
  // Collects the results of eight conversions in a fixed order, so that one comparison of two
  // vectors covers them all.
  auto all = [](const char* p, int n) {
    const absl::string_view v(p, n);
    std::vector<std::string> out = {
        UniLib::ToLower(v),
        UniLib::ToUpper(v),
        UniLib::ToFolded(v),
        UniLib::ToTitle(p, n),
        UniLib::ToLowerHack(p, n, true, nullptr),
        UniLib::FullwidthToHalfwidth(p, n, false),
        UniLib::FullwidthKatakanaToHalfwidth(p, n),
        UniLib::UTF8EscapeString(v),
    };
    return out;
  };
  // Most of these end inside a character, where a decoder trusting the lead byte would read too
  // far. The complete half-width カ matters as well, because a converter may look past it for a
  // voiced mark.
  for (absl::string_view text :
       {"AB\xE3", "xy\xF0\x9F\x98", "\xEF\xBD\xB6", "\xEF\xBD\xB6\xEF\xBE",
        "Q\xC3", "\xEF\xBC\x82"}) {
    GuardedBuffer buf(text);
    const std::string copy(text);
    EXPECT_EQ(all(buf.data(), buf.size()),
              all(copy.c_str(), static_cast<int>(copy.size())))
        << absl::CHexEscape(text);
  }
}

}  // namespace
