/*
 * Checks the phrase decoder from chart to translation on sentences of at most three words, then
 * its recombination and pruning on hand-made hypotheses. A decoding test builds a chart from words
 * and options and a decoder from a specification, then calls Reset, Decode and Traceback in that
 * order. Chart and specification have to agree on the label, or Reset stops the process. One
 * decoder can serve several charts, with a Reset before each. Features are created by alias from a
 * process-wide table, so a test that brings its own feature registers it before building the
 * decoder.
 */
#include "nlp/kestrin/mt/decoder.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/kestrin/mobile/offline_feature_functions.h"
#include "nlp/kestrin/mt/chart.h"
#include "nlp/kestrin/mt/ff_spec_extensions.pb.h"
#include "testing/translator_data/live_test_lm.h"
#include "testing/translator_data/phrase_tablet_builder.h"

namespace kestrin_mt {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using tolva_testing::MakeChart;

FF Feature(const std::string& name, std::vector<double> weights) {
  FF ff;
  ff.set_name(name);
  for (double w : weights) ff.add_weights(w);
  return ff;
}

// Distortion is the only feature, so jumps alone tell translations apart by feature score. The
// label is the tablet's, under which Reset looks up the config.
DecoderSpec DistortionSpec(int jump_width, bool release_stacks) {
  DecoderSpec spec;
  spec.mutable_ff_spec()->add_ff()->set_name("OFFLINE_DISTORTION");
  DecoderSpec_Config* config = spec.add_config();
  config->set_label(tolva_testing::TabletConfig().label());
  config->set_max_jump_width(jump_width);
  config->set_single_best_decoding_only(true);
  config->set_release_stacks(release_stacks);
  *config->add_ffs() = Feature("OFFLINE_DISTORTION", {-1});
  return spec;
}

using Steps = std::vector<std::pair<std::string, int16_t>>;

TEST(DecoderTest, EmptySentenceTracesBackTheBoundaries) {
  const std::unique_ptr<Chart> chart = MakeChart({}, {}, {Feature("OFFLINE_DISTORTION", {-1})});
  Decoder decoder(DistortionSpec(2, false));
  decoder.Reset(*chart, nullptr);
  // After Reset but before Decode there is nothing to trace back, not even the boundaries.
  // Decoding an empty sentence then yields exactly the two marks.
  EXPECT_THAT(decoder.Traceback(), IsEmpty());
  ASSERT_TRUE(decoder.Decode().ok());
  EXPECT_EQ(decoder.Traceback(), (Steps{{"<S>", 1}, {"</S>", 1}}));
}

TEST(DecoderTest, MonotoneTranslationUnderEverySetting) {
  const std::unique_ptr<Chart> chart = MakeChart(
      {"a", "b", "c"}, {{"a", "x"}, {"b", "y"}, {"c", "z"}}, {Feature("OFFLINE_DISTORTION", {-1})});
  // A step pairs the target text with the number of source words it covers; each boundary mark
  // counts as one.
  const Steps expected = {{"<S>", 1}, {"x", 1}, {"y", 1}, {"z", 1}, {"</S>", 1}};
  struct Case {
    int jump_width;
    bool release_stacks;
  };
  for (const Case c : {Case{2, false}, Case{2, true}, Case{0, false}}) {
    Decoder decoder(DistortionSpec(c.jump_width, c.release_stacks));
    kestrin_nlp::Census census;
    decoder.Reset(*chart, &census);
    ASSERT_TRUE(decoder.Decode().ok());
    EXPECT_EQ(decoder.Traceback(), expected) << c.jump_width << " " << c.release_stacks;
    // Read before the second sentence, which shares this census and could add to its sums.
    EXPECT_EQ(census.Get<int32_t>("Decoder/JumpWidth").sum, c.jump_width);
    EXPECT_GT(census.Get<uint64_t>("Decoder/NumHypsBeforePruning").sum, 0u);
    // The decoder serves the next sentence after a Reset.
    decoder.Reset(*chart, &census);
    ASSERT_TRUE(decoder.Decode().ok());
    EXPECT_EQ(decoder.Traceback(), expected);
  }
}

TEST(DecoderTest, ReorderingPaysForTheJumps) {
  // Only "b a" in reverse is cheaper by its phrase score; with jump width
  // 0 the search keeps to the source order.
  const std::unique_ptr<Chart> chart =
      MakeChart({"a", "b"}, {{"a", "x", 0}, {"b", "y", 0}},
                {Feature("OFFLINE_DISTORTION", {-1})});
  Decoder decoder(DistortionSpec(0, false));
  decoder.Reset(*chart, nullptr);
  ASSERT_TRUE(decoder.Decode().ok());
  EXPECT_EQ(decoder.Traceback(), (Steps{{"<S>", 1}, {"x", 1}, {"y", 1}, {"</S>", 1}}));
}

TEST(DecoderTest, PhrasesSpanningSeveralWordsAndTheirCounts) {
  const std::unique_ptr<Chart> chart =
      MakeChart({"a", "b", "c"}, {{"a b", "xy", 0, {}, {}}, {"c", "z"}},
                {Feature("OFFLINE_DISTORTION", {-1})});
  Decoder decoder(DistortionSpec(2, false));
  decoder.Reset(*chart, nullptr);
  ASSERT_TRUE(decoder.Decode().ok());
  const auto steps = decoder.Traceback();
  EXPECT_EQ(steps, (Steps{{"<S>", 1}, {"xy", 2}, {"z", 1}, {"</S>", 1}}));
  // The counts add up to the source length plus the two boundaries: 1 + 2 + 1 + 1 = 5 for three
  // words, because "xy" covers both a and b.
  int words = 0;
  for (const auto& [text, count] : steps) words += count;
  EXPECT_EQ(words, 3 + 2);
}

TEST(DecoderTest, NoCompleteTranslationTracesBackEmpty) {
  // Word b has no option: no hypothesis covers the sentence.
  const std::unique_ptr<Chart> chart =
      MakeChart({"a", "b"}, {{"a", "x"}}, {Feature("OFFLINE_DISTORTION", {-1})});
  Decoder decoder(DistortionSpec(2, false));
  decoder.Reset(*chart, nullptr);
  // A sentence that cannot be covered is not an error: Decode returns ok, and only HasTranslation
  // or an empty traceback tells the caller that there is no result.
  ASSERT_TRUE(decoder.Decode().ok());
  EXPECT_FALSE(decoder.HasTranslation());
  EXPECT_THAT(decoder.Traceback(), IsEmpty());
  // And the next sentence decodes.
  const std::unique_ptr<Chart> good =
      MakeChart({"a"}, {{"a", "x"}}, {Feature("OFFLINE_DISTORTION", {-1})});
  decoder.Reset(*good, nullptr);
  ASSERT_TRUE(decoder.Decode().ok());
  EXPECT_EQ(decoder.Traceback(), (Steps{{"<S>", 1}, {"x", 1}, {"</S>", 1}}));
}

// A phrase feature of weight 1, and with a model handle the language
// model's feature.
DecoderSpec PhraseSpec(const std::string& lm_handle) {
  DecoderSpec spec;
  spec.mutable_ff_spec()->add_ff()->set_name("OFFLINE_PHRASE");
  DecoderSpec_Config* config = spec.add_config();
  config->set_label(tolva_testing::TabletConfig().label());
  config->set_max_jump_width(0);
  config->set_single_best_decoding_only(true);
  *config->add_ffs() = Feature("OFFLINE_PHRASE", {1});
  // The model needs two entries: the declaration, which carries the handle under the tablet's
  // label, and the config's feature, which carries the three weights.
  if (!lm_handle.empty()) {
    FFSpec_FF* lm = spec.mutable_ff_spec()->add_ff();
    lm->set_name("OFFLINE_LM");
    FFSpec_FF_Config* lm_config = lm->add_config();
    lm_config->set_label(tolva_testing::TabletConfig().label());
    lm_config->MutableExtension(ff_offline_lm_spec)->set_lm_pointer(lm_handle);
    *config->add_ffs() = Feature("OFFLINE_LM", {1, -1, -5});
  }
  return spec;
}

TEST(DecoderTest, FaultsOfTheDataFailTheSentenceAndTheNextOneDecodes) {
  // Just under the largest float, about 3.4e38: finite by itself, but two of them sum to 6e38,
  // which becomes infinity.
  constexpr float kHuge = 3e38f;
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  // A model whose "<s> x" holds a code beyond its value table would answer
  // its look-up as found without a value: it does not load.
  EXPECT_FALSE(LiveTestLm(2, {{"<s>", 1}, {"x", 1}, {"</s>", 1}, {"<s> x", 9}},
                          {{"<s> x", 0xfffffff0}})
                   .loaded());
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::vector<tolva_testing::TabletOption> options;
    const char* fault;
  };
  // In an option the third field is its own score, used for the estimate of uncovered words, and
  // the last list holds the feature values. The first three rows make the phrase feature's score
  // infinite or NaN. In the last row that feature stays finite at 3e38 + 0; only adding the 3e38
  // estimated for b to the hypothesis that covers a overflows, so the fault is reported for the
  // hypothesis and not for a feature.
  const Case cases[] = {
      {"a phrase value without bound", {"a"}, {{"a", "x", 0, {}, {kInfinity}}},
       "OFFLINE_PHRASE gives a score that is not finite"},
      {"a phrase value that is no number", {"a"}, {{"a", "x", 0, {}, {std::nanf("")}}},
       "OFFLINE_PHRASE gives a score that is not finite"},
      {"phrase values that overflow together",
       {"a", "b"},
       {{"a", "x", 0, {}, {kHuge}}, {"b", "y", 0, {}, {kHuge}}},
       "OFFLINE_PHRASE gives a score that is not finite"},
      {"a score and the estimate of the rest that overflow together",
       {"a", "b"},
       {{"a", "x", 0, {}, {kHuge}}, {"b", "y", kHuge, {}, {0}}},
       "a hypothesis' score is not finite"},
  };
  for (const Case& c : cases) {
    const std::vector<FF> ffs = {Feature("OFFLINE_PHRASE", {1})};
    Decoder decoder(PhraseSpec(""));
    ASSERT_TRUE(decoder.status().ok()) << c.name;
    const std::unique_ptr<Chart> chart = MakeChart(c.words, c.options, ffs);
    decoder.Reset(*chart, nullptr);
    // Bad data comes back as a status and does not stop the process, unlike the broken
    // specifications further down.
    const absl::Status decoded = decoder.Decode();
    EXPECT_EQ(decoded.code(), absl::StatusCode::kDataLoss) << c.name;
    EXPECT_THAT(std::string(decoded.message()), HasSubstr(c.fault)) << c.name;
    EXPECT_FALSE(decoder.HasTranslation()) << c.name;
    EXPECT_THAT(decoder.Traceback(), IsEmpty()) << c.name;

    // The same decoder goes on to a sound sentence, which shows that Reset clears the failure and
    // any half-built search state.
    const std::unique_ptr<Chart> sound = MakeChart({"a"}, {{"a", "z", 0, {}, {1}}}, ffs);
    decoder.Reset(*sound, nullptr);
    ASSERT_TRUE(decoder.Decode().ok()) << c.name;
    EXPECT_EQ(decoder.Traceback(), (Steps{{"<S>", 1}, {"z", 1}, {"</S>", 1}})) << c.name;
  }
}

