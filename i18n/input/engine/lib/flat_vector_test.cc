/*
 * Checks that packed vectors store values in as many bits as the largest one needs, and that they
 * survive saving and loading. Vectors are built from plain integers, written through Persisted
 * into an 8-byte-aligned chunk, then read back and compared element by element. RoundTripRandom
 * does this for a range of widths, while the header cases feed hand-made images to Load and expect
 * a refusal that leaves the vector's earlier contents alone.
 */
#include "i18n/input/engine/lib/flat_vector.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "i18n/input/engine/lib/storage_utils.h"

namespace i18n_input::engine::hmm {
namespace {

using tolva_testing::ChunkBytes;
using tolva_testing::ChunkOf;

template <typename V>
MemoryChunk Persisted(const V& v) {
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  EXPECT_TRUE(storage_utils::PersistModelAligned(v, 8, &persister));
  return image;
}


TEST(FlatVectorTest, WidthsAndLayout) {
  const FlatVector<32> small(std::vector<uint32_t>{5, 1, 7});
  EXPECT_EQ(small.bit_width(), 3u);
  const MemoryChunk image = Persisted(small);
  // Nine bits take one 32-bit word, so 8 header bytes plus 4 make 12, padded to 16.
  ASSERT_EQ(image.GetSize(), 16u);
  uint32_t word;
  std::memcpy(&word, image.GetConstBasePointer() + 8, 4);
  // The first element takes the lowest bits: 7, 1, 5 read from the top as 111 001 101.
  EXPECT_EQ(word & 0x1FF, 0b111001101u);
  EXPECT_EQ(small.at(0), 5u);
  EXPECT_EQ(small.at(2), 7u);

  const FlatVector<32> zeros(std::vector<uint32_t>{0, 0, 0});
  EXPECT_EQ(zeros.bit_width(), 0u);
  EXPECT_EQ(zeros.at(2), 0u);
  // At width 0 there are no words to store, so the header is the whole image.
  EXPECT_EQ(Persisted(zeros).GetSize(), 8u);

  EXPECT_EQ(FlatVector<64>(std::vector<uint64_t>{1, uint64_t{1} << 40}).bit_width(), 41u);
  const std::vector<uint64_t> full = {~uint64_t{0}, 3, ~uint64_t{0} - 1};
  const FlatVector<64> wide(full);
  EXPECT_EQ(wide.bit_width(), 64u);
  for (size_t i = 0; i < full.size(); ++i) EXPECT_EQ(wide.at(i), full[i]);
  EXPECT_EQ(FlatVector<32>(std::vector<uint32_t>{4}).bit_width(), 3u);
  EXPECT_EQ(FlatVector<32>(std::vector<uint32_t>{1}).bit_width(), 1u);
}

template <typename V>
void RoundTripRandom(int width, uint64_t seed) {
  using Word = typename V::Word;
  std::mt19937_64 rng(seed);
  std::vector<Word> values(1000);
  // Shifting a 64-bit value by 64 is undefined, so the full width gets its mask separately; width
  // 5 gives 31.
  const Word mask = width == 64 ? ~Word{0} : static_cast<Word>((uint64_t{1} << width) - 1);
  for (Word& v : values) v = static_cast<Word>(rng()) & mask;
  // One value with every bit of the width set pins bit_width(); random values alone could all be
  // narrower.
  values[17] = mask;
  const V built(values);
  EXPECT_EQ(built.bit_width(), static_cast<uint32_t>(width));
  V loaded;
  const MemoryChunk image = Persisted(built);
  size_t offset = 0;
  ASSERT_GT(storage_utils::LoadModelFromMemoryChunkAligned(image, 8, &offset, &loaded), 0u);
  EXPECT_EQ(offset, image.GetSize());
  for (size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(loaded.at(i), values[i]) << width << " " << i;
  }
}

TEST(FlatVectorTest, ElementsStraddlingWordsReadBack) {
  // Width 5: element 6 sits at bits 30-34 of 32-bit words.
  const FlatVector<32> five(std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 31, 8});
  // Two bits of 31 lie in the first word and three in the second, so losing either part changes
  // the result.
  EXPECT_EQ(five.at(6), 31u);
  for (int width : {1, 5, 13, 31, 32}) RoundTripRandom<FlatVector<32>>(width, width);
  for (int width : {1, 7, 33, 41, 63, 64}) RoundTripRandom<FlatVector<64>>(width, width);
}

TEST(FlatVectorTest, LoadRefusesBadHeaders) {
  auto header = [](uint32_t count, uint32_t width, size_t body) {
    std::string bytes(8 + body, '\0');
    std::memcpy(bytes.data(), &count, 4);
    std::memcpy(bytes.data() + 4, &width, 4);
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The second case asks for 2^27 x 32 = 2^32 bits, a product that is 0 in 32-bit arithmetic.
  const Case cases[] = {
      {"width above 32", header(1, 33, 8)},
      {"count x width at 2^32", header(1u << 27, 32, 64)},
      {"words missing", header(3, 3, 0)},
      {"header cut", header(3, 3, 0).substr(0, 6)},
  };
  const FlatVector<32> kept(std::vector<uint32_t>{5, 1, 7});
  for (const Case& c : cases) {
    FlatVector<32> v = kept;
    EXPECT_EQ(v.Load(ChunkOf(c.bytes)), 0u) << c.what;
    EXPECT_EQ(v.size(), 3u) << c.what;
    EXPECT_EQ(v.at(2), 7u) << c.what;
  }
  FlatVector<64> v64;
  EXPECT_EQ(v64.Load(ChunkOf(header(1, 65, 8))), 0u);
  // Width 64 just fits the word type: 8 header bytes plus one 8-byte word give 16.
  EXPECT_EQ(v64.Load(ChunkOf(header(1, 64, 8))), 16u);
}

TEST(FlatVectorDeathTest, AtPastTheEnd) {
  const FlatVector<32> v(std::vector<uint32_t>{1, 2});
  EXPECT_DEATH(v.at(2), "idx < vector_size_");
}

}  // namespace
}  // namespace i18n_input::engine::hmm
