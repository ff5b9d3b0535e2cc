#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/combination_generator.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/key_generator.h"
#include "testing/fixtures/log_capture.h"

namespace i18n_input::engine::hmm {
namespace combination_generator_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ExpandedValue = KeyGenerator::ExpandedValue;
using ExpandedValueTable = KeyGenerator::ExpandedValueTable;
using ScoredKey = KeyGenerator::ScoredKey;

ExpandedValue Candidate(uint64_t id, float score, bool direct, int16_t language = 5) {
  return {TokenValue("", id, language), score, direct};
}

// "id id" in table order (last token first), then the direct flags.
std::vector<std::string> Render(const std::vector<ScoredKey>& keys) {
  std::vector<std::string> out;
  for (const ScoredKey& key : keys) {
    std::vector<std::string> parts;
    for (size_t i = 0; i < key.tokens.size(); ++i) {
      parts.push_back(absl::StrCat(key.tokens[i].token_id(), key.direct_flags[i] ? "" : "*"));
    }
    out.push_back(absl::StrJoin(parts, " "));
  }
  return out;
}

std::vector<ScoredKey> Generate(const ExpandedValueTable& first, const ExpandedValueTable& second) {
  std::vector<ScoredKey> keys = {ScoredKey({TokenValue("", 99)}, {true}, 1, true, 0)};
  CombinationGenerator(&first, &second, 2, 1).Generate(&keys);
  return keys;
}

TEST(CombinationGeneratorTest, EachStageAloneAndMixedHeadsAndTails) {
  const ExpandedValueTable first = {{Candidate(1, -0.1f, true)}, {Candidate(2, -0.2f, true)}};
  const ExpandedValueTable second = {{Candidate(11, -1, false)}, {Candidate(12, -2, false)}};
  const std::vector<ScoredKey> keys = Generate(first, second);
  // Both stages alone, position 0 from the second stage (second-stage
  // head), position 0 from the first (first-stage head).
  EXPECT_THAT(Render(keys), UnorderedElementsAre("1 2", "11* 12*", "11* 2", "1 12*"));
  for (const ScoredKey& key : keys) {
    float sum = 0;
    bool direct = true;
    for (size_t i = 0; i < 2; ++i) {
      const ExpandedValueTable& stage = key.direct_flags[i] ? first : second;
      sum += stage[i][0].score;
      direct = direct && key.direct_flags[i];
    }
    EXPECT_NEAR(key.score, std::exp(sum), 1e-5) << Render({key})[0];
    EXPECT_EQ(key.direct, direct);
    EXPECT_EQ(key.expansion_type, 0);
  }
  // The output follows the comparator: by token ids, position by position.
  EXPECT_THAT(Render(keys), ElementsAre("1 2", "1 12*", "11* 2", "11* 12*"));
}

TEST(CombinationGeneratorTest, SecondStageOfAnotherLengthOrAnEmptyPositionIsUnused) {
  const ExpandedValueTable first = {{Candidate(1, 0, true)}, {Candidate(2, 0, true)}};
  EXPECT_THAT(Render(Generate(first, {})), ElementsAre("1 2"));
  EXPECT_THAT(Render(Generate(first, {{Candidate(11, 0, false)}})), ElementsAre("1 2"));
  // A position without candidates leaves a table without paths; a mixed
  // table that takes that position from the other stage still has some.
  EXPECT_THAT(Render(Generate(first, {{Candidate(11, 0, false)}, {}})),
              ElementsAre("1 2", "11* 2"));
  EXPECT_THAT(Generate({{Candidate(1, 0, true)}, {}}, {}), IsEmpty());
  EXPECT_THAT(Generate({}, {}), IsEmpty());
}

TEST(CombinationGeneratorTest, AtMostTwentyKeysTheBestOnes) {
  // 25 combinations; those with candidate 5 at position 0 are the worst.
  ExpandedValueTable first(2);
  for (int i = 0; i < 5; ++i) {
    first[0].push_back(Candidate(1 + i, -1.0f * i, true));
    first[1].push_back(Candidate(11 + i, -0.1f * i, true));
  }
  const std::vector<ScoredKey> keys = Generate(first, {});
  ASSERT_EQ(keys.size(), 20u);
  for (const ScoredKey& key : keys) EXPECT_NE(key.tokens[0].token_id(), 5u);
}

TEST(CombinationGeneratorTest, FirstKeyWithTheSameIdsStays) {
  // The second stage's best path scores higher, but the first stage's is
  // inserted first; languages are not compared.
  const std::vector<ScoredKey> keys =
      Generate({{Candidate(1, -3, true, 5)}}, {{Candidate(1, -0.1f, false, 9)}});
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].tokens[0].language(), 5);
  EXPECT_NEAR(keys[0].score, std::exp(-3.0f), 1e-5);
  EXPECT_TRUE(keys[0].direct);
}

TEST(ScoredKeyComparatorTest, LengthThenUnsignedIdsAndInvalidIdsAreLogged) {
  const KeyGenerator::ScoredKeyComparator less;
  auto key = [](std::vector<uint64_t> ids, int16_t language = 5) {
    ScoredKey k;
    for (uint64_t id : ids) k.tokens.emplace_back("", id, language);
    return k;
  };
  const uint64_t high = uint64_t{1} << 63 | 7;
  // Each key is less than the next.
  const std::vector<ScoredKey> ordered = {key({high}), key({1, 9}), key({2, 1}), key({2, high})};
  for (size_t i = 0; i < ordered.size(); ++i) {
    for (size_t j = 0; j < ordered.size(); ++j) {
      EXPECT_EQ(less(ordered[i], ordered[j]), i < j) << i << " vs " << j;
    }
  }
  EXPECT_FALSE(less(key({3}, 5), key({3}, 9)));
  EXPECT_FALSE(less(key({3}, 9), key({3}, 5)));

  LogCapture log;
  EXPECT_TRUE(less(key({0}), key({high})));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Scored key contains invalid token. Left hand side token: Token id: "
                          "0x0, language id: 5, category: 0., right hand side token: Token id: "
                          "0x8000000000000007, language id: 5, category: 0."));
}

}  // namespace combination_generator_test
}  // namespace i18n_input::engine::hmm