TEST(DecoderDeathTest, BrokenSpecificationsStop) {
  // Configs are keyed by label, so an exact copy of the first one collides with it in the
  // constructor.
  DecoderSpec twice = DistortionSpec(2, false);
  *twice.add_config() = twice.config(0);
  EXPECT_DEATH(Decoder{twice}, "config_map_.emplace");

  DecoderSpec wide = DistortionSpec(-1, false);
  EXPECT_DEATH(Decoder{wide}, "0 <= config.max_jump_width");

  // A config for another language pair is valid by itself, so construction succeeds. The mismatch
  // shows only in Reset, when the chart's label is looked up among the configs.
  DecoderSpec other = DistortionSpec(2, false);
  other.mutable_config(0)->set_label(
      kestrin_nlp::Config(i18n::languages::FRENCH, i18n::languages::ENGLISH).label());
  const std::unique_ptr<Chart> chart = MakeChart({"a"}, {{"a", "x"}});
  Decoder decoder(other);
  EXPECT_DEATH(decoder.Reset(*chart, nullptr), "Map key not found: ");
}

// Source "a b" with options x and y; the language model prefers "y x".
class ReorderingTest : public ::testing::Test {
 protected:
  // The order y x finds all three of its bigrams, "<s> y", "y x" and "y x"'s successor "x </s>";
  // the order x y finds none of its own. Both options have the phrase value -1, so either order
  // sums to -2 there and the choice is left to the language model against a small distortion cost.
  ReorderingTest()
      : lm_(2, {{"<s>", 1},
                {"x", 1},
                {"y", 1},
                {"</s>", 1},
                {"<s> y", 250},
                {"y x", 250},
                {"x </s>", 250}}),
        chart_(MakeChart({"a", "b"}, {{"a", "x", 0, {}, {-1}}, {"b", "y", 0, {}, {-1}}},
                         {Feature("OFFLINE_PHRASE", {1}), Feature("OFFLINE_LM", {1, -1, -5}),
                          Feature("OFFLINE_DISTORTION", {-0.1})})) {}

