/*
 * Runs the path matcher and the stored-path iterator over one small fixed lattice. The matcher
 * walks in-edges backwards from an end vertex, asking an arbiter which edges to follow and handing
 * matches to a delegate; the tests pair it with the range arbiter and first-path saver, or with
 * local classes that record each match. Results depend on the order of in-edge positions, which
 * SetUp fixes. The iterator tests save positions in buckets and read them back through a path
 * reference.
 */
#include "i18n/input/engine/hmm/lib/lattice/lattice_path.h"

#include <stdint.h>

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/lib/lattice/scored_edge.h"

namespace i18n_input::engine::lib::lattice {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using TestLattice = Lattice<ScoredEdge, ScoredEdgeComparator>;

// An input-like lattice over vertices 0..4:
//   0->1 (-1), 1->2 (-1), 0->2 (-0.5), 2->3 (-1), 3->4 (-1), 2->4 (-3), 1->4 (-4)
// so vertex 2 keeps 0->2 before 1->2, vertex 4 keeps 3->4, 2->4, 1->4.
class LatticePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Vertex 4 receives the most in-edges, three, so a capacity of 4 drops none of them.
    lattice_.set_max_in_edge_num(4);
    for (const ScoredEdge& e :
         {ScoredEdge(0, 1, -1), ScoredEdge(1, 2, -1), ScoredEdge(0, 2, -0.5), ScoredEdge(2, 3, -1),
          ScoredEdge(3, 4, -1), ScoredEdge(2, 4, -3), ScoredEdge(1, 4, -4)}) {
      ASSERT_TRUE(lattice_.AddEdge(e));
    }
    // Sorted best first, as the decoders keep their in-edges.
    for (int v = 1; v <= 4; ++v) lattice_.ExtractTopInEdges(v, 1);
  }

  // The spans of the first path that covers the range, from the start.
  std::vector<std::string> FirstCover(Range range) {
    // The arbiter and saver must outlive the matcher's use of them, because the matcher holds bare
    // pointers.
    PathRangeArbiter<ScoredEdge> arbiter(range);
    FirstMatchedPathSaver<TestLattice> saver;
    LatticePathMatcher<TestLattice, void*> matcher(&lattice_, &saver, &arbiter);
    matcher.Enumerate(range.end);
    std::vector<std::string> spans;
    // The saver holds the edge nearest the end first, so a reverse walk gives the spans in reading
    // order.
    for (auto it = saver.path().rbegin(); it != saver.path().rend(); ++it) {
      const ScoredEdge& e = lattice_.in_edge_at(it->vertex, it->index);
      spans.push_back(std::to_string(e.start_vertex) + "-" + std::to_string(e.end_vertex));
    }
    return spans;
  }

  TestLattice lattice_;
};

TEST_F(LatticePathTest, MatcherFindsTheFirstPathCoveringARange) {
  // From vertex 4 the search takes 3->4, 2->3 and then 0->2, which is placed before 1->2, so it
  // stops before trying the longer path through vertex 1.
  EXPECT_THAT(FirstCover(Range(0, 4)), ElementsAre("0-2", "2-3", "3-4"));
  // Here 0->2 is refused because it starts before the range, and the search moves on to its
  // sibling 1->2.
  EXPECT_THAT(FirstCover(Range(1, 4)), ElementsAre("1-2", "2-3", "3-4"));
  EXPECT_THAT(FirstCover(Range(2, 4)), ElementsAre("2-3", "3-4"));
  EXPECT_THAT(FirstCover(Range(0, 1)), ElementsAre("0-1"));
  // An empty range matches nothing: the one edge into 3 starts at 2, before the range begins.
  // Vertex 9 in the next case does not exist, so that enumeration returns at once.
  EXPECT_THAT(FirstCover(Range(3, 3)), IsEmpty());
  EXPECT_THAT(FirstCover(Range(0, 9)), IsEmpty());
}

TEST_F(LatticePathTest, ARangeNoPathCoversGivesNoPath) {
  // Nothing starts at vertex 3 and ends at 2, and 1->3 has no edge chain
  // that ends at 3 from exactly 1... except 1-2-3.
  EXPECT_THAT(FirstCover(Range(1, 3)), ElementsAre("1-2", "2-3"));
  ASSERT_TRUE(lattice_.AddEdge(ScoredEdge(5, 6, 0)));
  // The edge 5->6 is accepted but starts at 5 instead of 4, and vertex 5 has no in-edges to extend
  // the path.
  EXPECT_THAT(FirstCover(Range(4, 6)), IsEmpty());
}

// Records every matched path and can stop after a number of them.
class AllPaths : public LatticePathMatcher<TestLattice, void*>::Delegate {
 public:
  void OnEnumerateStart() override { ++starts; }
  void OnEnumerateEnd() override { ++ends; }
  bool OnPathMatched(void*, const std::vector<EdgeStub>& path) override {
    paths.push_back(path);
    // The path is stored before this test, so an enumeration cut short leaves exactly stop_after
    // paths.
    return static_cast<int>(paths.size()) < stop_after;
  }
  int stop_after = 100;
  int starts = 0, ends = 0;
  std::vector<std::vector<EdgeStub>> paths;
};

