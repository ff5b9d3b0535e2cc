/*
 * Tests SortedArrayBT on blobs built in memory by the sorted array writer. Random tables of
 * several shapes are compared with the std::map they were made from, for present and absent keys
 * alike. A second group starts from one good blob, changes one thing at a time and expects the
 * message of the rule that this breaks. Since Create stops at the first broken rule, each change
 * has to keep all earlier rules intact, so the order of the checks in Create matters to these
 * cases.
 */
#include "i18n/cjk/c2c/sorted_array_bt.h"

#include <map>
#include <memory>
#include <random>
#include <string>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/inputs/guarded_buffer.h"
#include "testing/fixtures/log_capture.h"
#include "testing/cjk_data/sorted_array_writer.h"

namespace c2c_021606_production {
namespace sorted_array_bt_test {

using ::testing::HasSubstr;
using ::tolva_testing::MakeSortedArrayBlob;
using ::tolva_testing::SetSortedArrayDirectory;
using ::tolva_testing::SetSortedArrayWord;

// Random keys of `key_len` bytes (first bytes from a narrow range so that
// buckets hold many keys and some stay empty) with random values.
std::map<std::string, std::string> RandomSortedArrayEntries(int n, int key_len, int value_len,
                                                            std::mt19937* rng) {
  std::map<std::string, std::string> entries;
  std::uniform_int_distribution<int> first(0x10, 0x30);
  std::uniform_int_distribution<int> byte(0, 255);
  // Counts the map's size rather than the rounds, since a repeated random key only replaces its
  // value; the result has exactly n distinct keys.
  while (static_cast<int>(entries.size()) < n) {
    std::string key(key_len, '\0');
    key[0] = static_cast<char>(first(*rng));
    for (int i = 1; i < key_len; ++i) key[i] = static_cast<char>(byte(*rng));
    std::string value(value_len, '\0');
    for (char& c : value) c = static_cast<char>(byte(*rng));
    entries[key] = value;
  }
  return entries;
}

// Every present key is found with its value, and keys that are absent
// (also ones next to present keys, in empty buckets and beyond the
// bucket ends) are not, against a map; the blob sits at the end of
// readable memory so that any read past it faults.
TEST(SortedArrayBTTest, LookupsMatchAMap) {
  // A fixed seed gives the same engine sequence on each run, so a failure can be repeated.
  std::mt19937 rng(42);
  struct Geometry {
    int n, key_len, value_len, ka_bits;
  };
  // The counts put the directory width at different values: 3 keys need 2 bits, 33 need 6, and
  // 2049, one more than 2^11, need 12. The last two shapes change the bucket key: ka_bits 16 takes
  // two key bytes, and ka_bits 0 puts all the keys in a single bucket with the whole key as
  // suffix.
  for (const Geometry& g : {Geometry{3, 3, 3, 8}, Geometry{5, 3, 3, 8}, Geometry{7, 6, 6, 8},
                            Geometry{33, 2, 1, 8}, Geometry{300, 3, 3, 8},
                            Geometry{2049, 6, 6, 8}, Geometry{700, 4, 2, 16},
                            Geometry{40, 2, 4, 0}}) {
    SCOPED_TRACE(testing::Message() << "n=" << g.n << " key_len=" << g.key_len
                                    << " ka_bits=" << g.ka_bits);
    const std::map<std::string, std::string> entries =
        RandomSortedArrayEntries(g.n, g.key_len, g.value_len, &rng);
    const GuardedBuffer blob(MakeSortedArrayBlob(entries, g.ka_bits));
    absl::StatusOr<std::unique_ptr<SortedArrayBT>> table = SortedArrayBT::Create(blob.view());
    ASSERT_TRUE(table.ok()) << table.status();
    EXPECT_EQ((*table)->num_keys(), static_cast<uint32_t>(g.n));
    EXPECT_EQ((*table)->key_bytes(), static_cast<uint32_t>(g.key_len));
    EXPECT_EQ((*table)->value_bytes(), static_cast<uint32_t>(g.value_len));
    for (const auto& [key, value] : entries) {
      std::string found(g.value_len, '\0');
      ASSERT_TRUE((*table)->GetValueByteAligned(
          reinterpret_cast<const unsigned char*>(key.data()),
          reinterpret_cast<unsigned char*>(found.data())));
      EXPECT_EQ(found, value);
      // The neighbours of a key differ in the last byte only.
      for (int delta : {-1, 1}) {
        // In each geometry the last byte belongs to the suffix, so the neighbour falls in the same
        // bucket and only the binary search can tell it from the key. At 0xFF or 0x00 the byte
        // wraps round, which still gives a different key.
        std::string near = key;
        near.back() = static_cast<char>(near.back() + delta);
        if (entries.contains(near)) continue;
        EXPECT_FALSE((*table)->GetValueByteAligned(
            reinterpret_cast<const unsigned char*>(near.data()),
            reinterpret_cast<unsigned char*>(found.data())));
      }
    }
    // Random keys begin with 0x10 to 0x30, so these four values, two below and two above, reach
    // empty buckets. 0xFF also makes the lookup use the last directory number as its upper end.
    for (const int first : {0x00, 0x0F, 0x31, 0xFF}) {
      std::string absent(g.key_len, static_cast<char>(first));
      std::string found(g.value_len, '\0');
      if (entries.contains(absent)) continue;
      EXPECT_FALSE((*table)->GetValueByteAligned(
          reinterpret_cast<const unsigned char*>(absent.data()),
          reinterpret_cast<unsigned char*>(found.data())));
    }
  }
}

TEST(SortedArrayBTTest, UnalignedBlob) {
  const std::map<std::string, std::string> entries = {
      {"abc", "xyz"}, {"abd", "uvw"}, {"bcd", "rst"}};
  // The extra character moves the blob one byte away from the start of the string's buffer. The
  // table points into this string, which is declared first and so is destroyed after it.
  const std::string blob = "!" + MakeSortedArrayBlob(entries);
  // CreateSortedArray hands over ownership, so the raw pointer goes straight into a unique_ptr.
  std::unique_ptr<SortedArrayBT> table(
      SortedArrayBT::CreateSortedArray(blob.data() + 1, static_cast<int>(blob.size() - 1)));
  ASSERT_NE(table, nullptr);
  unsigned char value[3];
  // "abc" and "abd" share the bucket of 'a', so finding the right value depends on comparing the
  // suffixes "bc" and "bd".
  ASSERT_TRUE(table->GetValueByteAligned(reinterpret_cast<const unsigned char*>("abd"), value));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(value), 3), "uvw");
}