  // One beam value limits both the cardinality stacks and the states of one coverage, so a beam of
  // 1 is the tightest search these settings give.
  DecoderSpec Spec(int jump_width, int search_mode, int beam) const {
    DecoderSpec spec;
    spec.mutable_ff_spec()->add_ff()->set_name("OFFLINE_PHRASE");
    FFSpec_FF* lm = spec.mutable_ff_spec()->add_ff();
    lm->set_name("OFFLINE_LM");
    FFSpec_FF_Config* lm_config = lm->add_config();
    lm_config->set_label(tolva_testing::TabletConfig().label());
    lm_config->MutableExtension(ff_offline_lm_spec)->set_lm_pointer(lm_.HandleBytes());
    spec.mutable_ff_spec()->add_ff()->set_name("OFFLINE_DISTORTION");
    DecoderSpec_Config* config = spec.add_config();
    config->set_label(tolva_testing::TabletConfig().label());
    config->set_max_jump_width(jump_width);
    config->set_search_mode(search_mode);
    config->set_beamsize_cardinality(beam);
    config->set_beamsize_coverage(beam);
    config->set_single_best_decoding_only(true);
    // The phrase feature reads its value at offset 0 of the phrases.
    *config->add_ffs() = Feature("OFFLINE_PHRASE", {1});
    *config->add_ffs() = Feature("OFFLINE_LM", {1, -1, -5});
    *config->add_ffs() = Feature("OFFLINE_DISTORTION", {-0.1});
    return spec;
  }

