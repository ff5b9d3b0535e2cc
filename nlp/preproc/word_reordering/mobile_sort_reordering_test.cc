/*
 * Builds model images in memory, publishes them as live blocks and names them by handle in the
 * option string, as the front end does. The tests then run the model directly, with a network and
 * without one, and once through the whole preprocessor chain. The fixture owns images and blocks,
 * so a handle stays valid until its test ends. Bad options are checked by status code and by a
 * part of the message.
 */
#include "nlp/preproc/word_reordering/mobile_sort_reordering.h"

#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/pomar/components/common/mobile/pointer_text.h"
#include "nlp/preproc/pipeline/extended_preprocessor.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "testing/fixtures/log_capture.h"
#include "testing/translator_data/sort_reordering_model.h"

namespace nlp {
namespace mobile_sort_reordering_test {

using ::nlp_pomar::mobile::LiveModelBlock;
using ::nlp_pomar::mobile::SimplePtoa;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class MobileSortReorderingTest : public ::testing::Test {
 protected:
  // The options naming a live block of `image`, kept while the test runs.
  std::string OptionsFor(const std::string& image) {
    // The copy sits behind a unique_ptr so that its bytes keep their address when the vector
    // grows. A short std::string may hold its bytes inside the object, and would take them along
    // when moved.
    images_.push_back(std::make_unique<std::string>(image));
    blocks_.push_back(std::make_unique<LiveModelBlock>(images_.back()->data(), image.size()));
    return absl::StrCat("model_data_address=", SimplePtoa(blocks_.back()->handle()),
                        ":model_data_size=", image.size());
  }
  // Runs the model on one segment made from the text and expects exactly one order with score 0.0.
  // Returns the reordered text; `order` stays untouched if the model gave no order.
  static std::string ReorderedText(const MobileSortReordering& model, const std::string& text,
                                   std::vector<int>* order) {
    Segment segment = PreprocUtilities::ConvertTextToSegment(text, false, true, " ");
    AnnotatableSegment view(&segment);
    std::vector<std::vector<int>> orders;
    std::vector<double> scores;
    const std::string reordered = model.Reorder(1, &view, &orders, &scores);
    EXPECT_EQ(orders.size(), 1u);
    EXPECT_THAT(scores, ElementsAre(0.0));
    // EXPECT_EQ above does not stop the function, so orders[0] needs its own guard.
    if (!orders.empty()) *order = orders[0];
    return reordered;
  }

  // Members are destroyed in reverse order, so the blocks go before the images whose bytes they
  // point to. Keep images_ declared first.
  std::vector<std::unique_ptr<std::string>> images_;
  std::vector<std::unique_ptr<LiveModelBlock>> blocks_;
};

TEST_F(MobileSortReorderingTest, ReordersTheSegmentsTokens) {
  EXPECT_THAT(NLPComponentRegistrar<WordReordering>::ListComponents(),
              Contains("WordReordering::MobileSortReordering"));
  MobileSortReordering model;
  // This image reverses three tokens: "a b c" comes out as "c b a", with the order 2, 1, 0.
  ASSERT_TRUE(model.Initialize(OptionsFor(tolva_testing::SortReorderingModelImage({0, 2, 1}))).ok());
  ASSERT_TRUE(model.sort_reordering()->valid());
  EXPECT_FALSE(model.SupportsNbest());
  std::vector<int> order;
  EXPECT_EQ(ReorderedText(model, "a b c", &order), "c b a");
  EXPECT_THAT(order, ElementsAre(2, 1, 0));
}

TEST_F(MobileSortReorderingTest, AModelWithoutNetworkKeepsTheOrder) {
  tolva_testing::SortReorderingModelOptions without_network;
  without_network.without_network = true;
  MobileSortReordering model;
  // Must exist before Initialize runs, because the error is logged during that call, which still
  // returns OK.
  LogCapture log;
  ASSERT_TRUE(
      model.Initialize(OptionsFor(tolva_testing::SortReorderingModelImage({}, without_network)))
          .ok());
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              Contains("invalid SortReordering object: maybe corrupted model bytes"));
  std::vector<int> order;
  EXPECT_EQ(ReorderedText(model, "a b c", &order), "a b c");
  EXPECT_THAT(order, ElementsAre(0, 1, 2));
}

TEST_F(MobileSortReorderingTest, BadOptionsAreInvalidArgument) {
  const std::string image = tolva_testing::SortReorderingModelImage({0, 2, 1});
  // The block stays alive for the whole test, so the cases with a bad size or an extra option fail
  // for that reason and not because of a dead handle.
  const std::string live = OptionsFor(image);
  // Cuts out the text between the first '=' and the first ':'. From
  // "model_data_address=H:model_data_size=N" it takes H, skipping the 19 characters of the prefix.
  const std::string handle =
      live.substr(std::string("model_data_address=").size(),
                  live.find(':') - std::string("model_data_address=").size());
  // The first two cases add one bad option to a good string. The bare "model_file=" passes the
  // option check, so what fails is the missing address. The last case gives the raw address of the
  // image in place of a handle, which is refused even though the memory exists.
  const struct {
    std::string options;
    std::string message;
  } kCases[] = {
      {live + ":foo=1", "Unknown option 'foo'"},
      {live + ":model_file=/tmp/model", "model_file option not supported on mobile"},
      {"model_file=", "No model_data_address"},
      {"model_data_address=" + handle + ":model_data_size=0",
       "Missing / incorrect model_data_size: 0"},
      {"model_data_address=" + handle, "Missing / incorrect model_data_size: 0"},
      {"model_data_address=nothex:model_data_size=4",
       "Unable to parse model_data_address from \"nothex\""},
      {"model_data_address=" + SimplePtoa(image.data()) + ":model_data_size=" +
           std::to_string(image.size()),
       "names no live model block"},
  };
  for (const auto& c : kCases) {
    LogCapture log;
    MobileSortReordering model;
    const absl::Status status = model.Initialize(c.options);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument) << c.options;
    EXPECT_THAT(status.message(), HasSubstr(c.message)) << c.options;
  }
  // Not initialised: no order, which the reorderer component refuses.
  MobileSortReordering uninitialised;
  Segment segment = PreprocUtilities::ConvertTextToSegment("a", false, true, " ");
  AnnotatableSegment view(&segment);
  // The stale entry shows that Reorder clears the output: without it, an untouched vector would
  // pass as well.
  std::vector<std::vector<int>> orders = {{7}};
  std::vector<double> scores;
  uninitialised.Reorder(1, &view, &orders, &scores);
  EXPECT_TRUE(orders.empty());
}

