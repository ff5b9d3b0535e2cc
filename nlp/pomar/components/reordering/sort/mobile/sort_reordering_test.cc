/*
 * Tests the reorderer from option parsing to the finished text, on small model images whose scores
 * are given directly, one per action. LiveModel keeps an image registered while a test uses it,
 * and ReorderOf gathers the three results of a call. The cases cover refused options, models that
 * fail while being built, networks that steer the order, and scores from which no action can be
 * chosen. A helper also puts the parser in a fixed state to look at one prediction by itself.
 */
#include "nlp/pomar/components/reordering/sort/mobile/sort_reordering.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/pomar/components/common/mobile/pointer_text.h"
#include "nlp/pomar/components/reordering/sort/mobile/sort_transitions.h"
#include "testing/fixtures/log_capture.h"
#include "testing/translator_data/sort_reordering_model.h"

namespace nlp_pomar {
namespace mobile {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::tolva_testing::SortReorderingModelImage;
using ::tolva_testing::SortReorderingModelOptions;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Equal to the score PredictAction starts from, so an action with this score cannot be chosen.
constexpr float kMinusInf = -std::numeric_limits<float>::infinity();

// A model image registered as a live block while the fixture lives.
class LiveModel {
 public:
  explicit LiveModel(std::string image)
      : image_(std::move(image)), block_(image_.data(), image_.size()) {}
  // The order matters: the test of refused options takes the handle from index 0 and the size from
  // index 1.
  std::vector<std::pair<std::string, std::string>> Options() const {
    return {{"model_data_address", SimplePtoa(block_.handle())},
            {"model_data_size", absl::StrCat(image_.size())}};
  }
  // Fails the test but returns null when Create refuses the options, so callers can assert on the
  // pointer before using it.
  std::unique_ptr<SortReordering> Create() const {
    absl::StatusOr<std::unique_ptr<SortReordering>> created = SortReordering::Create(Options());
    EXPECT_TRUE(created.ok()) << created.status();
    return created.ok() ? *std::move(created) : nullptr;
  }

 private:
  // Must stay declared before block_, which is built from this string's data and size; in the
  // reverse order the block would be registered from a string not yet constructed. It also means
  // the block is destroyed before the bytes it names.
  const std::string image_;
  const LiveModelBlock block_;
};

struct Reordered {
  std::string text;
  std::vector<std::vector<int>> orders;
  std::vector<double> scores;
};

// Starts from empty outputs each time and passes 1 for nbest, which Reorder does not use.
Reordered ReorderOf(const SortReordering& reordering, const std::vector<absl::string_view>& tokens) {
  Reordered r;
  r.text = reordering.Reorder(1, tokens, &r.orders, &r.scores);
  return r;
}

// The model stays alive through the test, so its handle is a live one, and the cases that use it
// fail for the reason they name and not for a dead block.
TEST(SortReorderingTest, OptionsThatNameNoUsableBlockAreRefused) {
  const LiveModel model(SortReorderingModelImage({0, 2, 1}));
  const std::string handle = model.Options()[0].second;
  const std::string size = model.Options()[1].second;
  // The cases follow the checks in Create. An address of "0" parses to null and so gets the same
  // message as a missing one, and a missing size reads as 0. The last case uses a real address,
  // that of the handle's own text, which was not registered as a block.
  const struct {
    std::vector<std::pair<std::string, std::string>> options;
    std::string message;
  } kCases[] = {
      {{}, "No model_data_address"},
      {{{"model_data_size", size}}, "No model_data_address"},
      {{{"model_data_address", "0"}, {"model_data_size", size}}, "No model_data_address"},
      {{{"model_data_address", "zz"}}, "Unable to parse model_data_address from \"zz\""},
      {{{"model_data_address", handle}, {"model_data_size", "-1"}},
       "Unable to parse model_data_size from \"-1\""},
      {{{"model_data_address", handle}, {"model_file", "x"}}, "Unknown option: model_file"},
      {{{"model_data_address", handle}}, "Missing / incorrect model_data_size: 0"},
      {{{"model_data_address", handle}, {"model_data_size", "0"}},
       "Missing / incorrect model_data_size: 0"},
      {{{"model_data_address", handle}, {"model_data_size", "5"}},
       "Missing / incorrect model_data_size: 5"},
      // An address that is no handle: never read.
      {{{"model_data_address", SimplePtoa(handle.data())}, {"model_data_size", size}},
       "names no live model block"},
  };
  for (const auto& c : kCases) {
    LogCapture log;
    absl::StatusOr<std::unique_ptr<SortReordering>> created = SortReordering::Create(c.options);
    ASSERT_FALSE(created.ok()) << c.message;
    EXPECT_EQ(created.status().code(), absl::StatusCode::kInvalidArgument);
    EXPECT_THAT(created.status().message(), HasSubstr(c.message));
  }
}

// Each case stops Build at a different step: no network input, bytes that do not parse, and a
// feature name that Setup does not know.
TEST(SortReorderingTest, AModelThatCannotServeGivesTheIdentity) {
  SortReorderingModelOptions without_network;
  without_network.without_network = true;
  SortReorderingModelOptions bad_network;
  bad_network.network_bytes = "\xff\xff not a network";
  SortReorderingModelOptions bad_features;
  bad_features.features = "input.no-such-feature";
  const struct {
    SortReorderingModelOptions options;
    const char* error;
  } kCases[] = {
      {without_network, "Unable to find network TaskInput bytes"},
      {bad_network, "Unable to parse EmbeddingNetworkProto for network."},
      {bad_features, "Unable to Setup()"},
  };
  for (const auto& c : kCases) {
    // The capture has to exist before Create, since the reason is logged while the model is being
    // built.
    LogCapture log;
    // With a working model these scores would reverse the words, so getting "a b c" shows that the
    // network was not used.
    const LiveModel model(SortReorderingModelImage({0, 2, 1}, c.options));
    std::unique_ptr<SortReordering> reordering = model.Create();
    ASSERT_NE(reordering, nullptr);
    EXPECT_FALSE(reordering->valid()) << c.error;
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), Contains(c.error));
    const Reordered r = ReorderOf(*reordering, {"a", "b", "c"});
    EXPECT_EQ(r.text, "a b c");
    EXPECT_THAT(r.orders, ElementsAre(ElementsAre(0, 1, 2)));
    EXPECT_THAT(r.scores, ElementsAre(0.0));
  }
}

