/*
 * Checks the filter's sizing, probe positions, stored bytes and refusal of damaged input.
 * StoredFilter builds the expected image independently of Persist, so the layout is tested against
 * a second description and not just by a round trip. Tests that look at single bits persist the
 * filter first and read them from the image, since the class does not expose its bit array. Log
 * capture ties each refusal to the check that caused it.
 */
#include "i18n/input/engine/lib/existence_filter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace i18n_input::engine {
namespace {

using ::testing::ElementsAre;
using ::tolva_testing::ChunkBytes;
using ::tolva_testing::ChunkOf;

// Copies the bytes as they lie in memory, so the result is little-endian on a little-endian
// machine.
std::string FilterLe64(uint64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); }

// A stored filter written field by field: num_hashes with its 4 zero bytes,
// num_bits, the bits behind their length, padding.
std::string StoredFilter(int32_t num_hashes, uint64_t num_bits, const std::string& bits) {
  std::string out = FilterLe64(static_cast<uint32_t>(num_hashes)) + FilterLe64(num_bits) +
                    FilterLe64(bits.size()) + bits;
  // Rounds up to a multiple of 8: 24 header bytes and 3 bytes of bits make 27, resized to 32.
  out.resize((out.size() + 7) / 8 * 8, '\0');
  return out;
}

bool StoredBitSet(const std::string& stored, uint64_t b) {
  // The bits start after three 8-byte words, hence the 24.
  return (static_cast<uint8_t>(stored[24 + b / 8]) >> (b % 8)) & 1;
}

TEST(ExistenceFilterTest, OptimalParametersMoveOffUnluckySizes) {
  struct Case {
    int n;
    double p;
    unsigned long bytes;
  };
  // (200, 0.01) computes 240 bytes: a multiple of 3 and 5 goes to 256, a
  // power of two, then on by 4s past 260 and 264. (105, 0.1) computes 64:
  // on to 68 (17 × 4), 72 (3 × 24), 76.
  for (const Case& c : {Case{0, 0.01, 1}, Case{200, 0.01, 268}, Case{105, 0.1, 76}}) {
    ExistenceFilter filter;
    filter.InitializeWithOptimalParameters(c.n, c.p);
    EXPECT_TRUE(filter.initialized());
    EXPECT_EQ(filter.num_bytes(), c.bytes) << c.n << " " << c.p;
    EXPECT_EQ(filter.num_bits(), 8 * c.bytes);
    // With no keys the sizing is skipped, so the single byte stays although 1 is a power of two.
    if (c.n == 0) EXPECT_EQ(filter.num_hashes(), 1);
  }
  // The probe count that needs fewest bits: ln 2 × m / n rounded, at most 7.
  ExistenceFilter filter;
  filter.InitializeWithOptimalParameters(200, 0.01);
  // The ideal count is log2(1 / p): about 6.64 for 0.01, so 7, and about 3.32 for 0.1, so 3.
  EXPECT_EQ(filter.num_hashes(), 7);
  filter.InitializeWithOptimalParameters(105, 0.1);
  EXPECT_EQ(filter.num_hashes(), 3);
}

TEST(ExistenceFilterTest, BadRateGivesOneByteAndAnError) {
  LogCapture log;
  ExistenceFilter filter;
  filter.InitializeWithOptimalParameters(10, 0.0);
  EXPECT_EQ(filter.num_bytes(), 1u);
  EXPECT_EQ(filter.num_hashes(), 1);
  // The error is logged because n is positive; n <= 0 falls back to the same size silently.
  EXPECT_EQ(log.Messages(absl::LogSeverity::kError).size(), 1u);
}

TEST(ExistenceFilterTest, ProbesAreEightBitRotationsOfTheKey) {
  ExistenceFilter filter;
  // Initialize takes the size as given, without moving it. So many bits leave room for the three
  // probes to land apart, which the comparison below needs, because a shared bit would be listed
  // just once.
  filter.Initialize(3, 1001);  // 8008 bits
  const uint64_t key = 0x0123456789ABCDEFull;
  filter.Insert(key);
  EXPECT_TRUE(filter.Exists(key));
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  ASSERT_TRUE(filter.Persist(&persister));
  const std::string stored = ChunkBytes(out);
  std::vector<uint64_t> set;
  for (uint64_t b = 0; b < 8008; ++b) {
    if (StoredBitSet(stored, b)) set.push_back(b);
  }
  std::vector<uint64_t> expected = {key % 8008, std::rotr(key, 8) % 8008,
                                    std::rotr(key, 16) % 8008};
  std::sort(expected.begin(), expected.end());
  // Comparing the full list also shows that no other bit was set.
  EXPECT_EQ(set, expected);
}

TEST(ExistenceFilterTest, InsertedKeysExistAndMostOthersDoNot) {
  ExistenceFilter filter;
  filter.InitializeWithOptimalParameters(1000, 0.01);
  for (uint64_t i = 0; i < 1000; ++i) filter.Insert(i * 0x9E3779B97F4A7C15ull);
  int false_positives = 0;
  for (uint64_t i = 0; i < 1000; ++i) {
    EXPECT_TRUE(filter.Exists(i * 0x9E3779B97F4A7C15ull));
    false_positives += filter.Exists(i * 0xC2B2AE3D27D4EB4Full + 1);
  }
  // A rate of 0.01 predicts about 10 hits in 1000 foreign keys; 40 leaves slack, and the fixed
  // keys make the outcome repeatable.
  EXPECT_LT(false_positives, 40);
}

