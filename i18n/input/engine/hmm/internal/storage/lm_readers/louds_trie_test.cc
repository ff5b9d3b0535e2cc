/*
 * Checks the LOUDS trie and its edge containers on images built in memory. Labels and bits are
 * written to bytes and loaded, then child look-ups and enumeration are compared with a small tree
 * worked out by hand. The trie tests run once per edge container, because the container sets the
 * label type and so the largest label. Other tests expect a logged error for labels and bits that
 * disagree and for truncated images.
 */
#include "i18n/input/engine/hmm/internal/storage/lm_readers/louds_trie.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/simple_array.h"
#include "i18n/input/engine/lib/flat_vector.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_models/louds_ngram_model_writer.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using ::tolva_testing::ChunkOf;
using ::tolva_testing::LoudsLabels;
using ::tolva_testing::LoudsTrieBytes;

// Root (0) with children 1, 2, 3 labelled 2, 5 and the largest label; node 1
// with children 4, 5 labelled 1, 3; the others are leaves.
std::vector<uint32_t> SmallTrieLabels(uint32_t largest) { return {0, 2, 5, largest, 1, 3}; }
// Reads as 10 for the virtual parent, 1110 for the root's three children, 110 for node 1's two,
// and a 0 for each of the leaves 2 to 5. The seven 0 bits less the virtual parent's give six
// nodes.
const std::vector<bool> kSmallTrieBits = {1, 0, 1, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0};

template <typename E>
class LoudsTrieTest : public testing::Test {
 protected:
  static constexpr LoudsLabels Width() {
    if constexpr (std::is_same_v<E, SimpleArray<unsigned char>>) return LoudsLabels::k8;
    if constexpr (std::is_same_v<E, SimpleArray<unsigned short>>) return LoudsLabels::k16;
    return LoudsLabels::kCompact;
  }
  // The largest label the container holds.
  static constexpr uint32_t Largest() {
    if constexpr (Width() == LoudsLabels::k8) return 0xFF;
    if constexpr (Width() == LoudsLabels::k16) return 0xFFFF;
    return 0xFFFFFFFFu;
  }

  // Returns 0 for a refused image, so tests of bad input can use it too. The size is compared on
  // success only.
  size_t Load(const std::vector<uint32_t>& labels, const std::vector<bool>& bits) {
    const std::string bytes = LoudsTrieBytes(labels, bits, Width());
    const size_t consumed = trie_.Load(ChunkOf(bytes));
    if (consumed != 0) EXPECT_EQ(consumed, bytes.size());
    return consumed;
  }

  LoudsTrie<E> trie_;
};

using EdgeContainers =
    testing::Types<SimpleArray<unsigned char>, SimpleArray<unsigned short>, FlatVector<32>>;
TYPED_TEST_SUITE(LoudsTrieTest, EdgeContainers);

// Two 0 bits make one node, and the one 1 bit is the root itself. Its child range is empty, so a
// look-up returns -1 before it reads a label.
TYPED_TEST(LoudsTrieTest, ARootAloneHasNoChildren) {
  ASSERT_NE(this->Load({0}, {1, 0, 0}), 0u);
  EXPECT_EQ(this->trie_.num_nodes(), 1u);
  for (uint32_t label : {0u, 1u, this->Largest()}) {
    EXPECT_EQ(this->trie_.FindChildNode(0, label), -1) << label;
  }
  EXPECT_EQ(this->trie_.FindChildNode(1, 0), -1);
}

TYPED_TEST(LoudsTrieTest, FindsChildrenByLabelUpToTheLargest) {
  const uint32_t largest = this->Largest();
  ASSERT_NE(this->Load(SmallTrieLabels(largest), kSmallTrieBits), 0u);
  EXPECT_EQ(this->trie_.num_nodes(), 6u);
  struct Case {
    int node;
    uint32_t label;
    int child;
  };
  // For label 5 under the root the range is nodes 1 to 3: the middle label 5 is not below 5, then
  // label 2 is, which leaves position 2. Label 4 ends at the same position, but 5 differs from 4,
  // so the answer is -1.
  const Case cases[] = {
      {0, 2, 1},       {0, 5, 2},  {0, largest, 3},  // the largest label is found
      {0, 0, -1},      {0, 4, -1}, {0, 6, -1},       // between and before the labels
      {1, 1, 4},       {1, 3, 5},  {1, 4, -1},       // above node 1's largest
      {2, 1, -1},      {5, 0, -1},                   // leaves
      {-1, 2, -1},     {6, 2, -1}, {1 << 30, 2, -1}  // not nodes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(this->trie_.FindChildNode(c.node, c.label), c.child)
        << "node " << c.node << " label " << c.label;
  }
  std::vector<std::pair<int, uint32_t>> children;
  // The label's type differs with the container, hence auto; the pairs store it widened to 32
  // bits.
  this->trie_.ForEachChild(0, [&](int child, auto label) { children.emplace_back(child, label); });
  EXPECT_THAT(children, ElementsAre(Pair(1, 2u), Pair(2, 5u), Pair(3, largest)));
  children.clear();
  this->trie_.ForEachChild(5, [&](int child, auto label) { children.emplace_back(child, label); });
  // Node 6 equals the node count, so it is turned away before any bit is read; node 5 is a real
  // leaf.
  this->trie_.ForEachChild(6, [&](int child, auto label) { children.emplace_back(child, label); });
  EXPECT_TRUE(children.empty());
}

