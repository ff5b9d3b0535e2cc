/*
 * Checks conversion, rescoring, posteriors, pruning, traceback, joining and the edge payload on
 * graphs small enough to work out by hand. The fixture holds a lattice and a hypergraph: tests
 * either build and rescore the lattice and Convert it, or add hypernodes and hyperedges directly.
 * Edges added through the fixture carry one dense feature, so an edge's score is the number passed
 * to the helper, and tests that depend on scores or totals call Rescore first. The death tests
 * expect the process to stop on a broken precondition.
 */
#include "nlp/kestrin/nlp/nlp_hypergraph.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/kestrin/nlp/nlp_graph.h"

namespace kestrin_nlp {
namespace {

using ::testing::ElementsAre;
using HyperEdge = NLP_Hypergraph::Edge;
using HyperNode = NLP_Hypergraph::Node;

constexpr RulePB_Type kWord = RulePB::TERMINAL;
constexpr RulePB_Type kSlot = RulePB::NONTERMINAL;

kestrin_base::HybridVector UnitWeight() {
  kestrin_base::HybridVector weights(1, 0);
  (*weights.mutable_dense())[0] = 1.0;
  return weights;
}

// Hyperedges score their one dense feature under the weight 1.
class HypergraphTest : public ::testing::Test {
 protected:
  HyperNode* AddNode() { return graph_.NewNode(NLP_Node()); }
  // The value is appended to an empty dense part and so lands at index 0, where UnitWeight has its
  // 1.0. Nothing is scored here; that waits for Rescore.
  HyperEdge* AddEdge(const std::vector<HyperNode*>& tails, HyperNode* head, const Rule& rule, double value) {
    NLP_Hyperedge edge;
    edge.rule = rule;
    edge.features.mutable_dense()->push_back(value);
    return graph_.NewEdge(tails, head, edge);
  }
  NLP_Graph::Node* AddLatticeNode() { return lattice_.NewNode(NLP_Node()); }
  NLP_Graph::Edge* AddLatticeEdge(NLP_Graph::Node* tail, NLP_Graph::Node* head,
                                  const std::string& text, double value) {
    NLP_Edge edge;
    edge.text = text;
    edge.features.mutable_dense()->push_back(value);
    return lattice_.NewEdge(tail, head, edge);
  }

  NLP_Graph lattice_;
  NLP_Hypergraph graph_;
};

TEST_F(HypergraphTest, ConvertTracebackAndJoinOfAChain) {
  NLP_Graph::Node* s = AddLatticeNode();
  NLP_Graph::Node* a = AddLatticeNode();
  NLP_Graph::Node* t = AddLatticeNode();
  AddLatticeEdge(s, a, "x", 1.0);
  AddLatticeEdge(a, t, "y", 2.0);
  lattice_.Rescore(UnitWeight());
  graph_.Convert(lattice_);

  // Three lattice nodes give two hypernodes: s, where nothing comes in, gets none, and the edge
  // leaving it becomes a hyperedge without tails.
  ASSERT_EQ(graph_.Nodes().size(), 2u);
  ASSERT_EQ(graph_.Edges().size(), 2u);
  const HyperNode* root = nullptr;
  graph_.GetRootNode(&root);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->InEdges().size(), 1u);
  const HyperEdge* into_t = root->InEdges()[0];
  ASSERT_EQ(into_t->Tail().size(), 1u);
  const HyperEdge* into_a = into_t->Tail()[0]->InEdges()[0];
  EXPECT_TRUE(into_a->Tail().empty());
  EXPECT_EQ(into_a->GetItem().rule.yield().AsString(" "), "x");
  // The slot stands for everything derived up to a, so the edge from a to t needs one tail and
  // arity 1.
  EXPECT_EQ(into_t->GetItem().rule.yield().AsString(" "), "<X> y");
  EXPECT_EQ(into_t->GetItem().rule.Arity(), 1);
  // The lattice's totals come along.
  EXPECT_EQ(into_t->GetItem().total, 3.0);

  std::vector<NLP_Hypergraph::Antecedent> derivation;
  graph_.Traceback(&derivation);
  ASSERT_EQ(derivation.size(), 2u);
  // The derivation runs from the root down, and each yield is the whole string so far: the root
  // edge gives "<X> y", and filling the slot with x gives "x y".
  EXPECT_EQ(derivation[0].edge, into_t);
  EXPECT_EQ(derivation[0].yield.AsString(" "), "<X> y");
  EXPECT_EQ(derivation[1].yield.AsString(" "), "x y");
  const auto joined = NLP_Hypergraph::Join(derivation, " ");
  EXPECT_EQ(joined.first, "x y");
  // Join takes the finished text and adds up the features of both edges, 1.0 + 2.0.
  EXPECT_THAT(joined.second.dense(), ElementsAre(3.0));

