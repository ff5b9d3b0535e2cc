/*
 * Exercises Lattice through its public calls: setting, editing and shrinking the key, inserting
 * chains, resetting costs, recycling pooled nodes and printing paths. BeginValues and EndValues
 * turn the two linked lists at a byte position into vectors, so a test checks membership and order
 * at once, while MakeNode draws nodes from the lattice's own pool. Tests call SetKey before
 * inserting, because positions are byte offsets into that key and BOS and EOS come into being with
 * it. The node chosen for debug display is set on the class, not on one lattice, so the test that
 * sets it also clears it.
 */
#include "i18n/cjk/ja/i18n_kenro/converter/lattice.h"

#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace i18n_kenro {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The values of a begin (end) list, front to back.
std::vector<std::string> BeginValues(const Lattice& lattice, size_t pos) {
  std::vector<std::string> out;
  // Follows the same link MakeNode uses to build a chain; a position without nodes gives an empty
  // vector.
  for (const Node* n = lattice.begin_nodes(pos); n != nullptr; n = n->bnext) out.push_back(n->value);
  return out;
}
std::vector<std::string> EndValues(const Lattice& lattice, size_t pos) {
  std::vector<std::string> out;
  for (const Node* n = lattice.end_nodes(pos); n != nullptr; n = n->enext) out.push_back(n->value);
  return out;
}

// A node covering `key`, named `value`.
Node* MakeNode(Lattice* lattice, const std::string& key, const std::string& value,
               Node* bnext = nullptr) {
  // The node belongs to the lattice's pool, so no test deletes it, and a later SetKey may hand it
  // out again. Its positions stay 0 until Insert sets them.
  Node* node = lattice->NewNode();
  node->key = key;
  node->value = value;
  node->bnext = bnext;
  return node;
}

// BOS is filed in an end list and EOS in a begin list, so with a key of length 0 both sit at
// position 0 without sharing a list.
TEST(LatticeTest, EmptyKeyHasBosAndEosAtZero) {
  Lattice lattice;
  EXPECT_FALSE(lattice.has_lattice());
  lattice.SetKey("");
  ASSERT_TRUE(lattice.has_lattice());
  const Node* bos = lattice.end_nodes(0);
  const Node* eos = lattice.begin_nodes(0);
  ASSERT_NE(bos, nullptr);
  ASSERT_NE(eos, nullptr);
  EXPECT_EQ(bos, lattice.bos_nodes());
  EXPECT_EQ(eos, lattice.eos_nodes());
  EXPECT_EQ(bos->value, "BOS");
  EXPECT_EQ(bos->node_type, Node::BOS_NODE);
  EXPECT_EQ(eos->value, "EOS");
  EXPECT_EQ(eos->node_type, Node::EOS_NODE);
  EXPECT_EQ(eos->begin_pos, 0);
  EXPECT_EQ(bos->bnext, nullptr);
  EXPECT_EQ(eos->bnext, nullptr);
}

// Positions count bytes, not characters: three kana of three UTF-8 bytes each put EOS at 9.
TEST(LatticeTest, EosAtTheKeyLength) {
  Lattice lattice;
  lattice.SetKey("きょう");
  const Node* eos = lattice.eos_nodes();
  ASSERT_EQ(eos, lattice.begin_nodes(9));
  EXPECT_EQ(eos->begin_pos, 9);
  EXPECT_EQ(eos->end_pos, 9);
  EXPECT_EQ(eos->rid, 0);
  EXPECT_EQ(eos->wcost, 0);
  EXPECT_EQ(lattice.begin_nodes(0), nullptr);
}

