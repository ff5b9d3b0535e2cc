/*
 * Checks that the translation lattice survives a trip through its message and that bad messages
 * are refused. State and Step build items with recognizable values, and Describe renders a graph
 * as text so that two graphs can be compared without relying on node numbers. The other cases
 * cover messages lacking the extensions, items of the plain lattice types, and repeated feature
 * keys, which Validate reports and Deserialize dies on.
 */
#include "nlp/kestrin/mt/mt_graph.h"

#include <map>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace kestrin_mt {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

MT_Node State(std::vector<bool> coverage) {
  MT_Node node;
  node.coverage = std::move(coverage);
  return node;
}

// Stands for a chart option; only its presence is read.
const char kChartOption = 0;

// Sets non-default values, such as REACTIVATED, so that a field lost on the way shows up. `total`
// is twice `score` (-1 gives -2), which exposes a mix-up of the two. `src` and `trg` each become a
// single word, even "a b".
MT_Edge Step(const std::string& src, const std::string& trg, int start, int end, double score) {
  MT_Edge edge;
  edge.src_phrase.words = {src};
  edge.trg_phrase.words = {trg};
  edge.trg_phrase.source_words = {src};
  edge.trg_phrase.alignment_s2t = 1;
  edge.trg_phrase.filter_reason = TrgPhrasePB::REACTIVATED;
  edge.trg_phrase.ffs.mutable_dense()->push_back(score);
  edge.features.PushBackSparse({70001, score});
  edge.text = trg;
  edge.score = score;
  edge.total = 2 * score;
  edge.start = start;
  edge.end = end;
  edge.chart_edge = reinterpret_cast<const ChartEdge*>(&kChartOption);
  return edge;
}

// The graph as text keyed by each edge's target word, independent of the
// collection order the numbering follows.
std::map<std::string, std::string> Describe(const MT_Graph& graph) {
  // Coverage {true, false} becomes "10" and an empty one "". The cast to a reference throws if the
  // node is not an MT_Node, so a graph rebuilt with the wrong item type fails here.
  auto bits = [](const kestrin_nlp::NLP_Node& node) {
    std::string out;
    for (bool b : dynamic_cast<const MT_Node&>(node).coverage) out += b ? '1' : '0';
    return out;
  };
  std::map<std::string, std::string> out;
  for (const MT_Graph::Edge* e : graph.Edges()) {
    const auto& edge = dynamic_cast<const MT_Edge&>(e->GetItem());
    std::string text = bits(e->Tail()->GetItem()) + "->" + bits(e->Head()->GetItem());
    text += " src=" + edge.src_phrase.words[0] + " trg=" + edge.trg_phrase.words[0] +
            " from=" + edge.trg_phrase.source_words[0] +
            " reason=" + std::to_string(edge.trg_phrase.filter_reason) +
            " align=" + std::to_string(edge.trg_phrase.alignment_s2t) +
            " dense=" + std::to_string(edge.trg_phrase.ffs.dense().at(0)) +
            " span=" + std::to_string(edge.start) + "," + std::to_string(edge.end) +
            " text=" + edge.text + " score=" + std::to_string(edge.score) +
            " total=" + std::to_string(edge.total) +
            " sparse=" + std::to_string(edge.features.sparse().at(0).first) +
            " chart=" + (edge.chart_edge ? "set" : "null");
    // Edges with equal text would overwrite one another, so each edge of a described graph needs
    // its own target word.
    out[edge.text] = text;
  }
  return out;
}

TEST(MT_GraphTest, RoundTripKeepsEverythingButChartEdges) {
  MT_Graph graph;
  MT_Graph::Node* empty = graph.NewNode(State({}));
  MT_Graph::Node* first = graph.NewNode(State({true, false}));
  MT_Graph::Node* both = graph.NewNode(State({true, true}));
  graph.NewEdge(empty, first, Step("a", "x", 0, 1, -1));
  graph.NewEdge(first, both, Step("b", "y", 1, 2, -2));
  graph.NewEdge(empty, both, Step("a b", "z", 0, 2, -2.5));
  (*graph.mutable_ff_map())[70001] = "OFFLINE_LM";
  (*graph.mutable_ff_map())[65536] = "OFFLINE_PHRASE";

  kestrin_base::GraphPB pb;
  graph.Serialize(&pb);
  ASSERT_TRUE(pb.HasExtension(mt_graph));
  const MT_GraphPB& names = pb.GetExtension(mt_graph);
  ASSERT_EQ(names.item_size(), 2);
  EXPECT_EQ(names.item(0).fp(), 65536u);  // key order
  EXPECT_EQ(names.item(1).name(), "OFFLINE_LM");

  kestrin_base::GraphPB parsed;
  ASSERT_TRUE(parsed.ParseFromString(pb.SerializeAsString()));
  ASSERT_TRUE(MT_Graph::Validate(parsed).ok());
  MT_Graph copy;
  (*copy.mutable_ff_map())[1] = "stale";
  // The stale key 1 set beforehand must be gone afterwards, since Deserialize replaces the names.
  copy.Deserialize(parsed);

  EXPECT_EQ(copy.Nodes().size(), 3u);
  EXPECT_EQ(copy.ff_map(),
            (std::map<uint64_t, std::string>{{65536, "OFFLINE_PHRASE"}, {70001, "OFFLINE_LM"}}));
  std::map<std::string, std::string> expected = Describe(graph);
  // The chart pointer is not carried by the message, so the expected text is the original with
  // "chart=set" (9 characters) swapped for null.
  for (auto& [text, line] : expected) line.replace(line.find("chart=set"), 9, "chart=null");
  EXPECT_EQ(Describe(copy), expected);
  // A literal line pins what comparing two Describe results cannot: a value both sides lack. Edge
  // "y" runs from {true, false} to {true, true}, and 9 is REACTIVATED.
  EXPECT_THAT(Describe(copy)["y"], HasSubstr("10->11 src=b trg=y from=b reason=9 align=1"));
}

