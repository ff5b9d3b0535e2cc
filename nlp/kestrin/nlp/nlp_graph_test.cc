/*
 * Writes a lattice to a protocol buffer and reads it back, to check that an edge's features, text,
 * score and total survive storage. The second test starts from a hand-made message without the
 * payload and expects defaults.
 */
#include "nlp/kestrin/nlp/nlp_graph.h"

#include <string>
#include <utility>

#include "gtest/gtest.h"

namespace kestrin_nlp {
namespace {

TEST(NLP_GraphTest, EdgePayloadSurvivesARoundTrip) {
  NLP_Graph lattice;
  NLP_Graph::Node* s = lattice.NewNode(NLP_Node());
  NLP_Graph::Node* t = lattice.NewNode(NLP_Node());
  NLP_Edge edge;
  edge.features.mutable_dense()->push_back(0.5);
  edge.features.PushBackSparse({70000, -2.0});
  edge.text = "house";
  // Score and total are set by hand and unrelated to the features, so a value recomputed on
  // loading would show. The numbers are exact in binary, which lets the checks below use plain
  // equality.
  edge.score = -1.25;
  edge.total = -3.5;
  lattice.NewEdge(s, t, edge);

  kestrin_base::GraphPB pb;
  lattice.Serialize(&pb);
  ASSERT_EQ(pb.edge_size(), 1);
  ASSERT_TRUE(pb.edge(0).HasExtension(nlp_edge));
  // Nodes have no payload to store, so their extension must stay unset, not merely empty.
  for (const kestrin_base::NodePB& node : pb.node()) EXPECT_FALSE(node.HasExtension(nlp_node));

  // Through the wire form, so that the extension is found by its number.
  kestrin_base::GraphPB parsed;
  ASSERT_TRUE(parsed.ParseFromString(pb.SerializeAsString()));
  NLP_Graph copy;
  copy.Deserialize(parsed);
  ASSERT_EQ(copy.Edges().size(), 1u);
  const NLP_Edge& back = (*copy.Edges().begin())->GetItem();
  EXPECT_EQ(back.features.dense(), edge.features.dense());
  EXPECT_EQ(back.features.sparse(), edge.features.sparse());
  EXPECT_EQ(back.text, "house");
  EXPECT_EQ(back.score, -1.25);
  EXPECT_EQ(back.total, -3.5);
}

TEST(NLP_GraphTest, AbsentExtensionReadsAsDefaults) {
  kestrin_base::GraphPB pb;
  pb.add_node()->set_id(0);
  kestrin_base::EdgePB* edge = pb.add_edge();
  // One node serves as both tail and head, which keeps the message as small as an edge allows.
  edge->add_tail(0);
  edge->set_head(0);
  NLP_Graph lattice;
  lattice.Deserialize(pb);
  ASSERT_EQ(lattice.Edges().size(), 1u);
  const NLP_Edge& item = (*lattice.Edges().begin())->GetItem();
  EXPECT_TRUE(item.features.dense().empty());
  EXPECT_TRUE(item.features.sparse().empty());
  EXPECT_EQ(item.text, "");
  EXPECT_EQ(item.score, 0);
  EXPECT_EQ(item.total, 0);
}

}  // namespace
}  // namespace kestrin_nlp
