/*
 * Drives HtmlUtils::ReadEntity through a table of inputs, checking both the code point it returns
 * and the number of bytes it reports as consumed.
 */
#include "util/utf8/htmlutils.h"

#include "gtest/gtest.h"
#include "testing/inputs/guarded_buffer.h"

namespace utf8 {
namespace {

struct Case {
  const char* text;
  int expected;
  int consumed;
};

TEST(HtmlUtilsTest, ReadEntity) {
  // Refused input gives -1 and consumes one byte when it starts with an ampersand, none otherwise.
  // Some names are accepted without their semicolon, as "&amp" is, while "&hellip" is refused.
  const Case cases[] = {
      {"&amp", 38, 4},          {"&amp;x", 38, 5},
      {"&hellip", -1, 1},       {"&hellip;", 8230, 8},
      {"&eacute", 233, 7},      {"&AMP;", 38, 5},
      {"&thetasym;", 977, 10},  {"&emdash;", 8212, 8},
      {"&nosuch;", -1, 1},      {"&;", -1, 1},
      {"&", -1, 1},             {"x&amp;", -1, 0},
      {"", -1, 0},              {"&abcdefghijklmnop;", -1, 1},
      {"&#150;", 0x2013, 6},    {"&#1;", 0x20, 4},
      {"&#9;", 9, 4},           {"&#127;", 0x20, 6},
      {"&#129;", 0x20, 6},      {"&#160;", 160, 6},
      {"&#0;", -1, 1},          {"&#x0;", -1, 1},
      {"&#x000", -1, 1},        {"&#1", -1, 1},
      {"&#x;", -1, 1},          {"&#x", -1, 1},
      {"&#x110000;", 0xFFFD, 10}, {"&#x41", 0x41, 5},
      {"&#X00e9;", 0xE9, 8},    {"&#xD800;", 0xFFFD, 8},
      {"&#xFDD0;", 0xFFFD, 8},  {"&#x1FFFE;", 0xFFFD, 9},
      {"&#123456789;", 0xFFFD, 12}, {"&#2147483648;", 0xFFFD, 13},
      {"&#0000065;", 65, 10},   {"&#a;", -1, 1},
  };
  for (const Case& c : cases) {
    GuardedBuffer buf(c.text);
    // No case expects -7, so a call that leaves consumed unset fails.
    int consumed = -7;
    EXPECT_EQ(HtmlUtils::ReadEntity(buf.data(), buf.size(), &consumed),
              c.expected)
        << c.text;
    EXPECT_EQ(consumed, c.consumed) << c.text;
  }
}

}  // namespace
}  // namespace utf8
