// The engine's touch input end to end: a keyboard layout setting, touches
// appended as the keys around them, read back through the candidates.
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/engine/engine_data_testing.h"
#include "i18n/input/engine/hmm/internal/decoder/engine/hmm_engine.h"
#include "i18n/input/engine/hmm/internal/decoder/engine/hmm_engine_factory.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/input_method_models/keyboard_layouts.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/input_method_models/small_engine_data_writer.h"

namespace i18n_input::engine::hmm {
namespace hmm_engine_touch_test {

using ::testing::Contains;
using ::testing::IsSupersetOf;
using ::testing::Not;
using ::tolva_testing::TouchAt;
using Range = HmmEngine::Range;

constexpr char kTouchEngineId[] = "xx-yy";
constexpr char kTouchUserId[] = "default_user_id";

// Keys a, b and c side by side in the test key size and a space bar below b.
class HmmEngineTouchTest : public testing::Test {
 protected:
  std::unique_ptr<HmmEngine> MakeTouchEngine(bool marks_words) {
    tolva_testing::EngineDataSpec spec;
    spec.engine_id = kTouchEngineId;
    spec.tokens = {"a", "b", "c", "{", "}"};
    spec.words = {{{"a"}, "A", 40}, {{"b"}, "B", 40}, {{"c"}, "C", 40},
                  {{"{"}, "{", 0},  {{"}"}, "}", 0}};
    spec.decoder_setting = tolva_testing::SmallEngineDecoderSetting();
    spec.decoder_setting.set_use_bow_and_eow(marks_words);
    const std::string folder = dir_.Path(marks_words ? "marked" : "plain");
    EXPECT_TRUE(WriteAndEnrollEngineData(spec, folder, kTouchUserId, &factory_));
    keyboard::decoder::KeyboardLayout layout = tolva_testing::EmptyTestLayout();
    tolva_testing::AddTestKey(&layout, 'a', 0, 0);
    tolva_testing::AddTestKey(&layout, 'b', 60, 0);
    tolva_testing::AddTestKey(&layout, 'c', 120, 0);
    tolva_testing::AddTestKey(&layout, ' ', 60, 100)->set_width(180);
    SetLayout(layout);
    std::unique_ptr<HmmEngine> engine = factory_.CreateEngine(kTouchEngineId, kTouchUserId);
    EXPECT_TRUE(engine->initialized());
    engine->Reset();
    return engine;
  }

  void SetLayout(const keyboard::decoder::KeyboardLayout& layout) {
    factory_.GetSettingManager()->EnrollSetting(kTouchEngineId, kTouchUserId,
                                                proto::KEYBOARD_LAYOUT_SETTING,
                                                tolva_testing::KeyboardLayoutSettingBytes(layout));
  }

  static std::vector<std::string> TouchCandidates(const HmmEngine& engine) {
    std::vector<std::string> texts;
    for (int i = 0; i < engine.GetCandidateCount(); ++i) {
      texts.push_back(engine.GetCandidateString(i));
    }
    return texts;
  }

  // "input/confident input" of the first input unit of each candidate
  // reading `text`.
  static std::vector<std::string> FirstInputUnits(const HmmEngine& engine,
                                                  const std::string& text) {
    std::vector<std::string> units;
    for (int i = 0; i < engine.GetCandidateCount(); ++i) {
      if (engine.GetCandidateString(i) != text) continue;
      const Token* token = engine.GetCandidateToken(i, 0);
      if (token == nullptr || engine.GetTokenInputUnitCount(*token) == 0) continue;
      const InputUnit* unit = engine.GetTokenInputUnit(*token, 0);
      units.push_back(engine.GetInputUnitString(*unit) + "/" +
                      engine.GetInputUnitConfidentString(*unit));
    }
    return units;
  }

  tolva_testing::ScratchDir dir_;
  HmmEngineFactory factory_;
};

TEST_F(HmmEngineTouchTest, TouchAppendsTheKeysAroundIt) {
  std::unique_ptr<HmmEngine> engine = MakeTouchEngine(false);
  // On a, towards b: both, a the likelier; c and the space bar are too far.
  ASSERT_EQ(engine->AppendTouchPoint(TouchAt(25, 0, 'a')), 1);
  ASSERT_TRUE(engine->FillCandidateList(Range(0, 1)));
  EXPECT_EQ(engine->GetCandidateString(0), "A");
  EXPECT_THAT(TouchCandidates(*engine), Contains("B"));
  EXPECT_THAT(TouchCandidates(*engine), Not(Contains("C")));
  EXPECT_THAT(FirstInputUnits(*engine, "B"), Contains("b/a"));

  // A touch attributed to no key takes the two nearest keys.
  ASSERT_EQ(engine->AppendTouchPoint(TouchAt(110, 0, -1)), 2);
  ASSERT_TRUE(engine->FillCandidateList(Range(1, 2)));
  EXPECT_EQ(engine->GetCandidateString(0), "C");
  EXPECT_THAT(TouchCandidates(*engine), IsSupersetOf({"B", "C"}));

  // A layout without keys places no touch: refused, nothing appended.
  engine->Reset();
  SetLayout(tolva_testing::EmptyTestLayout());
  engine->RefreshData();
  EXPECT_EQ(engine->AppendTouchPoint(TouchAt(25, 0, 'a')), -1);
  EXPECT_EQ(engine->GetDecodingRange(), Range(0, 0));
}

// Between b and the space bar: a, b, c and the space.
keyboard::decoder::TouchPoint NearSpaceTouch() { return TouchAt(60, 45, 'b'); }
// The space bar's middle: the space alone.
keyboard::decoder::TouchPoint OnSpaceTouch() { return TouchAt(60, 120, ' '); }

// Without word-boundary inputs a space alternative adds no edge.
TEST_F(HmmEngineTouchTest, SpaceAlternativeAddsNothingWithoutBoundaryInputs) {
  std::unique_ptr<HmmEngine> engine = MakeTouchEngine(false);
  ASSERT_EQ(engine->AppendTouchPoint(NearSpaceTouch()), 1);
  ASSERT_TRUE(engine->FillCandidateList(Range(0, 1)));
  EXPECT_EQ(engine->GetCandidateString(0), "B");
  EXPECT_THAT(TouchCandidates(*engine), IsSupersetOf({"A", "B", "C"}));
  EXPECT_THAT(FirstInputUnits(*engine, "A"), Contains("a/b"));
  EXPECT_EQ(engine->AppendTouchPoint(OnSpaceTouch()), -1);
  EXPECT_EQ(engine->GetDecodingRange(), Range(0, 1));
}

// With them the space ends the word ("}") and begins the next ("{"), and the
// keys span both vertices.
TEST_F(HmmEngineTouchTest, SpaceAlternativeBecomesTheWordBoundaryInputs) {
  std::unique_ptr<HmmEngine> engine = MakeTouchEngine(true);
  ASSERT_EQ(engine->AppendTouchPoint(NearSpaceTouch()), 2);
  EXPECT_EQ(engine->GetDecodingRange(), Range(0, 2));
  ASSERT_TRUE(engine->FillCandidateList(Range(0, 2)));
  EXPECT_THAT(TouchCandidates(*engine), Contains("B"));
  EXPECT_EQ(engine->AppendTouchPoint(OnSpaceTouch()), 4);
}

}  // namespace hmm_engine_touch_test
}  // namespace i18n_input::engine::hmm