TEST(ExistenceFilterTest, WithoutProbesEveryKeyExists) {
  ExistenceFilter empty;
  EXPECT_FALSE(empty.initialized());
  EXPECT_TRUE(empty.Exists(42));
  ExistenceFilter no_bits;
  no_bits.Initialize(2, 0);
  // Must return before the modulo, which would divide by zero here.
  no_bits.Insert(42);
  EXPECT_FALSE(no_bits.Exists(42));
}

TEST(ExistenceFilterTest, PersistWritesTheStoredFormAndLoadReadsItInPlace) {
  ExistenceFilter filter;
  filter.Initialize(2, 3);
  // 2^56 % 24 = 16: 5 sets bits 5 and 8, 17 sets bits 17 and 8.
  filter.Insert(5);
  filter.Insert(17);
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  ASSERT_TRUE(filter.Persist(&persister));
  // Bit 5 is 0x20 in the first byte, bit 8 is 0x01 in the second and bit 17 is 0x02 in the third.
  // Both keys share bit 8: 5 × 16 = 80 and 17 × 16 = 272 each leave 8 modulo 24.
  const std::string expected = StoredFilter(2, 24, std::string("\x20\x01\x02", 3));
  EXPECT_EQ(ChunkBytes(out), expected);
  EXPECT_EQ(filter.GetSerializedSizeInBytes(), expected.size());

  ExistenceFilter loaded;
  // Bytes after the filter are not its own.
  EXPECT_EQ(loaded.Load(ChunkOf(expected + "tail")), 32u);
  EXPECT_TRUE(loaded.initialized());
  EXPECT_EQ(loaded.num_hashes(), 2);
  EXPECT_EQ(loaded.num_bits(), 24u);
  EXPECT_TRUE(loaded.Exists(5));
  EXPECT_TRUE(loaded.Exists(17));
  // The first probe of 6 is bit 6, which neither key set.
  EXPECT_FALSE(loaded.Exists(6));
  // A copy shares the bits; inserting into it leaves the original alone.
  ExistenceFilter copy(loaded);
  EXPECT_TRUE(copy.Exists(17));
  copy.Insert(6);
  EXPECT_TRUE(copy.Exists(6));
  EXPECT_FALSE(loaded.Exists(6));
}

TEST(ExistenceFilterTest, LoadUsesOnlyTheLowWordOfNumHashes) {
  std::string stored = StoredFilter(1, 8, "\x01");
  // Byte 4 is the lowest byte of the upper half; if it counted, the probe count would be far above
  // 1.
  stored[4] = '\x7F';
  ExistenceFilter filter;
  ASSERT_EQ(filter.Load(ChunkOf(stored)), 32u);
  EXPECT_EQ(filter.num_hashes(), 1);
  // One probe over 8 bits: 8 % 8 is bit 0, which is set, while 9 % 8 is bit 1, which is clear.
  EXPECT_TRUE(filter.Exists(8));
  EXPECT_FALSE(filter.Exists(9));
}

TEST(ExistenceFilterTest, LoadRefusesBrokenFilters) {
  // The image is 24 + 2 + 6 = 32 bytes, so the cuts below fall inside each header word, inside the
  // bits, and right after them where the padding should begin.
  const std::string good = StoredFilter(1, 16, "ab");
  struct Case {
    std::string bytes;
    std::string logged;
  };
  const Case cases[] = {
      {good.substr(0, 7), "Failed to read num_hashes"},
      {good.substr(0, 15), "Failed to read bit vector length"},
      {good.substr(0, 23), "Failed to load bit vector chunk"},
      {good.substr(0, 25), "Failed to load bit vector chunk"},
      // The bits' padding is part of the filter.
      {good.substr(0, 26), "Failed to load bit vector chunk"},
      // Bit v % 0 divides by zero; bit 16 lies past two bytes.
      {StoredFilter(1, 0, "ab"), "Invalid bit count 0 for 2 bytes of bits"},
      {StoredFilter(1, 17, "ab"), "Invalid bit count 17 for 2 bytes of bits"},
      {StoredFilter(1, 8, ""), "Invalid bit count 8 for 0 bytes of bits"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    ExistenceFilter filter;
    EXPECT_EQ(filter.Load(ChunkOf(c.bytes)), 0u) << c.logged;
    EXPECT_FALSE(filter.initialized());
    // Exactly one message is expected, so a load that went on after its first failure and logged
    // again would not pass.
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre(c.logged));
  }
  ExistenceFilter filter;
  // The uncut image loads, which shows that the cases above fail because of their changes and not
  // because of the base image.
  EXPECT_EQ(filter.Load(ChunkOf(good)), 32u);
}

}  // namespace
}  // namespace i18n_input::engine
