/*
 * Checks combiners through their stored bytes as well as their lookups: rules go in through Init,
 * Persist writes them to a memory chunk, and Load reads them into a second combiner. Hand-built
 * blocks then try sizes and combined indexes that Load has to refuse. The expected bytes fix the
 * stored format, so a change of layout shows up here.
 */
#include "i18n/input/engine/hmm/internal/storage/korean/korean_jamo_combiner.h"

#include <cstdint>
#include <string>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/korean/korean_data_utils.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace i18n_input::engine::hmm {
namespace {

using KDU = KoreanDataUtils;

// Persists into a fresh chunk and returns its bytes, padding included.
std::string CombinerBytes(const KoreanJamoCombiner& combiner) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_TRUE(combiner.Persist(&persister));
  return tolva_testing::ChunkBytes(out);
}

// One stored entry, little-endian.
std::string CombinerEntry(uint16_t first, uint16_t second, uint16_t combined) {
  std::string out;
  for (uint16_t v : {first, second, combined}) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
  }
  return out;
}

TEST(KoreanJamoCombinerTest, EmptyCombiner) {
  KoreanJamoCombiner empty(KDU::LEAD_JAMO);
  EXPECT_EQ(empty.GetSerializedSizeInBytes(), 8u);
  EXPECT_EQ(CombinerBytes(empty), std::string(8, '\0'));
  KoreanJamoCombiner loaded(KDU::LEAD_JAMO);
  // Seven zero bytes hold a readable count of 0, but even an empty block takes 8.
  EXPECT_EQ(loaded.Load(tolva_testing::ChunkOf(std::string(7, '\0'))), 0u);
  EXPECT_EQ(loaded.Load(tolva_testing::ChunkOf(std::string(1, '\0'))), 0u);
  EXPECT_EQ(loaded.Load(MemoryChunk()), 0u);
  // Only the block's own 8 bytes are reported as used; the ninth is left over.
  EXPECT_EQ(loaded.Load(tolva_testing::ChunkOf(std::string(9, '\0'))), 8u);
}

TEST(KoreanJamoCombinerTest, InitPersistAndLoad) {
  KoreanJamoCombiner tails(KDU::OTHER_JAMO);
  tails.Init({
      {{"\u11AF", "\u11A8"}, "\u11B0"},  // compound tail 9
      {{"\u11A8", "\u11BA"}, "\u11AA"},  // compound tail 3
      {{"\u11A8", "\u11AF"}, "\u11C3"},  // an old compound tail, index 28
      {{"\u11A8", "x"}, "\u11A9"},       // no index for "x": pair (1, 0)
      {{"\u11A8", "y"}, "\u11AA"},       // pair (1, 0) again: the first value stays
      {{"\u1100", "\u1100"}, "\u1101"},  // a lead: not this combiner's kind
  });
  // Six rules leave four entries: the lead is skipped and the second (1, 0) pair is dropped.
  EXPECT_EQ(tails.size(), 4u);
  uint16_t combined = 0;
  EXPECT_TRUE(tails.CombineTwoJamos(9 - 1, 1, &combined));  // U+11AF is tail 8
  EXPECT_EQ(combined, 9);
  EXPECT_TRUE(tails.CombineTwoJamos(1, 0, &combined));
  EXPECT_EQ(combined, 2);
  // A pair without a rule is not found, although both jamo are valid.
  EXPECT_FALSE(tails.CombineTwoJamos(1, 1, &combined));

  // 2 + 4 * 6 bytes, padded to 32; entries in (first, second) order.
  const std::string bytes = CombinerBytes(tails);
  EXPECT_EQ(bytes, std::string("\x04\x00", 2) + CombinerEntry(1, 0, 2) + CombinerEntry(1, 8, 28) +
                       CombinerEntry(1, 19, 3) + CombinerEntry(8, 1, 9) + std::string(6, '\0'));
  EXPECT_EQ(tails.GetSerializedSizeInBytes(), bytes.size());

  KoreanJamoCombiner loaded(KDU::OTHER_JAMO);
  // Load takes its size from the count, so trailing bytes do no harm.
  EXPECT_EQ(loaded.Load(tolva_testing::ChunkOf(bytes + "trailing")), bytes.size());
  EXPECT_EQ(CombinerBytes(loaded), bytes);
  EXPECT_TRUE(loaded.CombineTwoJamos(1, 8, &combined));
  EXPECT_EQ(combined, 28);
  // The missing byte is only padding, yet the block is refused and the entries loaded before are
  // gone.
  EXPECT_EQ(loaded.Load(tolva_testing::ChunkOf(bytes.substr(0, bytes.size() - 1))), 0u);
  EXPECT_EQ(loaded.size(), 0u);
}

TEST(KoreanJamoCombinerTest, LoadRefusesCombinedIndexesOfNoJamo) {
  const struct {
    KDU::JamoType type;
    uint16_t combined;
    bool accepted;
  } kCases[] = {
      {KDU::LEAD_JAMO, 0, true},       {KDU::LEAD_JAMO, 19, true},
      {KDU::LEAD_JAMO, 20, false},     {KDU::VOWEL_JAMO, 21, true},
      {KDU::VOWEL_JAMO, 22, false},    {KDU::OTHER_JAMO, 27, true},
      {KDU::OTHER_JAMO, 0x58, true},   // U+11FF, the block's last old letter
      {KDU::OTHER_JAMO, 0x59, false},  // past the conjoining block
      {KDU::OTHER_JAMO, 0xFFB9, false},  // wraps onto a lead, U+1160
  };
  for (const auto& c : kCases) {
    // Two entries take 2 + 12 = 14 bytes, so two zeros fill the block to 16. The first entry is
    // always valid, which lets the size check below show that a refused second entry discards it
    // as well.
    const std::string bytes = std::string("\x02\x00", 2) + CombinerEntry(1, 1, 1) +
                              CombinerEntry(2, 2, c.combined) + std::string(2, '\0');
    KoreanJamoCombiner combiner(c.type);
    EXPECT_EQ(combiner.Load(tolva_testing::ChunkOf(bytes)), c.accepted ? bytes.size() : 0u)
        << c.type << " " << c.combined;
    EXPECT_EQ(combiner.size(), c.accepted ? 2u : 0u);
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm
