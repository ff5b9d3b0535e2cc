/*
 * Builds small hypergraphs by hand, rescores them and compares the n-best lists and unfolded steps
 * with sums worked out from the edge values. The fixture's NBest helper rescores before it
 * searches, so a test that adds edges gets fresh scores with each call. The last fixture test
 * takes a lattice instead, converts it and expects the lattice's own search and the hypergraph's
 * to agree rank by rank; a separate test covers the candidate signature without a graph.
 */
#include "nlp/kestrin/nlp/kbest.h"

#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/kestrin/nlp/nlp_graph.h"
#include "nlp/kestrin/nlp/nlp_hypergraph.h"

namespace kestrin_nlp {
namespace {

using ::testing::ElementsAre;
using ForestEdge = NLP_Hypergraph::Edge;
using ForestNode = NLP_Hypergraph::Node;

constexpr RulePB_Type kTerminal = RulePB::TERMINAL;
constexpr RulePB_Type kNonterminal = RulePB::NONTERMINAL;

// Hyperedges score their one dense feature under the weight 1.
class KBestTest : public ::testing::Test {
 protected:
  ForestNode* AddNode() { return graph_.NewNode(NLP_Node()); }
  // The value becomes a dense vector of length 1, the length of the weights that the NBest helper
  // uses, so the edge's score equals the value.
  ForestEdge* AddEdge(const std::vector<ForestNode*>& tails, ForestNode* head, const Rule& rule, double value) {
    NLP_Hyperedge edge;
    edge.rule = rule;
    edge.features.mutable_dense()->push_back(value);
    return graph_.NewEdge(tails, head, edge);
  }
  // The rule has n slots for the tails' yields and then the word, if there is one: Slots(1, "r")
  // over a child "q" reads "q r".
  static Rule Slots(int n, const std::string& word = "") {
    Rule::Yield yield;
    for (int i = 0; i < n; ++i) yield.emplace_back(Rule::kNonterminalSymbol, kNonterminal);
    if (!word.empty()) yield.emplace_back(word, kTerminal);
    return Rule(yield);
  }
  // Rescoring comes first because the search reads the scores stored on the edges.
  std::vector<NBestHyp> NBest(int k, bool unique) {
    kestrin_base::HybridVector weights(1, 0);
    (*weights.mutable_dense())[0] = 1.0;
    graph_.Rescore(weights);
    std::vector<NBestHyp> out;
    graph_.NBest(k, unique, &out);
    return out;
  }
  static std::vector<double> Scores(const std::vector<NBestHyp>& hyps) {
    std::vector<double> out;
    for (const NBestHyp& h : hyps) out.push_back(h.score);
    return out;
  }
  static std::vector<std::string> Texts(const std::vector<NBestHyp>& hyps) {
    std::vector<std::string> out;
    for (const NBestHyp& h : hyps) out.push_back(h.text);
    return out;
  }

  NLP_Hypergraph graph_;
};

TEST_F(KBestTest, TwoTaillessEdgesIntoTheRoot) {
  ForestNode* root = AddNode();
  AddEdge({}, root, Rule("one", kTerminal), 1.0);
  AddEdge({}, root, Rule("two", kTerminal), 2.0);
  const std::vector<NBestHyp> first = NBest(1, false);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].score, 2.0);
  EXPECT_EQ(first[0].text, "two");
  EXPECT_THAT(first[0].features.dense(), ElementsAre(2.0));
  // Three are asked for and two exist: a short list is the normal end, not an error.
  EXPECT_THAT(Scores(NBest(3, false)), ElementsAre(2.0, 1.0));
  EXPECT_TRUE(NBest(0, false).empty());
}