  // Specifications carry this model's handle. As a fixture member it outlives the decoders
  // declared in a test body.
  LiveTestLm lm_;
  std::unique_ptr<Chart> chart_;
};

TEST_F(ReorderingTest, TheLanguageModelReordersWithinTheJumpWidth) {
  const Steps reordered = {{"<S>", 1}, {"y", 1}, {"x", 1}, {"</S>", 1}};
  const Steps monotone = {{"<S>", 1}, {"x", 1}, {"y", 1}, {"</S>", 1}};
  struct Case {
    const char* name;
    int jump_width, search_mode, beam;
    // Refers to one of the two step lists above, which outlive the table of cases.
    const Steps& expected;
  };
  const Case cases[] = {
      {"no jumps", 0, 0, 100, monotone},
      // A jump must stay below the width: word 1 first needs 2.
      {"width 1", 1, 0, 100, monotone},
      {"width 2", 2, 0, 100, reordered},
      {"re-scoring histogram", 2, 1, 100, reordered},
      {"re-scoring threshold", 2, 2, 100, reordered},
      {"cube pruning", 2, 3, 100, reordered},
      {"one state per stack", 2, 0, 1, reordered},
      {"cube pruning, one state per stack", 2, 3, 1, reordered},
  };
  // The beams of 1 are the hard rows: the reordered result needs the hypothesis that starts with y
  // to rank ahead of the one that starts with x when only one word is covered, since the loser is
  // dropped before the second word.
  for (const Case& c : cases) {
    Decoder decoder(Spec(c.jump_width, c.search_mode, c.beam));
    kestrin_nlp::Census census;
    decoder.Reset(*chart_, &census);
    ASSERT_TRUE(decoder.Decode().ok());
    EXPECT_EQ(decoder.Traceback(), c.expected) << c.name;
    // Pruning can only remove hypotheses; equality is allowed because a wide beam on two words may
    // remove none.
    EXPECT_LE(census.Get<uint64_t>("Decoder/NumHypsAfterPruning").sum,
              census.Get<uint64_t>("Decoder/NumHypsBeforePruning").sum)
        << c.name;
  }
}

