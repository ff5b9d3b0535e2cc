/*
 * Checks the lattice through its two views of the same edges: the bounded in-edge containers and
 * the connectivity bitmaps. Most tests add edges through a fixture with room for two in-edges per
 * vertex, then reset, compact or overfill the lattice and compare both views. The views may differ
 * by design, since an edge dropped for lack of room still counts as a connection. The last tests
 * cover the ordering of in-edges and the iteration over out-edges.
 */
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"

#include <stdint.h>

#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/lib/lattice/scored_edge.h"

namespace i18n_input::engine::lib::lattice {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

using TestLattice = Lattice<ScoredEdge, ScoredEdgeComparator>;

class LatticeTest : public ::testing::Test {
 protected:
  // The capacity has to be set before edges arrive, because a container keeps the one it was
  // created with.
  void SetUp() override { lattice_.set_max_in_edge_num(2); }

  void Add(int s, int t, float score = 0) {
    // A failed ASSERT returns from this helper but not from the calling test, so the message names
    // the edge.
    ASSERT_TRUE(lattice_.AddEdge(ScoredEdge(s, t, score))) << s << "->" << t;
  }
  std::vector<float> InScores(int v) const {
    std::vector<float> scores;
    for (size_t i = 0; i < lattice_.in_edge_size(v); ++i) {
      scores.push_back(lattice_.in_edge_at(v, i).score);
    }
    return scores;
  }

