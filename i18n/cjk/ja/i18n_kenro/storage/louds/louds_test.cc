/*
 * Checks the LOUDS index by comparing its moves with a plain walk over the same bits. One helper
 * writes a tree's degrees as bits, once as a bool vector for the walk and once as packed bytes for
 * the index. The test then visits each node of a generated tree, goes down to its children, across
 * them and back up. This repeats for several table and cache sizes, which may change the speed but
 * not the answers.
 */
#include "i18n/cjk/ja/i18n_kenro/storage/louds/louds.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/inputs/guarded_buffer.h"

namespace i18n_kenro {
namespace storage {
namespace louds {
namespace {

// LOUDS bits of a tree whose node v (breadth-first, from 1) has
// degrees[v - 1] children, padded with zeros to whole 32-bit words.
std::string LoudsTestBits(const std::vector<int>& degrees, std::vector<bool>* bits) {
  *bits = {true, false};
  // Each node adds one 1 per child and a closing 0, after the leading "10" that stands above the
  // root. Degrees {2, 0, 0} give 10 110 0 0.
  for (int degree : degrees) {
    bits->insert(bits->end(), degree, true);
    bits->push_back(false);
  }
  // Rounds up to whole 32-bit words, which Init requires: 33 bits take 8 bytes.
  std::string bytes((bits->size() + 31) / 32 * 4, '\0');
  for (size_t i = 0; i < bits->size(); ++i) {
    if ((*bits)[i]) bytes[i / 8] = static_cast<char>(bytes[i / 8] | (1 << (i % 8)));
  }
  return bytes;
}

// The n-th (from 1) bit equal to `value`, found by walking the bits.
int LoudsTestWalkSelect(const std::vector<bool>& bits, bool value, int n) {
  for (size_t i = 0; i < bits.size(); ++i) {
    // The count drops only on a matching bit, because && skips --n otherwise.
    if (bits[i] == value && --n == 0) return static_cast<int>(i);
  }
  return -1;
}

// Every node's moves, under every mix of select blocks and cache sizes,
// against a walk over the bits.
TEST(LoudsTest, MovesMatchAWalkForEveryBlockAndCacheSize) {
  std::vector<int> degrees;
  int nodes = 1;
  // `nodes` grows while the loop runs, so each new child is later visited as a parent. At 3000
  // nodes it stops, and the nodes still without a degree become leaves.
  for (int v = 1; v <= nodes && nodes < 3000; ++v) {
    const int degree = (v * 37) % 7 == 0 ? 0 : (v * 13) % 5;
    degrees.push_back(degree);
    nodes += degree;
  }
  while (static_cast<int>(degrees.size()) < nodes) degrees.push_back(0);
  std::vector<bool> bits;
  GuardedBuffer image(LoudsTestBits(degrees, &bits));
  struct Sizes {
    size_t select0_blocks, select1_blocks, select0_cache, select1_cache;
  } sizes[] = {
      {0, 0, 0, 0},      {1024, 1024, 0, 0},         {1, 1, 1, 1},
      {0, 0, 100, 2000}, {7, 300, 1 << 20, 1 << 20}, {1 << 20, 1 << 20, 3, 0},
  };
  for (const Sizes& z : sizes) {
    SCOPED_TRACE(testing::Message() << z.select0_blocks << " " << z.select1_blocks << " "
                                    << z.select0_cache << " " << z.select1_cache);
    Louds louds;
    ASSERT_TRUE(louds.Init(reinterpret_cast<const uint8_t*>(image.data()),
                           static_cast<int>(image.size()), z.select0_blocks, z.select1_blocks,
                           z.select0_cache, z.select1_cache));
    const int zeros = louds.index().CountZeros();
    const int ones = louds.index().CountOnes();
    EXPECT_EQ(louds.first_child_cache_size(),
              static_cast<int>(std::min<size_t>(zeros, z.select0_cache)));
    EXPECT_EQ(louds.parent_cache_size(), static_cast<int>(std::min<size_t>(ones, z.select1_cache)));
    for (int id = 1; id <= nodes; ++id) {
      const Louds::Node node{LoudsTestWalkSelect(bits, true, id), id};
      Louds::Node child = node;
      louds.MoveToFirstChild(&child);
      // A node's children start right after the id-th 0. For the root that 0 is at position 1, so
      // its first child is at bit 2 with node id 2 - 1 + 1 = 2.
      ASSERT_EQ(child.bit_pos, LoudsTestWalkSelect(bits, false, id) + 1) << id;
      ASSERT_EQ(child.node_id, child.bit_pos - id + 1) << id;
      ASSERT_EQ(louds.NodeExists(child), degrees[id - 1] > 0) << id;
      for (int k = 0; k < degrees[id - 1]; ++k, Louds::MoveToSibling(&child)) {
        ASSERT_TRUE(louds.NodeExists(child)) << id;
        Louds::Node parent = child;
        louds.MoveToParent(&parent);
        ASSERT_EQ(parent.node_id, id);
        ASSERT_EQ(parent.bit_pos, node.bit_pos);
      }
      // After the last sibling step the position rests on the 0 that closes the child list.
      ASSERT_FALSE(louds.NodeExists(child)) << id;
    }
    louds.Reset();
    EXPECT_EQ(louds.first_child_cache_size(), 0);
    EXPECT_EQ(louds.parent_cache_size(), 0);
    EXPECT_EQ(louds.index().bits(), 0);
  }
}

}  // namespace
}  // namespace louds
}  // namespace storage
}  // namespace i18n_kenro
