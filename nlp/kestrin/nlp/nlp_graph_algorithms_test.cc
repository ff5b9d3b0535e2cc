/*
 * Checks searches, posteriors, pruning, joining and feature collection on lattices small enough to
 * work out by hand. An edge's value sits in a feature, so the tests that search add their edges,
 * call Rescore to turn features into scores and totals, and then search. Posterior and Prune write
 * new totals into the same edges, which tests read back through the pointers NewEdge returned. The
 * death tests feed input that must stop the process.
 */
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/kestrin/nlp/nlp_graph.h"

namespace kestrin_nlp {
namespace {

using ::testing::ElementsAre;
using LatticeEdge = NLP_Graph::Edge;
using LatticeNode = NLP_Graph::Node;

// A lattice whose edges score their one dense feature under the weight 1.
class LatticeTest : public ::testing::Test {
 protected:
  LatticeNode* AddNode() { return lattice_.NewNode(NLP_Node()); }
  LatticeEdge* AddEdge(LatticeNode* tail, LatticeNode* head, const std::string& text, double value) {
    NLP_Edge edge;
    edge.text = text;
    edge.features.mutable_dense()->push_back(value);
    return lattice_.NewEdge(tail, head, edge);
  }
  void Rescore() {
    kestrin_base::HybridVector weights(1, 0);
    (*weights.mutable_dense())[0] = 1.0;
    lattice_.Rescore(weights);
  }
  // s -> t twice, with the scores 1 and 2.
  void Parallel() {
    s_ = AddNode();
    t_ = AddNode();
    one_ = AddEdge(s_, t_, "one", 1.0);
    two_ = AddEdge(s_, t_, "two", 2.0);
    Rescore();
  }