TEST_F(KBestTest, ChildDerivationsComeOutInRankOrder) {
  ForestNode* a = AddNode();
  ForestNode* root = AddNode();
  AddEdge({}, a, Rule("p", kTerminal), 1.0);
  AddEdge({}, a, Rule("q", kTerminal), 2.0);
  AddEdge({a}, root, Slots(1, "r"), 5.0);
  const std::vector<NBestHyp> best = NBest(5, false);
  // The root edge's 5 plus the child's 2, then plus its 1.
  EXPECT_THAT(Scores(best), ElementsAre(7.0, 6.0));
  EXPECT_THAT(Texts(best), ElementsAre("q r", "p r"));
  // The root edge's features plus the child's.
  EXPECT_THAT(best[1].features.dense(), ElementsAre(6.0));
}

// The repeated text is already dropped in the list of node a, so the root finds "same" at rank 1
// and "other" at rank 2 of its only tail.
TEST_F(KBestTest, UniqueReturnsOnlyTheBetterOfEqualTexts) {
  ForestNode* a = AddNode();
  ForestNode* root = AddNode();
  AddEdge({}, a, Rule("same", kTerminal), 3.0);
  AddEdge({}, a, Rule("same", kTerminal), 2.0);
  AddEdge({}, a, Rule("other", kTerminal), 1.0);
  AddEdge({a}, root, Slots(1), 0.0);
  EXPECT_THAT(Texts(NBest(5, false)), ElementsAre("same", "same", "other"));
  const std::vector<NBestHyp> unique = NBest(5, true);
  EXPECT_THAT(Texts(unique), ElementsAre("same", "other"));
  EXPECT_THAT(Scores(unique), ElementsAre(3.0, 1.0));
}

TEST_F(KBestTest, ThirdTailRanksKeepDerivationsApart) {
  // Three tails of two derivations each: eight distinct derivations, some
  // differing only in the third child.
  std::vector<ForestNode*> tails;
  for (const char* word : {"a", "b", "c"}) {
    ForestNode* n = AddNode();
    AddEdge({}, n, Rule(std::string(word) + "1", kTerminal), 2.0);
    AddEdge({}, n, Rule(std::string(word) + "2", kTerminal), 1.0);
    tails.push_back(n);
  }
  ForestNode* root = AddNode();
  AddEdge(tails, root, Slots(3), 0.0);
  // More than the eight that exist, so the search has to run dry without repeating one.
  const std::vector<NBestHyp> best = NBest(20, false);
  ASSERT_EQ(best.size(), 8u);
  const std::vector<std::string> texts = Texts(best);
  // Ranks (1, 1, 1) and (1, 1, 2) have the same signature, so a set that relied on it alone would
  // lose one of them and the count would fall below eight.
  EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), 8u);
  EXPECT_EQ(best.front().text, "a1 b1 c1");
  // Three first children of 2.0 each; the last derivation below takes three second children of 1.0
  // each.
  EXPECT_EQ(best.front().score, 6.0);
  EXPECT_EQ(best.back().text, "a2 b2 c2");
  EXPECT_EQ(best.back().score, 3.0);
}

TEST_F(KBestTest, EqualScoresPutTheBestPathFirst) {
  // The 1-best traceback takes the first of equal totals, "first"; a later
  // edge of equal score comes after it whatever the heap order.
  ForestNode* root = AddNode();
  for (const char* word : {"first", "second", "third", "fourth"}) {
    AddEdge({}, root, Rule(word, kTerminal), 1.0);
  }
  EXPECT_EQ(NBest(4, false).front().text, "first");
}

TEST_F(KBestTest, UnfoldListsEachSubtreeInPostOrder) {
  ForestNode* a = AddNode();
  ForestNode* root = AddNode();
  const ForestEdge* p = AddEdge({}, a, Rule("p", kTerminal), 1.0);
  const ForestEdge* top = AddEdge({a}, root, Slots(1, "r"), 5.0);
  // Called for its rescoring, which Unfold needs; the list itself is not used.
  NBest(1, false);
  std::vector<std::vector<NLP_Hypergraph::Antecedent>> out;
  graph_.Unfold(3, false, &out);
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].size(), 2u);
  // The child's step comes before the step of the edge that uses it.
  EXPECT_EQ(out[0][0].edge, p);
  EXPECT_EQ(out[0][0].yield.AsString(" "), "p");
  EXPECT_EQ(out[0][1].edge, top);
  // A step's score covers its whole subtree: 5 for the top edge and 1 for the child.
  EXPECT_EQ(out[0][1].score, 6.0);
  EXPECT_EQ(NLP_Hypergraph::Join(out[0], " ").first, "p r");
}