  EXPECT_EQ(NLP_Hypergraph::Join({}, " ").first, "");
}

TEST_F(HypergraphTest, ConvertOfAnEmptyLatticeEmptiesTheHypergraph) {
  // This node is there to be removed: it shows that Convert replaces the old contents even when
  // the lattice has nothing to offer.
  AddNode();
  graph_.Convert(lattice_);
  EXPECT_TRUE(graph_.Nodes().empty());
  EXPECT_TRUE(graph_.Edges().empty());
  std::vector<NLP_Hypergraph::Antecedent> derivation;
  graph_.Traceback(&derivation);
  EXPECT_TRUE(derivation.empty());
}

TEST_F(HypergraphTest, RescoreAddsTheTailsBestInsideScores) {
  HyperNode* a = AddNode();
  HyperNode* root = AddNode();
  AddEdge({}, a, Rule("p", kWord), 1.0);
  AddEdge({}, a, Rule("q", kWord), 2.0);
  const HyperEdge* top = AddEdge({a}, root, Rule(Rule::Yield{{"<X>", kSlot}, {"r", kWord}}), 5.0);
  graph_.Rescore(UnitWeight());
  // The score is the edge's own 5.0. The total adds the better of the two ways to derive a, max(1,
  // 2) = 2, which makes 7.0.
  EXPECT_EQ(top->GetItem().score, 5.0);
  EXPECT_EQ(top->GetItem().total, 7.0);
}

TEST_F(HypergraphTest, PosteriorOfTwoTaillessEdges) {
  HyperNode* root = AddNode();
  const HyperEdge* one = AddEdge({}, root, Rule("a", kWord), 1.0);
  const HyperEdge* two = AddEdge({}, root, Rule("b", kWord), 2.0);
  graph_.Rescore(UnitWeight());
  // Without the max flag the derivations are summed: log(e^1 + e^2) is about 2.3132617, and the
  // total of edge two becomes 2 - 2.3132617 = -0.3132617.
  EXPECT_NEAR(graph_.Posterior(false, 1.0), std::log(std::exp(1.0) + std::exp(2.0)), 1e-12);
  EXPECT_NEAR(two->GetItem().total, -0.3132617, 1e-7);
  // With the flag the best derivation counts alone, so the totals are 1 - 2 = -1 and 2 - 2 = 0.
  // They come from the scores again, not from the totals left by the call before.
  EXPECT_EQ(graph_.Posterior(true, 1.0), 2.0);
  EXPECT_EQ(one->GetItem().total, -1.0);
  EXPECT_EQ(two->GetItem().total, 0.0);
  EXPECT_EQ(NLP_Hypergraph().Posterior(false, 1.0), 0.0);
}

TEST_F(HypergraphTest, PosteriorCountsEveryTailPosition) {
  // root <- (a, a): the inside score of a counts twice.
  HyperNode* a = AddNode();
  HyperNode* root = AddNode();
  AddEdge({}, a, Rule("p", kWord), 1.0);
  AddEdge({}, a, Rule("q", kWord), 2.0);
  const HyperEdge* top = AddEdge({a, a}, root, Rule(Rule::Yield{{"<X>", kSlot}, {"<X>", kSlot}}), 0.5);
  graph_.Rescore(UnitWeight());
  const double inside_a = std::log(std::exp(1.0) + std::exp(2.0));
  // The inside score of a is about 2.3132617, so the root gets 0.5 + 2 * 2.3132617, about 5.1265.
  EXPECT_NEAR(graph_.Posterior(false, 1.0), 0.5 + 2 * inside_a, 1e-12);
  // Every derivation goes through this edge, so its posterior probability is 1 and the logarithm
  // 0.
  EXPECT_NEAR(top->GetItem().total, 0.0, 1e-12);
  // Best choice in both tail positions: 0.5 + 2 + 2.
  EXPECT_EQ(graph_.Posterior(true, 1.0), 4.5);
}

TEST_F(HypergraphTest, PruneDeletesWhatCanNoLongerBeDerived) {
  // t <- a (x y, score 3) and t <- b (z w, score 2).
  NLP_Graph::Node* s = AddLatticeNode();
  NLP_Graph::Node* a = AddLatticeNode();
  NLP_Graph::Node* b = AddLatticeNode();
  NLP_Graph::Node* t = AddLatticeNode();
  AddLatticeEdge(s, a, "x", 2.0);
  AddLatticeEdge(a, t, "y", 1.0);
  AddLatticeEdge(s, b, "z", 1.0);
  AddLatticeEdge(b, t, "w", 1.0);
  lattice_.Rescore(UnitWeight());
  for (double density : {1.0, 1.5}) {
    // Prune alters graph_, so each density starts from a fresh conversion; the count of 4 also
    // shows that edges do not pile up between rounds.
    graph_.Convert(lattice_);
    ASSERT_EQ(graph_.Edges().size(), 4u);
    graph_.Prune(density);
    std::set<std::string> texts;
    // The last token is the lattice word in every rule here, because a slot, where there is one,
    // comes first.
    for (const HyperEdge* e : graph_.Edges()) texts.insert(e->GetItem().rule.yield().back().text);
    // The room a density of 1.5 adds does not save half a path: z and w depend on each other, and
    // once either is gone the other is part of no complete derivation.
    EXPECT_EQ(texts, (std::set<std::string>{"x", "y"})) << density;
    EXPECT_EQ(graph_.Nodes().size(), 2u) << density;
  }
  // Sparse enough: nothing goes and the totals stay Rescore's.
  graph_.Convert(lattice_);
  // Four edges against the two of the best path is a ratio of exactly 2, which this density still
  // admits.
  graph_.Prune(2.0);
  EXPECT_EQ(graph_.Edges().size(), 4u);
}

TEST_F(HypergraphTest, PruneOfADerivationUsingEveryEdgeChangesNothing) {
  HyperNode* a = AddNode();
  HyperNode* root = AddNode();
  AddEdge({}, a, Rule("p", kWord), 1.0);
  AddEdge({a}, root, Rule(Rule::Yield{{"<X>", kSlot}}), 1.0);
  graph_.Rescore(UnitWeight());
  // The only derivation needs both edges, so even a density below 1 removes neither.
  graph_.Prune(0.5);
  EXPECT_EQ(graph_.Edges().size(), 2u);
  EXPECT_EQ(graph_.Nodes().size(), 2u);
}

TEST_F(HypergraphTest, CollectFeatures) {
  HyperNode* root = AddNode();
  NLP_Hyperedge edge;
  edge.features = kestrin_base::HybridVector(2, 0);
  edge.features.PushBackSparse({1 << 20, 1.0});
  graph_.NewEdge({}, root, edge);
  // Dense entries are reported by position, 0 and 1, and the sparse entry under its own index.
  EXPECT_EQ(graph_.CollectFeatures(), (std::set<uint64_t>{0, 1, 1 << 20}));
}

// Makes the payload hooks callable.
class ExposedHypergraph : public NLP_Hypergraph {
 public:
  using NLP_Hypergraph::DeserializeEdge;
  using NLP_Hypergraph::SerializeEdge;
};

TEST(HypergraphHooksTest, HyperedgePayloadSurvivesTheWireForm) {
  NLP_Hyperedge edge;
  edge.features.PushBackSparse({70000, 0.5});
  edge.rule = Rule(Rule::Yield{{"<X>", kSlot}, {"y", kWord}});
  edge.score = -1.5;
  edge.total = -2.5;
  ExposedHypergraph graph;
  kestrin_base::EdgePB pb;
  graph.SerializeEdge(edge, &pb);
  ASSERT_TRUE(pb.HasExtension(nlp_hyperedge));

  kestrin_base::EdgePB parsed;
  // Going through bytes and a second message shows that the extension itself is parsed back, not
  // just kept in memory.
  ASSERT_TRUE(parsed.ParseFromString(pb.SerializeAsString()));
  NLP_Hyperedge back;
  graph.DeserializeEdge(parsed, &back);
  EXPECT_EQ(back.features.sparse(), edge.features.sparse());
  EXPECT_EQ(back.rule.yield().AsString(" "), "<X> y");
  EXPECT_EQ(back.rule.Arity(), 1);
  EXPECT_EQ(back.score, -1.5);
  EXPECT_EQ(back.total, -2.5);

  // Absent: a rule without tokens and zeros.
  graph.DeserializeEdge(kestrin_base::EdgePB(), &back);
  EXPECT_TRUE(back.rule.yield().empty());
  EXPECT_EQ(back.score, 0);
  EXPECT_TRUE(back.features.sparse().empty());
}

using HypergraphDeathTest = HypergraphTest;

TEST_F(HypergraphDeathTest, ConvertStopsOnAFirstNodeWithASelfLoop) {
  NLP_Graph::Node* s = AddLatticeNode();
  // The loop gives the first node an incoming edge, while Convert requires indegree 0 there.
  AddLatticeEdge(s, s, "loop", 1.0);
  EXPECT_DEATH(graph_.Convert(lattice_), "0 == nodes.front\\(\\)->Indegree\\(\\)");
}

TEST_F(HypergraphDeathTest, TracebackStopsOnATailCountOtherThanTheArity) {
  HyperNode* a = AddNode();
  HyperNode* root = AddNode();
  AddEdge({}, a, Rule("p", kWord), 1.0);
  // A single terminal has arity 0 but the edge has one tail. Building and rescoring accept this;
  // the mismatch is caught when Traceback applies the rule.
  AddEdge({a}, root, Rule("q", kWord), 1.0);
  graph_.Rescore(UnitWeight());
  std::vector<NLP_Hypergraph::Antecedent> derivation;
  EXPECT_DEATH(graph_.Traceback(&derivation), "rule.Arity\\(\\)");
}

TEST_F(HypergraphDeathTest, NegativeScaleStops) {
  AddEdge({}, AddNode(), Rule("p", kWord), 1.0);
  // The bound is inclusive, so a scale of 0 passes this check.
  EXPECT_DEATH(graph_.Posterior(true, -1.0), "0.0 <= scale");
}

}  // namespace
}  // namespace kestrin_nlp
