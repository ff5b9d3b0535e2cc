/*
 * Checks the decoder through its public interface, with settings fed in by a real SettingManager.
 * A test enrols a layout and, where it matters, a mode, builds a decoder that reads them at once,
 * and compares the alternatives it returns for hand-placed touches. Tests that change settings
 * afterwards call RefreshData before looking again. The cases cover the nearby-key lists, the
 * Gaussian scores, the margin, the fallback, rectangle mode, text encoding, and settings that are
 * malformed, withdrawn or lack a resolution.
 */
#include "i18n/input/engine/hmm/internal/decoder/input/touch_spatial_decoder.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/input_method_models/keyboard_layouts.h"
#include "testing/fixtures/log_capture.h"

namespace i18n_input::engine::hmm {
namespace touch_spatial_decoder_test {

using ::keyboard::decoder::Key;
using ::keyboard::decoder::KeyboardLayout;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAreArray;
using ::tolva_testing::AddTestKey;
using ::tolva_testing::TouchAt;

constexpr char kTouchEngine[] = "xx-xx";
constexpr char kTouchUser[] = "default_user_id";

// Keeps the order of the alternatives and drops their scores, so that tests can match on order as
// well as on content.
std::vector<std::string> TouchTexts(const std::vector<ScoredInput>& inputs) {
  std::vector<std::string> texts;
  for (const ScoredInput& in : inputs) texts.push_back(in.text);
  return texts;
}

// The index of the first key with the code.
int KeyIndex(const KeyboardLayout& layout, int32_t code) {
  for (int i = 0; i < layout.keys_size(); ++i) {
    if (layout.keys(i).code_point() == code) return i;
  }
  // Callers use the result as an index without checking it, so they must ask for a code that the
  // layout holds.
  return -1;
}

// Holds the manager that a test's decoders read from. The helpers only enrol settings; a decoder
// built earlier takes them up at its next RefreshData. Enrolling the same setting again replaces
// its value, which the tests with several cases rely on.
class TouchSpatialDecoderTest : public testing::Test {
 protected:
  void SetLayout(const KeyboardLayout& layout) {
    SetLayoutBytes(tolva_testing::KeyboardLayoutSettingBytes(layout));
  }
  // Takes raw bytes so that a test can also enrol a value that does not parse.
  void SetLayoutBytes(const std::string& bytes) {
    manager_.EnrollSetting(kTouchEngine, kTouchUser, proto::KEYBOARD_LAYOUT_SETTING, bytes);
  }
  void SetMode(double score_margin, bool rectangle_mode) {
    manager_.EnrollSetting(
        kTouchEngine, kTouchUser, proto::TOUCH_SPATIAL_DECODER_SETTING,
        tolva_testing::TouchSpatialDecoderSettingBytes(score_margin, rectangle_mode));
  }
  std::unique_ptr<TouchSpatialDecoder> MakeDecoder() {
    return std::make_unique<TouchSpatialDecoder>(kTouchEngine, kTouchUser, &manager_);
  }
  // A decoder on the QWERTY-like layout in Gaussian mode with the margin.
  std::unique_ptr<TouchSpatialDecoder> MakeQwertyDecoder(double score_margin = 0) {
    // Enrols both settings anew, so a call also undoes whatever layout or mode an earlier step of
    // the same test left behind.
    SetLayout(tolva_testing::QwertyLikeLayout());
    SetMode(score_margin, false);
    return MakeDecoder();
  }