// Without nodes and edges the search returns before it asks for a traceback or a root.
TEST_F(KBestTest, EmptyHypergraphGivesNothing) { EXPECT_TRUE(NBest(3, true).empty()); }

TEST_F(KBestTest, AgreesWithTheLatticeItCameFrom) {
  // A lattice of four positions, two words between neighbours and one jump.
  NLP_Graph lattice;
  std::vector<NLP_Graph::Node*> nodes;
  for (int i = 0; i < 4; ++i) nodes.push_back(lattice.NewNode(NLP_Node()));
  auto add = [&](int from, int to, const std::string& text, double value) {
    NLP_Edge edge;
    edge.text = text;
    edge.features = kestrin_base::HybridVector(1, 0);
    (*edge.features.mutable_dense())[0] = value;
    // The id depends on the target position, so a path that jumps over position 1 lacks 70001 and
    // its features tell it from the others. Sparse ids must lie above 65535.
    edge.features.PushBackSparse({70000 + static_cast<uint64_t>(to), 1.0});
    lattice.NewEdge(nodes[from], nodes[to], edge);
  };
  for (int i = 0; i < 3; ++i) {
    add(i, i + 1, "w" + std::to_string(i), 0.5 * i);
    add(i, i + 1, "v" + std::to_string(i), -0.25 * i - 0.1);
  }
  // Gives ten paths in all: 2 x 2 x 2 step by step, and two that take this jump. Their scores all
  // differ, from 1.5 for "w0 w1 w2" downwards, so the order is fixed, and 20 asks for more than
  // there are.
  add(0, 2, "w0", 0.3);
  kestrin_base::HybridVector weights(1, 0);
  (*weights.mutable_dense())[0] = 1.0;
  lattice.Rescore(weights);
  graph_.Convert(lattice);
  graph_.Rescore(weights);

  for (bool unique : {false, true}) {
    std::vector<NBestHyp> from_lattice;
    lattice.NBest(20, unique, &from_lattice);
    std::vector<NBestHyp> from_forest;
    graph_.NBest(20, unique, &from_forest);
    ASSERT_EQ(from_forest.size(), from_lattice.size()) << unique;
    for (size_t i = 0; i < from_lattice.size(); ++i) {
      // The lattice gets a score by subtracting from path totals and the hypergraph by adding edge
      // scores, so the two may differ by rounding.
      EXPECT_NEAR(from_forest[i].score, from_lattice[i].score, 1e-12) << i;
      EXPECT_EQ(from_forest[i].features.sparse(), from_lattice[i].features.sparse()) << i;
    }
  }
}

TEST(DerivationTest, SignatureCoversTheEdgeAndTwoRanks) {
  const Derivation::Edge* edge = nullptr;
  // The third rank does not enter the signature, while the order of the first two does.
  EXPECT_EQ(Derivation::Sig(edge, {1, 2}), Derivation::Sig(edge, {1, 2, 3}));
  EXPECT_NE(Derivation::Sig(edge, {1, 2}), Derivation::Sig(edge, {2, 1}));
  // An absent rank counts as 65535.
  EXPECT_EQ(Derivation::Sig(edge, {}), Derivation::Sig(edge, {65535, 65535}));
  EXPECT_EQ(Derivation(nullptr, false).sig(), Derivation::Sig(nullptr, {}));
}

}  // namespace
}  // namespace kestrin_nlp
