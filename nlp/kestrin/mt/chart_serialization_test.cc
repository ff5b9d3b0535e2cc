/*
 * Checks that a chart survives being written to its message, passed through bytes and read into
 * another chart. The fixture builds one small chart and serializes it before each test, so its
 * tests start from the same chart_ and pb_. Some restore pb_ as it is and compare; others edit a
 * copy to see defaults, a missing spec or unknown phrases. A chart that was never reset and a
 * derived chart that counts its payload hook calls are tried as well.
 */
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/kestrin/mt/chart.h"
#include "nlp/kestrin/mt/chart_messages.pb.h"
#include "schemas/graph.pb.h"
#include "testing/translator_data/phrase_tablet_builder.h"

namespace kestrin_mt {
namespace {

using tolva_testing::MakePhraseTablet;
using tolva_testing::TabletConfig;

// Every graph edge printed with its score.
std::multiset<std::string> EdgeTexts(const Chart& chart) {
  // A multiset ignores the order of the edges but still counts equal texts, so a lost duplicate
  // would show.
  std::multiset<std::string> out;
  for (const Chart::Edge* e : chart.Edges()) {
    std::ostringstream os;
    os << e->GetItem() << " " << e->GetItem().score;
    out.insert(os.str());
  }
  return out;
}

// Through the wire form, so that the extensions are found by number.
ChartPB WireCopy(const ChartPB& pb) {
  ChartPB copy;
  EXPECT_TRUE(copy.ParseFromString(pb.SerializeAsString()));
  return copy;
}

// The dominated "b" -> "w" is held apart, so the chart has three graph edges, one filtered option
// and, for two words, three nodes.
class ChartSerializationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(chart_
                    .Reset(MakePhraseTablet({"a", "b"}, {{"a", "x", -1.5f},
                                                          {"b", "y", -0.25f},
                                                          {"a b", "z", -2.5f},
                                                          {"b", "w", -9.0f, TrgPhrasePB::DOMINATED}}))
                    .ok());
    chart_.Serialize(&pb_);
  }

  Chart chart_{ChartSpec()};
  ChartPB pb_;
};

TEST_F(ChartSerializationTest, RoundTripRestoresGraphTabletAndPseudoEdges) {
  Chart copy{ChartSpec()};
  copy.Deserialize(WireCopy(pb_));
  EXPECT_EQ(EdgeTexts(copy), EdgeTexts(chart_));
  EXPECT_EQ(copy.Nodes().size(), 3u);
  ASSERT_EQ(copy.Backbone().size(), 3u);
  // No edge enters the first position and none leaves the last, so the topological sort has put
  // the sentence's ends in place.
  EXPECT_EQ(copy.Backbone().front()->Indegree(), 0);
  EXPECT_EQ(copy.Backbone().back()->Outdegree(), 0);
  ASSERT_NE(copy.pt(), nullptr);
  EXPECT_EQ(copy.pt()->phrases().size(), chart_.pt()->phrases().size());

  // Graph edges point into the restored tablet.
  for (const Chart::Edge* e : copy.Edges()) {
    auto kv = copy.pt()->phrases().find(*e->GetItem().src_phrase);
    ASSERT_NE(kv, copy.pt()->phrases().end());
    EXPECT_EQ(&kv->first, e->GetItem().src_phrase);
  }
  // The tablet has no "<S>" or "</S>": the pseudo edges keep the chart's own.
  EXPECT_EQ(copy.initial().src_phrase->words, std::vector<std::string>{"<S>"});
  EXPECT_EQ(copy.final().trg_phrase->words, std::vector<std::string>{"</S>"});
  // `copy` never had a Reset, so these spans come from the message: (-1, 0) before word 0 and (2,
  // 3) after two words.
  EXPECT_EQ(copy.initial().span.begin, -1);
  EXPECT_EQ(copy.final().span.begin, 2);
  EXPECT_EQ(copy.final().span.end, 3);

  ChartPB again;
  copy.Serialize(&again);
  EXPECT_EQ(again.pt().SerializeAsString(), pb_.pt().SerializeAsString());
  EXPECT_EQ(again.initial().SerializeAsString(), pb_.initial().SerializeAsString());
}

TEST_F(ChartSerializationTest, NodesCarryAnEmptyChartNode) {
  ASSERT_EQ(pb_.chart().node_size(), 3);
  for (const kestrin_base::NodePB& node : pb_.chart().node()) {
    EXPECT_TRUE(node.HasExtension(chart_node));
    // The length 3 is passed because the bytes end in a zero, at which a plain C string would
    // stop.
    EXPECT_NE(node.SerializeAsString().find(std::string("\x82\x19\x00", 3)), std::string::npos);
  }
  // The pseudo edges hold only their payload.
  EXPECT_EQ(pb_.initial().tail_size(), 0);
  EXPECT_TRUE(pb_.initial().HasExtension(chart_edge));
}