TEST(SortReorderingTest, TheNetworkChoosesTheActions) {
  // SWAP over APPEND over SHIFT reverses; APPEND first keeps the order.
  const LiveModel reversing(SortReorderingModelImage({0, 2, 1}));
  // The reorderer is used again further down for the empty sentence, so reversing has to stay in
  // scope with it.
  std::unique_ptr<SortReordering> reordering = reversing.Create();
  ASSERT_TRUE(reordering->valid());
  Reordered r = ReorderOf(*reordering, {"a", "b", "c", "d"});
  EXPECT_EQ(r.text, "d c b a");
  EXPECT_THAT(r.orders, ElementsAre(ElementsAre(3, 2, 1, 0)));
  EXPECT_THAT(r.scores, ElementsAre(0.0));

  const LiveModel keeping(SortReorderingModelImage({0, 1, 2}));
  // The temporary reorderer lives until the end of the full expression, which is long enough for
  // the call. Append scores highest, so b is joined to a and then c to that chain, which keeps the
  // order.
  r = ReorderOf(*keeping.Create(), {"a", "b", "c"});
  EXPECT_EQ(r.text, "a b c");
  EXPECT_THAT(r.orders, ElementsAre(ElementsAre(0, 1, 2)));

  // No tokens: the start state is final.
  r = ReorderOf(*reordering, {});
  // An empty sentence still gives one order, an empty one, with one score, so callers can read
  // index 0 without a special case.
  EXPECT_EQ(r.text, "");
  EXPECT_THAT(r.orders, ElementsAre(IsEmpty()));
  EXPECT_THAT(r.scores, ElementsAre(0.0));
}

// The third score list is empty. Validity is not asserted because the expected answer is the same
// either way: default actions and the identity fallback both keep a, b, c in order.
TEST(SortReorderingTest, ANetworkThatAllowsNothingStillEnds) {
  for (const std::vector<float>& scores : std::vector<std::vector<float>>{
           {kMinusInf, kMinusInf, kMinusInf}, {kNaN, kNaN, kNaN}, {}}) {
    const LiveModel model(SortReorderingModelImage(scores));
    LogCapture log;
    std::unique_ptr<SortReordering> reordering = model.Create();
    ASSERT_NE(reordering, nullptr);
    const Reordered r = ReorderOf(*reordering, {"a", "b", "c"});
    EXPECT_EQ(r.text, "a b c");
    EXPECT_THAT(r.orders, ElementsAre(ElementsAre(0, 1, 2)));
  }
}

// The predicted action in the state SH SH over a, b, c: stack b a, input c.
int PredictedAfterTwoShifts(const std::vector<float>& scores) {
  // Declared before the reorderer and so destroyed after it, which keeps the block registered for
  // as long as the reorderer exists.
  const LiveModel model(SortReorderingModelImage(scores));
  std::unique_ptr<SortReordering> reordering = model.Create();
  EXPECT_TRUE(reordering->valid());
  Sentence sentence;
  for (const char* word : {"a", "b", "c"}) {
    Token* token = sentence.add_token();
    token->set_word(word);
    token->set_first_byte(0);
    token->set_last_byte(0);
  }
  std::unique_ptr<ParserTransitionSystem> sort(ParserTransitionSystem::Create("sort"));
  ParserState state(&sentence, sort->NewTransitionState(false));
  // Two shifts leave two tokens on the stack and one waiting, a state in which shift, swap and
  // append can each be the answer, as the cases below expect.
  sort->PerformAction(SortTransitionSystem::SHIFT, &state);
  sort->PerformAction(SortTransitionSystem::SHIFT, &state);
  WorkspaceSet workspaces;
  // The set has to be reset to this reorderer's own registry before features are extracted with
  // it.
  workspaces.Reset(reordering->workspace_registry());
  return reordering->PredictAction(workspaces, state);
}

// Ties go to the lower action: {5, 5, 0} gives 0 and {0, 5, 5} gives 1. NaN is passed over
// wherever it stands, so {NaN, 1, NaN} gives 1, and a list with nothing above minus infinity gives
// -1.
TEST(SortReorderingTest, PredictActionTakesTheLowestOfEqualScoresAndNeverNaN) {
  const struct {
    std::vector<float> scores;
    int action;
  } kCases[] = {
      {{5, 5, 0}, 0},
      {{0, 5, 5}, 1},
      {{kNaN, 1, kNaN}, 1},
      {{kNaN, kNaN, 2}, 2},
      {{kMinusInf, kMinusInf, kMinusInf}, -1},
      {{kNaN, kNaN, kNaN}, -1},
      // A fourth output names no action of the system.
      {{0, 0, 0, 9}, 0},
  };
  for (const auto& c : kCases) {
    // The scores are printed on failure because the cases carry no names.
    EXPECT_EQ(PredictedAfterTwoShifts(c.scores), c.action) << ::testing::PrintToString(c.scores);
  }
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_pomar
