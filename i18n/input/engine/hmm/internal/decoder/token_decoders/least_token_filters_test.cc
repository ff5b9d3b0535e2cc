#include "i18n/input/engine/hmm/internal/decoder/token_decoders/least_token_filters.h"

#include <stdint.h>

#include <optional>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/tokenize_advisor.h"
#include "i18n/input/engine/hmm/lib/lattice/object_sequence_buckets.h"
#include "i18n/input/engine/hmm/public/token_utils.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uint64_t kInitial = token_utils::kInitialBit | 7;
constexpr uint64_t kPlain = 8;
constexpr uint64_t kUnknown = token_utils::kUnknownTokenIdBase | 0x61;
constexpr int16_t kDigit = 300;

// A token edge over `units` input edges; the advisors read the original
// value's id.
TokenEdge FilterTestEdge(uint64_t id, int16_t start, int16_t end, uint32_t units, bool confident,
                         int16_t language = kUnknownLanguage) {
  const std::optional<uint32_t> path = lib::lattice::PackPathReference(0, units);
  const TokenValue value("", id, language);
  return TokenEdge(value, value, confident, 0, 0, path.value(), start, end);
}

std::vector<bool> Keep(TokenEdgeFilter* filter, const std::vector<TokenEdge>& batch) {
  std::vector<bool> keep(7, true);
  filter->Filter(batch, &keep);
  return keep;
}

TEST(LeastSpecialTypeTokenizeAdvisorTest, CountsTheLeastSpecialUnitsPerVertex) {
  LeastSpecialTypeTokenizeAdvisor advisor(
      [](uint32_t id) { return token_utils::IsInitial(id); });
  // A vertex no token reached costs one unit more than its index.
  EXPECT_EQ(advisor.GetSpecialTokenCount(0), 0);
  EXPECT_EQ(advisor.GetSpecialTokenCount(2), 3);
  EXPECT_EQ(advisor.GetSpecialTokenCount(-1), 0);
  // From the unreached vertex 2 an initial of one unit costs 3 + 1 at 3.
  EXPECT_EQ(advisor.AdviceAddToken(kInitial, 2, 3, 1), 0);
  EXPECT_TRUE(advisor.AddToken(kInitial, 2, 3, 1));
  EXPECT_EQ(advisor.GetSpecialTokenCount(3), 4);
  EXPECT_EQ(advisor.AdviceAddToken(kPlain, 0, 3, 3), 4);
  EXPECT_TRUE(advisor.AddToken(kPlain, 0, 3, 3));
  EXPECT_EQ(advisor.AdviceAddToken(kInitial, 0, 3, 3), -3);
  // Counts only fall.
  EXPECT_TRUE(advisor.AddToken(kInitial, 0, 3, 3));
  EXPECT_EQ(advisor.GetSpecialTokenCount(3), 0);
  EXPECT_EQ(advisor.AdviceAddToken(kInitial, 3, 5, 2), 4);
  advisor.ResetFrom(3);
  EXPECT_EQ(advisor.GetSpecialTokenCount(3), 4);
  advisor.ResetFrom(0);
  EXPECT_EQ(advisor.GetSpecialTokenCount(0), 0);
  EXPECT_TRUE(advisor.AddToken(kPlain, 0, -1, 1));
}

TEST(LeastInitialFilterTest, EmptyBatchGivesEmptyKeep) {
  LeastInitialFilter filter(kUnknownLanguage);
  EXPECT_THAT(Keep(&filter, {}), IsEmpty());
  LeastUnknownFilter unknown;
  EXPECT_THAT(Keep(&unknown, {}), IsEmpty());
}

TEST(LeastInitialFilterTest, ConfidentNonInitialBeatsInitialInEitherOrder) {
  const TokenEdge initial = FilterTestEdge(kInitial, 0, 3, 3, true);
  const TokenEdge plain = FilterTestEdge(kPlain, 0, 3, 1, true);
  LeastInitialFilter first(kUnknownLanguage);
  EXPECT_THAT(Keep(&first, {initial, plain}), ElementsAre(false, true));
  LeastInitialFilter second(kUnknownLanguage);
  EXPECT_THAT(Keep(&second, {plain, initial}), ElementsAre(true, false));
  // What the batch taught stays: the initial alone loses at vertex 3 later.
  EXPECT_THAT(Keep(&second, {initial}), ElementsAre(false));
  // Until the filter forgets vertex 3.
  second.ResetFrom(3);
  EXPECT_THAT(Keep(&second, {initial}), ElementsAre(true));
}

