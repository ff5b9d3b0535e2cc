/*
 * Checks the list table from three sides: exact element and byte layouts after small edits, a long
 * series of random edits compared with plain vectors, and damaged images that loading has to
 * refuse. Elements and Values turn a table into comparable vectors, the first by way of the
 * written image, so layout checks pass through Write as well. The fixture at the end makes images
 * whose checksum is right, which leaves the structural checks as the reason for a refusal.
 */
#include "i18n/input/engine/hmm/internal/storage/tries/range_table.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace i18n_input::engine::hmm {
namespace range_table_test {

using Range = RangeTable::Range;
using tolva_testing::ChunkBytes;
using tolva_testing::ChunkOf;

// Skips the 24 bytes before the elements, so the result holds count() numbers without spare
// capacity.
std::vector<uint32_t> Elements(const RangeTable& table) {
  MemoryChunk image;
  EXPECT_GT(table.Write(&image), 0u);
  const std::string bytes = ChunkBytes(image);
  std::vector<uint32_t> out((bytes.size() - 24) / 4);
  std::memcpy(out.data(), bytes.data() + 24, out.size() * 4);
  return out;
}

std::vector<int> Values(const RangeTable& table, const Range& range) {
  std::vector<int> values;
  EXPECT_TRUE(table.GetValuesInRange(range, &values));
  return values;
}

TEST(RangeTableTest, FirstInsertGrowsByTwo) {
  RangeTable table;
  ASSERT_TRUE(table.Initialize());
  EXPECT_EQ(Elements(table), (std::vector<uint32_t>{2, 0}));
  Range r;
  ASSERT_TRUE(table.Insert(5, &r));
  EXPECT_EQ(r, Range(2, 1));
  // Index 0 links to the free run at 3 with length code 2, index 1 links back to 3, and the 1 at
  // index 3 is a run of one element whose next link is 0.
  EXPECT_EQ(Elements(table), (std::vector<uint32_t>{(3 << 2) | 2, 3, 5 | 0x80000000u, 1}));
  EXPECT_TRUE(table.IsValid());
  EXPECT_EQ(table.GetValue(0), RangeTable::kNone);
  EXPECT_EQ(table.GetValue(1), RangeTable::kNone);
  EXPECT_EQ(table.GetValue(3), RangeTable::kNone);  // free
  EXPECT_EQ(table.GetValue(2), 5u);
  EXPECT_FALSE(table.SetValue(1, 7));
  EXPECT_FALSE(table.SetValue(3, 7));  // a free element keeps its link
  EXPECT_TRUE(table.SetValue(2, 7));
  int value = 99;
  EXPECT_FALSE(table.GetElementAt(1, &value));
  EXPECT_EQ(value, 99);
  EXPECT_FALSE(table.GetElementAt(9, &value));
  EXPECT_EQ(value, -1);
  EXPECT_EQ(table.NextValuePosition(0), 2u);
  EXPECT_EQ(table.NextValuePosition(2), RangeTable::kNone);
}

TEST(RangeTableTest, FreshTableFileForm) {
  RangeTable table;
  ASSERT_TRUE(table.Initialize());
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  ASSERT_TRUE(table.Persist(&persister));
  const std::string bytes = ChunkBytes(image);
  ASSERT_EQ(bytes.size(), 32u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("P-TABLE\0", 8));
  // Little-endian words: reserved 0, element count 2, then the elements 2 and 0.
  EXPECT_EQ(bytes.substr(16), std::string("\0\0\0\0\x02\0\0\0\x02\0\0\0\0\0\0\0", 16));
  MemoryChunk written;
  EXPECT_EQ(table.Write(&written), 32u);
  EXPECT_EQ(ChunkBytes(written), bytes);
  MemoryChunk appended = ChunkOf("xy");
  EXPECT_EQ(table.Append(&appended), 32u);
  EXPECT_EQ(ChunkBytes(appended), "xy" + bytes);
}

// The table has 4 elements once a and b sit at 2 and 3. Extending a frees index 2, finds no run of
// two and adds indexes 4 and 5; the gap at 2 then lets b become (2, 2).
TEST(RangeTableTest, ListsGrowInPlaceOrMove) {
  RangeTable table;
  ASSERT_TRUE(table.Initialize());
  Range a, b;
  ASSERT_TRUE(table.Insert(1, &a));
  ASSERT_TRUE(table.Insert(2, &b));  // takes the free element after a
  EXPECT_EQ(b, Range(3, 1));
  // a is walled in by b: it moves to the end.
  ASSERT_TRUE(table.Insert(10, 1, &a));
  EXPECT_EQ(Values(table, a), (std::vector<int>{1, 10}));
  EXPECT_NE(a.start, 2);
  // b now has free space before it and grows there.
  ASSERT_TRUE(table.Insert(20, 0, &b));
  EXPECT_EQ(b, Range(2, 2));
  EXPECT_EQ(Values(table, b), (std::vector<int>{20, 2}));
  // Removing the only value frees the element, which merges.
  Range c;
  ASSERT_TRUE(table.Insert(30, &c));
  ASSERT_TRUE(table.Remove(0, &c));
  EXPECT_EQ(c.length, 0);
  EXPECT_TRUE(table.IsValid());
  EXPECT_FALSE(table.Remove(0, &c));
  std::vector<Range> free_runs;
  ASSERT_TRUE(table.GetFreeRanges(&free_runs));
  // Starts at 2 because the head may touch the first free run. The strict comparison demands a gap
  // between the others, so touching runs must have been merged.
  for (size_t i = 2; i < free_runs.size(); ++i) {
    EXPECT_LT(free_runs[i - 1].start + free_runs[i - 1].length, free_runs[i].start);
  }
}

// Random edits against plain vectors; the table stays sound and every list
// keeps its values, also through a save and load.
TEST(RangeTableTest, RandomEditsKeepEveryList) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 rng(101);
  RangeTable table;
  ASSERT_TRUE(table.Initialize());
  std::vector<Range> ranges;
  std::vector<std::vector<int>> lists;
  for (int step = 0; step < 3000; ++step) {
    const int op = static_cast<int>(rng() % 10);
    // Of ten draws two start a list, five insert and three remove, so the lists tend to grow.
    if (op < 2 || lists.empty()) {
      Range r;
      const int v = static_cast<int>(rng() % 100000);
      ASSERT_TRUE(table.Insert(v, &r));
      ranges.push_back(r);
      lists.push_back({v});
    } else {
      const size_t k = rng() % lists.size();
      if (op < 7) {
        const int pos = static_cast<int>(rng() % (lists[k].size() + 1));
        const int v = static_cast<int>(rng() % 100000);
        ASSERT_TRUE(table.Insert(v, pos, &ranges[k]));
        lists[k].insert(lists[k].begin() + pos, v);
      } else {
        const size_t pos = rng() % lists[k].size();
        ASSERT_TRUE(table.Remove(pos, &ranges[k]));
        lists[k].erase(lists[k].begin() + static_cast<long>(pos));
        // An emptied list leaves both vectors together, which keeps equal indexes paired.
        if (lists[k].empty()) {
          ranges.erase(ranges.begin() + static_cast<long>(k));
          lists.erase(lists.begin() + static_cast<long>(k));
        }
      }
    }
    if (step % 97 == 0) {
      ASSERT_TRUE(table.IsValid()) << step;
      // Comparing all lists shows that an edit to one did not disturb another.
      for (size_t k = 0; k < lists.size(); ++k) ASSERT_EQ(Values(table, ranges[k]), lists[k]);
    }
  }
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  ASSERT_TRUE(table.Persist(&persister));
  RangeTable loaded;
  ASSERT_EQ(loaded.Load(image), image.GetSize());
  // Ranges are indexes and not pointers, so those of the saved table fit the loaded one.
  for (size_t k = 0; k < lists.size(); ++k) ASSERT_EQ(Values(loaded, ranges[k]), lists[k]);
}

