/*
 * Tests backslash protection, the search for unescaped bytes, C escape decoding and unpadded
 * Base64. Decoder tests check two outputs, the bytes produced and the errors logged, because
 * malformed input is not signalled by the return value. LogCapture supplies the logged messages,
 * so changing an error text means updating its table entry here.
 */
#include "strings/encoding/backslash_escaping.h"

#include <cstring>
#include <string>
#include <vector>

#include "absl/log/log_sink.h"
#include "absl/log/log_sink_registry.h"
#include "absl/strings/escaping.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace TOLVAx_strings {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr size_t npos = absl::string_view::npos;

TEST(BackslashEscapeTest, EscapeAndUnescape) {
  std::string out = "pre:";
  // The backslash is not protected here, so it is copied unchanged, and the "pre:" prefix shows
  // that output is appended.
  BackslashEscape("a,b\\c", ',', &out);
  EXPECT_EQ(out, "pre:a\\,b\\c");

  // Protecting the backslash as well makes escaping reversible, even for text that already
  // contains escaped-looking pairs.
  const absl::CharSet protect(",\\");
  for (const std::string text : {"a,b\\c", "\\,\\\\,", "", "plain", "\\"}) {
    std::string escaped, back;
    BackslashEscape(text, protect, &escaped);
    BackslashUnescape(escaped, protect, &back);
    EXPECT_EQ(back, text) << escaped;
  }

  out.clear();
  // In "b\\,c" the first backslash is copied and the second pairs with the comma, leaving one
  // backslash before it.
  BackslashUnescape("a\\,b\\\\,c\\d", ',', &out);
  EXPECT_EQ(out, "a,b\\,c\\d");
  out.clear();
  BackslashUnescape("end\\", ',', &out);
  EXPECT_EQ(out, "end\\");
}

TEST(BackslashEscapeTest, UnescapedFind) {
  const absl::CharSet comma_backslash(",\\");
  // The comma at index 2 is escaped, so the one at index 4 is found.
  EXPECT_EQ(BackslashUnescapedFind("a\\,b,c", ','), 4u);
  EXPECT_EQ(BackslashUnescapedFind("a\\xb", comma_backslash), 1u);
  // The two backslashes form a pair, so neither is reported although the backslash is the target.
  EXPECT_EQ(BackslashUnescapedFind("a\\\\,b", '\\'), npos);
  // The same pair uses up both backslashes, which leaves the comma at index 3 unescaped.
  EXPECT_EQ(BackslashUnescapedFind("a\\\\,b", comma_backslash), 3u);
  EXPECT_EQ(BackslashUnescapedFind("ab\\", comma_backslash), 2u);  // final lone backslash
  EXPECT_EQ(BackslashUnescapedFind("ab\\", ','), npos);
  EXPECT_EQ(BackslashUnescapedFind("", ','), npos);
  EXPECT_EQ(BackslashUnescapedFind(",", ','), 0u);
}