// Insert takes a whole chain joined by bnext, files every node of it under one start, and derives
// each end from the node's own key length.
TEST(LatticeTest, InsertLinksChainsBothWays) {
  Lattice lattice;
  lattice.SetKey("abcd");
  lattice.Insert(0, MakeNode(&lattice, "ab", "first", MakeNode(&lattice, "abc", "second")));
  Node* later = MakeNode(&lattice, "a", "later");
  // Leftover search results are planted here to show that Insert clears cost, prev and next, while
  // forced_prev, a constraint on the node rather than a result, stays.
  later->cost = 77;
  later->prev = later->next = lattice.bos_nodes();
  later->forced_prev = lattice.bos_nodes();
  lattice.Insert(0, later);
  // The later chain comes first; each chain keeps its order.
  EXPECT_THAT(BeginValues(lattice, 0), ElementsAre("later", "first", "second"));
  EXPECT_THAT(EndValues(lattice, 1), ElementsAre("later"));
  EXPECT_THAT(EndValues(lattice, 2), ElementsAre("first"));
  EXPECT_THAT(EndValues(lattice, 3), ElementsAre("second"));
  EXPECT_EQ(later->begin_pos, 0);
  EXPECT_EQ(later->end_pos, 1);
  EXPECT_EQ(later->cost, 0);
  EXPECT_EQ(later->prev, nullptr);
  EXPECT_EQ(later->next, nullptr);
  EXPECT_EQ(later->forced_prev, lattice.bos_nodes());

  // A key running past the input ends at the key length, beside EOS's start.
  lattice.Insert(2, MakeNode(&lattice, "cdefg", "long"));
  // 2 + 5 bytes would give 7, which is cut to the key length 4.
  EXPECT_EQ(lattice.begin_nodes(2)->end_pos, 4);
  EXPECT_THAT(EndValues(lattice, 4), ElementsAre("long"));
  EXPECT_THAT(BeginValues(lattice, 4), ElementsAre("EOS"));
  // Even at the key length a node may be inserted. It goes in front of EOS, and its end, 4 + 1, is
  // cut back to 4, so it begins and ends at the same position.
  lattice.Insert(4, MakeNode(&lattice, "z", "at end"));
  EXPECT_THAT(BeginValues(lattice, 4), ElementsAre("at end", "EOS"));
  EXPECT_THAT(EndValues(lattice, 4), ElementsAre("at end", "long"));
}

// A node survives an edit only if it ends within the prefix that the old and new keys share; here
// that is "abc", 3 bytes.
TEST(LatticeTest, UpdateKeyEditsTheTailOrRebuilds) {
  Lattice lattice;
  lattice.SetKey("abcd");
  lattice.Insert(0, MakeNode(&lattice, "ab", "ab"));
  lattice.Insert(2, MakeNode(&lattice, "cd", "cd"));
  lattice.Insert(2, MakeNode(&lattice, "c", "c"));
  lattice.SetCacheInfo(0, 4);
  lattice.SetCacheInfo(2, 1);
  lattice.UpdateKey("abcz");
  EXPECT_EQ(lattice.key(), "abcz");
  // abc survives with its nodes inside it; cd reached past it.
  EXPECT_THAT(BeginValues(lattice, 0), ElementsAre("ab"));
  EXPECT_THAT(BeginValues(lattice, 2), ElementsAre("c"));
  EXPECT_THAT(EndValues(lattice, 3), ElementsAre("c"));
  EXPECT_THAT(BeginValues(lattice, 3), IsEmpty());
  EXPECT_THAT(EndValues(lattice, 4), IsEmpty());
  EXPECT_THAT(BeginValues(lattice, 4), ElementsAre("EOS"));
  EXPECT_EQ(lattice.eos_nodes()->begin_pos, 4);
  EXPECT_THAT(EndValues(lattice, 0), ElementsAre("BOS"));
  // The cached length 4 at position 0 is cut to the 3 bytes that survive. At position 2 a length
  // of 1 ends at 3, still inside the prefix, and is left alone.
  EXPECT_EQ(lattice.cache_info(0), 3u);
  EXPECT_EQ(lattice.cache_info(2), 1u);
  EXPECT_EQ(lattice.cache_info(3), 0u);

  // The first byte differs, so no prefix is shared and both nodes and cache lengths go.
  lattice.UpdateKey("xbcz");
  EXPECT_EQ(lattice.key(), "xbcz");
  EXPECT_THAT(BeginValues(lattice, 0), IsEmpty());
  EXPECT_THAT(BeginValues(lattice, 2), IsEmpty());
  EXPECT_EQ(lattice.cache_info(0), 0u);
  EXPECT_THAT(BeginValues(lattice, 4), ElementsAre("EOS"));
}