// Matches every path that reaches vertex 0.
class ToStartArbiter : public LatticeTraverseArbiter<ScoredEdge, void*> {
 public:
  bool Match(void** result) override {
    *result = nullptr;
    // The stack holds the start vertex of each pushed edge; its top is how far back the path has
    // come.
    return !stack.empty() && stack.back() == 0;
  }
  bool Push(const ScoredEdge& e) override {
    stack.push_back(e.start_vertex);
    ++pushes;
    return true;
  }
  // Push accepts each edge, so the stack grows and shrinks in step with the matcher's path and is
  // not empty here.
  void Pop() override { stack.pop_back(); }
  void Reset() override { stack.clear(); }
  std::vector<int> stack;
  int pushes = 0;
};

TEST_F(LatticePathTest, MatcherEnumeratesEveryPathDepthFirst) {
  AllPaths delegate;
  ToStartArbiter arbiter;
  LatticePathMatcher<TestLattice, void*> matcher(&lattice_, &delegate, &arbiter);
  // Vertex 2 is reached in two ways, vertex 3 in the same two, and vertex 1 in one, which gives 2
  // + 2 + 1 = 5 paths into vertex 4.
  matcher.Enumerate(4);
  // 0-2-3-4, 0-1-2-3-4, 0-2-4, 0-1-2-4, 0-1-4.
  EXPECT_EQ(delegate.paths.size(), 5u);
  EXPECT_EQ(delegate.starts, 1);
  EXPECT_EQ(delegate.ends, 1);

  delegate.paths.clear();
  delegate.stop_after = 2;
  matcher.Enumerate(4);
  EXPECT_EQ(delegate.paths.size(), 2u);
  // The end callback runs after an early stop too, so the count rises from 1 to 2.
  EXPECT_EQ(delegate.ends, 2);
}

TEST_F(LatticePathTest, MatcherCallsNoDelegateBeyondTheLattice) {
  AllPaths delegate;
  ToStartArbiter arbiter;
  LatticePathMatcher<TestLattice, void*> matcher(&lattice_, &delegate, &arbiter);
  matcher.Enumerate(5);
  matcher.Enumerate(-1);
  EXPECT_EQ(delegate.starts, 0);
  matcher.Enumerate(0);  // no in-edges: start and end only
  EXPECT_EQ(delegate.starts, 1);
  EXPECT_EQ(delegate.ends, 1);
  EXPECT_THAT(delegate.paths, IsEmpty());
}

TEST_F(LatticePathTest, IteratorWalksAStoredPathBackwards) {
  // The path 0-2-3-4 stored as in-edge positions, last edge first.
  ObjectSequenceBuckets<int16_t> buckets;
  std::vector<int> indices;
  // The pairs are (end, start), listed from the last edge back, the order in which the iterator
  // reads positions.
  for (auto [end, start] : std::vector<std::pair<int, int>>{{4, 3}, {3, 2}, {2, 0}}) {
    for (size_t i = 0; i < lattice_.in_edge_size(end); ++i) {
      if (lattice_.in_edge_at(end, i).start_vertex == start) indices.push_back(static_cast<int>(i));
    }
  }
  const std::vector<int> noise = {0};
  // Another sequence goes into the same bucket first, so the walk has to honour the offset in the
  // reference.
  buckets.SaveObjects(4, noise.begin(), noise.end());
  const std::optional<uint32_t> ref = SavePath(&buckets, 4, indices.begin(), indices.end());
  ASSERT_TRUE(ref.has_value());
  auto it = PathIteratorFor(4, *ref, buckets, lattice_);
  std::vector<int> starts;
  for (; !it.Done(); it.Next()) starts.push_back(it.edge().start_vertex);
  EXPECT_THAT(starts, ElementsAre(3, 2, 0));
  // Next() moves to the start of the edge it leaves, so a finished walk rests on the path's first
  // vertex.
  EXPECT_EQ(it.vertex(), 0);
}

TEST_F(LatticePathTest, IteratorDiesOnALostInEdge) {
  ObjectSequenceBuckets<int16_t> buckets;
  // The kept positions at vertex 4 are 0 to 2, so 3 is one past them.
  const std::vector<int> indices = {3};  // vertex 4 keeps three in-edges
  const std::optional<uint32_t> ref = SavePath(&buckets, 4, indices.begin(), indices.end());
  ASSERT_TRUE(ref.has_value());
  auto it = PathIteratorFor(4, *ref, buckets, lattice_);
  // Building the iterator checks the reference against the bucket but not the positions inside it,
  // so a bad position dies at edge(), while a bad reference dies in PathIteratorFor.
  EXPECT_DEATH(it.edge(), "lost in-edge");
  EXPECT_DEATH(PathIteratorFor(4, 0x02000001u, buckets, lattice_), "beyond its bucket");
}

}  // namespace
}  // namespace i18n_input::engine::lib::lattice
