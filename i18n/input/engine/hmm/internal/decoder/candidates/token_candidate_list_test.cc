#include "i18n/input/engine/hmm/internal/decoder/candidates/token_candidate_list.h"

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/decoder_lattices_testing.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/public/token_value.h"

namespace i18n_input::engine::hmm {
namespace token_candidate_list_test {

using ::testing::ElementsAre;
using ::testing::Pair;
using Range = TokenCandidateList::Range;

// Spells an edge as its value's string and counts how often it is asked.
class CountingSpeller : public TokenStringProviderInterface {
 public:
  std::string GetTokenEdgeString(const TokenEdge& edge) const override {
    ++calls;
    return edge.value.string();
  }
  mutable int calls = 0;
};

// Strategy scores by value id; 0 for any other.
class IdStrategy : public TokenCandidateStrategyScoreProvider {
 public:
  float GetStrategyScore(const TokenEdge& edge) const override {
    auto found = scores.find(edge.value.token_id());
    return found == scores.end() ? 0 : found->second;
  }
  std::map<uint64_t, float> scores;
};

struct EdgeSpec {
  std::string text;
  uint64_t id = 0;
  int16_t start = 0;
  int16_t end = 0;
  uint64_t original_id = 0;  // 0: the value's own id
  bool corrected = false;
  int16_t language = kUnknownLanguage;
  float ranking_score = -1;
};

// An input of one key per vertex ("abcd"); token edges are spelled by their
// value's text, whatever input they cover.
class TokenCandidateListTest : public testing::Test {
 protected:
  TokenCandidateListTest() {
    for (int16_t v = 0; v < 4; ++v) {
      lattices_.input_lattice.AddEdge(
          InputEdge(0, 0, KEY_INPUT, std::string(1, static_cast<char>('a' + v)), v, v + 1));
    }
  }

  void Add(const EdgeSpec& s) {
    const TokenValue value(s.text, s.id, s.language);
    const TokenValue original(s.text, s.original_id == 0 ? s.id : s.original_id, s.language);
    const uint32_t path =
        lattices_.token_paths.Save(s.end, std::vector<int>(s.end - s.start, 0));
    lattices_.token_lattice.AddEdge(TokenEdge(value, original, true, s.corrected, 0, -1,
                                              s.ranking_score, path, s.start, s.end));
  }
  void AddAll(const std::vector<EdgeSpec>& specs) {
    for (const EdgeSpec& s : specs) Add(s);
  }

  // Every candidate's text with the original ids of its edges.
  std::vector<std::pair<std::string, std::vector<uint64_t>>> Listed() const {
    std::vector<std::pair<std::string, std::vector<uint64_t>>> listed;
    for (int i = 0; i < list_.size(); ++i) {
      std::vector<const TokenValue*> values;
      EXPECT_TRUE(list_.GetTokenCandidate(i, nullptr, &values));
      std::vector<uint64_t> ids;
      for (const TokenValue* v : values) ids.push_back(v->token_id());
      listed.emplace_back(list_.GetTokenCandidateString(i), ids);
    }
    return listed;
  }

  DecoderLatticesForTest lattices_{/*max_in_edge_num=*/8};
  CountingSpeller speller_;
  IdStrategy strategy_;
  lib::lattice::LatticeBestPathToEndRecorder recorder_{8};
  TokenCandidateList list_{&lattices_.token_lattice, &lattices_.token_paths, &speller_, &recorder_,
                           &strategy_};
};

TEST_F(TokenCandidateListTest, OneTextOverOneSpanIsOneCandidateWithEveryReading) {
  AddAll({{"ab", 1, 0, 2}, {"ab", 2, 0, 2}, {"c", 3, 2, 3}});
  ASSERT_TRUE(list_.Fill(Range(0, 3)));
  ASSERT_EQ(list_.size(), 1);
  Range span;
  std::vector<const TokenValue*> values;
  ASSERT_TRUE(list_.GetTokenCandidate(0, &span, &values));
  EXPECT_EQ(span, Range(0, 2));
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0]->token_id(), 1u);
  EXPECT_EQ(values[1]->token_id(), 2u);