  // A fixture member, so it outlives the decoders that the test bodies hold, as the decoder's
  // constructor requires.
  SettingManager manager_;
};

TEST_F(TouchSpatialDecoderTest, WithoutALayoutEveryTouchGivesNothing) {
  std::unique_ptr<TouchSpatialDecoder> decoder = MakeDecoder();
  // With no mode enrolled the decoder is in Gaussian mode, so both touches, with or without a
  // plausible code, reach the fallback and find no key there.
  EXPECT_THAT(decoder->GetNearestInputs(TouchAt(10, 10, 'a')), IsEmpty());
  EXPECT_THAT(decoder->GetNearestInputs(TouchAt(10, 10, -1)), IsEmpty());
}

// Neighbours are the keys whose centres lie within 1.2 radii (72 units for
// a 60 x 80 default) of a key's rectangle, the key itself included.
TEST_F(TouchSpatialDecoderTest, NeighboursLieWithinOneAndAFifthRadiiOfTheKey) {
  KeyboardLayout layout = tolva_testing::EmptyTestLayout();
  AddTestKey(&layout, 'a', 0, 0);                      // rectangle [-30, 30] x [-40, 40]
  AddTestKey(&layout, 'b', 30 + 71, 0);                // 71 right of the edge
  AddTestKey(&layout, 'c', -30 - 73, 0);               // 73 left of it
  AddTestKey(&layout, 'd', 0, 40 + 71.9f);             // 71.9 below it
  AddTestKey(&layout, 'e', 30 + 50, 40 + 50);          // corner, sqrt(5000) = 70.7
  AddTestKey(&layout, 'f', 30 + 51, 40 + 51);          // corner, 72.1
  SetLayout(layout);
  std::unique_ptr<TouchSpatialDecoder> decoder = MakeDecoder();
  EXPECT_EQ(decoder->squared_radius(), 3600);
  ASSERT_EQ(decoder->nearby_keys().size(), 6u);
  // The limit is 1.44 * 3600 = 5184 square units. The keys b (71 * 71 = 5041), d (about 5170) and
  // e (5000) are under it; c (73 * 73 = 5329) and f (2 * 51 * 51 = 5202) are over. The list holds
  // indices in key order, starting with the key itself.
  EXPECT_THAT(decoder->nearby_keys()[0], ElementsAre(0, 1, 3, 4));
}

TEST_F(TouchSpatialDecoderTest, SixByEightMillimetreKeyHasItsSpread) {
  std::unique_ptr<TouchSpatialDecoder> decoder = MakeQwertyDecoder();
  // A reference into the decoder's own layout, good until a refresh replaces that layout.
  const KeyboardLayout& layout = decoder->layout();
  ASSERT_EQ(layout.keys_size(), 30);
  ASSERT_EQ(decoder->estimators().size(), 30u);
  const int w = KeyIndex(layout, 'w');
  const GaussianEstimator& e = *decoder->estimators()[w];
  // 254 units per inch: 0.1 mm per unit.
  EXPECT_NEAR(e.mean_x(), layout.keys(w).x() * 0.1, 1e-9);
  EXPECT_NEAR(e.mean_y(), layout.keys(w).y() * 0.1, 1e-9);
  // The getters give inverses, so they are turned back into variances to compare with the values
  // for a 6 x 8 mm key.
  EXPECT_NEAR(1 / e.inverse_variance_x(), 2.2875, 1e-9);
  EXPECT_NEAR(1 / e.inverse_variance_y(), 2.8852, 1e-9);
  EXPECT_NEAR(e.normalizer(), 1 / (2 * M_PI * std::sqrt(2.2875 * 2.8852)), 1e-12);
  EXPECT_NEAR(e.log_normalizer(), std::log(e.normalizer()), 1e-12);
}

TEST_F(TouchSpatialDecoderTest, TouchOnACentreScoresTheKeysLogNormalizerHighest) {
  std::unique_ptr<TouchSpatialDecoder> decoder = MakeQwertyDecoder();
  const KeyboardLayout& layout = decoder->layout();
  const int g = KeyIndex(layout, 'g');
  const Key& key = layout.keys(g);
  const std::vector<ScoredInput> inputs =
      decoder->GetNearestInputs(TouchAt(key.x(), key.y(), 'g'));
  // Without a neighbour in the list the loop below would compare g with itself alone.
  ASSERT_GT(inputs.size(), 1u);
  // The neighbours in key order: g's row and the two rows around it.
  EXPECT_THAT(TouchTexts(inputs), ElementsAre("t", "y", "f", "g", "h", "v", "b"));
  // Scores are narrowed to float on the way out, so the expected value is narrowed the same way.
  const float log_normalizer = static_cast<float>(decoder->estimators()[g]->log_normalizer());
  for (const ScoredInput& in : inputs) {
    EXPECT_EQ(in.score, in.second_score) << in.text;
    if (in.text == "g") {
      // The touch and the mean are the same coordinate times the same factor, so both differences
      // are exactly 0 and an exact comparison holds.
      EXPECT_EQ(in.score, log_normalizer);
    } else {
      EXPECT_LT(in.score, log_normalizer) << in.text;
    }
  }
}

// A margin removes the candidates scoring more than it below the best; no
// margin keeps them all.
TEST_F(TouchSpatialDecoderTest, ScoreMarginDropsFarCandidates) {
  // Between f and g, nearer f: g is within 2 of f, the rows around are
  // not.
  const keyboard::decoder::TouchPoint touch = TouchAt(268, 115, 'f');
  // The decoder is a temporary that goes at the end of the statement; the alternatives are
  // returned by value and stay.
  const std::vector<ScoredInput> all = MakeQwertyDecoder(0)->GetNearestInputs(touch);
  ASSERT_GT(all.size(), 2u);
  float best = all.front().score;
  for (const ScoredInput& in : all) best = std::max(best, in.score);
  // The expected texts come from the run without a margin, kept by the opposite of the decoder's
  // own test. That run gives float scores while the decoder compares doubles, so a margin added
  // here should not fall right on a candidate's difference from the best.
  for (const double margin : {2.0, 0.5, 100.0}) {
    SCOPED_TRACE(margin);
    std::vector<std::string> expected;
    for (const ScoredInput& in : all) {
      if (best <= margin + in.score) expected.push_back(in.text);
    }
    std::unique_ptr<TouchSpatialDecoder> decoder = MakeQwertyDecoder(margin);
    EXPECT_EQ(decoder->score_margin(), margin);
    const std::vector<std::string> kept = TouchTexts(decoder->GetNearestInputs(touch));
    // Compared without order, because the decoder fills the place of a dropped candidate with the
    // last one.
    EXPECT_THAT(kept, UnorderedElementsAreArray(expected));
    // Shows that this margin really separates the candidates: some go, and more than one stays.
    if (margin == 2.0) {
      EXPECT_LT(kept.size(), all.size());
      EXPECT_GT(kept.size(), 1u);
    }
  }
}

// A touch whose code names no key, or only keys that give nothing, falls
// back to the nearest decodable keys by centre distance.
TEST_F(TouchSpatialDecoderTest, UnknownCodeFallsBackToTheTwoNearestKeys) {
  struct Case {
    const char* name;
    // Spread along one line, so that the distance between a touch and a centre is just the
    // difference in x.
    std::vector<std::pair<int32_t, float>> keys;  // code, x (all at y = 0)
    float touch_x;
    std::vector<std::string> expected;
  };
  // In the first case the squared distances from 110 are 12100, 2500, 100 and 4900, so c is
  // nearest and b second, which gives b, c. From 70 they are 4900, 100, 2500 and 12100, so b is
  // nearest and c second, which gives c, b, the reverse of key order.
  const Case cases[] = {
      // Three or more decodable keys: the two nearest, the farther first.
      {"three", {{'a', 0}, {'b', 60}, {'c', 120}, {'d', 180}}, 110, {"b", "c"}},
      {"three_reversed", {{'a', 0}, {'b', 60}, {'c', 120}, {'d', 180}}, 70, {"c", "b"}},
      // Control keys do not count: two decodable keys come in key order.
      {"two", {{'b', 0}, {'\n', 60}, {'a', 120}, {127, 180}}, 110, {"b", "a"}},
      {"one", {{'\t', 0}, {'a', 60}}, 0, {"a"}},
      {"none", {{'\n', 0}, {127, 60}}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyboardLayout layout = tolva_testing::EmptyTestLayout();
    for (const auto& [code, x] : c.keys) AddTestKey(&layout, code, x, 0);
    SetLayout(layout);
    std::unique_ptr<TouchSpatialDecoder> decoder = MakeDecoder();
    // No layout above has a key with the code z, so the search by code fails and the fallback
    // answers.
    const std::vector<ScoredInput> inputs = decoder->GetNearestInputs(TouchAt(c.touch_x, 0, 'z'));
    EXPECT_THAT(TouchTexts(inputs), ElementsAreArray(c.expected));
    for (const ScoredInput& in : inputs) {
      // The codes offered here are all ASCII, so the first byte of the text is the key's code.
      const int k = KeyIndex(layout, static_cast<unsigned char>(in.text[0]));
      // The touch goes in as layout units and the estimator takes millimetres, hence the factor
      // 0.1. The tolerance allows for the float score.
      EXPECT_NEAR(in.score, decoder->estimators()[k]->LogLikelihood(c.touch_x * 0.1, 0), 1e-4)
          << in.text;
    }
  }
}

TEST_F(TouchSpatialDecoderTest, ControlKeysAreNeverOffered) {
  std::unique_ptr<TouchSpatialDecoder> decoder = MakeQwertyDecoder();
  const KeyboardLayout& layout = decoder->layout();
  const Key& enter = layout.keys(KeyIndex(layout, '\n'));
  const Key& backspace = layout.keys(KeyIndex(layout, 127));
  // The first two touches name the control keys themselves, which are skipped while the keys
  // around them may still be offered. The touch with code -1 goes to the fallback, which filters
  // control keys on its own.
  const keyboard::decoder::TouchPoint touches[] = {
      TouchAt(enter.x(), enter.y(), '\n'),
      TouchAt(backspace.x(), backspace.y(), 127),
      TouchAt(enter.x() - 31, enter.y(), '.'),
      TouchAt(enter.x(), enter.y(), -1),
      TouchAt(backspace.x() + 20, backspace.y(), 9999),
  };
  for (const keyboard::decoder::TouchPoint& touch : touches) {
    SCOPED_TRACE(touch.ShortDebugString());
    const std::vector<std::string> texts = TouchTexts(decoder->GetNearestInputs(touch));
    // An empty list would satisfy the two checks below without showing anything.
    EXPECT_THAT(texts, Not(IsEmpty()));
    EXPECT_THAT(texts, Not(Contains("\n")));
    EXPECT_THAT(texts, Not(Contains("\x7f")));
  }
}

TEST_F(TouchSpatialDecoderTest, RectangleModeScoresZeroWithoutFallback) {
  KeyboardLayout layout = tolva_testing::QwertyLikeLayout();
  // A key whose rectangle holds the centres of w and e.
  AddTestKey(&layout, '@', 125, 40)->set_width(100);
  SetLayout(layout);
  SetMode(0, true);
  std::unique_ptr<TouchSpatialDecoder> decoder = MakeDecoder();
  EXPECT_TRUE(decoder->rectangle_mode());
  EXPECT_THAT(decoder->estimators(), IsEmpty());
  const std::vector<ScoredInput> inputs = decoder->GetNearestInputs(TouchAt(125, 40, '@'));
  // The rectangle of @ spans 125 - 50 = 75 to 125 + 50 = 175 in x. The key was added last, so it
  // comes last in key order.
  EXPECT_THAT(TouchTexts(inputs), ElementsAre("w", "e", "@"));
  for (const ScoredInput& in : inputs) EXPECT_EQ(in.score, 0) << in.text;
  // The touch lies in the rectangle of @ too, but w's own list decides, and the centre of @ is
  // outside w.
  EXPECT_THAT(TouchTexts(decoder->GetNearestInputs(TouchAt(95, 38, 'w'))), ElementsAre("w"));
  // The same position without a known code gives nothing, since there is no fallback in this mode.
  EXPECT_THAT(decoder->GetNearestInputs(TouchAt(95, 38, -1)), IsEmpty());
}

TEST_F(TouchSpatialDecoderTest, SkippedKeysGoAndKeysWithoutASizeTakeTheDefault) {
  KeyboardLayout layout = tolva_testing::EmptyTestLayout();
  AddTestKey(&layout, 'a', 0, 0);
  AddTestKey(&layout, 'b', 60, 0)->set_skip_decoding(true);
  AddTestKey(&layout, 'c', 120, 0)->set_height(30);
  SetLayout(layout);
  std::unique_ptr<TouchSpatialDecoder> decoder = MakeDecoder();
  ASSERT_EQ(decoder->layout().keys_size(), 2);
  EXPECT_EQ(decoder->layout().keys(0).width(), 60);
  EXPECT_EQ(decoder->layout().keys(0).height(), 80);
  // With b removed, c moves from index 2 to index 1.
  EXPECT_EQ(decoder->layout().keys(1).code_point(), 'c');
  EXPECT_EQ(decoder->layout().keys(1).width(), 60);
  EXPECT_EQ(decoder->layout().keys(1).height(), 30);
  // The code b no longer names a key, so the fallback answers. Both remaining centres are 60 units
  // from the touch, and two decodable keys come in key order.
  EXPECT_THAT(TouchTexts(decoder->GetNearestInputs(TouchAt(60, 0, 'b'))), ElementsAre("a", "c"));
}

TEST_F(TouchSpatialDecoderTest, KeyCodesAreEncodedAsUtf8) {
  // For example, 0xE9 has the low six bits 0x29 and the high bits 3, which gives 0xC0 + 3 and 0x80
  // + 0x29. The last two codes lie beyond 0x10FFFF, the end of Unicode, and come out as U+FFFD,
  // the replacement character.
  const struct {
    int32_t code;
    std::string text;
  } cases[] = {
      {'a', "a"},
      {0x00E9, "\xC3\xA9"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, "\xEF\xBF\xBD"},
      {0x7FFFFFFF, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    KeyboardLayout layout = tolva_testing::EmptyTestLayout();
    AddTestKey(&layout, c.code, 0, 0);
    SetLayout(layout);
    // The touch and the key are matched by number before any encoding, so codes outside Unicode
    // still find their key.
    EXPECT_THAT(TouchTexts(MakeDecoder()->GetNearestInputs(TouchAt(0, 0, c.code))),
                ElementsAre(c.text));
  }
}

// Bytes that do not parse leave the previous settings in force.
TEST_F(TouchSpatialDecoderTest, SettingsThatDoNotParseKeepThePreviousOnes) {
  std::unique_ptr<TouchSpatialDecoder> decoder = MakeQwertyDecoder(1.5);
  const std::vector<ScoredInput> before = decoder->GetNearestInputs(TouchAt(268, 115, 'f'));
  // Capturing starts after the decoder is built, so the messages come from the refresh below.
  LogCapture log;
  SetLayoutBytes("\x0a\xff");
  manager_.EnrollSetting(kTouchEngine, kTouchUser, proto::TOUCH_SPATIAL_DECODER_SETTING, "\x09");
  decoder->RefreshData();
  // Matched without order, so the test does not depend on which setting is delivered first.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              UnorderedElementsAreArray({"Parse keyboard layout setting failed.",
                                         "Parse touch spatial decoder setting failed."}));
  EXPECT_EQ(decoder->layout().keys_size(), 30);
  EXPECT_EQ(decoder->score_margin(), 1.5);
  // The margin of 1.5 is still applied to the old layout, so the same keys come back in the same
  // order.
  EXPECT_THAT(TouchTexts(decoder->GetNearestInputs(TouchAt(268, 115, 'f'))),
              ElementsAreArray(TouchTexts(before)));
  // A withdrawn layout changes nothing either; a withdrawn mode setting is
  // the defaults.
  manager_.WithdrawSetting(kTouchEngine, kTouchUser, proto::KEYBOARD_LAYOUT_SETTING);
  manager_.WithdrawSetting(kTouchEngine, kTouchUser, proto::TOUCH_SPATIAL_DECODER_SETTING);
  decoder->RefreshData();
  // The two handlers treat an empty value differently: the layout handler returns early and keeps
  // its keys, while the mode handler parses it and gets the defaults.
  EXPECT_EQ(decoder->layout().keys_size(), 30);
  EXPECT_EQ(decoder->score_margin(), 0);
}

// Gaussian scores need millimetres: a layout without a usable resolution is
// refused there (the previous one stays) and taken in rectangle mode.
TEST_F(TouchSpatialDecoderTest, LayoutWithoutResolutionIsKeptOutOfGaussianScoring) {
  // Each case fails the check on at least one axis. Zero and negative values are not above 0, NaN
  // compares false, and infinity, which would shrink every distance to 0 mm, is refused as not
  // finite.
  const struct {
    const char* name;
    std::optional<float> x_dpi;  // nullopt leaves the field absent
    std::optional<float> y_dpi;
  } cases[] = {
      {"absent", std::nullopt, std::nullopt},
      {"zero_y", 254, 0},
      {"negative", -254, 254},
      {"nan", std::numeric_limits<float>::quiet_NaN(), 254},
      {"infinite", 254, std::numeric_limits<float>::infinity()},
  };
  auto bad_layout = [](const std::optional<float>& x_dpi, const std::optional<float>& y_dpi) {
    KeyboardLayout bad;
    bad.set_default_key_width(60);
    bad.set_default_key_height(80);
    if (x_dpi) bad.set_x_dpi(*x_dpi);
    if (y_dpi) bad.set_y_dpi(*y_dpi);
    AddTestKey(&bad, 'x', 0, 0);
    AddTestKey(&bad, 'y', 60, 0);
    return bad;
  };
  // With no earlier layout there is nothing to decode.
  SetLayout(bad_layout(std::nullopt, std::nullopt));
  // The refused layout does hold a key x, but Gaussian mode decodes the last usable layout, which
  // is still empty here.
  EXPECT_THAT(MakeDecoder()->GetNearestInputs(TouchAt(0, 0, 'x')), IsEmpty());

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the good layout and Gaussian mode back, since the previous case left its refused layout
    // enrolled.
    std::unique_ptr<TouchSpatialDecoder> decoder = MakeQwertyDecoder();
    const KeyboardLayout bad = bad_layout(c.x_dpi, c.y_dpi);
    LogCapture log;
    SetLayout(bad);
    decoder->RefreshData();
    // Exactly one message: the refresh reports the refused layout once, and building the decoder
    // before the capture adds none.
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                ElementsAre(testing::HasSubstr("without a usable resolution")));
    EXPECT_EQ(decoder->layout().keys_size(), 30);
    const std::vector<ScoredInput> gaussian = decoder->GetNearestInputs(TouchAt(95, 38, 'w'));
    EXPECT_THAT(gaussian, Contains(testing::Field(&ScoredInput::text, "w")));
    for (const ScoredInput& in : gaussian) EXPECT_TRUE(std::isfinite(in.score)) << in.text;

    // Rectangle mode decodes it; back in Gaussian mode the previous one
    // returns.
    SetMode(0, true);
    // Only the mode has changed. The decoder already holds the refused layout from the earlier
    // refresh and now switches to it.
    decoder->RefreshData();
    EXPECT_EQ(decoder->layout().keys_size(), 2);
    // The key x spans -30 to 30, so the centre of y at 60 is outside it.
    EXPECT_THAT(TouchTexts(decoder->GetNearestInputs(TouchAt(0, 0, 'x'))), ElementsAre("x"));
    SetMode(0, false);
    decoder->RefreshData();
    // The refused layout never replaced the stored usable one, so the 30 keys return without being
    // enrolled again.
    EXPECT_EQ(decoder->layout().keys_size(), 30);
  }
}

}  // namespace touch_spatial_decoder_test
}  // namespace i18n_input::engine::hmm
