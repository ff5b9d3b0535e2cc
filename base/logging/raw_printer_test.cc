/*
 * Pins down how RawPrinter fills a caller's buffer: pieces are appended one after another, a piece
 * that is too long is cut to leave room for the terminating NUL, and a full printer drops whatever
 * follows.
 */
#include "base/logging/raw_printer.h"

#include <cstring>
#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

TEST(RawPrinterTest, OutputThatDoesNotFitIsCutAndEverythingAfterIsDropped) {
  char buf[4];
  // Non-zero filler means the string comparison can pass only if the printer wrote the terminator
  // itself.
  std::memset(buf, 'x', sizeof(buf));
  RawPrinter printer(buf, sizeof(buf));
  printer.Printf("%s", "hello");
  EXPECT_STREQ(buf, "hel");
  EXPECT_EQ(printer.length(), 3);
  printer.Printf("%d", 7);
  EXPECT_STREQ(buf, "hel");
  EXPECT_EQ(printer.space_left(), 0);
}

TEST(RawPrinterTest, PiecesThatFitFollowEachOther) {
  char buf[32];
  RawPrinter printer(buf, sizeof(buf));
  EXPECT_STREQ(buf, "");
  printer.Printf("--- Thread %lx (name: %s) ---", 0x2aUL, "main");
  printer.Printf("!");
  EXPECT_EQ(std::string(printer.text()), "--- Thread 2a (name: main) ---!");
  // 31 characters and the NUL use up all 32 bytes.
  EXPECT_EQ(printer.length(), 31);
  // Exactly full: a further piece is dropped whole.
  printer.Printf("%c", 'z');
  EXPECT_EQ(std::string(buf), "--- Thread 2a (name: main) ---!");

  char small[8];
  RawPrinter cut(small, sizeof(small));
  cut.Printf("%s", "abc");
  cut.Printf("%s", "defghij");  // cut to "defg", then the printer is full
  cut.Printf("%s", "k");
  EXPECT_STREQ(small, "abcdefg");

  // A single byte has room for the terminator alone, so even one character is dropped.
  char one[1];
  RawPrinter none(one, sizeof(one));
  none.Printf("%s", "a");
  EXPECT_STREQ(one, "");
}

}  // namespace
}  // namespace base