  TestLattice lattice_;
};

TEST_F(LatticeTest, ChainsOfEdgesAreReachableButNotDirect) {
  Add(0, 2);
  Add(2, 5);
  const VertexConnectivityBitmaps& b = lattice_.bitmaps();
  EXPECT_TRUE(b.IsReachable(0, 5));
  // A vertex counts as reaching itself, though it has no edge to itself.
  EXPECT_TRUE(b.IsReachable(5, 5));
  EXPECT_FALSE(b.HasEdge(0, 5));
  EXPECT_FALSE(b.IsReachable(5, 2));
  EXPECT_TRUE(b.HasEdge(0, 2));
  // Vertex 1 exists because 0->2 passed over it, but it has no edges; with no in-edges its
  // smallest start below is kMaxVertexIndex.
  EXPECT_FALSE(b.IsReachable(1, 5));
  EXPECT_FALSE(b.IsReachable(0, 6));
  EXPECT_FALSE(b.IsReachable(-1, 5));
  EXPECT_EQ(lattice_.vertex_size(), 6u);
  EXPECT_EQ(b.SmallestStartVertex(5), 2);
  EXPECT_EQ(b.SmallestStartVertex(1), kMaxVertexIndex);
}

TEST_F(LatticeTest, ReachabilityCrossesWordBoundaries) {
  // Bits of vertices 60..70 straddle the first 64-bit word.
  for (int v = 60; v < 70; ++v) Add(v, v + 1);
  EXPECT_TRUE(lattice_.bitmaps().IsReachable(60, 70));
  // Vertex 63 has the last bit of the first word and 64 the first bit of the second, so this
  // single edge crosses the boundary.
  EXPECT_TRUE(lattice_.bitmaps().IsReachable(63, 64));
  EXPECT_FALSE(lattice_.bitmaps().IsReachable(59, 70));
}

TEST_F(LatticeTest, RefusedEdgesChangeNothing) {
  Add(0, 1);
  // A loop, a backward edge and a negative start. The last two end at vertex 2, so a lattice that
  // grew before checking would show a size of 3.
  for (auto [s, t] : std::vector<std::pair<int, int>>{{1, 1}, {3, 2}, {-1, 2}}) {
    EXPECT_FALSE(lattice_.AddEdge(ScoredEdge(s, t, 0))) << s << "->" << t;
  }
  EXPECT_EQ(lattice_.vertex_size(), 2u);
  EXPECT_EQ(lattice_.bitmaps().size(), 2u);
  EXPECT_FALSE(lattice_.bitmaps().HasEdge(1, 1));
}

TEST_F(LatticeTest, AnEdgeTheFullContainerDropsStillCountsForConnectivity) {
  Add(2, 3, -1);
  Add(1, 3, -2);
  // AddEdge still returns true for this edge, so its result does not tell whether the edge was
  // kept.
  Add(0, 3, -5);  // worse than both kept edges
  EXPECT_THAT(InScores(3), UnorderedElementsAre(-1, -2));
  EXPECT_TRUE(lattice_.bitmaps().HasEdge(0, 3));
  EXPECT_EQ(lattice_.bitmaps().SmallestStartVertex(3), 0);
}

TEST_F(LatticeTest, ResetFromForgetsLaterVertices) {
  Add(0, 2);
  Add(2, 5);
  // This edge ends before the last vertex, 5. The lattice accepts that, unlike the best path
  // recorders.
  Add(1, 3);
  lattice_.ResetFrom(9);
  EXPECT_EQ(lattice_.vertex_size(), 6u);
  // Vertices 0 to 2 remain. Asking for the in-edges of the removed vertex 3 is still allowed and
  // gives 0.
  lattice_.ResetFrom(3);
  EXPECT_EQ(lattice_.vertex_size(), 3u);
  EXPECT_EQ(lattice_.in_edge_size(3), 0u);
  EXPECT_FALSE(lattice_.bitmaps().HasEdge(1, 3));
  EXPECT_FALSE(lattice_.bitmaps().IsReachable(0, 5));
  EXPECT_TRUE(lattice_.bitmaps().HasEdge(0, 2));
  // The forgotten vertices come back fresh.
  Add(2, 4);
  // Vertex 4 is now reached from 2, and through it from 0; vertex 1 has no edge to either.
  EXPECT_FALSE(lattice_.bitmaps().IsReachable(1, 4));
  EXPECT_TRUE(lattice_.bitmaps().IsReachable(0, 4));
}

TEST_F(LatticeTest, CompactDropsDeadVerticesInsideTheRangeOnly) {
  // 0->1->2->4 and a dead branch 1->3.
  Add(0, 1);
  Add(1, 2);
  Add(1, 3);
  Add(2, 4);
  // Vertex 3 has no way to 4, so its in-edge leaves the container and the bitmaps alike. Vertices
  // 1 and 2 lie on the path to 4 and stay.
  lattice_.Compact(0, 4);
  EXPECT_EQ(lattice_.in_edge_size(3), 0u);
  EXPECT_FALSE(lattice_.bitmaps().HasEdge(1, 3));
  EXPECT_EQ(lattice_.bitmaps().SmallestStartVertex(3), kMaxVertexIndex);
  EXPECT_EQ(lattice_.in_edge_size(2), 1u);
  EXPECT_EQ(lattice_.in_edge_size(1), 1u);
  EXPECT_EQ(lattice_.in_edge_size(4), 1u);
}

TEST_F(LatticeTest, CompactKeepsTheRangeBoundaries) {
  // 1 and 2 are dead ends beside 0->3.
  Add(0, 1);
  Add(0, 2);
  Add(0, 3);
  lattice_.Compact(1, 1);  // nothing lies strictly between 1 and 2
  EXPECT_EQ(lattice_.in_edge_size(1), 1u);
  lattice_.Compact(0, 1);  // drops 1, keeps min(b + 1, last) = 2
  EXPECT_EQ(lattice_.in_edge_size(1), 0u);
  EXPECT_EQ(lattice_.in_edge_size(2), 1u);
  // The upper boundary is min(3 + 1, 3) = 3, so vertices 1 and 2 are examined; vertex 2 has no
  // edge to 3 and loses its in-edge.
  lattice_.Compact(0, 3);  // drops 2, keeps the last vertex
  EXPECT_EQ(lattice_.in_edge_size(2), 0u);
  EXPECT_EQ(lattice_.in_edge_size(3), 1u);
  EXPECT_TRUE(lattice_.bitmaps().HasEdge(0, 3));
}

TEST_F(LatticeTest, MutableInEdgeAtIsNullOutsideTheKeptEdges) {
  Add(0, 2, -1);
  EXPECT_NE(lattice_.mutable_in_edge_at(2, 0), nullptr);
  EXPECT_EQ(lattice_.mutable_in_edge_at(2, 1), nullptr);
  // Vertex 1 exists but has no in-edges, while vertex 3 in the next check lies past the end; both
  // give null.
  EXPECT_EQ(lattice_.mutable_in_edge_at(1, 0), nullptr);
  EXPECT_EQ(lattice_.mutable_in_edge_at(3, 0), nullptr);
  EXPECT_EQ(lattice_.mutable_in_edge_at(-1, 0), nullptr);
  // The pointer refers to the kept edge itself, so the new score is visible through the lattice.
  lattice_.mutable_in_edge_at(2, 0)->score = 4;
  EXPECT_THAT(InScores(2), ElementsAre(4));
}

TEST_F(LatticeTest, CapacityChangesOnlyLaterContainers) {
  Add(0, 1, -1);
  lattice_.set_max_in_edge_num(0);
  Add(0, 2, -1);
  lattice_.set_max_in_edge_num(3);
  // The container of vertex 1 was made with room for 2, so the later limit of 3 does not help it:
  // three edges are offered and two stay.
  Add(0, 1, -2);
  Add(0, 1, -3);
  EXPECT_EQ(lattice_.in_edge_size(1), 2u);
  EXPECT_EQ(lattice_.in_edge_size(2), 0u);
  // Vertex 2 kept no edge but still counts as a vertex, giving 0, 1 and 2.
  EXPECT_EQ(lattice_.vertex_size(), 3u);
}

TEST_F(LatticeTest, ExtractTopInEdgesPutsTheBestFirst) {
  lattice_.set_max_in_edge_num(4);
  Add(0, 5, -4);
  Add(1, 5, -1);
  Add(2, 5, -3);
  Add(3, 5, -2);
  // The two best of four must fill positions 0 and 1; the check leaves their order between
  // themselves open.
  lattice_.ExtractTopInEdges(5, 2);
  EXPECT_THAT(
      std::vector<float>({lattice_.in_edge_at(5, 0).score, lattice_.in_edge_at(5, 1).score}),
      UnorderedElementsAre(-1, -2));
  lattice_.ExtractTopInEdges(4, 2);  // no edges: nothing to do
}

TEST_F(LatticeTest, OutEdgeIteratorVisitsTheEdgesLeavingAVertex) {
  lattice_.set_max_in_edge_num(4);
  Add(0, 1, -1);
  Add(1, 2, -1);
  Add(0, 2, -2);
  Add(1, 3, -3);  // 3 is a dead end
  Add(2, 4, -1);
  Add(0, 4, -5);
  struct Case {
    int start, limit;
    bool reach_limit;
    std::vector<int> ends;
  };
  // The limit is inclusive: {0, 2} visits the edge to 2. With reach_limit set, the edge 1->3 is
  // skipped because 3 cannot reach 4. Limits beyond the last vertex, 9 and kMaxVertexIndex, are
  // allowed.
  for (const Case& c : std::vector<Case>{{0, 4, false, {1, 2, 4}},
                                         {1, 4, false, {2, 3}},
                                         {1, 4, true, {2}},
                                         {0, 2, false, {1, 2}},
                                         {0, 0, false, {}},
                                         {4, 9, false, {}},
                                         {0, kMaxVertexIndex, false, {1, 2, 4}}}) {
    std::vector<int> ends;
    TestLattice::OutEdgeIterator it(lattice_, c.start, c.limit, c.reach_limit);
    // The iterator starts before the first edge, so Next() must run once before Done() or edge()
    // is consulted.
    for (it.Next(); !it.Done(); it.Next()) {
      EXPECT_EQ(it.edge().start_vertex, c.start);
      ends.push_back(it.edge().end_vertex);
    }
    EXPECT_EQ(ends, c.ends) << c.start << " to " << c.limit << " reach " << c.reach_limit;
  }
}

}  // namespace
}  // namespace i18n_input::engine::lib::lattice
