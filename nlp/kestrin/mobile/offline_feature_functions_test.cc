/*
 * Checks the distortion and language model features against small hand-worked cases. The
 * distortion tests feed packed state words straight in and compare charge and next state, with no
 * chart involved. The language model tests build a live in-memory model, pass its handle through a
 * specification, and run Preset, Reset and GetFFScores in the order the feature requires. Expected
 * scores come from the same test model, so the cases pin down which n-grams are looked up rather
 * than particular numbers.
 */
#include "nlp/kestrin/mobile/offline_feature_functions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_split.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/kestrin/mt/chart.h"
#include "nlp/kestrin/mt/ff_spec_extensions.pb.h"
#include "testing/translator_data/live_test_lm.h"
#include "testing/translator_data/phrase_tablet_builder.h"

namespace kestrin_mt {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The span is all the distortion feature reads from an edge, so nothing else needs filling in.
ChartEdge SpanEdge(int begin, int end) {
  ChartEdge edge;
  edge.span = Span{begin, end};
  return edge;
}

// Each step starts from the state the previous one wrote, so a wrong state also spoils the steps
// after it. The jump to 4-6 costs 2 * (6 - 2) = 8, and going back to fill 2-4 is free.
TEST(OfflineDistortionPenaltyTest, JumpAheadThenFillTheGap) {
  OfflineDistortionPenalty ff{FFSpec_FF()};
  // A non-zero start shows that Reset really writes the state.
  uint64_t state = 1234;
  ff.Reset(nullptr, &state);
  EXPECT_EQ(state, 0u);
  struct Step {
    int begin, end;
    float value;
    uint64_t state;
  };
  // (last end, gap, mask): (2, 2, 0), (6, 2, 0b1100), (4, 6, 0), and an
  // empty span changes nothing.
  const Step steps[] = {
      {0, 2, 0, 0x20002}, {4, 6, 8, 0xC00020006}, {2, 4, 0, 0x60004}, {5, 5, 0, 0x60004}};
  for (const Step& step : steps) {
    const ChartEdge edge = SpanEdge(step.begin, step.end);
    uint64_t next = 0;
    const FFScores scores = ff.GetFFScores(&state, &edge, FFSpec::NORMAL, &next);
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0], step.value) << step.begin << "-" << step.end;
    EXPECT_EQ(next, step.state) << step.begin << "-" << step.end;
    state = next;
  }
}

TEST(OfflineDistortionPenaltyTest, Values) {
  struct Case {
    const char* name;
    uint64_t state;
    int begin, end;
    float value;
  };
  // States read from the low end as last end, gap and mask: 0x600020008 is last end 8, gap 2, mask
  // 0b110. The charge depends only on the last end and the gap; the mask matters just for the next
  // state.
  const Case cases[] = {
      {"monotone from the gap", 0x30003, 3, 5, 0},
      {"filling the first gap after a jump", 0x600020006ull, 2, 3, 0},
      {"backward, not at the gap: twice its length", 0x600020008ull, 5, 6, 2},
      {"a gap before the last phrase", 0x300020006ull, 7, 8, 2 * (8 - 6)},
      {"forward jump from the gap", 0x20002, 5, 6, 2 * (6 - 2)},
  };
  OfflineDistortionPenalty ff{FFSpec_FF()};
  for (const Case& c : cases) {
    const ChartEdge edge = SpanEdge(c.begin, c.end);
    uint64_t next = 0;
    EXPECT_EQ(ff.GetFFScores(&c.state, &edge, FFSpec::NORMAL, &next)[0], c.value) << c.name;
  }
}

// Exercises each kind of start, ahead of, at and behind the gap, including lengths and offsets
// that do not fit the 32-bit mask.
TEST(OfflineDistortionPenaltyTest, NewStateKeepsTheMaskWindow) {
  // Ending exactly 32 past the gap still fits.
  EXPECT_EQ(OfflineDistortionPenalty::NewState(0, 0, 1, 32), (0xFFFFFFFEull << 32) | 32);
  // Past the window the words beyond it drop out instead of an undefined
  // shift.
  EXPECT_EQ(OfflineDistortionPenalty::NewState(0, 0, 30, 40), (0xC0000000ull << 32) | 40);
  // The phrase begins 40 words past the gap, outside the window, so no mask bit survives and only
  // the last end is recorded.
  EXPECT_EQ(OfflineDistortionPenalty::NewState(0, 0, 40, 45), 45u);
  // The phrase starts at the gap and is longer than 64 words: the mask is emptied and the gap
  // moves to 100 along with the last end.
  EXPECT_EQ(OfflineDistortionPenalty::NewState(0, 0, 0, 100), (100u << 16) | 100);
  // A phrase behind the gap leaves gap and mask.
  EXPECT_EQ(OfflineDistortionPenalty::NewState(0b100, 5, 1, 3), (0b100ull << 32) | (5 << 16) | 3);
}