TEST(MT_GraphTest, AbsentExtensionsReadAsEmpty) {
  kestrin_base::GraphPB pb;
  pb.add_node()->set_id(0);
  kestrin_base::EdgePB* edge = pb.add_edge();
  edge->add_tail(0);
  edge->set_head(0);
  MT_Graph graph;
  graph.Deserialize(pb);
  ASSERT_EQ(graph.Edges().size(), 1u);
  const auto& item = dynamic_cast<const MT_Edge&>((*graph.Edges().begin())->GetItem());
  EXPECT_TRUE(item.src_phrase.words.empty());
  EXPECT_TRUE(item.trg_phrase.words.empty());
  EXPECT_EQ(item.start, 0);
  EXPECT_EQ(item.end, 0);
  EXPECT_TRUE(dynamic_cast<const MT_Node&>((*graph.Nodes().begin())->GetItem()).coverage.empty());
  EXPECT_TRUE(graph.ff_map().empty());
}

// Items that are not MT items carry only the lattice payload.
TEST(MT_GraphTest, PlainLatticeItemsWriteNoMTPayload) {
  MT_Graph graph;
  MT_Graph::Node* a = graph.NewNode(kestrin_nlp::NLP_Node());
  kestrin_nlp::NLP_Edge edge;
  edge.text = "plain";
  graph.NewEdge(a, a, edge);
  kestrin_base::GraphPB pb;
  graph.Serialize(&pb);
  // For a plain node not even the outer extension appears; the edge below has the outer one, which
  // holds its text.
  EXPECT_FALSE(pb.node(0).HasExtension(kestrin_nlp::nlp_node));
  ASSERT_TRUE(pb.edge(0).HasExtension(kestrin_nlp::nlp_edge));
  EXPECT_FALSE(pb.edge(0).GetExtension(kestrin_nlp::nlp_edge).HasExtension(mt_edge));
  EXPECT_EQ(pb.edge(0).GetExtension(kestrin_nlp::nlp_edge).text(), "plain");
}

kestrin_base::GraphPB TwoNames() {
  kestrin_base::GraphPB pb;
  for (const char* name : {"a", "b"}) {
    MT_GraphPB::Item* item = pb.MutableExtension(mt_graph)->add_item();
    // Equal keys with different names, so it is the key alone that makes them clash.
    item->set_fp(7);
    item->set_name(name);
  }
  return pb;
}

TEST(MT_GraphTest, ValidateRefusesAKeyNamedTwiceAndMalformedGraphs) {
  absl::Status status = MT_Graph::Validate(TwoNames());
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(std::string(status.message()), HasSubstr("feature key 7 is named twice"));

  // An edge with two tails, in a graph without feature names, so the error must come from the
  // structural check that Validate runs first.
  kestrin_base::GraphPB two_tails;
  two_tails.add_node()->set_id(0);
  kestrin_base::EdgePB* edge = two_tails.add_edge();
  edge->add_tail(0);
  edge->add_tail(0);
  EXPECT_EQ(MT_Graph::Validate(two_tails).code(), absl::StatusCode::kInvalidArgument);
}

TEST(MT_GraphDeathTest, DeserializeStopsOnAKeyNamedTwice) {
  MT_Graph graph;
  // Calls Deserialize without Validate to reach the CHECK. The pattern is the text of the checked
  // condition, so renaming a variable there requires changing it here too.
  EXPECT_DEATH(graph.Deserialize(TwoNames()), "ff_map_.emplace\\(item.fp\\(\\), item.name\\(\\)\\).second");
}

}  // namespace
}  // namespace kestrin_mt