TEST_F(ChartSerializationTest, SpanAndScoreReadBack) {
  // The option "a" -> "x": span (0, 1), score -1.5.
  int index = -1;
  // Finds the edge by its target word, so the test does not rely on the order in which the graph
  // writes its edges.
  for (int i = 0; i < pb_.chart().edge_size(); ++i) {
    const ChartEdgePB& e = pb_.chart().edge(i).GetExtension(chart_edge);
    if (e.trg_phrase().words(0) == "x") index = i;
  }
  ASSERT_GE(index, 0);
  const ChartEdgePB& x = pb_.chart().edge(index).GetExtension(chart_edge);
  EXPECT_EQ(x.span().begin(), 0);
  EXPECT_EQ(x.span().end(), 1);
  EXPECT_EQ(x.score(), -1.5);

  // The returned edge is a copy whose phrase pointers die with the local chart, so only its span
  // and score may be read.
  auto read_x = [&](const ChartPB& pb) {
    Chart copy{ChartSpec()};
    copy.Deserialize(WireCopy(pb));
    for (const Chart::Edge* e : copy.Edges()) {
      if (e->GetItem().trg_phrase->words[0] == "x") return e->GetItem();
    }
    ADD_FAILURE() << "no edge x";
    return ChartEdge();
  };
  ChartEdge back = read_x(pb_);
  EXPECT_EQ(back.span.begin, 0);
  EXPECT_EQ(back.span.end, 1);
  EXPECT_EQ(back.score, -1.5f);

  ChartPB changed = pb_;
  ChartEdgePB* edit = changed.mutable_chart()->mutable_edge(index)->MutableExtension(chart_edge);
  edit->set_score(0.1);
  // The message holds a double and the chart a float; the value is narrowed on reading, so it
  // equals 0.1f.
  EXPECT_EQ(read_x(changed).score, 0.1f);
  edit->clear_span();
  edit->clear_score();
  back = read_x(changed);
  EXPECT_EQ(back.span.begin, 0);
  EXPECT_EQ(back.span.end, 0);
  EXPECT_EQ(back.score, 0.0f);
}

TEST_F(ChartSerializationTest, AbsentSpecRestoresAnEmptySpecAndKeepsZoneTokens) {
  ChartSpec spec;
  ChartSpec::Config* config = spec.add_config();
  config->set_label(TabletConfig().label());
  config->add_zone_tokens(",");
  Chart copy{spec};
  ASSERT_TRUE(copy.Reset(MakePhraseTablet({"a", ",", "b"}, {{"a", "x", -1.0f}})).ok());
  ASSERT_EQ(copy.zone_tokens().size(), 1u);
  ChartPB pb = pb_;
  pb.clear_spec();
  copy.Deserialize(WireCopy(pb));
  // Deserialize replaces the spec but not the zone token map, so after this call the two no longer
  // match.
  EXPECT_EQ(copy.spec().config_size(), 0);
  EXPECT_EQ(copy.zone_tokens().size(), 1u);
}

TEST_F(ChartSerializationTest, FilteredOptionsOfTheOldTabletGo) {
  ASSERT_EQ(chart_.filtered().size(), 1u);
  // Restores in place. The message carries no filtered options, so the dominated one is not put
  // back into filtered().
  chart_.Deserialize(WireCopy(pb_));
  EXPECT_TRUE(chart_.filtered().empty());
  EXPECT_EQ(chart_.Edges().size(), 3u);
}

TEST(ChartSerializationEmptyTest, AChartBeforeItsFirstResetRoundTrips) {
  Chart chart{ChartSpec()};
  ChartPB pb;
  // Without a tablet there are no graph edges, so the CHECK on pt_ in DeserializeEdge is not
  // reached; the pseudo edges are read without it.
  chart.Serialize(&pb);
  EXPECT_FALSE(pb.has_pt());
  Chart copy{ChartSpec()};
  copy.Deserialize(WireCopy(pb));
  EXPECT_EQ(copy.pt(), nullptr);
  EXPECT_TRUE(copy.Nodes().empty());
  EXPECT_TRUE(copy.Backbone().empty());
}

// Counts the payload hooks' calls.
class CountingChart : public Chart {
 public:
  using Chart::Chart;
  mutable int nodes_written = 0;
  mutable int edges_written = 0;
  int edges_read = 0;

 protected:
  void SerializePayload(const ChartNode&, ChartNodePB*) const override { ++nodes_written; }
  void SerializePayload(const ChartEdge&, ChartEdgePB*) const override { ++edges_written; }
  void DeserializePayload(const ChartEdgePB&, ChartEdge*) override { ++edges_read; }
};

TEST_F(ChartSerializationTest, PayloadHooksSeeEveryNodeAndEdge) {
  CountingChart counting{ChartSpec()};
  counting.Deserialize(WireCopy(pb_));
  // Three graph edges and the two pseudo edges.
  EXPECT_EQ(counting.edges_read, 5);
  ChartPB pb;
  counting.Serialize(&pb);
  EXPECT_EQ(counting.nodes_written, 3);
  EXPECT_EQ(counting.edges_written, 5);
}

using ChartSerializationDeathTest = ChartSerializationTest;

TEST_F(ChartSerializationDeathTest, PhrasesOutsideTheTabletStop) {
  ChartPB pb = pb_;
  ChartEdgePB* edge = pb.mutable_chart()->mutable_edge(0)->MutableExtension(chart_edge);
  edge->mutable_src_phrase()->set_words(0, "nowhere");
  Chart copy{ChartSpec()};
  // EXPECT_DEATH runs the statement in a child process, so `copy` stays unchanged here and serves
  // the second case.
  EXPECT_DEATH(copy.Deserialize(pb), "kv != pt_->phrases\\(\\).end\\(\\)");

  // Starts from the intact message again: the source phrase must be found before the target lookup
  // can fail.
  pb = pb_;
  edge = pb.mutable_chart()->mutable_edge(0)->MutableExtension(chart_edge);
  edge->mutable_trg_phrase()->set_words(0, "nowhere");
  EXPECT_DEATH(copy.Deserialize(pb), "p != kv->second.end\\(\\)");
}

}  // namespace
}  // namespace kestrin_mt