TEST_F(ReorderingTest, ARefusedModelShowsInTheDecodersStatus) {
  EXPECT_TRUE(Decoder(Spec(2, 0, 100)).status().ok());
  DecoderSpec spec = Spec(2, 0, 100);
  // Entry 1 is the language model, as Spec adds it between the phrase and the distortion features.
  spec.mutable_ff_spec()
      ->mutable_ff(1)
      ->mutable_config(0)
      ->MutableExtension(ff_offline_lm_spec)
      ->set_lm_pointer(std::string(8, '\0'));
  // Construction completes even though the model is refused. The reason is kept in the status, so
  // a caller has to look there before decoding.
  const Decoder decoder(spec);
  EXPECT_THAT(std::string(decoder.status().message()), HasSubstr("no live language model"));
}

TEST_F(ReorderingTest, EveryRunGivesTheSameTranslation) {
  Decoder decoder(Spec(2, 0, 100));
  decoder.Reset(*chart_, nullptr);
  ASSERT_TRUE(decoder.Decode().ok());
  const auto first = decoder.Traceback();
  // A fresh decoder per run means that a result depending on memory addresses or on the order of
  // equal scores could differ from the first one.
  for (int run = 0; run < 5; ++run) {
    Decoder again(Spec(2, 0, 100));
    again.Reset(*chart_, nullptr);
    ASSERT_TRUE(again.Decode().ok());
    EXPECT_EQ(again.Traceback(), first);
  }
}

TEST_F(ReorderingTest, TheLatticeWithOneArcPerState) {
  DecoderSpec spec = Spec(2, 0, 100);
  // With one arc kept per state the lattice cannot branch backwards, which is what the edge counts
  // below rely on.
  spec.mutable_config(0)->set_max_traceback_arcs(1);
  Decoder decoder(spec);
  decoder.Reset(*chart_, nullptr);
  ASSERT_TRUE(decoder.Decode().ok());
  MT_Graph graph;
  decoder.Traceback(&graph);

  std::vector<std::string> names;
  for (const auto& [key, name] : graph.ff_map()) names.push_back(name);
  // A feature with several weights gets one name per weight: the language model's three appear as
  // the bare alias, /1 and /2, which with the two single-weight features makes five names.
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("OFFLINE_PHRASE", "OFFLINE_LM",
                                                     "OFFLINE_LM/1", "OFFLINE_LM/2",
                                                     "OFFLINE_DISTORTION"));
  // One source (the empty state), one sink (the final state), and a chain
  // in between: the single best translation.
  const MT_Graph::Node* node = nullptr;
  int sources = 0;
  // The start is found as the node without incoming edges. The count has to be exactly one,
  // otherwise the walk below would begin at an arbitrary one of several.
  for (const MT_Graph::Node* n : graph.Nodes()) {
    EXPECT_LE(n->InEdges().size(), 1u);
    if (n->InEdges().empty()) {
      ++sources;
      node = n;
    }
  }
  ASSERT_EQ(sources, 1);
  std::vector<std::string> texts;
  // Follows the single outgoing edge from node to node until the sink, which has none. The edge
  // texts, in this order, spell the translation with its boundaries.
  while (!node->OutEdges().empty()) {
    ASSERT_EQ(node->OutEdges().size(), 1u);
    // The cast is unchecked and relies on the decoder's lattice holding MT_Edge items.
    const auto& edge = static_cast<const MT_Edge&>(node->OutEdges()[0]->GetItem());
    texts.push_back(edge.text);
    node = node->OutEdges()[0]->Head();
  }
  EXPECT_THAT(texts, ElementsAre("<S>", "y", "x", "</S>"));
}

