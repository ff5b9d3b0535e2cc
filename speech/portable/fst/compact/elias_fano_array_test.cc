/*
 * Checks an array of ascending unsigned integers from three sides: lookups by index and by lower
 * bound, the exact bytes of its stream section, and how reading treats good and damaged sections.
 * Serialization goes through one helper that writes to a string and another that parses it.
 * Padding in a section depends on the absolute stream position, so reading has to start at the
 * offset where writing began.
 */
#include "speech/portable/fst/compact/elias_fano_array.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/fixtures/scratch_dir.h"

namespace speech {
namespace {

std::string Written(const EliasFanoArray& array, const std::string& before = "") {
  std::ostringstream out;
  out << before;
  EXPECT_TRUE(array.Write(out));
  return out.str();
}

std::optional<EliasFanoArray> ReadBack(const std::string& bytes, size_t skip = 0) {
  std::istringstream in(bytes);
  // Seeking keeps the leading bytes in the stream, so positions match those of the write. Cutting
  // 5 bytes off instead would make the reader expect 15 bytes of padding where 10 were written.
  in.seekg(static_cast<std::streamoff>(skip));
  return EliasFanoArray::Read(in, false, "test");
}

TEST(EliasFanoArrayTest, EmptyArray) {
  const EliasFanoArray empty;
  EXPECT_EQ(empty.Size(), 0u);
  EXPECT_EQ(empty.StorageBytes(), 13u);
  EXPECT_EQ(empty.LowerBound(0), 0u);
  const std::string bytes = Written(empty);
  // 17 bytes of section header, 15 zero bytes to 32, then the encoding.
  ASSERT_EQ(bytes.size(), 32u + 13u);
  EXPECT_EQ(bytes.substr(17, 15), std::string(15, '\0'));
  std::optional<EliasFanoArray> back = ReadBack(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->Size(), 0u);
}

TEST(EliasFanoArrayTest, GetAndLowerBound) {
  const uint64_t values[] = {0, 2, 2, 7};
  const EliasFanoArray array(values, false);
  ASSERT_EQ(array.Size(), 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(array.Get(i), values[i]);
  // Among duplicates the first index wins: 2 gives 1. An x between values gives the index of the
  // next larger one, so 3 gives 3, where 7 stands; 8 is above the last value and gives the size,
  // 4.
  const struct {
    uint64_t x;
    uint32_t index;
  } kCases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {7, 3}, {8, 4}};
  for (const auto& c : kCases) EXPECT_EQ(array.LowerBound(c.x), c.index) << c.x;
}

TEST(EliasFanoArrayTest, ADescendingValueIsLeftOut) {
  // The 3 breaks the ascending order, so it is dropped and the array keeps just the 5.
  const uint64_t values[] = {5, 3};
  const EliasFanoArray array(values, false);
  ASSERT_EQ(array.Size(), 1u);
  EXPECT_EQ(array.Get(0), 5u);
}

TEST(EliasFanoArrayTest, SectionLayoutAndRoundTrip) {
  const uint64_t values[] = {0, 2, 2, 7};
  const EliasFanoArray array(values, false);
  const std::string bytes = Written(array);
  EXPECT_EQ(bytes.substr(0, 9), std::string("\x99\x36\xEE\x02\xF5\x57\xD5\x16\x01", 9));
  uint64_t size = 0;
  std::memcpy(&size, bytes.data() + 9, 8);
  EXPECT_EQ(size, array.StorageBytes());
  // Written after 5 bytes, the encoding still starts at a multiple of 16.
  const std::string shifted = Written(array, "12345");
  // 5 + 17 = 22, so 10 bytes of padding reach 32; from position 0 it takes 15.
  EXPECT_EQ(shifted.size() - size, 32u);
  for (const auto& [text, skip] : {std::pair{bytes, size_t{0}}, std::pair{shifted, size_t{5}}}) {
    std::optional<EliasFanoArray> back = ReadBack(text, skip);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->Size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(back->Get(i), values[i]);
    EXPECT_EQ(back->LowerBound(3), 3u);
  }
}

TEST(EliasFanoArrayTest, RefusesDamagedSections) {
  std::vector<uint64_t> values;
  for (uint64_t i = 0; i < 1000; ++i) values.push_back(i * i);
  const std::string bytes = Written(EliasFanoArray(values, true));
  auto with_byte = [&](size_t at, char c) {
    std::string bad = bytes;
    bad[at] = c;
    return bad;
  };
  auto with_size = [&](uint64_t size) {
    std::string bad = bytes;
    std::memcpy(&bad[9], &size, 8);
    return bad;
  };
  uint64_t size = 0;
  std::memcpy(&size, bytes.data() + 9, 8);
  // Each case changes one thing in an otherwise valid section, so a refusal can be put down to
  // that change. Offsets 0 to 16 are the section header, 32 is the first byte of the encoding and
  // 40 lies further inside it.
  const struct {
    const char* what;
    std::string bytes;
  } kCases[] = {
      {"magic", with_byte(0, 0x98)},
      {"section version 2", with_byte(8, 2)},
      {"cut inside the encoding", bytes.substr(0, bytes.size() - 1)},
      {"byte count too small", with_size(size - 1)},
      {"byte count too small for the header", with_size(3)},
      {"byte count past the end", with_size(size + 1)},
      {"huge byte count", with_size(~uint64_t{0})},
      {"encoding of another version", with_byte(32, 4)},
      {"a high bit flipped", with_byte(40, static_cast<char>(bytes[40] ^ 1))},
  };
  for (const auto& c : kCases) EXPECT_FALSE(ReadBack(c.bytes).has_value()) << c.what;
}

TEST(EliasFanoArrayTest, ReadsMappedFromAFile) {
  std::vector<uint64_t> values;
  for (uint64_t i = 0; i < 5000; ++i) values.push_back(3 * i + i % 3);
  const EliasFanoArray array(values, false);
  tolva_testing::ScratchDir dir;
  const std::string path = dir.Write("array", Written(array, "x"));
  std::ifstream in(path, std::ios::binary);
  // The section starts at 1, so 1 + 17 = 18 is padded with 14 bytes to 32.
  in.seekg(1);
  std::optional<EliasFanoArray> back = EliasFanoArray::Read(in, true, path);
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->Size(), values.size());
  for (uint32_t i = 0; i < values.size(); i += 37) EXPECT_EQ(back->Get(i), values[i]);
  // Value 3999 is 11997 and value 4000 is 12001, so 12000 falls between them.
  EXPECT_EQ(back->LowerBound(3 * 4000), 4000u);
}

TEST(EliasFanoArrayTest, CopiesShareTheEncoding) {
  const uint64_t values[] = {1, 4, 9};
  EliasFanoArray copy(values, false);
  {
    const EliasFanoArray original(values, false);
    copy = original;
  }
  // The original is destroyed by now, so the copy itself must keep the encoding alive.
  EXPECT_EQ(copy.Get(2), 9u);
  EliasFanoArray moved = std::move(copy);
  EXPECT_EQ(moved.Size(), 3u);
  EXPECT_EQ(copy.Size(), 0u);  // NOLINT: a moved-from array reports no values
  // A default-built empty array still stores 13 bytes; a moved-from one reports none.
  EXPECT_EQ(copy.StorageBytes(), 0u);
}

}  // namespace
}  // namespace speech