  // The candidates are the list's own: a re-decoded lattice leaves them
  // readable.
  lattices_.token_lattice.ResetFrom(0);
  values.clear();
  ASSERT_TRUE(list_.GetTokenCandidate(0, nullptr, &values));
  EXPECT_EQ(values[1]->token_id(), 2u);
  EXPECT_EQ(list_.GetTokenCandidateString(0), "ab");
}

TEST_F(TokenCandidateListTest, ATextMetAgainOverAnotherSpanKeepsOnlyTheBetterEdge) {
  // Without scores the edges tie and the shorter span comes first; the
  // strategy lifts the longer one.
  AddAll({{"a", 1, 0, 1}, {"x", 9, 1, 2}, {"a", 2, 0, 2}});
  ASSERT_TRUE(list_.Fill(Range(0, 2)));
  EXPECT_THAT(Listed(), ElementsAre(Pair("a", ElementsAre(1u))));
  Range span;
  ASSERT_TRUE(list_.GetTokenCandidate(0, &span, nullptr));
  EXPECT_EQ(span, Range(0, 1));

  strategy_.scores[2] = 5;
  ASSERT_TRUE(list_.Fill(Range(0, 2)));
  EXPECT_THAT(Listed(), ElementsAre(Pair("a", ElementsAre(2u))));
  ASSERT_TRUE(list_.GetTokenCandidate(0, &span, nullptr));
  EXPECT_EQ(span, Range(0, 2));
}

TEST_F(TokenCandidateListTest, CorrectedEdgesAndRepeatedOriginalsAreLeftOut) {
  AddAll({{"ab", 1, 0, 2},
          {"ab", 2, 0, 2, 0, /*corrected=*/true},
          {"zz", 3, 0, 2, 0, /*corrected=*/true},
          // Two expansions of original 1 over the same span count once.
          {"ab", 4, 0, 2, /*original_id=*/1}});
  ASSERT_TRUE(list_.Fill(Range(0, 2)));
  EXPECT_THAT(Listed(), ElementsAre(Pair("ab", ElementsAre(1u))));

  // Only corrected edges: nothing to list.
  lattices_.token_lattice.ResetFrom(0);
  Add({"zz", 3, 0, 2, 0, /*corrected=*/true});
  EXPECT_FALSE(list_.Fill(Range(0, 2)));
  EXPECT_EQ(list_.size(), 0);
}

TEST_F(TokenCandidateListTest, OrderFollowsStrategyThenBestPathThenLongerText) {
  // Every end vertex leads on to vertex 3. Without recorded paths the
  // ranking score decides, then the longer text.
  AddAll({{"a", 1, 0, 1},
          {"abc", 2, 0, 3, 0, false, kUnknownLanguage, /*ranking_score=*/-3},
          {"ab", 3, 0, 2},
          {"b", 4, 1, 2},
          {"c", 5, 2, 3}});
  ASSERT_TRUE(list_.Fill(Range(0, 3)));
  EXPECT_THAT(Listed(), ElementsAre(Pair("ab", ElementsAre(3u)), Pair("a", ElementsAre(1u)),
                                    Pair("abc", ElementsAre(2u))));

  // The best path to the end from vertex 1 beats the others.
  recorder_.AddEdge(lib::lattice::ScoredEdge(1, 2, 0));
  recorder_.AddEdge(lib::lattice::ScoredEdge(2, 3, -5));
  recorder_.AddEdge(lib::lattice::ScoredEdge(1, 3, -1));
  ASSERT_TRUE(list_.Fill(Range(0, 3)));
  EXPECT_EQ(list_.GetTokenCandidateString(0), "a");

  strategy_.scores[3] = 1;
  ASSERT_TRUE(list_.Fill(Range(0, 3)));
  EXPECT_EQ(list_.GetTokenCandidateString(0), "ab");
}