// A batched feature whose lookups always fail: the driver then runs the
// exception pass over the stacks after the expanded one.
class FailingBatchFeature : public FeatureFunction {
 public:
  using FeatureFunction::FeatureFunction;
  // A constant 0 leaves the ranking to the distortion feature, so the translation stays the
  // monotone one.
  FFScores GetFFScores(const uint64_t*, const void*, FFSpec_Mode, uint64_t*) const override {
    return FFScores{0.0f};
  }
  std::string GetFFName() const override { return "TEST_FAILING_BATCH"; }
  int GetCategory() const override { return kEdge; }
  bool HasBatchLookup() const override { return true; }
  // Reports completion at once, so the driver has no outstanding lookups to wait for.
  void Flush(bool* done) override { *done = true; }
  // Records how many state pointers the pass hands over, one entry per call, and changes none of
  // them.
  void Exception(std::vector<uint64_t*>* states, kestrin_nlp::Census*) override {
    pointers.push_back(states->size());
  }
  // Static because the decoder creates the feature through the registerer, which leaves the test
  // no instance of its own to ask.
  static std::vector<size_t> pointers;
};
std::vector<size_t> FailingBatchFeature::pointers;

TEST(DecoderTest, FailedLookupsRunTheExceptionPass) {
  // Has to exist before the decoder, whose constructor resolves the alias, and takes the entry out
  // again when the test ends.
  kestrin::base::RegistererWrapper<FeatureFunctionRegisterer> registration(
      "FailingBatchFeature", "TEST_FAILING_BATCH", __FILE__, 0,
      &FeatureFunctionClasses::Create<FailingBatchFeature>);
  const std::vector<FF> ffs = {Feature("OFFLINE_DISTORTION", {-1}),
                               Feature("TEST_FAILING_BATCH", {1})};
  const std::unique_ptr<Chart> chart =
      MakeChart({"a", "b", "c"}, {{"a", "x"}, {"b", "y"}, {"c", "z"}}, ffs);
  // Jump width 0 forces one order, a then b then c, which makes the number of hypotheses in each
  // pass predictable.
  DecoderSpec spec = DistortionSpec(0, false);
  spec.mutable_ff_spec()->add_ff()->set_name("TEST_FAILING_BATCH");
  *spec.mutable_config(0)->add_ffs() = ffs[1];
  Decoder decoder(spec);
  // The record is static and would otherwise keep entries from an earlier run in the same process.
  FailingBatchFeature::pointers.clear();
  decoder.Reset(*chart, nullptr);
  ASSERT_TRUE(decoder.Decode().ok());
  // Monotone: after each of the three passes one hypothesis lives in the
  // next stack, two pointers each.
  EXPECT_THAT(FailingBatchFeature::pointers, ElementsAre(2, 2, 2));
  EXPECT_EQ(decoder.Traceback(), (Steps{{"<S>", 1}, {"x", 1}, {"y", 1}, {"z", 1}, {"</S>", 1}}));
}

// Recombination and coverage pruning on hand-made hypotheses.
TEST(DynProTest, RecombineKeepsTheBestInFrontAndTheEarlierOnTies) {
  const std::unique_ptr<Chart> chart =
      MakeChart({"a"}, {{"a", "x"}}, {Feature("OFFLINE_DISTORTION", {-1})});
  Decoder decoder(DistortionSpec(0, false));
  decoder.Reset(*chart, nullptr);
  // Sizes come from the decoder, so the hypotheses have the layout that Recombine expects for its
  // features. Only the score is set, as it decides the ranking here.
  auto hyp = [&](float score) {
    HypPtr h = TransHyp::Make(decoder.value_size(), decoder.state_size());
    h->score = score;
    return h;
  };
  const std::vector<bool> coverage = {true};
  // Starts out null; the first Recombine creates the state, and later calls add to it.
  BackPtrPtr state;
  const HypPtr first = hyp(1), tie = hyp(1), better = hyp(2);
  decoder.Recombine(first, coverage, 1, false, &state);
  decoder.Recombine(tie, coverage, 1, false, &state);
  // Compares pointers, since both scores are 1 and could not show which hypothesis is in front.
  EXPECT_EQ(state->hyps.front(), first);
  EXPECT_EQ(state->hyps.size(), 2u);
  decoder.Recombine(better, coverage, 1, false, &state);
  EXPECT_EQ(state->hyps.front(), better);
  EXPECT_EQ(state->hyps.size(), 3u);
  // Keeping the best only, under single-best decoding, drops the worse.
  decoder.Recombine(hyp(0), coverage, 1, true, &state);
  // With the flag set, the newcomer's 0 loses to the front's 2 and is not stored, so the size
  // stays 3. The earlier calls passed false and kept the losers as well.
  EXPECT_EQ(state->hyps.size(), 3u);
  EXPECT_EQ(state->hyps.front(), better);
}

