/*
 * Checks the look-up against positions worked out by hand, then against images made for whole key
 * sets by the test helpers. PerfectHashImage takes the raw bits, while PerfectHashImageFor starts
 * from keys and can report the index each should get. The remaining tests cover the round trip
 * through Persist and the images that Load has to refuse.
 */
#include "i18n/input/engine/hmm/internal/storage/tries/minimal_perfect_hash.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "absl/base/internal/endian.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/cjk_data/darts_clone_trie_writer.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "util/hash/murmur.h"

namespace i18n_input::engine::hmm {
namespace {

using ::tolva_testing::ChunkBytes;
using ::tolva_testing::ChunkOf;
using ::tolva_testing::PerfectHashImage;

// Builds `size` bits, set at the listed positions; each position must be below `size`.
std::vector<bool> Bits(size_t size, const std::vector<size_t>& ones) {
  std::vector<bool> bits(size, false);
  for (size_t i : ones) bits[i] = true;
  return bits;
}

TEST(MinimalPerfectHashTest, PicksTheSecondPositionWhenTheSelectionBitsDiffer) {
  // n = 5: low half 12 gives a = 2, high half 7 gives b = 5 + 2 = 7;
  // G[2] = 1, G[7] = 0 choose b, and the index is the used bits below 7.
  const std::vector<bool> used = Bits(10, {0, 3, 6, 7, 9});
  const std::string image = PerfectHashImage(99, 5, Bits(10, {2}), used);
  MinimalPerfectHash hash;
  ASSERT_EQ(hash.Load(ChunkOf(image)), image.size());
  EXPECT_EQ(hash.Size(), 5u);
  // Of the used positions 0, 3, 6, 7 and 9, three lie below 7; the bit at 7 itself is not counted.
  EXPECT_EQ(hash.GetIndexOfHash((uint64_t{7} << 32) | 12), 3u);
  // With G[7] set too the bits agree, and a = 2 has one used bit below it.
  const std::string same = PerfectHashImage(99, 5, Bits(10, {2, 7}), used);
  // Loads over the first image, so the new selection bits must fully replace the old ones.
  ASSERT_EQ(hash.Load(ChunkOf(same)), same.size());
  EXPECT_EQ(hash.GetIndexOfHash((uint64_t{7} << 32) | 12), 1u);
  // A key goes through MurmurHash64A with the seed.
  const std::string key = "hello";
  EXPECT_EQ(hash.GetMinimalPerfectHash(key.data(), key.size()),
            hash.GetIndexOfHash(TOLVAx_util_hash::MurmurHash64WithSeed(key.data(), key.size(), 99)));
}

TEST(MinimalPerfectHashTest, GivesEveryKeyOfItsSetADistinctIndex) {
  for (size_t count : {1, 2, 17, 1000}) {
    std::vector<std::string> keys;
    // The multiplier spreads the numbers but keeps them distinct: key0, key7919, key15838.
    for (size_t i = 0; i < count; ++i) keys.push_back("key" + std::to_string(i * 7919));
    std::vector<uint32_t> want;
    const std::string image = tolva_testing::PerfectHashImageFor(keys, &want);
    MinimalPerfectHash hash;
    ASSERT_EQ(hash.Load(ChunkOf(image)), image.size()) << count;
    ASSERT_EQ(hash.Size(), count);
    std::set<uint32_t> seen;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t index = hash.GetMinimalPerfectHash(keys[i].data(), keys[i].size());
      EXPECT_EQ(index, want[i]);
      EXPECT_LT(index, count);
      seen.insert(index);
    }
    // `count` different indexes, each below `count`, mean that every index is taken exactly once.
    EXPECT_EQ(seen.size(), count) << "indexes shared";
  }
}

TEST(MinimalPerfectHashTest, PersistsWhatItLoaded) {
  const std::string image = tolva_testing::PerfectHashImageFor({"a", "b", "c"});
  MinimalPerfectHash hash;
  // The result must be the size of the image alone, so that a caller can go on reading whatever
  // follows it.
  ASSERT_EQ(hash.Load(ChunkOf(image + "trailing")), image.size());
  EXPECT_EQ(hash.GetSerializedSizeInBytes(), image.size());
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  ASSERT_TRUE(hash.Persist(&persister));
  EXPECT_EQ(ChunkBytes(out), image);
  MinimalPerfectHash unloaded;
  EXPECT_FALSE(unloaded.Persist(&persister));
  EXPECT_EQ(unloaded.GetSerializedSizeInBytes(), 0u);
}

TEST(MinimalPerfectHashTest, RefusesImagesItCannotLookUpIn) {
  const std::vector<bool> ten = Bits(10, {1, 4});
  const std::string good = PerfectHashImage(3, 5, ten, ten);
  std::string zero_n = good;
  // n sits at offset 8, right after the 8-byte seed.
  absl::little_endian::Store32(zero_n.data() + 8, 0);
  struct Case {
    const char* name;
    std::string image;
  };
  // With n = 5 the look-up needs 10 bits, so 9 are one too few. Cutting 8 bytes from the end
  // breaks the used block, 16 bytes leave no bit vector at all, and 12 stop short of the head's
  // end.
  const Case cases[] = {
      {"n = 0 (the look-up divides by n)", zero_n},
      {"selection bits shorter than 2n", PerfectHashImage(3, 5, Bits(9, {1}), ten)},
      {"used bits shorter than 2n", PerfectHashImage(3, 5, ten, Bits(9, {1}))},
      {"no used bits", good.substr(0, good.size() - 8)},
      {"head only", good.substr(0, 16)},
      {"short head", good.substr(0, 12)},
  };
  for (const Case& c : cases) {
    MinimalPerfectHash hash;
    // A failed load leaves even a loaded hash unloaded.
    ASSERT_EQ(hash.Load(ChunkOf(good)), good.size());
    EXPECT_EQ(hash.Load(ChunkOf(c.image)), 0u) << c.name;
    EXPECT_EQ(hash.Size(), 0u) << c.name;
    // 0 is also a valid index, so the result alone does not show that the hash is unloaded; Size()
    // does.
    EXPECT_EQ(hash.GetMinimalPerfectHash("abc", 3), 0u) << c.name;
    EXPECT_EQ(hash.GetSerializedSizeInBytes(), 0u) << c.name;
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm
