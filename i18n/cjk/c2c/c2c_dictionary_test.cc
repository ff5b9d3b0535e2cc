// The compiled-in dictionaries against the rules of their format, read
// byte by byte here rather than through SortedArrayBT.
#include "i18n/cjk/c2c/c2c_dictionary.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/string_view.h"
#include "gtest/gtest.h"
#include "i18n/cjk/c2c/sorted_array_bt.h"
#include "util/utf8/unicode/unilib.h"

namespace c2c_dictionary_test {

// Assembles the word from single bytes, lowest first, so the result depends neither on the host's
// byte order nor on the alignment of p: the bytes 2C 01 00 00 give 0x12C, 300.
uint32_t DictionaryWord(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Directory number i, bit by bit.
uint32_t DictionaryDirectoryNumber(const unsigned char* table_a, uint32_t w, uint32_t i) {
  uint32_t v = 0;
  for (uint32_t b = 0; b < w; ++b) {
    // Bit b of number i is bit i * w + b of the whole table, counted from the lowest bit of byte
    // 0. With w = 9, number 1 starts at bit 9, which is bit 1 of byte 1.
    const uint64_t bit = uint64_t{i} * w + b;
    v |= uint32_t{(table_a[bit / 8] >> (bit % 8)) & 1u} << b;
  }
  return v;
}

// The size test comes first so that s[0] exists. The lead byte test is needed because three ASCII
// letters are also three valid bytes; 1110xxxx starts a three-byte sequence, which then fills the
// string.
bool IsOneThreeByteCharacter(absl::string_view s) {
  return s.size() == 3 && UniLib::IsStructurallyValid(s) && (s[0] & 0xF0) == 0xE0;
}

TEST(C2CDictionaryTest, TableOfContentsListsFourDictionaries) {
  const C2CDictionaryEntry* toc = c2c_dictionary_create();
  ASSERT_EQ(c2c_dictionary_size(), 4);
  const char* names[] = {"C2C.dic.sc2tc_unigram", "C2C.dic.sc2tc_bigram",
                         "C2C.dic.tc2sc_unigram", "C2C.dic.tc2sc_bigram"};
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(toc[i].name, nullptr);
    EXPECT_STREQ(toc[i].name, names[i]);
    EXPECT_NE(toc[i].data, nullptr);
  }
  // The loop in the header's usage example stops only at this null name, so it must directly
  // follow the last real entry.
  EXPECT_EQ(toc[4].name, nullptr);
  EXPECT_EQ(c2c_dictionary_create(), toc);
}

TEST(C2CDictionaryTest, EveryBlobKeepsTheGeometryRules) {
  const C2CDictionaryEntry* toc = c2c_dictionary_create();
  for (int t = 0; t < c2c_dictionary_size(); ++t) {
    const C2CDictionaryEntry& e = toc[t];
    SCOPED_TRACE(e.name);
    // The name decides the expected key size: one character (3 bytes) for a unigram table, two (6
    // bytes) for a bigram table.
    const bool bigram = absl::EndsWith(e.name, "bigram");
    const uint32_t key_bytes = bigram ? 6 : 3;
    const auto* p = reinterpret_cast<const unsigned char*>(e.data);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4, 0u) << "blob not on a 4-byte boundary";
    // Fatal, because the seven header words read next take up 28 bytes.
    ASSERT_GT(e.size, 28u);
    const uint32_t n = DictionaryWord(p);
    const uint32_t w = DictionaryWord(p + 4);
    const uint32_t ka_bits = DictionaryWord(p + 8);
    const uint32_t kb_bits = DictionaryWord(p + 12);
    const uint32_t value_bits = DictionaryWord(p + 16);
    const uint32_t a_size = DictionaryWord(p + 20);
    const uint32_t b_size = DictionaryWord(p + 24);
    EXPECT_EQ(ka_bits, 8u);
    EXPECT_EQ(kb_bits, (key_bytes - 1) * 8);
    EXPECT_EQ(value_bits, key_bytes * 8);
    // Together these make w the number of bits that can count n keys: 300 keys need w = 9, since
    // 256 < 300 <= 512. The range is asserted first because the shifts below are undefined outside
    // it.
    ASSERT_TRUE(w >= 1 && w < 32);
    EXPECT_LT(uint64_t{1} << (w - 1), n);
    EXPECT_LE(n, uint64_t{1} << w);
    // 256 buckets need 257 numbers, the last being the end of the last bucket. With w = 12 that is
    // 3084 bits, rounded up to 386 bytes, plus 4 of padding: 390.
    EXPECT_EQ(a_size, (257 * w + 7) / 8 + 4);
    const uint32_t b_bytes = kb_bits / 8 + value_bits / 8;
    EXPECT_EQ(b_size, uint64_t{n} * b_bytes);
    // Fatal, since the walk below trusts these sizes to stay inside the blob.
    ASSERT_EQ(e.size, 28u + a_size + b_size);

    // The reader accepts the blob and finds every entry.
    absl::StatusOr<std::unique_ptr<c2c_021606_production::SortedArrayBT>> table =
        c2c_021606_production::SortedArrayBT::Create(absl::string_view(e.data, e.size));
    ASSERT_TRUE(table.ok()) << table.status();
    EXPECT_EQ((*table)->num_keys(), n);

    // The directory: non-decreasing, ending at num_keys, and each bucket's
    // suffixes strictly ascending (no key twice).
    const unsigned char* table_a = p + 28;
    const unsigned char* table_b = table_a + a_size;
    EXPECT_EQ(DictionaryDirectoryNumber(table_a, w, 256), n);
    uint32_t previous = 0;
    for (uint32_t prefix = 0; prefix < 256; ++prefix) {
      const uint32_t lo = DictionaryDirectoryNumber(table_a, w, prefix);
      const uint32_t hi = DictionaryDirectoryNumber(table_a, w, prefix + 1);
      ASSERT_GE(lo, previous);
      ASSERT_LE(hi, n);
      previous = lo;
      for (uint32_t k = lo; k < hi; ++k) {
        const auto* entry = reinterpret_cast<const char*>(table_b + uint64_t{k} * b_bytes);
        // Table B leaves out the first key byte, which is the bucket number, so the full key is
        // that byte followed by the stored suffix.
        const std::string key = std::string(1, static_cast<char>(prefix)) +
                                std::string(entry, kb_bits / 8);
        const std::string value(entry + kb_bits / 8, value_bits / 8);
        // Keys and values are one or two three-byte characters.
        for (uint32_t c = 0; c < key_bytes; c += 3) {
          EXPECT_TRUE(IsOneThreeByteCharacter(absl::string_view(key).substr(c, 3))) << k;
          EXPECT_TRUE(IsOneThreeByteCharacter(absl::string_view(value).substr(c, 3))) << k;
        }
        std::string found(value.size(), '\0');
        EXPECT_TRUE((*table)->GetValueByteAligned(reinterpret_cast<const unsigned char*>(key.data()),
                                                  reinterpret_cast<unsigned char*>(found.data())));
        EXPECT_EQ(found, value);
        // The first entry of a bucket has no predecessor to compare with: entry k - 1 belongs to
        // an earlier bucket, and its suffix may well be larger.
        if (k > lo) {
          const auto* before = reinterpret_cast<const char*>(table_b + uint64_t{k - 1} * b_bytes);
          EXPECT_LT(absl::string_view(before, kb_bits / 8), absl::string_view(entry, kb_bits / 8))
              << k;
        }
      }
    }
  }
}

}  // namespace c2c_dictionary_test