TEST_F(TokenCandidateListTest, OnlyEndsWithinTheRangeThatLeadOnAreOffered) {
  // Vertex 1 is a dead end: nothing leaves it towards the last vertex 3.
  AddAll({{"a", 1, 0, 1}, {"ab", 2, 0, 2}, {"abc", 3, 0, 3}, {"c", 4, 2, 3}});
  ASSERT_TRUE(list_.Fill(Range(0, 2)));
  EXPECT_THAT(Listed(), ElementsAre(Pair("ab", ElementsAre(2u))));
  ASSERT_TRUE(list_.Fill(Range(0, 3)));
  EXPECT_THAT(Listed(), ElementsAre(Pair("abc", ElementsAre(3u)), Pair("ab", ElementsAre(2u))));
}

TEST_F(TokenCandidateListTest, RefusedRangesKeepThePreviousCandidates) {
  AddAll({{"ab", 1, 0, 2}, {"c", 2, 2, 3}});
  ASSERT_TRUE(list_.Fill(Range(0, 2)));
  for (const Range& bad : {Range(0, 4), Range(-1, 2), Range(2, 2), Range(3, 2)}) {
    SCOPED_TRACE(testing::Message() << bad.begin << ", " << bad.end);
    EXPECT_FALSE(list_.Fill(bad));
    EXPECT_THAT(Listed(), ElementsAre(Pair("ab", ElementsAre(1u))));
  }
  // A valid range where no token starts empties the list.
  EXPECT_FALSE(list_.Fill(Range(1, 3)));
  EXPECT_EQ(list_.size(), 0);
}

TEST_F(TokenCandidateListTest, IndicesOutsideTheListGiveEmptyAnswers) {
  Add({"a", 1, 0, 1});
  ASSERT_TRUE(list_.Fill(Range(0, 1)));
  for (int index : {-1, 1, 100}) {
    Range span(7, 7);
    std::vector<const TokenValue*> values;
    EXPECT_FALSE(list_.GetTokenCandidate(index, &span, &values)) << index;
    EXPECT_EQ(span, Range(7, 7));
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(list_.GetTokenCandidateString(index), "") << index;
  }
}

TEST_F(TokenCandidateListTest, EachEdgeIsSpelledOncePerFill) {
  AddAll({{"a", 1, 0, 1}, {"ab", 2, 0, 2}, {"abc", 3, 0, 3}, {"b", 4, 1, 2}, {"c", 5, 2, 3},
          {"zz", 6, 0, 3, 0, /*corrected=*/true}});
  ASSERT_TRUE(list_.Fill(Range(0, 3)));
  EXPECT_EQ(speller_.calls, 3);
  ASSERT_TRUE(list_.Fill(Range(0, 3)));
  EXPECT_EQ(speller_.calls, 6);
}

TEST_F(TokenCandidateListTest, SourceTokensOfNoCandidateLanguagesAreLeftOut) {
  // Vertex 4: a source token "d", then an empty key input edge at 5.
  lattices_.input_lattice.AddEdge(InputEdge(0, 0, SOURCE_TOKEN_INPUT, "d", 3, 4));
  lattices_.input_lattice.AddEdge(InputEdge(0, 0, KEY_INPUT, "", 4, 5));
  const int16_t kNoCandidates = 7;
  list_.set_no_candidate_languages({kNoCandidates});
  struct Case {
    const char* name;
    int16_t language;
    int input_edge_at_4;  // the input in-edge of vertex 4 on the token's path
    bool source;
    bool listed;
  };
  const Case cases[] = {
      {"typed key of the language", kNoCandidates, 0, false, true},
      {"source token of the language", kNoCandidates, 1, true, false},
      {"source token of another language", 8, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lattices_.token_lattice.ResetFrom(0);
    // The token ends after the empty input edge, which does not decide.
    const uint32_t path = lattices_.token_paths.Save(5, {0, c.input_edge_at_4});
    const TokenValue value("d", 1, c.language);
    lattices_.token_lattice.AddEdge(TokenEdge(value, value, true, -1, -1, path, 3, 5));
    EXPECT_EQ(list_.IsSourceToken(lattices_.token_lattice.in_edge_at(5, 0)), c.source);
    EXPECT_EQ(list_.Fill(Range(3, 5)), c.listed);
  }
}

}  // namespace token_candidate_list_test
}  // namespace i18n_input::engine::hmm