TEST(NgramCacheTest, InternsSequencesInOrderOfFirstSight) {
  NgramCache cache;
  // The value 9 is never issued here, so a call that failed to write its output would show.
  uint64_t a = 9, b = 9, again = 9;
  cache.NgramToState({0}, &a);
  cache.NgramToState({5, 6}, &b);
  cache.NgramToState({0}, &again);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 1u);
  EXPECT_EQ(again, 0u);
  // The repeated {0} reuses its number and does not grow the cache.
  EXPECT_EQ(cache.size(), 2u);
  std::vector<uint32_t> ngram;
  ASSERT_TRUE(cache.StateToNgram(1, &ngram));
  EXPECT_THAT(ngram, ElementsAre(5, 6));
  // State 2 is one past the last number issued, the nearest value that must be refused.
  EXPECT_FALSE(cache.StateToNgram(2, &ngram));
  cache.Clear();
  // After Clear even state 0 is unknown, so states from before it cannot be turned back into
  // sequences.
  EXPECT_FALSE(cache.StateToNgram(0, &ngram));
}

// An order-3 model over the words x and y (z is unknown), and tablets over
// them.
class OfflineLMTest : public ::testing::Test {
 protected:
  // "y </s>" is stored but "x y </s>" is not, which forces the back-off the sentence-end check
  // relies on.
  OfflineLMTest()
      : lm_(3, {{"<s>", 3},
                {"x", 20},
                {"y", 21},
                {"<s> x", 40},
                {"x y", 50},
                {"<s> x y", 90},
                {"</s>", 7},
                {"y </s>", 60}}) {}

  FFSpec_FF Spec(const std::string& pointer, uint32_t order = 0) const {
    FFSpec_FF spec;
    spec.set_name("OFFLINE_LM");
    FFSpec_FF_Config* config = spec.add_config();
    // The label decides the language the set-up is filed under. Taking it from the tablets'
    // configuration lets Preset find it; a mismatch would stop the process.
    config->set_label(tolva_testing::TabletConfig().label());
    FFOfflineLmSpec* lm = config->MutableExtension(ff_offline_lm_spec);
    lm->set_lm_pointer(pointer);
    // Zero leaves the field unset, so the feature falls back to the model's own order of 3.
    if (order != 0) lm->set_ngram_order(order);
    return spec;
  }
  std::string Handle() const { return lm_.HandleBytes(); }
  float Score(const std::vector<std::string>& words) const { return lm_.Score(words); }

  // Specifications carry only a handle to this model, so it has to outlive the features built from
  // them; as a fixture member it does.
  LiveTestLm lm_;
};

// The edge of a tablet option, found in the chart.
const ChartEdge* EdgeOf(const Chart& chart, const std::string& trg) {
  // Edges must come from the chart itself: the feature finds word ids by the address of the target
  // phrase, so a hand-made edge with equal words would stop the process. Returns null when no edge
  // has these words.
  for (const Chart::Edge* edge : chart.Edges()) {
    if (edge->GetItem().trg_phrase->words ==
        std::vector<std::string>(absl::StrSplit(trg, ' '))) {
      return &edge->GetItem();
    }
  }
  return nullptr;
}

// Covers the three returned values: a full match with no back-off, a one-word back-off at the
// sentence end, and an unknown word.
TEST_F(OfflineLMTest, ScoresTheFirstPhraseFromTheSentenceStart) {
  OfflineLM ff(Spec(Handle()));
  ASSERT_TRUE(ff.status().ok()) << ff.status();
  Chart chart{ChartSpec()};
  ASSERT_TRUE(chart.Reset(tolva_testing::MakePhraseTablet({"a", "b"}, {{"a b", "x y"}, {"a", "z"}}))
                  .ok());
  ff.Preset(&chart);
  uint64_t initial = 99;
  ff.Reset(&chart, &initial);

  uint64_t next = 99;
  // The history is the sentence start alone, so x is looked up with n = 2 and y with n = 3, and
  // both are found at full length.
  const FFScores scores = ff.GetFFScores(&initial, EdgeOf(chart, "x y"), FFSpec::NORMAL, &next);
  EXPECT_THAT(scores, ElementsAre(Score({"<s>", "x"}) + Score({"<s>", "x", "y"}), 0, 0));

  // The state holds [x, y]: the sentence end (id 1) is queried as
  // [x, y, 1] and found as [y, 1], one word of back-off.
  uint64_t end_state = 99;
  const FFScores end = ff.GetFFScores(&next, &chart.final(), FFSpec::NORMAL, &end_state);
  EXPECT_THAT(end, ElementsAre(Score({"y", "</s>"}), 1, 0));
  EXPECT_NE(end_state, next);

  // An unknown word from the start: n = 2 back-off, one out of vocabulary.
  uint64_t z_state = 99;
  EXPECT_THAT(ff.GetFFScores(&initial, EdgeOf(chart, "z"), FFSpec::NORMAL, &z_state),
              ElementsAre(0, 2, 1));
}

