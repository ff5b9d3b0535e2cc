/*
 * Checks MemReader's position and counts after successful, short and empty operations. The first
 * test reads a guarded buffer to its last byte, the second asks for more than three bytes hold,
 * and the third uses a null block. Captured warnings tell the reporting reads from the silent
 * skip.
 */
#include "nlp/approx_map/public/input_reader.h"

#include <cstdint>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/inputs/guarded_buffer.h"
#include "testing/fixtures/log_capture.h"

namespace nlp {
namespace approx_map {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(MemReaderTest, ReadsToTheLastByteAndNotBeyond) {
  // The literal is split because a hex escape takes in every following hex digit, so "\x04abcdef"
  // would be read as one oversized character. The explicit length of 10 is 4 number bytes plus 6
  // letters.
  GuardedBuffer buf(
      std::string("\x01\x02\x03\x04"
                  "abcdef",
                  10));
  MemReader reader(buf.data(), buf.size());
  EXPECT_TRUE(reader.SupportUseDataInPlace());
  EXPECT_EQ(reader.GetCurrent(), buf.data());
  uint32_t word;
  ASSERT_TRUE(reader.Read(&word, sizeof(word)));
  EXPECT_EQ(word, 0x04030201u);
  ASSERT_TRUE(reader.Advance(1));
  EXPECT_EQ(reader.GetCurrent(), buf.data() + 5);
  std::string rest;
  ASSERT_TRUE(reader.ReadToString(&rest, 5));
  EXPECT_EQ(rest, "bcdef");
  EXPECT_EQ(reader.GetNumLoadedBytes(), 10u);
  EXPECT_EQ(reader.GetNumAvailableBytes(), 0u);
  // Zero bytes can be read or skipped even when none are left.
  EXPECT_TRUE(reader.Read(&word, 0));
  EXPECT_TRUE(reader.Advance(0));
}

TEST(MemReaderTest, ShortOperationsMoveNothing) {
  const std::string bytes = "xyz";
  MemReader reader(bytes.data(), bytes.size());
  LogCapture log;
  uint32_t word = 7;
  EXPECT_FALSE(reader.Read(&word, sizeof(word)));
  EXPECT_EQ(word, 7u);
  std::string out = "kept";
  EXPECT_FALSE(reader.ReadToString(&out, 4));
  EXPECT_EQ(out, "kept");
  EXPECT_FALSE(reader.Advance(4));
  // The largest length would wrap if it were added to the position, so it must be refused by
  // comparison.
  EXPECT_FALSE(reader.Advance(~uint64_t{0}));
  // Four operations fail but two warnings appear: skips report nothing.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("Not enough bytes: available 3 < required 4",
                          "Not enough bytes: 3 available < 4 required "));
  EXPECT_EQ(reader.GetNumLoadedBytes(), 0u);
  EXPECT_EQ(reader.GetNumAvailableBytes(), 3u);
  EXPECT_EQ(reader.GetCurrent(), bytes.data());
}

TEST(MemReaderTest, NullBlockOfSizeZero) {
  MemReader reader(nullptr, 0);
  EXPECT_EQ(reader.GetNumAvailableBytes(), 0u);
  std::string out;
  EXPECT_TRUE(reader.ReadToString(&out, 0));
  EXPECT_TRUE(out.empty());
  LogCapture log;
  char c;
  EXPECT_FALSE(reader.Read(&c, 1));
  EXPECT_THAT(log.Messages(), ElementsAre("Not enough bytes: available 0 < required 1"));
}

}  // namespace
}  // namespace approx_map
}  // namespace nlp