TEST(LeastInitialFilterTest, KeepsEveryEdgeOfTheLeastCost) {
  LeastInitialFilter filter(kUnknownLanguage);
  EXPECT_THAT(Keep(&filter, {FilterTestEdge(kPlain, 0, 2, 2, true),
                             FilterTestEdge(kInitial, 0, 2, 2, true),
                             FilterTestEdge(kPlain + 1, 0, 2, 1, true)}),
              ElementsAre(true, false, true));
  // Both initials of one unit from vertex 2 cost 1 at vertex 3.
  EXPECT_THAT(Keep(&filter, {FilterTestEdge(kInitial, 2, 3, 1, true),
                             FilterTestEdge(kInitial + 1, 2, 3, 1, true),
                             FilterTestEdge(kInitial, 0, 3, 3, true)}),
              ElementsAre(true, true, false));
}

TEST(LeastInitialFilterTest, OtherLanguagesPassAndLowerNoCount) {
  constexpr int16_t kTarget = 5;
  LeastInitialFilter filter(kTarget);
  // Costs 0 at vertex 3 but is of another language: kept, and the initial
  // after it is still the cheapest of its language.
  EXPECT_THAT(Keep(&filter, {FilterTestEdge(kPlain, 0, 3, 3, true, 9),
                             FilterTestEdge(kInitial, 0, 3, 3, true, kTarget),
                             FilterTestEdge(kInitial, 0, 3, 3, false, kUnknownLanguage)}),
              ElementsAre(true, true, true));
  EXPECT_THAT(Keep(&filter, {FilterTestEdge(kInitial, 0, 3, 3, true, 9),
                             FilterTestEdge(kInitial, 1, 3, 3, true, kTarget)}),
              ElementsAre(true, false));
}

TEST(LeastInitialFilterTest, NonConfidentEdgesCompeteAfterTheConfidentOnes) {
  LeastInitialFilter filter(kUnknownLanguage);
  // The non-confident plain token would be cheaper, but the confident
  // initial is chosen in its own pass first; the general pass then keeps
  // the cheaper one beside it.
  EXPECT_THAT(Keep(&filter, {FilterTestEdge(kPlain, 0, 3, 3, false),
                             FilterTestEdge(kInitial, 0, 3, 3, true)}),
              ElementsAre(true, true));
  // Vertex 3 now costs nothing in the general pass: a later non-confident
  // initial loses there, a plain token ties.
  EXPECT_THAT(Keep(&filter, {FilterTestEdge(kInitial + 1, 0, 3, 3, false),
                             FilterTestEdge(kPlain + 1, 0, 3, 1, false)}),
              ElementsAre(false, true));
  // No confident token reached vertex 4: a non-confident initial is kept.
  EXPECT_THAT(Keep(&filter, {FilterTestEdge(kInitial, 3, 4, 1, false)}), ElementsAre(true));
}

TEST(LeastInitialFilterTest, DigitsTeachTheConfidentPassWhateverTheirAction) {
  // The digit to vertex 2 is kept for its language; it still makes vertex 2
  // free for the confident pass, so the short initial from 2 costs 1 at
  // vertex 3 and is kept (the long one passes the general pass, which the
  // digit did not teach). Without the digit vertex 2 costs 3, and the short
  // initial (4) loses to the long one (3).
  const std::vector<TokenEdge> at3 = {FilterTestEdge(kInitial, 0, 3, 3, true),
                                      FilterTestEdge(kInitial + 1, 2, 3, 1, true)};
  LeastInitialFilter with_digit(kUnknownLanguage);
  EXPECT_THAT(Keep(&with_digit, {FilterTestEdge(kPlain, 0, 2, 2, false, kDigit)}),
              ElementsAre(true));
  EXPECT_THAT(Keep(&with_digit, at3), ElementsAre(true, true));
  LeastInitialFilter without(kUnknownLanguage);
  EXPECT_THAT(Keep(&without, at3), ElementsAre(true, false));
}

TEST(LeastUnknownFilterTest, KeepsTheFewestUnknownUnitsWhateverLanguageOrConfidence) {
  LeastUnknownFilter filter;
  EXPECT_THAT(Keep(&filter, {FilterTestEdge(kPlain, 0, 1, 1, true)}), ElementsAre(true));
  EXPECT_THAT(Keep(&filter, {FilterTestEdge(kUnknown, 0, 2, 2, true, 5),
                             FilterTestEdge(kUnknown, 1, 2, 1, false, 9),
                             FilterTestEdge(kUnknown + 1, 1, 2, 1, true)}),
              ElementsAre(false, true, true));
  // A known token reaching vertex 2 for nothing outweighs them all later.
  EXPECT_THAT(Keep(&filter, {FilterTestEdge(kUnknown, 1, 2, 1, true),
                             FilterTestEdge(kPlain, 0, 2, 2, false)}),
              ElementsAre(false, true));
  filter.ResetFrom(1);
  EXPECT_THAT(Keep(&filter, {FilterTestEdge(kUnknown, 0, 2, 2, true)}), ElementsAre(true));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
