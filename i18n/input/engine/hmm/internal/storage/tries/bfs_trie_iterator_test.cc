/*
 * Exercises the breadth-first trie iterator on small tries over the letters a, b and c, along with
 * the status holder that its wildcard form uses. A test fills the trie, takes an iterator, feeds
 * it lattice edges and then lists the entries at a vertex or reads one status by number. Statuses
 * at a vertex grow out of those at the edge's start vertex, so an edge has to be added after the
 * edges that lead into its start.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/tries/da_trie.h"
#include "i18n/input/engine/hmm/internal/storage/tries/trie_search_status_holder.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every edge built here counts as one input unit, however long its text is; the prefix test
// depends on that count.
BFSIteratorInput Edge(uint32_t from, int32_t to, absl::string_view text, float weight = 0,
                      int32_t edge_id = 0) {
  BFSIteratorInput input;
  input.from = from;
  input.to = to;
  input.text = text;
  input.weight = weight;
  input.edge_id = edge_id;
  input.input_units = 1;
  return input;
}

// Packs a status number with the vertex in the low 16 bits and the slot above it: slot 5 at vertex
// 3 is 5 * 65536 + 3 = 327683.
unsigned StatusId(int vertex, int index) { return static_cast<unsigned>(index) * 65536u + vertex; }

class BFSTrieIteratorTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(trie_.Initialize("abc", '?')); }

  void AddKeys(std::initializer_list<const char*> keys) {
    for (const char* key : keys) ASSERT_TRUE(trie_.AddKeyValue(key, 1, nullptr, nullptr));
  }

  // The caller owns the iterator. It reads trie_ in place, so it must not outlive the fixture.
  scoped_destroyable_ptr<TrieInterface::BFSIterator> Iterator(
      TrieInterface::LookupType type = TrieInterface::kExactMatch, int wildcard = -1) {
    TrieInterface::BFSIteratorOptions options;
    options.lookup_type = type;
    options.wildcard_char = wildcard;
    return scoped_destroyable_ptr<TrieInterface::BFSIterator>(trie_.GetBFSIterator(options));
  }

  // (key, exact) of every entry at the vertex.
  static std::vector<std::string> Entries(TrieInterface::BFSIterator* it, int vertex) {
    std::vector<std::string> keys;
    for (it->PrepareEntries(vertex); !it->Done(); it->Next()) {
      std::string key;
      EXPECT_TRUE(it->GetKey(&key));
      // A plus sign marks a key that is longer than the path's text, such as "abc+" for the path
      // "ab".
      keys.push_back(key + (it->IsKeyExactMatch() ? "" : "+"));
    }
    return keys;
  }

  DATrie trie_;
};

TEST_F(BFSTrieIteratorTest, VertexKeepsTheThousandBestStatuses) {
  AddKeys({"a"});
  auto it = Iterator();
  std::vector<float> weights;
  for (int i = 0; i < 1500; ++i) {
    // 7919 shares no factor with 1500, so the weights are 0 to 1499, each once, in scrambled
    // order. The best thousand are therefore 500 to 1499.
    const float w = static_cast<float>((i * 7919) % 1500);
    weights.push_back(w);
    it->Add(Edge(0, 1, "a", w));
  }
  std::sort(weights.begin(), weights.end(), std::greater<float>());
  const std::vector<float> best(weights.begin(), weights.begin() + 1000);
  auto kept = [&] {
    std::vector<float> got;
    float w;
    // Slots are filled without gaps, so the first failed lookup ends the list. The weights are
    // sorted afterwards because slot order is not part of the contract tested here.
    for (int i = 0; it->GetPathWeight(StatusId(1, i), &w); ++i) got.push_back(w);
    std::sort(got.begin(), got.end(), std::greater<float>());
    return got;
  };
  EXPECT_EQ(kept(), best);
  // One equal to the lowest kept weight does not enter.
  BFSIteratorInput tie = Edge(0, 1, "a", best.back(), 77);
  it->Add(tie);
  EXPECT_EQ(kept(), best);
  std::vector<lib::lattice::EdgeStub> path;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(it->GetReversedLatticeEdgePath(StatusId(1, i), &path));
    // The other edges carry the default id 0, so an id of 77 would betray that the tie with weight
    // 500 had pushed one of them out.
    EXPECT_NE(path[0].index, 77u);
  }
  EXPECT_EQ(Entries(it.get(), 1).size(), 1000u);
}

TEST_F(BFSTrieIteratorTest, ThreeEdgePathComesBackLastEdgeFirst) {
  AddKeys({"abc"});
  auto it = Iterator();
  // Distinct ids and weights let the checks below tell the three edges apart and add up their
  // weights.
  it->Add(Edge(0, 1, "a", -1, 10));
  it->Add(Edge(1, 2, "b", -2, 11));
  it->Add(Edge(2, 3, "c", -3, 12));
  it->PrepareEntries(3);
  ASSERT_FALSE(it->Done());
  unsigned status;
  ASSERT_TRUE(it->GetStatusId(&status));
  std::vector<lib::lattice::EdgeStub> path;
  ASSERT_TRUE(it->GetReversedLatticeEdgePath(status, &path));
  ASSERT_EQ(path.size(), 3u);
  EXPECT_EQ(path[0].vertex, 3);
  EXPECT_EQ(path[0].index, 12u);
  EXPECT_EQ(path[1].vertex, 2);
  EXPECT_EQ(path[1].index, 11u);
  EXPECT_EQ(path[2].vertex, 1);
  EXPECT_EQ(path[2].index, 10u);
  lib::lattice::Range range;
  ASSERT_TRUE(it->GetPathRange(status, &range));
  EXPECT_EQ(range, lib::lattice::Range(0, 3));
  float weight;
  ASSERT_TRUE(it->GetPathWeight(status, &weight));
  EXPECT_EQ(weight, -6);
  EXPECT_EQ(it->GetInputEdgeCount(status), 3);
  // Vertex 3 has no slot 5. The failed call must also empty path, which still holds the three
  // stubs from above.
  EXPECT_FALSE(it->GetReversedLatticeEdgePath(StatusId(3, 5), &path));
  EXPECT_THAT(path, IsEmpty());
  EXPECT_FALSE(it->GetPathWeight(StatusId(9, 0), &weight));
}

TEST_F(BFSTrieIteratorTest, EpsilonStartsAStatusOnlyAtVertexZero) {
  AddKeys({"a"});
  auto it = Iterator();
  float weight;
  it->Add(Edge(0, 1, "", -1));
  EXPECT_TRUE(it->GetPathWeight(StatusId(1, 0), &weight));
  // No status has reached vertex 3, and an empty text may not start one there, so vertex 4 stays
  // empty.
  it->Add(Edge(3, 4, "", -1));
  EXPECT_FALSE(it->GetPathWeight(StatusId(4, 0), &weight));
  // The status from the epsilon edge continues with text.
  it->Add(Edge(1, 2, "a", -1));
  // The key comes twice: once through the epsilon status at vertex 1 and once from a fresh start
  // at the root there.
  EXPECT_THAT(Entries(it.get(), 2), ElementsAre("a", "a"));
}

TEST_F(BFSTrieIteratorTest, WildcardPatternFindsTwoByteKeysInByteOrder) {
  AddKeys({"b", "ac", "ab"});
  auto it = Iterator(TrieInterface::kExactMatch, '?');
  it->Add(Edge(0, 1, "??"));
  EXPECT_THAT(Entries(it.get(), 1), ElementsAre("ab", "ac"));
  // No key has three bytes, so the statuses from vertex 1 die out and just the fresh start at the
  // root yields an entry. It also reaches the node for "a", which holds no value.
  it->Add(Edge(1, 2, "?"));
  EXPECT_THAT(Entries(it.get(), 2), ElementsAre("b"));
  // Another wildcard byte than the trie's gives the exact iterator.
  auto exact = Iterator(TrieInterface::kExactMatch, '*');
  exact->Add(Edge(0, 1, "?"));
  EXPECT_TRUE(Entries(exact.get(), 1).empty());
}

TEST_F(BFSTrieIteratorTest, PrefixNeedsEnoughInputUnits) {
  AddKeys({"a", "ab", "abc", "b"});
  TrieInterface::BFSIteratorOptions options;
  options.lookup_type = TrieInterface::kPrefixMatch;
  // The path "a" has one unit and lists exact keys; "ab" has two and may list longer ones.
  options.min_prefix_input_units = 2;
  scoped_destroyable_ptr<TrieInterface::BFSIterator> it(trie_.GetBFSIterator(options));
  it->Add(Edge(0, 1, "a"));
  it->Add(Edge(1, 2, "b"));
  EXPECT_THAT(Entries(it.get(), 1), ElementsAre("a"));
  // The root start "b" has one unit only.
  EXPECT_THAT(Entries(it.get(), 2), ElementsAre("ab", "abc+", "b"));
}

TEST_F(BFSTrieIteratorTest, SeparatorsRootStartsAndResets) {
  AddKeys({"a", "b", "ab"});
  {
    auto it = Iterator();
    it->Add(Edge(0, 1, "a"));
    // The separator at vertex 1 stops "a" from continuing over it, so "ab" is not found, while a
    // fresh start there still is.
    it->SetSeparator(1);
    it->Add(Edge(1, 2, "b"));
    EXPECT_THAT(Entries(it.get(), 2), ElementsAre("b"));
  }
  {
    TrieInterface::BFSIteratorOptions options;
    // With root starts restricted, "b" cannot begin at vertex 1 and just the path from vertex 0
    // remains.
    options.restrict_root_starts = true;
    scoped_destroyable_ptr<TrieInterface::BFSIterator> it(trie_.GetBFSIterator(options));
    it->Add(Edge(0, 1, "a"));
    it->Add(Edge(1, 2, "b"));
    EXPECT_THAT(Entries(it.get(), 2), ElementsAre("ab"));
  }
  {
    auto it = Iterator();
    it->Add(Edge(0, 1, "a"));
    it->Add(Edge(1, 2, "b"));
    it->PrepareEntries(2);
    // Drops the statuses at vertex 2 and ends the running listing. Vertex 1 keeps its status, so
    // adding the second edge again restores both results.
    it->ResetFrom(2);
    EXPECT_TRUE(it->Done());
    EXPECT_TRUE(Entries(it.get(), 2).empty());
    it->Add(Edge(1, 2, "b"));
    EXPECT_THAT(Entries(it.get(), 2), ElementsAre("ab", "b"));
    // Edges that lead nowhere, backwards or out of range change nothing.
    it->Add(Edge(2, 3, "c"));
    it->Add(Edge(2, 1, "a"));
    it->Add(Edge(0, -1, "a"));
    // A vertex of 70000 would not fit the 16 bits that a status number has for it.
    it->Add(Edge(0, 70000, "a"));
    EXPECT_TRUE(Entries(it.get(), 3).empty());
    EXPECT_THAT(Entries(it.get(), 1), ElementsAre("a"));
  }
}

TEST(TrieSearchStatusHolderTest, HoldsOneOrManyAndCopiesDeeply) {
  TrieSearchStatusHolder<unsigned> holder;
  EXPECT_TRUE(holder.empty());
  holder.Add(5);
  // Taken while the holder has a single value, to show that later growth of the source does not
  // reach the copy.
  TrieSearchStatusHolder<unsigned> one = holder;
  holder.Add(9);
  holder.Add(11);
  TrieSearchStatusHolder<unsigned> copy = holder;
  holder.CleanUp();
  EXPECT_TRUE(holder.empty());
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], 5u);
  ASSERT_EQ(copy.size(), 3u);
  EXPECT_EQ(copy[0], 5u);
  EXPECT_EQ(copy[2], 11u);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