TYPED_TEST(LoudsTrieTest, ALabelAboveTheLargestChildIsRejectedBeforeSearching) {
  // One child short of the largest value, so that one above it exists.
  ASSERT_NE(this->Load(SmallTrieLabels(this->Largest() - 1), kSmallTrieBits), 0u);
  EXPECT_EQ(this->trie_.FindChildNode(0, this->Largest() - 1), 3);
  // Largest() still fits the label type. One more would wrap to 0 for 8-bit labels and test
  // something else.
  EXPECT_EQ(this->trie_.FindChildNode(0, this->Largest()), -1);
}

TYPED_TEST(LoudsTrieTest, RefusesLabelsOrBitsThatDoNotCoverTheNodes) {
  LogCapture log;
  // Six nodes, five labels.
  EXPECT_EQ(this->Load({0, 2, 5, 7, 1}, kSmallTrieBits), 0u);
  // A seventh 1 bit names a child 6 past the six nodes.
  std::vector<bool> extra_child = kSmallTrieBits;
  // Position 9 is where node 2's bits begin, so node 2 gains a child. The 0 bits, and so the six
  // nodes, are unchanged, and seven labels pass the label check, leaving the child count to fail.
  extra_child.insert(extra_child.begin() + 9, true);
  EXPECT_EQ(this->Load({0, 2, 5, 7, 1, 3, 4}, extra_child), 0u);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre(HasSubstr("Fewer edge labels (5) than nodes (6)"),
                          HasSubstr("more children (7) than nodes (6)")));
  // Load stores its results only after the last check, so a refused image leaves this new trie
  // empty.
  EXPECT_EQ(this->trie_.num_nodes(), 0u);
  EXPECT_EQ(this->trie_.FindChildNode(0, 2), -1);
}

TYPED_TEST(LoudsTrieTest, TruncatedImagesAreRefusedWithTheirPart) {
  const std::string bytes = LoudsTrieBytes(SmallTrieLabels(9), kSmallTrieBits, this->Width());
  LogCapture log;
  // Twelve bytes end inside the labels. Dropping just the last byte leaves the labels whole and
  // fails on the bits.
  EXPECT_EQ(this->trie_.Load(ChunkOf(bytes.substr(0, 12))), 0u);
  EXPECT_EQ(this->trie_.Load(ChunkOf(bytes.substr(0, bytes.size() - 1))), 0u);
  // A superset match, because the loaders underneath may log messages of their own.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              testing::IsSupersetOf({"Failed to read edge values.", "Failed to load bit vector."}));
}

TEST(SimpleArrayTest, ElementsAreTheBytesOverTheElementSize) {
  // 5 bytes of 16-bit elements: two elements, the odd byte unread.
  const std::string bytes = std::string("\x05\0\0\0\0\0\0\0", 8) + "\x01\x02\x03\x04\x05" +
                            std::string(3, '\0');
  SimpleArray<unsigned short> wide;
  // An 8-byte length, 5 data bytes and 3 of padding make 16, whatever the element size.
  EXPECT_EQ(wide.Load(ChunkOf(bytes)), 16u);
  EXPECT_EQ(wide.size(), 2u);
  // Element 1 is made of bytes 03 and 04, low byte first.
  EXPECT_EQ(wide.at(1), 0x0403);
  SimpleArray<unsigned char> narrow;
  EXPECT_EQ(narrow.Load(ChunkOf(bytes)), 16u);
  EXPECT_EQ(narrow.size(), 5u);
  EXPECT_EQ(narrow.at(4), 5);

  LogCapture log;
  // Twelve bytes hold four of the five data bytes; fourteen hold all five but one of the three
  // padding bytes.
  EXPECT_EQ(narrow.Load(ChunkOf(bytes.substr(0, 12))), 0u);
  EXPECT_EQ(narrow.Load(ChunkOf(bytes.substr(0, 14))), 0u) << "the padding is part of the item";
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Failed to read edge chunk.", "Failed to read edge chunk."));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