TEST(RangeTableTest, InvalidRangesChangeNothing) {
  RangeTable table;
  ASSERT_TRUE(table.Initialize());
  Range r;
  ASSERT_TRUE(table.Insert(4, &r));
  const std::vector<uint32_t> before = Elements(table);
  // The table has 4 elements. Two of these ranges lie in the head; the others are empty, end at 7,
  // start below 0 or cover a free element.
  for (Range bad : {Range(0, 1), Range(1, 1), Range(2, 0), Range(2, 5), Range(-1, 2),
                    Range(3, 1) /* free */}) {
    Range copy = bad;
    EXPECT_FALSE(table.Insert(1, 0, &copy));
    EXPECT_FALSE(table.Free(&copy));
    EXPECT_FALSE(table.Remove(0, &copy));
    // Starts filled to show that a refusal empties it.
    std::vector<int> values = {1};
    EXPECT_FALSE(table.GetValuesInRange(bad, &values));
    EXPECT_TRUE(values.empty());
  }
  EXPECT_FALSE(table.AllocateRange(0, &r));
  EXPECT_EQ(Elements(table), before);
}

class DamagedRangeTableTest : public testing::Test {
 protected:
  // Writes `elements` as a file with a correct checksum.
  static MemoryChunk File(const std::vector<uint32_t>& elements) {
    RangeTable table;
    EXPECT_TRUE(table.Initialize());
    Range r;
    // An extension adds two elements, so the count can pass the wanted size and is set to the
    // exact number afterwards.
    while (table.GetConstRangeTableHeader()->element_count < elements.size()) {
      EXPECT_TRUE(table.Insert(0, &r));
    }
    table.GetRangeTableHeader()->element_count = static_cast<uint32_t>(elements.size());
    MemoryChunk image;
    table.Write(&image);
    std::memcpy(image.GetBasePointer() + 24, elements.data(), elements.size() * 4);
    MemoryChunk header = image.GetSubChunk(16, 8);
    MemoryChunk body = image.GetSubChunk(24, elements.size() * 4);
    // Write summed the old elements, so the sum is formed again over the replaced ones.
    const uint64_t checksum = RangeTable::CalculateChecksum(header, body);
    std::memcpy(image.GetBasePointer() + 8, &checksum, 8);
    return image;
  }
};