TEST(LatticeTest, UpdateKeyKeepsWholeCharacters) {
  Lattice lattice;
  // 7 bytes; "xあう" shares 6 bytes but only 4 of whole characters.
  lattice.SetKey("xあい");
  // The last characters of the two keys both start with E3 81, so this node ends at byte 6, inside
  // the shared bytes but past the last whole shared character, which ends at 4. It must be
  // dropped, whereas "あ", covering 1 to 4, stays.
  lattice.Insert(4, MakeNode(&lattice, "\xE3\x81", "two bytes"));
  lattice.Insert(1, MakeNode(&lattice, "あ", "a"));
  lattice.UpdateKey("xあう");
  EXPECT_EQ(lattice.key(), "xあう");
  EXPECT_THAT(BeginValues(lattice, 1), ElementsAre("a"));
  EXPECT_THAT(BeginValues(lattice, 4), IsEmpty());
  EXPECT_THAT(BeginValues(lattice, 7), ElementsAre("EOS"));
}

// Comparing the EOS pointer, not just its position, shows that the lattice was left in place
// rather than rebuilt.
TEST(LatticeTest, ShrinkKeyToItsLengthChangesNothing) {
  Lattice lattice;
  lattice.SetKey("abc");
  lattice.Insert(1, MakeNode(&lattice, "bc", "bc"));
  const Node* eos = lattice.eos_nodes();
  lattice.ShrinkKey(3);
  EXPECT_EQ(lattice.eos_nodes(), eos);
  EXPECT_THAT(BeginValues(lattice, 1), ElementsAre("bc"));
  EXPECT_EQ(lattice.key(), "abc");
}

TEST(LatticeTest, UpdateKeyRebuildsPastTheNodeLimit) {
  Lattice lattice;
  lattice.SetKey("abcd");
  lattice.Insert(0, MakeNode(&lattice, "ab", "ab"));
  // BOS, EOS and "ab" make 3 nodes, over the limit of 2. The node "ab" lies inside the shared
  // prefix "abc" and would otherwise survive, so its absence proves the rebuild.
  lattice.node_allocator()->set_max_nodes_size(2);
  lattice.UpdateKey("abcz");
  EXPECT_THAT(BeginValues(lattice, 0), IsEmpty());
}

// Unflagged nodes must be unlinked from both lists wherever they stand in them, without losing the
// flagged node or BOS and EOS.
TEST(LatticeTest, ResetNodeCostKeepsFlaggedNodes) {
  Lattice lattice;
  lattice.SetKey("abc");
  Node* kept = MakeNode(&lattice, "ab", "kept");
  kept->flags = Node::KEEP_ON_RESET;
  kept->wcost = 900;
  kept->base_wcost = 100;
  Node* dropped_last = MakeNode(&lattice, "a", "dropped");
  // The kept node is last in its chain and shares its range with a dropped one, so the heads of
  // both its begin list and its end list have to move.
  lattice.Insert(0, MakeNode(&lattice, "abc", "dropped", MakeNode(&lattice, "ab", "dropped",
                                                                     kept)));
  lattice.Insert(0, dropped_last);
  lattice.Insert(1, MakeNode(&lattice, "bc", "dropped"));
  lattice.ResetNodeCost();
  EXPECT_THAT(BeginValues(lattice, 0), ElementsAre("kept"));
  EXPECT_THAT(BeginValues(lattice, 1), IsEmpty());
  EXPECT_THAT(BeginValues(lattice, 3), ElementsAre("EOS"));
  EXPECT_THAT(EndValues(lattice, 0), ElementsAre("BOS"));
  EXPECT_THAT(EndValues(lattice, 1), IsEmpty());
  EXPECT_THAT(EndValues(lattice, 2), ElementsAre("kept"));
  EXPECT_THAT(EndValues(lattice, 3), IsEmpty());
  // The word cost returns from 900 to the base_wcost of 100.
  EXPECT_EQ(kept->wcost, 100);
}

