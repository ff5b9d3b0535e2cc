/*
 * Pins down how a chart is built from a tablet and how the Rift view reads its zone and wall
 * vectors. The chart tests make small tablets, Reset a chart with them and compare nodes, printed
 * edges, pseudo edges, zones and walls with hand-worked values. Two of them pass the vectors on to
 * Rift::Reset, which checks the two classes against each other; Rift also has tests with vectors
 * of its own. Failure cases cover a token placed outside the sentence, a repeated configuration
 * and malformed zone vectors.
 */
#include "nlp/kestrin/mt/chart.h"

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/kestrin/mt/rift.h"
#include "testing/translator_data/phrase_tablet_builder.h"

namespace kestrin_mt {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using tolva_testing::MakePhraseTablet;
using tolva_testing::TabletConfig;
using tolva_testing::TabletOption;

ChartSpec ZoneTokens(const std::string& label, std::vector<std::string> tokens,
                     std::vector<std::string> more = {}) {
  ChartSpec spec;
  ChartSpec::Config* config = spec.add_config();
  config->set_label(label);
  for (const std::string& t : tokens) config->add_zone_tokens(t);
  for (const std::string& t : more) config->add_more_zone_tokens(t);
  return spec;
}

std::string Text(const ChartEdge& edge) {
  std::ostringstream os;
  os << edge;
  return os.str();
}

// The printed form of every graph edge leaving node p.
std::vector<std::string> OptionsAt(const Chart& chart, int p) {
  std::vector<std::string> out;
  for (const Chart::Edge* e : chart.Backbone()[p]->OutEdges()) out.push_back(Text(e->GetItem()));
  return out;
}

TEST(ChartTest, FourWordsWithoutZonesOrGroups) {
  Chart chart{ChartSpec()};
  ASSERT_TRUE(chart.Reset(MakePhraseTablet({"a", "b", "c", "d"}, {})).ok());
  // The vectors have n + 2 = 6 entries. With neither zones nor groups the words share zone 1, and
  // each wall is 6, more than a jump within four words can need.
  EXPECT_THAT(chart.rift(), ElementsAre(0, 1, 1, 1, 1, 2));
  EXPECT_THAT(chart.wall(), ElementsAre(6, 6, 6, 6, 6, 6));
  Rift rift;
  rift.Reset(chart.rift(), chart.wall());
  // Sizes are words per zone, with 0 for the sentence begin and 1 for the sentence end. Stride
  // counts the words that follow in the same zone: 3, 2, 1, 0.
  EXPECT_THAT(rift.size, ElementsAre(0, 4, 1));
  EXPECT_THAT(rift.stride, ElementsAre(0, 3, 2, 1, 0, 0));
  EXPECT_EQ(rift.jump_width, -1);
  // The view is indexed by word, one off from the vector: -1 is the sentence begin and 4 the
  // sentence end.
  EXPECT_EQ(rift.rift[-1], 0);
  EXPECT_EQ(rift.rift[4], 2);
  EXPECT_EQ(rift.wall[0], 6);
}

// A zone token gets a zone of its own and leaves the walls alone, while a rise in level starts a
// new group, which also lowers the walls. `levels` holds one level per word, -1 for none.
TEST(ChartTest, ZoneTokensAndGroupLevels) {
  const std::string label = TabletConfig().label();
  struct Case {
    const char* name;
    ChartSpec spec;
    std::vector<std::string> words;
    std::vector<int> levels;
    std::vector<int> rift;
    std::vector<int> wall;
    std::vector<bool> zone_starts = {};
  };
  // Levels 0, 0, 1, 1 rise at word 2. Words 0 and 1 have 1 and 0 words left in their group, which
  // are their walls, and the sentence begin gets 2; from word 2 the count starts again at 1.
  // Levels 1, -1, 1 read as 1, 0, 1: the fall starts nothing, the rise at word 2 does, so the
  // words get walls 1, 0, 0.
  const Case cases[] = {
      {"zone token in the middle", ZoneTokens(label, {","}), {"a", ",", "b", "c"}, {},
       {0, 1, 2, 3, 3, 4}, {6, 6, 6, 6, 6, 6}},
      {"zone token first", ZoneTokens(label, {}, {","}), {",", "a", "b"}, {},
       {0, 1, 2, 2, 3}, {5, 5, 5, 5, 5}},
      {"two adjacent zone tokens", ZoneTokens(label, {",", ";"}), {"a", ",", ";", "b"}, {},
       {0, 1, 2, 3, 4, 5}, {6, 6, 6, 6, 6, 6}},
      {"tokens of another configuration",
       ZoneTokens("mttrain_srclang=de,mttrain_trglang=en", {","}), {"a", ",", "b"}, {},
       {0, 1, 1, 1, 2}, {5, 5, 5, 5, 5}},
      {"levels rise inside a zone", ChartSpec(), {"a", "b", "c", "d"}, {0, 0, 1, 1},
       {0, 1, 1, 2, 2, 3}, {2, 1, 0, 1, 0, 0}},
      {"a rise across a zone boundary adds no zone", ZoneTokens(label, {","}),
       {"a", ",", "b"}, {0, 0, 1}, {0, 1, 2, 3, 4}, {2, 1, 0, 0, 0}},
      {"a later word without a level counts as 0", ChartSpec(), {"a", "b", "c"}, {1, -1, 1},
       {0, 1, 1, 2, 3}, {2, 1, 0, 0, 0}},
      {"no level on word 0 leaves zones and walls", ChartSpec(), {"a", "b", "c"}, {-1, 0, 1},
       {0, 1, 1, 1, 2}, {5, 5, 5, 5, 5}},
      // Starts given by place open zones without walls, beside the tokens'.
      {"zone starts", ZoneTokens(label, {","}), {"a", "b", "c", ",", "d", "e"}, {},
       {0, 1, 2, 2, 3, 4, 4, 5}, {8, 8, 8, 8, 8, 8, 8, 8}, {false, true, false, false}},
      {"a start on word 0 and past the words", ChartSpec(), {"a", "b"}, {}, {0, 1, 1, 2},
       {4, 4, 4, 4}, {true, false, true}},
  };
  for (const Case& c : cases) {
    Chart chart(c.spec);
    // Has to come before Reset, which computes the zones.
    chart.set_zone_starts(c.zone_starts);
    ASSERT_TRUE(chart.Reset(MakePhraseTablet(c.words, {}, c.levels)).ok()) << c.name;
    EXPECT_THAT(chart.rift(), ElementsAreArray(c.rift)) << c.name;
    EXPECT_THAT(chart.wall(), ElementsAreArray(c.wall)) << c.name;
    // Every computed zone vector is one the search's view accepts.
    Rift rift;
    rift.Reset(chart.rift(), chart.wall());
    EXPECT_EQ(rift.size.back(), 1) << c.name;
  }
}

// With n = 0 the option "a" cannot match. One node remains, and the vectors shrink to the sentence
// begin and end, with walls of n + 2 = 2.
TEST(ChartTest, EmptySentenceHasOneNode) {
  Chart chart{ChartSpec()};
  ASSERT_TRUE(chart.Reset(MakePhraseTablet({}, {{"a", "x", -1}})).ok());
  EXPECT_EQ(chart.Nodes().size(), 1u);
  EXPECT_EQ(chart.Backbone().size(), 1u);
  EXPECT_TRUE(chart.Edges().empty());
  EXPECT_THAT(chart.max_len_at(), IsEmpty());
  EXPECT_THAT(chart.rift(), ElementsAre(0, 1));
  EXPECT_THAT(chart.wall(), ElementsAre(2, 2));
  EXPECT_EQ(chart.final().span.begin, 0);
  EXPECT_EQ(chart.final().span.end, 1);
  EXPECT_EQ(chart.initial().span.begin, -1);
  EXPECT_EQ(chart.initial().span.end, 0);
}

TEST(ChartTest, BuildsUsableOptionsAndHoldsFilteredOnesApart) {
  FF phrase;
  phrase.set_name("OFFLINE_PHRASE");
  phrase.add_weights(1);
  FF lm;
  lm.set_name("OFFLINE_LM");
  lm.add_weights(0.5);
  lm.add_weights(0.25);
  const std::vector<TabletOption> options = {
      {"a", "x", -1},
      {"a", "y", -2},
      {"a b", "xy", -2.5, TrgPhrasePB::REACTIVATED},
      {"b", "w", -3, TrgPhrasePB::DOMINATED},
      {"b c", "v", -4},
      {"b c d", "u", -5, TrgPhrasePB::SUBSUMED},
      // Never matched: it skips a word, or runs past the sentence end.
      {"a c", "s", -6},
      {"c d", "t", -7},
  };
  Chart chart{ChartSpec()};
  ASSERT_TRUE(
      chart.Reset(MakePhraseTablet({"a", "b", "c"}, options, {}, {phrase, lm})).ok());
  // The longest phrase of the whole tablet counts, here "b c d", although it is filtered and runs
  // past the sentence end.
  EXPECT_EQ(chart.max_phrase_len(), 3);
  // Word 0 reaches 2 through "a b", since a reactivated target is usable. Word 1 gets 2 from "b
  // c", as "b" alone is dominated; no tablet phrase starting at word 2 fits the sentence.
  EXPECT_THAT(chart.max_len_at(), ElementsAre(2, 2, 0));
  EXPECT_THAT(OptionsAt(chart, 0),
              ElementsAre("SRC: a TRG: x SPAN: 0 1", "SRC: a TRG: y SPAN: 0 1",
                          "SRC: a b TRG: xy SPAN: 0 2"));
  EXPECT_THAT(OptionsAt(chart, 1), ElementsAre("SRC: b c TRG: v SPAN: 1 3"));
  EXPECT_THAT(OptionsAt(chart, 2), IsEmpty());
  EXPECT_EQ(chart.Backbone()[0]->OutEdges()[1]->GetItem().score, -2.0f);
  EXPECT_EQ(chart.Backbone()[1]->OutEdges()[0]->Head(), chart.Backbone()[3]);
  // "b c d" is filtered too but does not match the three words, so only "b" lands here.
  std::vector<std::string> filtered;
  for (const auto& edge : chart.filtered()) filtered.push_back(Text(*edge));
  EXPECT_THAT(filtered, ElementsAre("SRC: b TRG: w SPAN: 1 2"));

  // The pseudo edges: one token each, dense features for all three weights.
  EXPECT_EQ(Text(chart.initial()), "SRC: <S> TRG: <S> SPAN: -1 0");
  EXPECT_EQ(Text(chart.final()), "SRC: </S> TRG: </S> SPAN: 3 4");
  EXPECT_THAT(chart.final().trg_phrase->ffs.dense(), ElementsAre(0, 0, 0));
  EXPECT_THAT(chart.initial().trg_phrase->source_words, ElementsAre("<S>"));
  EXPECT_EQ(chart.initial().trg_phrase->alignment_s2t, 1u);
  EXPECT_EQ(chart.FFs().size(), 2u);

  // Edges point into the chart's own copy of the tablet.
  const PhraseTablet::Phrases& phrases = chart.pt()->phrases();
  const ChartEdge& first = chart.Backbone()[0]->OutEdges()[0]->GetItem();
  EXPECT_EQ(first.src_phrase, &phrases.find(SrcPhrase{{"a"}})->first);
}

TEST(ChartTest, ResetRebuildsAndClearsTheLock) {
  Chart chart{ChartSpec()};
  EXPECT_THAT(chart.FFs(), IsEmpty());
  EXPECT_EQ(chart.pt(), nullptr);
  ASSERT_TRUE(chart.Reset(MakePhraseTablet({"a", "b"}, {{"a", "x", -1}, {"b", "y", -1}})).ok());
  chart.set_reordering_lock(2);
  // The second sentence is shorter and its tablet is moved in, so leftovers of the first would
  // show in the counts.
  PhraseTablet next = MakePhraseTablet({"b"}, {{"b", "y", -1}, {"b", "z", -2}});
  ASSERT_TRUE(chart.Reset(std::move(next)).ok());
  EXPECT_EQ(chart.reordering_lock(), 0);
  EXPECT_EQ(chart.Nodes().size(), 2u);
  EXPECT_EQ(chart.Edges().size(), 2u);
  EXPECT_EQ(chart.final().span.begin, 1);
  EXPECT_THAT(chart.rift(), ElementsAre(0, 1, 2));
}

TEST(ChartTest, TokenPlacedOutsideTheSentenceIsAnErrorAndLeavesNoChart) {
  PhraseTablet tablet = MakePhraseTablet({"a", "b"}, {{"a", "x", -1}});
  nlp::Segment segment = tablet.preproc();
  nlp::TokenAnnotation* reordering = segment.mutable_token(0)->add_annotation();
  reordering->set_type(nlp::TokenAnnotation::REORDERING);
  // Position 7 lies outside the two tokens.
  reordering->add_label()->set_value(7);
  Chart chart{ChartSpec()};
  // A good sentence goes first, so that the failing Reset has nodes and zones to remove.
  ASSERT_TRUE(chart.Reset(tablet).ok());
  const absl::Status status =
      chart.Reset(PhraseTablet(TabletConfig(), "a b", segment, {}));
  EXPECT_EQ(status.code(), absl::StatusCode::kOutOfRange);
  EXPECT_TRUE(chart.Nodes().empty());
  EXPECT_THAT(chart.Backbone(), IsEmpty());
  EXPECT_THAT(chart.rift(), IsEmpty());
}

TEST(ChartDeathTest, DuplicateConfigurationIdStops) {
  ChartSpec spec = ZoneTokens(TabletConfig().label(), {","});
  *spec.add_config() = spec.config(0);
  EXPECT_DEATH(Chart{spec}, "duplicate key: ");
}

TEST(RiftTest, SetCountsOpenWordsPerZone) {
  // Words 0 and 1 lie in zone 1, words 2 to 4 in zone 2; the outer entries are the sentence's
  // ends.
  const std::vector<int> zones = {0, 1, 1, 2, 2, 2, 3};
  const std::vector<int> walls(zones.size(), 7);
  Rift rift;
  rift.Reset(zones, walls);
  EXPECT_THAT(rift.size, ElementsAre(0, 2, 3, 1));
  EXPECT_THAT(rift.stride, ElementsAre(0, 1, 0, 2, 1, 0, 0));
  const std::vector<bool> none;
  // An empty coverage leaves all words open.
  rift.Set(none, 0, -1);
  EXPECT_EQ(rift.remaining, rift.size);
  // Word 1 is open in zone 1 and word 4 in zone 2, so one remains in each, beside the sentence
  // end.
  const std::vector<bool> coverage = {true, false, true, true, false};
  rift.Set(coverage, 1, 3);
  EXPECT_THAT(rift.remaining, ElementsAre(0, 1, 1, 1));
  // Set keeps a pointer to the caller's vector, which must therefore outlive the use of the view.
  EXPECT_EQ(rift.coverage, &coverage);
  EXPECT_EQ(rift.first_open, 1);
  EXPECT_EQ(rift.last_covered, 3);
}

TEST(RiftDeathTest, RefusesBrokenZoneVectors) {
  Rift rift;
  // Reset demands equal lengths, at least two entries, and no return to a zone once left, as with
  // the 1 after the 2 below.
  EXPECT_DEATH(rift.Reset({0, 1, 2}, {1, 1}), "rift.size\\(\\) == wall.size\\(\\)");
  EXPECT_DEATH(rift.Reset({0}, {0}), "2u <= rift.size\\(\\)");
  EXPECT_DEATH(rift.Reset({0, 1, 2, 1, 3}, {0, 0, 0, 0, 0}),
               "with the exception of zone 0, zones must be uninterrupted");
  rift.Reset({0, 1, 2}, {3, 3, 3});
  // Three entries leave room for one word; two coverage flags would need 2 + 2 = 4.
  const std::vector<bool> too_long = {true, true};
  EXPECT_DEATH(rift.Set(too_long, 0, 0), "coverage.size\\(\\) \\+ 2 <= stride.size\\(\\)");
}

}  // namespace
}  // namespace kestrin_mt