// With order 1 each word is looked up alone and no history is interned, so the marker values 77
// and 55 must come through unchanged.
TEST_F(OfflineLMTest, OrderOneWritesNoState) {
  OfflineLM ff(Spec(Handle(), 1));
  ASSERT_TRUE(ff.status().ok()) << ff.status();
  Chart chart{ChartSpec()};
  ASSERT_TRUE(chart.Reset(tolva_testing::MakePhraseTablet({"a", "b"}, {{"a b", "x y"}})).ok());
  ff.Preset(&chart);
  uint64_t initial = 77;
  ff.Reset(&chart, &initial);
  EXPECT_EQ(initial, 77u);
  uint64_t next = 55;
  EXPECT_THAT(ff.GetFFScores(&initial, EdgeOf(chart, "x y"), FFSpec::NORMAL, &next),
              ElementsAre(Score({"x"}) + Score({"y"}), 0, 0));
  EXPECT_EQ(next, 55u);
}

// "<s> x y" stored with a code beyond the value table would be answered as
// not found with three words matched: such a model is refused when it
// loads, so no feature is ever handed one; the same model intact scores
// the edge from its trigram.
TEST_F(OfflineLMTest, AModelThatWouldContradictItselfIsRefusedAtLoad) {
  const std::vector<std::pair<std::string, uint64_t>> ngrams = {
      {"<s>", 3}, {"x", 20}, {"y", 21}, {"<s> x", 40}, {"x y", 50}, {"<s> x y", 90}};
  EXPECT_FALSE(LiveTestLm(3, ngrams, {{"<s> x y", 0xfffffff0}}).loaded());
  const LiveTestLm intact(3, ngrams);
  ASSERT_TRUE(intact.loaded());
  OfflineLM ff(Spec(intact.HandleBytes()));
  ASSERT_TRUE(ff.status().ok()) << ff.status();
  Chart chart{ChartSpec()};
  ASSERT_TRUE(chart.Reset(tolva_testing::MakePhraseTablet({"a", "b"}, {{"a b", "x y"}})).ok());
  ff.Preset(&chart);
  uint64_t initial = 99;
  ff.Reset(&chart, &initial);
  uint64_t next = 99;
  const FFScores scores = ff.GetFFScores(&initial, EdgeOf(chart, "x y"), FFSpec::NORMAL, &next);
  // GetFFScores reports a contradictory look-up through Fail rather than through its return value,
  // so the fault is checked as well as the scores.
  EXPECT_TRUE(ff.fault().ok()) << ff.fault();
  EXPECT_THAT(scores, ElementsAre(intact.Score({"<s>", "x"}) + intact.Score({"<s>", "x", "y"}),
                                  0, 0));
}

TEST_F(OfflineLMTest, RefusedSpecificationsLeaveNoSetUp) {
  // The address of a local has the right size for a handle but names no live block, so it passes
  // the size check and must fail at the look-up.
  const int local = 0;
  const void* stranger = &local;
  const void* null = nullptr;
  struct Case {
    const char* name;
    std::string pointer;
    uint32_t order;
    const char* message;
  };
  // The cases stop at different checks in SetUp, and the message shows which one refused them.
  const Case cases[] = {
      {"4-byte pointer", Handle().substr(0, 4), 0, "holds 4 bytes"},
      {"null handle", std::string(reinterpret_cast<const char*>(&null), sizeof(null)), 0,
       "no live language model"},
      {"an address, not a live handle",
       std::string(reinterpret_cast<const char*>(&stranger), sizeof(stranger)), 0,
       "no live language model"},
      {"order above the model's", Handle(), 4, "exceeds"},
  };
  for (const Case& c : cases) {
    OfflineLM ff(Spec(c.pointer, c.order));
    EXPECT_FALSE(ff.status().ok()) << c.name;
    EXPECT_THAT(std::string(ff.status().message()), HasSubstr(c.message)) << c.name;
    EXPECT_FALSE(ff.HasSetup(tolva_testing::TabletConfig().trg_lang())) << c.name;
  }

  FFSpec_FF file = Spec(Handle());
  // The pointer has to be cleared first; with both fields set, the refusal would be about setting
  // exactly one of them.
  file.mutable_config(0)->MutableExtension(ff_offline_lm_spec)->clear_lm_pointer();
  file.mutable_config(0)->MutableExtension(ff_offline_lm_spec)->set_lm_file("lm.bin");
  OfflineLM from_file(file);
  EXPECT_THAT(std::string(from_file.status().message()), HasSubstr("No file support for mobile"));
}

// The second configuration's pointer is 5 bytes and would be refused if it were tried, so an OK
// status proves it was skipped before SetUp.
TEST_F(OfflineLMTest, TheFirstConfigurationOfALanguageWins) {
  FFSpec_FF spec = Spec(Handle());
  *spec.add_config() = Spec("short").config(0);
  OfflineLM ff(spec);
  EXPECT_TRUE(ff.status().ok()) << ff.status();
  EXPECT_TRUE(ff.HasSetup(tolva_testing::TabletConfig().trg_lang()));
}

}  // namespace
}  // namespace kestrin_mt