  NLP_Graph lattice_;
  LatticeNode* s_ = nullptr;
  LatticeNode* t_ = nullptr;
  LatticeEdge* one_ = nullptr;
  LatticeEdge* two_ = nullptr;
};

TEST_F(LatticeTest, ParallelEdgesTracebackAndNBest) {
  Parallel();
  std::vector<const LatticeEdge*> path;
  lattice_.Traceback(&path);
  EXPECT_THAT(path, ElementsAre(two_));

  std::vector<NBestHyp> best;
  lattice_.NBest(2, false, &best);
  ASSERT_EQ(best.size(), 2u);
  EXPECT_EQ(best[0].score, 2.0);
  EXPECT_EQ(best[0].text, "two");
  // Dense features add up from a zero vector of their length.
  EXPECT_THAT(best[0].features.dense(), ElementsAre(2.0));
  EXPECT_EQ(best[1].score, 1.0);
  EXPECT_EQ(best[1].text, "one");

  // The vector still holds two hypotheses here, so an empty result shows that NBest replaces its
  // output instead of appending.
  lattice_.NBest(0, false, &best);
  EXPECT_TRUE(best.empty());
  lattice_.NBest(5, false, &best);
  EXPECT_EQ(best.size(), 2u);
}

TEST_F(LatticeTest, PosteriorsInLogSpace) {
  Parallel();
  const double z = lattice_.Posterior(false, 1.0);
  EXPECT_NEAR(z, std::log(std::exp(1.0) + std::exp(2.0)), 1e-12);
  EXPECT_NEAR(z, 2.3132617, 1e-7);
  // An edge's total is its score less z: 2 - 2.3133 = -0.3133 and 1 - 2.3133 = -1.3133, or
  // probabilities of about 0.73 and 0.27, which sum to 1.
  EXPECT_NEAR(two_->GetItem().total, -0.3132617, 1e-7);
  EXPECT_NEAR(one_->GetItem().total, -1.3132617, 1e-7);

  // This pass starts again from the scores, not from the log posteriors just left in the totals.
  // With maxima z is the best path score, 2, and the totals are the distances from it.
  EXPECT_EQ(lattice_.Posterior(true, 1.0), 2.0);
  EXPECT_EQ(two_->GetItem().total, 0.0);
  EXPECT_EQ(one_->GetItem().total, -1.0);
}

TEST_F(LatticeTest, PosteriorOnAChainSumsAlongThePath) {
  LatticeNode* a = AddNode();
  LatticeNode* b = AddNode();
  LatticeNode* c = AddNode();
  LatticeEdge* x = AddEdge(a, b, "x", 0.5);
  LatticeEdge* y = AddEdge(b, c, "y", 1.5);
  AddEdge(b, c, "z", 0.5);
  Rescore();
  // Both paths share x, so its 0.5 comes out of the sum: the result, about 2.3133, is also the log
  // sum over the path scores 2.0 and 1.0.
  EXPECT_NEAR(lattice_.Posterior(false, 1.0), 0.5 + std::log(std::exp(1.5) + std::exp(0.5)),
              1e-12);
  // Every path goes through x.
  EXPECT_NEAR(x->GetItem().total, 0.0, 1e-12);
  EXPECT_NEAR(lattice_.Posterior(true, 1.0), 2.0, 1e-12);
  EXPECT_EQ(y->GetItem().total, 0.0);
}

TEST_F(LatticeTest, PruneKeepsTheBestPath) {
  Parallel();
  lattice_.Prune(1.0);
  EXPECT_EQ(lattice_.Edges().size(), 1u);
  EXPECT_EQ(*lattice_.Edges().begin(), two_);
  EXPECT_EQ(lattice_.Nodes().size(), 2u);
}

TEST_F(LatticeTest, PruneOfASparseLatticeDeletesNothing) {
  Parallel();
  // Two edges against a best path of one is a density of exactly 2, and equality already counts as
  // sparse enough.
  lattice_.Prune(2.0);
  EXPECT_EQ(lattice_.Edges().size(), 2u);
  // The totals became max-marginals all the same.
  EXPECT_EQ(one_->GetItem().total, -1.0);
}

TEST_F(LatticeTest, PruneDropsEdgesOffEverySourceToSinkPath) {
  // s -> a -> t is the best path; s -> b -> t is pruned by score and the
  // dangling b with it.
  LatticeNode* s = AddNode();
  LatticeNode* a = AddNode();
  LatticeNode* b = AddNode();
  LatticeNode* t = AddNode();
  AddEdge(s, a, "a", 2.0);
  AddEdge(a, t, "t", 2.0);
  LatticeEdge* sb = AddEdge(s, b, "b", 1.0);
  AddEdge(b, t, "u", -3.0);
  Rescore();
  // The path scores are 4 and -2, so the max-marginals are 0 on the first path and -6 on the
  // second. Density 1 times a best path of two edges leaves room for two.
  lattice_.Prune(1.0);
  EXPECT_EQ(lattice_.Edges().size(), 2u);
  EXPECT_EQ(lattice_.Edges().count(sb), 0u);
  EXPECT_EQ(lattice_.Nodes().count(b), 0u);
  EXPECT_EQ(lattice_.Nodes().size(), 3u);
}

TEST_F(LatticeTest, UniqueKeepsTheBetterOfEqualTexts) {
  // Three paths s -> m -> t; two spell "a b" (an empty text in between).
  LatticeNode* s = AddNode();
  LatticeNode* m = AddNode();
  LatticeNode* t = AddNode();
  AddEdge(s, m, "a", 3.0);
  AddEdge(s, m, "c", 1.0);
  AddEdge(m, t, "b", 1.0);
  LatticeNode* n = AddNode();
  AddEdge(s, n, "a", 0.5);
  AddEdge(n, m, "", 0.5);
  Rescore();

  std::vector<NBestHyp> best;
  lattice_.NBest(3, false, &best);
  ASSERT_EQ(best.size(), 3u);
  EXPECT_EQ(best[0].text, "a b");
  // The second and third paths tie at 2.0, as 1 + 1 and 0.5 + 0.5 + 1, so these lines also pin the
  // order of a tie.
  EXPECT_EQ(best[1].text, "c b");
  EXPECT_EQ(best[2].text, "a b");
  EXPECT_THAT(best[2].features.dense(), ElementsAre(2.0));

  lattice_.NBest(3, true, &best);
  ASSERT_EQ(best.size(), 2u);
  EXPECT_EQ(best[0].score, 4.0);
  EXPECT_EQ(best[1].text, "c b");
}

TEST_F(LatticeTest, JoinKeepsEmptyTextsThePathTextDoesNot) {
  LatticeNode* s = AddNode();
  LatticeNode* m = AddNode();
  LatticeNode* n = AddNode();
  LatticeNode* t = AddNode();
  const LatticeEdge* a = AddEdge(s, m, "a", 1.0);
  const LatticeEdge* e = AddEdge(m, n, "", 1.0);
  const LatticeEdge* b = AddEdge(n, t, "b", 1.0);
  Rescore();
  // Three texts take two separators, so the empty one in the middle leaves two spaces in a row;
  // the n-best text below has one.
  const auto joined = NLP_Graph::Join({a, e, b}, " ");
  EXPECT_EQ(joined.first, "a  b");
  EXPECT_THAT(joined.second.dense(), ElementsAre(3.0));
  std::vector<NBestHyp> best;
  lattice_.NBest(1, false, &best);
  ASSERT_EQ(best.size(), 1u);
  EXPECT_EQ(best[0].text, "a b");
  EXPECT_EQ(NLP_Graph::Join({}, " ").first, "");
}

TEST_F(LatticeTest, TracebackOfNoEdgesAndPastASelfLoop) {
  // The null entry shows that Traceback clears its output even when the lattice is empty.
  std::vector<const LatticeEdge*> path{nullptr};
  lattice_.Traceback(&path);
  EXPECT_TRUE(path.empty());

  LatticeNode* s = AddNode();
  LatticeNode* t = AddNode();
  const LatticeEdge* st = AddEdge(s, t, "x", 1.0);
  // The loop outscores the real edge, 5 to 1, so a search that followed it would prefer it.
  AddEdge(s, s, "loop", 5.0);
  Rescore();
  lattice_.Traceback(&path);
  EXPECT_THAT(path, ElementsAre(st));
  std::vector<NBestHyp> best;
  lattice_.NBest(3, false, &best);
  ASSERT_EQ(best.size(), 1u);
  EXPECT_EQ(best[0].text, "x");
}

TEST_F(LatticeTest, CollectFeaturesSharesOneKeySpace) {
  LatticeNode* s = AddNode();
  LatticeNode* t = AddNode();
  NLP_Edge edge;
  edge.features = kestrin_base::HybridVector(3, 0);
  // Dense positions become the keys 0 to 2 and a sparse entry keeps its own id, which has to lie
  // above 65535 so that the two cannot collide.
  edge.features.PushBackSparse({70000, 1.0});
  lattice_.NewEdge(s, t, edge);
  EXPECT_EQ(lattice_.CollectFeatures(), (std::set<uint64_t>{0, 1, 2, 70000}));
}

using LatticeDeathTest = LatticeTest;

TEST_F(LatticeDeathTest, NegativeScaleStops) {
  Parallel();
  EXPECT_DEATH(lattice_.Posterior(false, -1.0), "0.0 <= scale");
  // Comparisons with not-a-number are false, so the one condition catches this case as well as
  // negative scales.
  EXPECT_DEATH(lattice_.Posterior(false, std::nan("")), "0.0 <= scale");
}

TEST_F(LatticeDeathTest, SparseIdInsideTheDenseRangeStops) {
  LatticeNode* s = AddNode();
  LatticeNode* t = AddNode();
  NLP_Edge edge;
  edge.features.PushBackSparse({65535, 1.0});
  lattice_.NewEdge(s, t, edge);
  // The bound is strict: 65535 itself is refused and 65536 would be the first id to pass. NewEdge
  // accepts the edge; the check comes when keys are collected.
  EXPECT_DEATH(lattice_.CollectFeatures(), "std::numeric_limits<uint16_t>::max\\(\\) < fp");
}

TEST_F(LatticeDeathTest, SumsOfMismatchedDenseLengthsStop) {
  LatticeNode* s = AddNode();
  LatticeNode* m = AddNode();
  LatticeNode* t = AddNode();
  const LatticeEdge* a = AddEdge(s, m, "a", 1.0);
  NLP_Edge wide;
  wide.features = kestrin_base::HybridVector(2, 0);
  const LatticeEdge* b = lattice_.NewEdge(m, t, wide);
  // The first edge has one dense feature and the second has two. No Rescore is needed, since the
  // sum reads features and not scores.
  EXPECT_DEATH(NLP_Graph::Join({a, b}, " "), "dense_.size\\(\\) == hybrid.dense_.size\\(\\)");
}

}  // namespace
}  // namespace kestrin_nlp