// Each broken rule is refused with its own message, by Create as a status
// and by CreateSortedArray as null and an ERROR log.
TEST(SortedArrayBTTest, MalformedBlobsAreRefused) {
  std::mt19937 rng(7);
  // 300 keys: a 9-bit directory whose fields cross word boundaries.
  const std::string good = MakeSortedArrayBlob(RandomSortedArrayEntries(300, 3, 3, &rng));
  using tolva_testing::kSortedArrayASize;
  using tolva_testing::kSortedArrayBSize;
  using tolva_testing::kSortedArrayCeilLog2NumKeys;
  using tolva_testing::kSortedArrayKaBits;
  using tolva_testing::kSortedArrayKbBits;
  using tolva_testing::kSortedArrayNumKeys;
  using tolva_testing::kSortedArrayValueBits;
  struct Case {
    const char* what;
    std::string blob;
    const char* message;
  };
  // Both helpers change a copy, so good stays whole for the other cases and for the final check.
  auto with_word = [&](int index, uint32_t value) {
    std::string b = good;
    SetSortedArrayWord(&b, index, value);
    return b;
  };
  auto with_directory = [&](uint32_t i, uint32_t value) {
    std::string b = good;
    SetSortedArrayDirectory(&b, i, value);
    return b;
  };
  // In the good blob n is 300, the width 9, a_size 294, and an entry 2 + 3 = 5 bytes, which makes
  // b_size 1500. Width 10 fails the first width rule because 512 >= 300, while width 8 passes it
  // (128 < 300) and fails the second (300 > 256). 299 keys still fit width 9 but need only 1495
  // bytes. No key starts above 0x30, so directory numbers 100 and 0xE0 were both 300: 301 is past
  // the end, and 0 is a decrease.
  const Case cases[] = {
      {"empty", "", "data_size > (sizeof(uint32) * 7)"},
      {"header only", good.substr(0, 28), "data_size > (sizeof(uint32) * 7)"},
      {"cut", good.substr(0, good.size() - 1), "(data - orig_data) == data_size"},
      {"longer", good + "x", "(data - orig_data) == data_size"},
      {"a_size huge", with_word(kSortedArrayASize, 0xFFFFFFF0u), "(data - orig_data) == data_size"},
      {"width 0", with_word(kSortedArrayCeilLog2NumKeys, 0),
       "(1u << (ceil_log2_num_keys_ - 1)) < num_keys_"},
      {"width too large", with_word(kSortedArrayCeilLog2NumKeys, 10),
       "(1u << (ceil_log2_num_keys_ - 1)) < num_keys_"},
      {"width 40", with_word(kSortedArrayCeilLog2NumKeys, 40),
       "(1u << (ceil_log2_num_keys_ - 1)) < num_keys_"},
      {"width too small", with_word(kSortedArrayCeilLog2NumKeys, 8),
       "num_keys_ <= (1u << (ceil_log2_num_keys_))"},
      {"ka_bits 32", with_word(kSortedArrayKaBits, 32), "ka_bits_ < 32"},
      {"ka_bits 16", with_word(kSortedArrayKaBits, 16),
       "((range_index_a + 1) * ceil_log2_num_keys_ + 7) / 8 + 4 == a_size"},
      {"kb_bits", with_word(kSortedArrayKbBits, 24), "(num_keys_ * b_bytes_) == b_size"},
      {"value_bits huge", with_word(kSortedArrayValueBits, 0xFFFFFFF8u),
       "(num_keys_ * b_bytes_) == b_size"},
      {"num_keys", with_word(kSortedArrayNumKeys, 299), "(num_keys_ * b_bytes_) == b_size"},
      {"directory past the end", with_directory(100, 301), "index_to_table_b <= num_keys_"},
      {"directory decreases", with_directory(0xE0, 0), "index_to_table_b >= previous"},
      {"last directory number", with_directory(256, 299), "index_to_table_b == num_keys_"},
  };
  for (const Case& c : cases) {
    absl::StatusOr<std::unique_ptr<SortedArrayBT>> table = SortedArrayBT::Create(c.blob);
    ASSERT_FALSE(table.ok()) << c.what;
    EXPECT_EQ(table.status().code(), absl::StatusCode::kInvalidArgument) << c.what;
    EXPECT_THAT(table.status().message(), HasSubstr(c.message)) << c.what;
    // A new capture for each case, placed after the call to Create, so that ElementsAre sees just
    // the one line logged by CreateSortedArray.
    LogCapture log;
    EXPECT_EQ(SortedArrayBT::CreateSortedArray(c.blob.data(), static_cast<int>(c.blob.size())),
              nullptr)
        << c.what;
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                testing::ElementsAre(HasSubstr(c.message)))
        << c.what;
  }
  // These two never reach Create: the arguments are refused before a view is made of them.
  EXPECT_EQ(SortedArrayBT::CreateSortedArray(nullptr, 10), nullptr);
  EXPECT_EQ(SortedArrayBT::CreateSortedArray(good.data(), -1), nullptr);
  // The unchanged blob passes, so each refusal above comes from its one change.
  EXPECT_TRUE(SortedArrayBT::Create(good).ok());
}

}  // namespace sorted_array_bt_test
}  // namespace c2c_021606_production
