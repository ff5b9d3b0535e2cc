/*
 * Checks the encoder at the first and last code point of its length ranges, where an off-by-one in
 * a limit would show.
 */
#include "strings/encoding/utf8_char.h"

#include <cstdint>
#include <string>
#include <utility>

#include "gtest/gtest.h"

namespace TOLVAx_strings {
namespace {

TEST(EncodeUTF8CharTest, Lengths) {
  const std::pair<char32_t, std::string> cases[] = {
      {0x41, "A"},           {0x7F, "\x7f"},         {0x80, "\xc2\x80"},
      {0x7FF, "\xdf\xbf"},   {0x800, "\xe0\xa0\x80"}, {0xFFFF, "\xef\xbf\xbf"},
      {0x10000, "\xf0\x90\x80\x80"},                  {0x10FFFF, "\xf4\x8f\xbf\xbf"},
  };
  for (const auto& [cp, want] : cases) {
    char buf[4];
    const int n = EncodeUTF8Char(buf, cp);
    // The bytes carry no terminator, so the string needs the returned length.
    EXPECT_EQ(std::string(buf, n), want) << static_cast<uint32_t>(cp);
  }
}

}  // namespace
}  // namespace TOLVAx_strings
