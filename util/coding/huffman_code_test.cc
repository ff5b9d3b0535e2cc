/*
 * Exercises HuffmanCode from symbol counts through code lengths and encoder tables to the saved
 * byte form and back. The tests build codes with Create or CreateFromFreqCountPairs and compare
 * lengths, table entries and exact bytes, so a change of tie-breaking, bit order or format shows
 * up here. Damaged saved bytes must make SafeRestore return null, whereas Restore and bad
 * arguments must end the process.
 */
#include "util/coding/huffman_code.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "util/coding/bit_decoder.h"
#include "util/coding/bit_encoder.h"
#include "util/hash/string_hash.h"

namespace {

TEST(HuffmanCodeTest, SmallCodeAndCanonicalTable) {
  const uint32_t counts[] = {1, 1, 2};
  auto code = HuffmanCode::Create(counts, 3, 27);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->length(0), 2);
  EXPECT_EQ(code->length(1), 2);
  EXPECT_EQ(code->length(2), 1);

  const uint32_t counts2[] = {2, 1, 1};
  auto code2 = HuffmanCode::Create(counts2, 3, 27);
  TableEncoder table;
  // An entry keeps the code length from bit 27 upwards and the code below it. Bit 0 is the first
  // bit of the code, so 0b01 with length 2 stands for the code 10.
  code2->InitializeEncoder(&table);
  // Codes 0, 11 and 10, stored bit-reversed.
  EXPECT_EQ(table.entry(0), (1u << 27) | 0u);
  EXPECT_EQ(table.entry(1), (2u << 27) | 0b11u);
  EXPECT_EQ(table.entry(2), (2u << 27) | 0b01u);
}