TEST(UnescapeCEscapeTest, Sequences) {
  struct Case {
    const char* source;
    std::string want;
  };
  // Digit rules differ by kind: octal stops after three digits, so "\1234" is "S4", while "\x0041"
  // takes all four. The octal entry gives its length, 6, because the expected text contains a NUL.
  const Case cases[] = {
      {"plain", "plain"},
      {"\\\"\\'\\?\\\\", "\"'?\\"},
      {"\\a\\b\\f\\n\\r\\t\\v", "\a\b\f\n\r\t\v"},
      {"\\101\\0\\7x\\1234", std::string("A\0\7xS4", 6)},
      {"\\x41\\X4a\\x4", "AJ\x04"},
      {"\\x0041", "A"},
      {"\\u00e9\\u20AC", "\xc3\xa9\xe2\x82\xac"},
      {"\\U0001F600\\U0010FFFF", "\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
  };
  LogCapture log;
  for (const Case& c : cases) {
    EXPECT_EQ(UnescapeCEscapeString(c.source), c.want) << c.source;
  }
  // Correct bytes are not enough; valid escapes must also leave the error log empty.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), IsEmpty());
}

TEST(UnescapeCEscapeTest, ErrorsAreLoggedAndDropped) {
  struct Case {
    const char* source;
    std::string want;
    const char* error;
  };
  // What survives an error depends on how much was consumed: "\777" disappears whole, "\xg" keeps
  // its "g", and "\U12345678" keeps "78" because reading stops once the value passes the limit.
  // The first entry shows that escapes decoded before an error are kept.
  const Case cases[] = {
      {"\\101\\x41\\u00e9\\q", "AA\xc3\xa9", "Unknown escape sequence: \\q"},
      {"a\\777b", "ab", "Value of \\777 exceeds 8 bits"},
      {"a\\x100z", "az", "Value of \"\\\\x100\" (5 bytes) exceeds 8 bits"},
      {"a\\x", "a", "String cannot end with \\x"},
      {"a\\xg", "ag", "\\x cannot be followed by a non-hex digit: \\xg"},
      {"\\u12z", "z", "\\u must be followed by 4 hex digits: \\u12"},
      {"\\U0001F6z", "z", "\\U must be followed by 8 hex digits: \\U0001F6"},
      {"\\ud800.", ".", "surrogate character (0xD800-DFFF): \\ud800"},
      {"\\U0000DFFF.", ".", "surrogate character (0xD800-DFFF): \\U0000DFFF"},
      {"\\U00110000.", ".", "Value of \\U00110000 exceeds Unicode limit (0x10FFFF)"},
      {"\\U12345678", "78", "Value of \\U123456 exceeds Unicode limit (0x10FFFF)"},
      {"ab\\", "ab", "String cannot end with \\: \"ab\\\\\" (3 bytes)"},
      // Input is quoted escaped and at most 64 bytes of it.
      {"\\\x01", "", "Unknown escape sequence: \\\\x01"},
      {"\\x1000000000000000000000000000000000000000000000000000000000000000000",
       "", "Value of \"\\\\x10000000000000000000000000000000000000000000000000000000000000\"... "
           "(69 bytes) exceeds 8 bits"},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case lets ElementsAre demand exactly one error, with none carried
    // over from earlier cases.
    LogCapture log;
    EXPECT_EQ(UnescapeCEscapeString(c.source), c.want) << c.source;
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre(c.error)) << c.source;
  }
}

TEST(UnescapeCEscapeTest, InPlaceMatchesCopy) {
  // The inputs include text that shrinks, text that stays the same, an unknown escape and a
  // trailing backslash; all fit the 64-byte buffers with their NUL.
  for (const char* source : {"x\\101y\\u00e9\\n", "no escapes", "\\q\\x41", "tail\\"}) {
    char in_place[64];
    std::strcpy(in_place, source);
    char copy[64];
    const int n = UnescapeCEscapeSequences(source, copy);
    // Source and destination are the same buffer, so writing before decoding was complete could
    // corrupt bytes not yet read.
    EXPECT_EQ(UnescapeCEscapeSequences(in_place, in_place), n) << source;
    // Comparing n + 1 bytes includes the terminating NUL.
    EXPECT_EQ(std::string(in_place, n + 1), std::string(copy, n + 1)) << source;
    std::string dest = "junk";
    EXPECT_EQ(UnescapeCEscapeString(source, &dest), n);
    EXPECT_EQ(dest, std::string(copy, n));
  }
}

TEST(UnescapeCEscapeDeathTest, NullDestination) {
  EXPECT_DEATH(UnescapeCEscapeString("a", nullptr), "Check failed: dest");
}

TEST(Base64Test, WithoutPadding) {
  // Input lengths of one, two and three bytes cover two, one and no padding signs. The last entry
  // uses "+" and "/", which tells the standard alphabet from the URL-safe one.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"\xfb\xff", "+/8"},
  };
  for (const auto& [in, want] : cases) {
    // The old text must be replaced, even when the input is empty.
    std::string out = "junk";
    LegacyBase64EscapeWithoutPadding(in, &out);
    EXPECT_EQ(out, want);
  }
}

}  // namespace
}  // namespace TOLVAx_strings