TEST(DynProTest, PruneCoverage) {
  const std::unique_ptr<Chart> chart =
      MakeChart({"a"}, {{"a", "x"}}, {Feature("OFFLINE_DISTORTION", {-1})});
  // Makes one state per score, each with a single hypothesis and keyed by its index, so that a
  // state's front score is the value given.
  auto states_of = [](std::vector<float> scores) {
    StateMap states;
    for (size_t i = 0; i < scores.size(); ++i) {
      auto state = std::make_shared<BackPtr>(std::vector<bool>{true}, 1);
      HypPtr h = TransHyp::Make(1, 1);
      h->score = scores[i];
      state->hyps.push_back(h);
      states[i] = state;
    }
    return states;
  };
  {
    // No beam and few states: nothing goes, whatever the threshold.
    Decoder decoder(DistortionSpec(0, false));
    decoder.Reset(*chart, nullptr);
    StateMap states = states_of({1, 2, 3});
    // All three scores lie below the limit of 10, yet the return value, the number of states
    // removed, is 0.
    EXPECT_EQ(decoder.PruneCoverage(10, &states), 0);
    EXPECT_EQ(states.size(), 3u);
  }
  {
    // Traced on 1, 4, 3, 2 with limit 2: the 1 falls below it and goes, while the 2 is not below
    // and passes. Three states are left for a beam of two, so the 2 goes as the worst. That makes
    // two removals, with 4 and 3 left.
    DecoderSpec spec = DistortionSpec(0, false);
    spec.mutable_config(0)->set_beam_threshold(5);
    spec.mutable_config(0)->set_beamsize_coverage(2);
    Decoder decoder(spec);
    decoder.Reset(*chart, nullptr);
    StateMap states = states_of({1, 4, 3, 2});
    // Below 2 goes by the threshold, then the worst beyond two states.
    EXPECT_EQ(decoder.PruneCoverage(2, &states), 2);
    std::vector<float> kept;
    for (const auto& [key, state] : states) kept.push_back(state->hyps.front()->score);
    EXPECT_THAT(kept, ElementsAre(4, 3));
  }
}

TEST(FeatureRegistrationsTest, TheFourOfflineFeatures) {
  std::vector<std::tuple<std::string, std::string, std::string, int>> offline;
  for (const auto& entry : FeatureFunctionRegisterer::GetEntries()) {
    // rfind with position 0 can match only at the start, so this is a prefix test. It keeps other
    // registered features out of the comparison.
    if (entry.alias.rfind("OFFLINE_", 0) == 0) {
      offline.emplace_back(entry.name, entry.alias, entry.file, entry.meta);
    }
  }
  // The order matters as well as the content: here the entries are in alphabetical order, by name
  // and by alias alike.
  EXPECT_THAT(offline,
              ElementsAre(std::make_tuple("OfflineCDefault", "OFFLINE_CDEFAULT",
                                          "nlp/parlux/decoder/parlux_decoder", 0),
                          std::make_tuple("OfflineDistortionPenalty", "OFFLINE_DISTORTION",
                                          "nlp/kestrin/mobile/offline_feature_functions", 1),
                          std::make_tuple("OfflineLM", "OFFLINE_LM",
                                          "nlp/kestrin/mobile/offline_feature_functions", 1),
                          std::make_tuple("OfflinePhrase", "OFFLINE_PHRASE",
                                          "nlp/parlux/decoder/parlux_decoder", 0)));
  // Each creates its class by alias.
  for (const char* alias : {"OFFLINE_CDEFAULT", "OFFLINE_PHRASE", "OFFLINE_DISTORTION"}) {
    // The specification holds a name and nothing else, which is enough for these three. OFFLINE_LM
    // is not in the list; its specifications elsewhere in these tests also carry a model handle.
    FFSpec_FF spec;
    spec.set_name(alias);
    EXPECT_EQ(FeatureFunctionRegisterer::CreateByAlias(alias, spec)->GetFFName(), alias);
  }
}

}  // namespace
}  // namespace kestrin_mt