TEST(HuffmanCodeTest, SavedFormRoundTrips) {
  const uint32_t counts[] = {1, 1, 2};
  auto code = HuffmanCode::Create(counts, 3, 27);
  std::vector<uint8_t> saved = {0xAA};  // Save appends
  code->Save(&saved);
  // One byte was there before; three are lengths, and the other twelve are the magic, the symbol
  // count and the check value, four bytes each.
  ASSERT_EQ(saved.size(), 1u + 3 + 12);
  const std::vector<uint8_t> head(saved.begin() + 1, saved.begin() + 12);
  EXPECT_EQ(head, (std::vector<uint8_t>{0xFB, 0x63, 0xF6, 0x7A, 3, 0, 0, 0, 2,
                                        2, 1}));
  // The check covers the eleven bytes before it, magic and count included, and is stored low byte
  // first.
  const uint32_t check = TOLVAx_Hash32StringWithSeed(
      reinterpret_cast<const char*>(saved.data() + 1), 11, 314159265);
  EXPECT_EQ(saved[12] | saved[13] << 8 | saved[14] << 16 | uint32_t{saved[15]} << 24,
            check);

  size_t consumed = 0;
  auto back = HuffmanCode::SafeRestore(saved.data() + 1, saved.size() - 1,
                                       &consumed);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(consumed, 15u);
  ASSERT_EQ(back->num_symbols(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(back->length(i), code->length(i));
}

TEST(HuffmanCodeTest, SafeRestoreRejectsDefects) {
  const uint32_t counts[] = {5, 1, 1, 3};
  std::vector<uint8_t> good;
  HuffmanCode::Create(counts, 4, 27)->Save(&good);
  size_t consumed = 0;
  ASSERT_NE(HuffmanCode::SafeRestore(good.data(), good.size(), &consumed),
            nullptr);

  auto rejects = [&consumed](std::vector<uint8_t> bytes) {
    return HuffmanCode::SafeRestore(bytes.data(), bytes.size(), &consumed) ==
           nullptr;
  };
  // Eleven bytes are fewer than the twelve of the fixed fields; dropping the last of sixteen bytes
  // leaves a count of 4 that needs more than is present.
  EXPECT_TRUE(rejects({good.begin(), good.begin() + 11}));  // too short
  EXPECT_TRUE(rejects({good.begin(), good.end() - 1}));     // check cut
  std::vector<uint8_t> bad = good;
  bad[0] ^= 1;  // magic
  EXPECT_TRUE(rejects(bad));
  bad = good;
  bad[4] = 200;  // N beyond the data
  EXPECT_TRUE(rejects(bad));
  bad = good;
  bad[8] = 28;  // length byte too large
  EXPECT_TRUE(rejects(bad));
  bad = good;
  bad[good.size() - 1] ^= 0x40;  // check value
  EXPECT_TRUE(rejects(bad));
}

TEST(HuffmanCodeTest, LongCodesAreRetriedWithHalvedCounts) {
  // Fibonacci-like counts make a maximally deep tree without a limit.
  std::vector<uint32_t> counts = {1, 1};
  while (counts.size() < 30) {
    counts.push_back(counts[counts.size() - 1] + counts[counts.size() - 2]);
  }
  auto unlimited = HuffmanCode::Create(counts.data(), counts.size(), 27);
  int deepest = 0;
  for (int i = 0; i < 30; ++i) deepest = std::max(deepest, unlimited->length(i));
  // Without a depth above 8 here, the limit of 8 below would have nothing to shorten.
  EXPECT_GT(deepest, 8);

  auto limited = HuffmanCode::Create(counts.data(), counts.size(), 8);
  // Lengths can belong to a prefix code only if the sum of 2^-length is at most 1.
  double kraft = 0;
  for (int i = 0; i < 30; ++i) {
    EXPECT_LE(limited->length(i), 8);
    EXPECT_GE(limited->length(i), 1);
    kraft += 1.0 / (1 << limited->length(i));
  }
  EXPECT_LE(kraft, 1.0);
}

TEST(HuffmanCodeTest, CodesArePrefixFreeAndDecodable) {
  // Symbols 1, 2, 4, 6 and 7 have no pair, yet the message uses them, so they need codes as well.
  const std::pair<int32_t, uint32_t> pairs[] = {{0, 50}, {3, 20}, {5, 7}};
  auto code = HuffmanCode::CreateFromFreqCountPairs(pairs, 3, 8, 27);
  TableEncoder table;
  code->InitializeEncoder(&table);
  const int kMessage[] = {0, 3, 0, 5, 7, 1, 0, 0, 2, 6, 4, 3};
  std::string bits;
  {
    // The inner scope destroys the encoder before the string is read.
    BitEncoder be(&bits);
    for (int s : kMessage) table.Encode(s, &be);
  }
  // Decode bit by bit against the table.
  BitDecoder bd(bits.data(), bits.size());
  for (int want : kMessage) {
    uint32_t acc = 0;
    int len = 0;
    int found = -1;
    while (found < 0 && len < 27) {
      uint32_t bit;
      ASSERT_TRUE(bd.GetBits(1, &bit));
      // The first bit read becomes bit 0, which matches the bit-reversed codes; comparing lengths
      // as well keeps 0 and 00 apart.
      acc |= bit << len++;
      for (int s = 0; s < 8; ++s) {
        if (table.length(s) == len && table.bits(s) == acc) found = s;
      }
    }
    EXPECT_EQ(found, want);
  }
}

TEST(HuffmanCodeTest, SingleAndEmpty) {
  const uint32_t one[] = {9};
  auto code = HuffmanCode::Create(one, 1, 27);
  // A lone symbol still takes one bit, with code 0.
  EXPECT_EQ(code->length(0), 1);
  TableEncoder table;
  code->InitializeEncoder(&table);
  EXPECT_EQ(table.entry(0), 1u << 27);
  auto empty = HuffmanCode::Create(nullptr, 0, 27);
  EXPECT_EQ(empty->num_symbols(), 0);
}

TEST(HuffmanCodeDeathTest, ContractViolations) {
  const uint32_t counts[] = {1, 1, 1};
  // One-bit codes can tell only two symbols apart, so three do not fit.
  EXPECT_DEATH(HuffmanCode::Create(counts, 3, 1), "N <= ");
  // A code of 28 bits would run into the length, which starts at bit 27 of an entry.
  EXPECT_DEATH(HuffmanCode::Create(counts, 3, 28), "max_length <= 27");
  const std::pair<int32_t, uint32_t> bad[] = {{3, 1}};
  EXPECT_DEATH(HuffmanCode::CreateFromFreqCountPairs(bad, 1, 3, 27),
               "symbol < num_symbols");
  const uint8_t junk[12] = {};
  size_t consumed;
  EXPECT_DEATH(HuffmanCode::Restore(junk, sizeof(junk), &consumed),
               "Check h != nullptr failed: invalid serialized huffman code");
}

}  // namespace
