/*
 * Checks the array against images built by hand and by the test writer. The handmade ones pin down
 * exact offsets, broken headers and absurd sizes, while the writer's image checks many elements at
 * once. Images are placed in guarded buffers.
 */
#include "i18n/cjk/ja/i18n_kenro/storage/louds/bit_vector_based_array.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/inputs/guarded_buffer.h"
#include "testing/cjk_data/kenro_dictionary_writer.h"
#include "testing/fixtures/log_capture.h"

namespace i18n_kenro {
namespace storage {
namespace louds {
namespace {

// Lays out the four header words without checking them, so that a test can also build images that
// Open must refuse.
std::string Image(int32_t bits_size, int32_t base, int32_t step, int32_t fourth,
                  const std::string& rest) {
  std::string out(16, '\0');
  std::memcpy(&out[0], &bits_size, 4);
  std::memcpy(&out[4], &base, 4);
  std::memcpy(&out[8], &step, 4);
  std::memcpy(&out[12], &fourth, 4);
  return out + rest;
}

TEST(BitVectorBasedArrayTest, ElementsFollowTheZeroBitsAndTheirRuns) {
  // Bits 0 1 1 0 0 1 with base 2 and step 2.
  const std::string data = "0123456789abcd";
  // 0x26 holds the bits 0 1 1 0 0 1 from the lowest up, followed by 26 padding zeros.
  GuardedBuffer image(Image(4, 2, 2, 0, std::string("\x26\0\0\0", 4) + data));
  BitVectorBasedArray array;
  ASSERT_TRUE(array.Open(reinterpret_cast<const uint8_t*>(image.data()), image.size()));
  const struct {
    size_t offset, length;
  } expected[] = {{0, 6}, {6, 2}, {8, 4}};
  // The elements start after the 16 header bytes and 4 bytes of bits.
  const uint8_t* start = reinterpret_cast<const uint8_t*>(image.data()) + 20;
  for (size_t i = 0; i < 3; ++i) {
    size_t length = 0;
    EXPECT_EQ(array.Get(i, &length), start + expected[i].offset) << i;
    EXPECT_EQ(length, expected[i].length) << i;
  }
  // The padding zeros name elements past the data: none is handed out.
  size_t length = 0;
  // Element 5 would start at 5 * 2 + 3 * 2 = 16, past the 14 data bytes. Index 1000 exceeds the 29
  // zeros there are.
  EXPECT_EQ(array.Get(5, &length), nullptr);
  EXPECT_EQ(array.Get(1000, &length), nullptr);
}

TEST(BitVectorBasedArrayTest, WriterElementsReadBack) {
  std::vector<std::string> elements;
  // Lengths run from 3 to 33 in steps of 5, matching the base and step given to the writer. The
  // bits, nearly 2,000 of them, span several 32-byte chunks of the index.
  for (int i = 0; i < 500; ++i) elements.push_back(std::string(3 + 5 * (i % 7), 'a' + i % 26));
  GuardedBuffer image(tolva_testing::KenroBitVectorArrayImage(elements, 3, 5));
  BitVectorBasedArray array;
  ASSERT_TRUE(array.Open(reinterpret_cast<const uint8_t*>(image.data()), image.size()));
  for (size_t i = 0; i < elements.size(); ++i) {
    size_t length = 0;
    const uint8_t* p = array.Get(i, &length);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), length), elements[i]);
  }
}

TEST(BitVectorBasedArrayTest, RefusesBrokenHeaders) {
  const std::string bits(4, '\0');
  // The 6-byte case does fit its image, so it gets past the length check and is refused by the
  // index instead.
  struct Case {
    std::string image;
    const char* reason;
  } cases[] = {
      {std::string(8, '\0'), "no header"},
      {Image(4, 1, 1, 7, bits), "fourth word is not 0"},
      {Image(6, 1, 1, 0, bits + "xx"), "not whole 32-bit words"},
      {Image(8, 1, 1, 0, bits), "run past"},
      {Image(-4, 1, 1, 0, bits), "run past"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    BitVectorBasedArray array;
    GuardedBuffer image(c.image);
    EXPECT_FALSE(array.Open(reinterpret_cast<const uint8_t*>(image.data()), image.size()));
    // Exactly one error is logged for each refusal.
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                testing::ElementsAre(testing::HasSubstr(c.reason)));
    size_t length = 0;
    // After a refused Open the array has no elements.
    EXPECT_EQ(array.Get(0, &length), nullptr);
  }
}

TEST(BitVectorBasedArrayTest, SizesThatOverflowAreRefusedAtGet) {
  // A negative base and a huge step point outside the data.
  for (auto [base, step] : {std::pair{-8, 0}, std::pair{0x7FFFFFFF, 0x7FFFFFFF}}) {
    // The bits start 0 1 0. With base -8, element 0 has a negative size and element 1 a negative
    // start. With the huge pair, both values become 4,294,967,294, which needs 64-bit arithmetic
    // to be seen as too large.
    GuardedBuffer image(Image(4, base, step, 0, std::string("\x02\0\0\0", 4) + "data"));
    BitVectorBasedArray array;
    // Open accepts these sizes, so the refusal has to come from Get.
    ASSERT_TRUE(array.Open(reinterpret_cast<const uint8_t*>(image.data()), image.size()));
    size_t length = 0;
    EXPECT_EQ(array.Get(0, &length), nullptr);
    EXPECT_EQ(array.Get(1, &length), nullptr);
  }
}

}  // namespace
}  // namespace louds
}  // namespace storage
}  // namespace i18n_kenro
