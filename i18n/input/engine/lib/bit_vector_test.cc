/*
 * Checks the bit vector against plain counting, against the bytes libmarisa writes and against
 * damaged images, then the sparse vectors that pair a presence bit vector with values.
 * ExpectAnswersLikeACount is the shared oracle, run on vectors built bit by bit, left without an
 * index or loaded from an image. AsBlock adds the length header that Load expects and Map does
 * not. The damage cases patch bytes at fixed offsets, so they depend on the exact layout of a
 * 2000-bit vector.
 */
#include "i18n/input/engine/lib/bit_vector.h"

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/sparse_vector.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "i18n/input/engine/lib/storage_utils.h"
#include "marisa.h"

namespace i18n_input::engine {
namespace {

using tolva_testing::ChunkBytes;
using tolva_testing::ChunkOf;



// Checks every rank and select of `bits` against a count over `truth`.
void ExpectAnswersLikeACount(const BitVector& bits, const std::vector<bool>& truth) {
  // The sizes must match before the loop indexes both. A failed ASSERT leaves only this helper,
  // not the test that called it.
  ASSERT_EQ(bits.size(), truth.size());
  size_t ones = 0;
  std::vector<size_t> one_at;
  std::vector<size_t> zero_at;
  for (size_t i = 0; i < truth.size(); ++i) {
    // ones grows after the check, because rank1(i) leaves out bit i itself.
    ASSERT_EQ(bits.rank1(i), ones) << i;
    ASSERT_EQ(bits[i], truth[i]) << i;
    (truth[i] ? one_at : zero_at).push_back(i);
    ones += truth[i];
  }
  EXPECT_EQ(bits.num_1s(), ones);
  EXPECT_EQ(bits.rank1(truth.size()), ones);
  for (size_t k = 0; k < one_at.size(); ++k) ASSERT_EQ(bits.select1(k), one_at[k]) << k;
  for (size_t k = 0; k < zero_at.size(); ++k) ASSERT_EQ(bits.select0(k), zero_at[k]) << k;
  // There is no such one or zero, and select answers with the size.
  EXPECT_EQ(bits.select1(one_at.size()), truth.size());
  EXPECT_EQ(bits.select0(zero_at.size()), truth.size());
}

// Wraps a serialization as the container's length-prefixed block.
MemoryChunk AsBlock(const std::string& serialized) {
  // The header holds the length without padding: a 20-byte serialization gives a block of 8 + 20 +
  // 4 = 32 bytes.
  const uint64_t n = serialized.size();
  std::string block(reinterpret_cast<const char*>(&n), 8);
  block += serialized;
  block.append(buffer_utils::Padding(n, 8), '\0');
  return ChunkOf(block);
}

// The image libmarisa writes for a trie of `keys`.
std::string MarisaImage(const std::vector<std::string>& keys) {
  marisa::Keyset keyset;
  for (const std::string& key : keys) keyset.push_back(key.c_str());
  marisa::Trie trie;
  trie.build(keyset);
  std::ostringstream out;
  out << trie;
  return out.str();
}

TEST(BitVectorTest, BuiltVectorsAnswerLikeACount) {
  std::mt19937 rng(7);
  // The sizes sit on both sides of the 64-bit unit and the 512-bit rank block. Densities 0 and 100
  // give vectors without a single one or a single zero.
  for (size_t size : {0u, 1u, 63u, 64u, 65u, 511u, 512u, 513u, 4096u, 70001u}) {
    for (int density : {0, 3, 50, 97, 100}) {
      std::vector<bool> truth(size);
      BitVector bits;
      for (size_t i = 0; i < size; ++i) {
        truth[i] = static_cast<int>(rng() % 100) < density;
        bits.push_back(truth[i]);
      }
      bits.build(true, true);
      SCOPED_TRACE(testing::Message() << size << " bits, " << density << "% ones");
      ExpectAnswersLikeACount(bits, truth);
      // Persisted and loaded again, it answers the same from the image.
      MemoryChunk image;
      MemoryChunkStoragePersister persister(&image);
      ASSERT_TRUE(bits.Persist(&persister));
      EXPECT_EQ(image.GetSize(), bits.GetSerializedSizeInBytes());
      BitVector loaded;
      ASSERT_EQ(loaded.Load(image), image.GetSize());
      ExpectAnswersLikeACount(loaded, truth);
    }
  }
}

TEST(BitVectorTest, RankOnlyAndUnbuiltVectors) {
  std::vector<bool> truth;
  BitVector bits;
  for (int i = 0; i < 3000; ++i) {
    truth.push_back(i % 7 == 0 || i % 11 == 0);
    bits.push_back(truth.back());
  }
  ExpectAnswersLikeACount(bits, truth);  // no index at all
  // Makes ranks but no select tables, so select has to answer without them.
  bits.build(false, false);
  ExpectAnswersLikeACount(bits, truth);
}

TEST(BitVectorTest, MarisaLoudsVectorLoadsAndPersistsToTheSameBytes) {
  std::vector<std::string> keys;
  // 100003 is prime and i stays below it, so the 3000 keys are distinct.
  for (int i = 0; i < 3000; ++i) keys.push_back("key" + std::to_string(i * 7919 % 100003));
  const std::string image = MarisaImage(keys);
  // The header, then the first trie's LOUDS vector.
  ASSERT_EQ(image.compare(0, 16, std::string("We love Marisa.\0", 16)), 0);
  BitVector mapped;
  // The 16-byte header is 15 characters and a closing zero. Map returns where the vector ends,
  // which lets the test cut its exact bytes out of the image.
  const size_t n = mapped.Map(reinterpret_cast<const uint8_t*>(image.data()) + 16,
                              image.size() - 16);
  ASSERT_GT(n, 0u);
  const std::string louds = image.substr(16, n);

  BitVector bits;
  const MemoryChunk block = AsBlock(louds);
  ASSERT_EQ(bits.Load(block), block.GetSize());
  std::vector<bool> truth;
  for (size_t i = 0; i < bits.size(); ++i) truth.push_back(bits[i]);
  EXPECT_EQ(bits.num_1s() * 2 + 2, bits.size());  // one 1 and one 0 a node, "10" at the root
  ExpectAnswersLikeACount(bits, truth);

  MemoryChunk again;
  MemoryChunkStoragePersister persister(&again);
  ASSERT_TRUE(bits.Persist(&persister));
  // This does not exercise the builder, since a loaded vector writes out the block it was mapped
  // onto; the rebuilt vector below does.
  EXPECT_EQ(ChunkBytes(again), ChunkBytes(block));
  // Rebuilt from its bits alone it gives libmarisa's bytes too.
  BitVector rebuilt;
  for (bool b : truth) rebuilt.push_back(b);
  rebuilt.build(true, true);
  MemoryChunk written;
  ASSERT_TRUE(rebuilt.WriteToMemoryChunk(&written));
  EXPECT_EQ(ChunkBytes(written), louds);
}

class DamagedBitVectorTest : public testing::Test {
 protected:
  // Every third of 2000 bits is set: 667 ones and 1333 zeros, in 2000 / 64 rounded up to 32 units.
  void SetUp() override {
    BitVector bits;
    for (int i = 0; i < 2000; ++i) bits.push_back(i % 3 == 0);
    bits.build(true, true);
    MemoryChunk chunk;
    ASSERT_TRUE(bits.WriteToMemoryChunk(&chunk));
    serialized_ = ChunkBytes(chunk);
  }
  // Offsets in the serialization of 2000 bits.
  static constexpr size_t kUnitsBytes = 8;          // 32 units
  // The offsets come to kSize 264, kOnes 268, kRanksBytes 272, kRanks 280 and kSelect0s 344. A
  // different bit count in SetUp would shift them.
  static constexpr size_t kSize = 8 + 32 * 8;       // u32 bit count
  static constexpr size_t kOnes = kSize + 4;        // u32 count of ones
  static constexpr size_t kRanksBytes = kOnes + 4;  // 5 entries
  static constexpr size_t kRanks = kRanksBytes + 8;
  static constexpr size_t kSelect0s = kRanks + 64;  // 60 bytes + 4 padding, then the header