// The front end's spec: the reorderer names the model by the handle of its
// live block, with its own factory.
TEST_F(MobileSortReorderingTest, RunsInTheFrontEndChain) {
  // The model's spec is an option value inside the reorderer's spec. It is quoted because it holds
  // colons of its own, which would otherwise split the outer options.
  const std::string specs = absl::StrCat(
      "PreprocWordReorderer/reorder_mobile_sort_ende:spec=\"MobileSortReordering/"
      "reorder_mobile_sort_ende:",
      OptionsFor(tolva_testing::SortReorderingModelImage({0, 2, 1})),
      "\":use_singleton_factory=false,");
  const ExtendedPreprocessor epp(specs, "", "", "", false, false);
  ASSERT_TRUE(epp.status().ok()) << epp.status();
  ExtendedPreprocOptions options(i18n::languages::ENGLISH, "en");
  options.inference_mode = true;
  std::vector<Segment> segments;
  ASSERT_TRUE(
      epp.PreprocessUsingText(options, "reorder_mobile_sort_ende", "the small house", &segments)
          .ok());
  ASSERT_EQ(segments.size(), 1u);
  // The annotations carry the positions 2, 1, 0 and the surface text follows them, so the three
  // words appear reversed.
  EXPECT_EQ(PreprocUtilities::GetSurfaceText(segments[0]), "house small the");
}

}  // namespace mobile_sort_reordering_test
}  // namespace nlp