TEST_F(DamagedRangeTableTest, LoadRefusesWhatIsValidRejects) {
  RangeTable table;
  ASSERT_EQ(table.Load(File({(3 << 2) | 2, 3, 0x80000005u, 1})), 40u);  // sound
  struct Case {
    const char* what;
    std::vector<uint32_t> elements;
  };
  // In the second array index 2 has code 3 and would keep its length at index 4, past the 4
  // elements. In the fifth the run at 3 ends at 4, so its link to 3 goes backwards.
  const Case cases[] = {
      {"a free list that loops", {(2 << 2) | 2, 2, (2 << 2) | 1, 0x80000001u}},
      {"a run past the end", {(2 << 2) | 2, 2, 3, 9}},
      {"a value in the head", {0x80000000u, 0, 0x80000001u, 0x80000001u}},
      {"a free element outside any run", {2, 0, 0x80000001u, 0}},
      {"a run that links to itself", {(3 << 2) | 2, 3, 0x80000001u, (3 << 2) | 1}},
      {"a run of code 0", {(3 << 2) | 2, 3, 0x80000001u, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.Load(File(c.elements)), 0u) << c.what;
  }
  EXPECT_EQ(table.GetValue(2), 5u);  // the sound table stays
  // A changed element fails the checksum.
  MemoryChunk image = File({(3 << 2) | 2, 3, 0x80000005u, 1});
  // Turns the 5 into a 4, which is still a sound table, so the checksum is what refuses it.
  image.GetBasePointer()[24 + 8] ^= 1;
  EXPECT_EQ(table.Load(image), 0u);
  // 28 bytes leave 4 for the elements where the header asks for 16.
  EXPECT_EQ(table.Load(image.GetSubChunk(0, 28)), 0u);
  EXPECT_EQ(table.Load(ChunkOf(std::string("Q-TABLE\0", 8) + std::string(24, '\0'))), 0u);
}

}  // namespace range_table_test
}  // namespace i18n_input::engine::hmm