  std::string serialized_;
};

TEST_F(DamagedBitVectorTest, DamageIsRefused) {
  BitVector bits;
  // The undamaged image must load, or the refusals below would prove nothing.
  ASSERT_EQ(bits.Load(AsBlock(serialized_)), 8 + serialized_.size());
  auto put32 = [](std::string s, size_t at, uint32_t v) {
    std::memcpy(s.data() + at, &v, 4);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string flipped = serialized_;
  // Bit 24 of unit 0, a one because 24 % 3 == 0. Clearing it leaves 666 ones against a stored
  // count of 667.
  flipped[8 + 3] ^= 1;
  std::string tail_bit = serialized_;
  // Bit 63 of unit 31 is bit 2047 of the vector.
  tail_bit[8 + 31 * 8 + 7] |= 0x80;  // past bit 2000
  // Sizes 2049 and 1900 need 33 and 30 units, not the 32 stored. A rank length of 48 bytes covers
  // four entries, so the fifth is read as the next vector's length.
  const Case cases[] = {
      {"a unit bit flipped", flipped},
      {"a bit set past the end", tail_bit},
      {"more bits than units", put32(serialized_, kSize, 2049)},
      {"fewer bits than units", put32(serialized_, kSize, 1900)},
      {"more ones than bits", put32(serialized_, kOnes, 2001)},
      {"a rank entry changed", put32(serialized_, kRanks + 12, 5)},
      {"a rank table one entry short", put32(serialized_, kRanksBytes, 48)},
      {"a select entry changed", put32(serialized_, kSelect0s + 8 + 4, 4000)},
      {"cut short", serialized_.substr(0, serialized_.size() - 4)},
      {"a vector longer than the image", put32(serialized_, 0, 1 << 30)},
  };
  for (const Case& c : cases) {
    BitVector damaged;
    // Tried as a block and as bare bytes, to show that Map refuses the damage without Load's own
    // checks.
    EXPECT_EQ(damaged.Load(AsBlock(c.bytes)), 0u) << c.what;
    EXPECT_EQ(damaged.Map(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), 0u)
        << c.what;
  }
  // A block whose length leaves bytes after the serialization.
  EXPECT_EQ(bits.Load(AsBlock(serialized_ + std::string(8, '\0'))), 0u);
}

TEST(SparseVectorTest, ValuesFoundByRank) {
  // The pairs are given out of index order. The presence bits come out as 1001, and rank1(3) = 1
  // counts index 0 as the one present index before 3.
  std::unique_ptr<SparseVector<unsigned short>> v(
      SparseVector<unsigned short>::Build({{3, 7}, {0, 9}}));
  ASSERT_NE(v, nullptr);
  const BitVector& presence = *v->presence();
  ASSERT_EQ(presence.size(), 4u);
  EXPECT_TRUE(presence[0] && !presence[1] && !presence[2] && presence[3]);
  EXPECT_EQ(presence.rank1(3), 1u);
  unsigned short value = 0;
  ASSERT_TRUE(v->Get(3, &value));
  EXPECT_EQ(value, 7);
  ASSERT_TRUE(v->Get(0, &value));
  EXPECT_EQ(value, 9);
  // Index 1 has a zero presence bit, and index 4 lies past the four presence bits.
  EXPECT_FALSE(v->Get(1, &value));
  EXPECT_FALSE(v->Get(4, &value));

  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  ASSERT_TRUE(v->Persist(&persister));
  EXPECT_EQ(image.GetSize(), v->GetSerializedSizeInBytes());
  SparseVector<unsigned short> loaded;
  ASSERT_EQ(loaded.Load(image), image.GetSize());
  ASSERT_TRUE(loaded.Get(3, &value));
  EXPECT_EQ(value, 7);

  // Values that do not match the present indices are refused.
  std::string bytes = ChunkBytes(image);
  const uint64_t fewer = 2;  // one value where two indices are present
  std::memcpy(bytes.data() + bytes.size() - 4 - 8 - 8, &fewer, 8);
  SparseVector<unsigned short> short_values;
  EXPECT_EQ(short_values.Load(ChunkOf(bytes)), 0u);
  EXPECT_FALSE(short_values.IsValid());
}

TEST(SparseVectorTest, MemoryChunkValues) {
  std::unique_ptr<SparseVector<MemoryChunk>> empty(SparseVector<MemoryChunk>::Build({}));
  ASSERT_NE(empty, nullptr);
  // With no element to measure the element size is 0, and the image must still load.
  EXPECT_EQ(empty->element_size(), 0u);
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  ASSERT_TRUE(empty->Persist(&persister));
  SparseVector<MemoryChunk> loaded;
  EXPECT_EQ(loaded.Load(image), image.GetSize());

  std::unique_ptr<SparseVector<MemoryChunk>> blocks(
      SparseVector<MemoryChunk>::Build({{5, ChunkOf("abc")}, {2, ChunkOf("xyz")}}));
  ASSERT_NE(blocks, nullptr);
  MemoryChunk value;
  ASSERT_TRUE(blocks->Get(5, &value));
  EXPECT_EQ(ChunkBytes(value), "abc");
  // The blocks of one vector must share a size: 3 and 3 bytes build above, 2 and 3 do not.
  EXPECT_EQ(SparseVector<MemoryChunk>::Build({{1, ChunkOf("ab")}, {2, ChunkOf("abc")}}),
            nullptr);
}

}  // namespace
}  // namespace i18n_input::engine