// Nodes are dirtied, returned by a new SetKey and taken again; every field set in the first loop
// must read as fresh in the second.
TEST(LatticeTest, NodesComeFreshFromThePool) {
  Lattice lattice;
  lattice.SetKey("a");
  std::set<Node*> nodes;
  // A chunk of 1024 hands out 1023 single nodes before the pool moves on, so 3000 nodes cross into
  // a third chunk. The set would come out smaller if any node were handed out twice.
  for (int i = 0; i < 3000; ++i) {
    Node* node = lattice.NewNode();
    node->key = "used";
    node->wcost = 5;
    node->flags = 0x40;
    node->bnext = node;
    nodes.insert(node);
  }
  EXPECT_EQ(nodes.size(), 3000u);
  // The two extra nodes are BOS and EOS, which come from the same pool; after the next SetKey they
  // are the only ones counted.
  EXPECT_EQ(lattice.node_allocator()->node_count(), 3002u);
  lattice.SetKey("b");
  EXPECT_EQ(lattice.node_allocator()->node_count(), 2u);
  for (int i = 0; i < 3000; ++i) {
    const Node* node = lattice.NewNode();
    ASSERT_TRUE(node->key.empty() && node->wcost == 0 && node->flags == 0 &&
                node->bnext == nullptr)
        << i;
  }
}

// The best path is found by walking prev back from EOS, so the test fills in costs and links by
// hand instead of running a search.
TEST(LatticeTest, DebugStringFollowsThePath) {
  Lattice lattice;
  EXPECT_EQ(lattice.DebugString(), "");
  lattice.SetKey("ab");
  Node* a = MakeNode(&lattice, "a", "A");
  Node* b = MakeNode(&lattice, "b", "B");
  Node* lost = MakeNode(&lattice, "a", "L");
  lattice.Insert(0, a);
  lattice.Insert(0, lost);
  lattice.Insert(1, b);
  // The printed "con" is cost minus the predecessor's cost minus wcost: 15 - 0 - 10 = 5 for A, 50
  // - 15 - 20 = 15 for B and 52 - 50 - 0 = 2 for EOS.
  a->lid = 3;
  a->rid = 4;
  a->wcost = 10;
  a->cost = 15;
  a->prev = lattice.bos_nodes();
  lost->cost = 40;
  lost->prev = lattice.bos_nodes();
  b->wcost = 20;
  b->cost = 50;
  b->prev = a;
  Node* eos = lattice.eos_nodes();
  eos->cost = 52;
  eos->prev = b;
  const std::string path =
      "[con:0][lid:0]\"BOS\"[wcost:0][cost:0][rid:0]"
      "[con:5][lid:3]\"A\"[wcost:10][cost:15][rid:4]"
      "[con:15][lid:0]\"B\"[wcost:20][cost:50][rid:0]"
      "[con:2][lid:0]\"EOS\"[wcost:0][cost:52][rid:0]";
  EXPECT_EQ(lattice.DebugString(), "Best path: " + path + "\n");

  // Selects the node by begin, end and value. L covers the same byte as A but is not on the best
  // path, so the printer adds its path and the one that beat it; the 20 is the wcost of B, the
  // node both would connect to.
  Lattice::SetDebugDisplayNode(0, 1, "L");
  EXPECT_EQ(lattice.DebugString(),
            "Best path: " + path + "\n" +
                "The path [con:0][lid:0]\"BOS\"[wcost:0][cost:0][rid:0]"
                "[con:40][lid:0]\"L\"[wcost:0][cost:40][rid:0]"
                " ( + connection cost + wcost: 20)\n"
                "was defeated by the path [con:0][lid:0]\"BOS\"[wcost:0][cost:0][rid:0]"
                "[con:5][lid:3]\"A\"[wcost:10][cost:15][rid:4]"
                " connecting to the node [con:15][lid:0]\"B\"[wcost:20][cost:50][rid:0]\n");
  // The selection would otherwise carry over to other lattices.
  Lattice::ResetDebugDisplayNode();
  EXPECT_EQ(lattice.DebugString(), "Best path: " + path + "\n");
}

}  // namespace
}  // namespace i18n_kenro
