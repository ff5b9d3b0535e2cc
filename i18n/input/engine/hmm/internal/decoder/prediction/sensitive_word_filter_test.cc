#include "i18n/input/engine/hmm/internal/decoder/prediction/sensitive_word_filter.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/prediction/prediction_testing.h"
#include "testing/input_method_dictionaries/word_dictionary_images.h"

namespace i18n_input::engine::hmm {
namespace sensitive_word_filter_test {

// Every word a test spells, so that candidates can be looked up.
std::vector<tolva_testing::StaticWord> FilterTestWords() {
  std::vector<tolva_testing::StaticWord> words;
  for (const char* w : {"nice", "up", "tea", "rude", "halt", "kid", "oops", "bomb", "screw"}) {
    words.push_back({w, w});
  }
  return words;
}

// "rude" is sensitive in context, "bomb" always, "halt" stops predictions;
// "screw up" is always sensitive as a whole, "nice" in context after "kid".
PredictionBlacklistWords FilterTestBlacklist() {
  return {.context = {"rude", "kidnice"}, .block = {"bomb", "screwup"}, .stop = {"halt"}};
}

// Types the words with one decoded word each: the best path to the end of
// each word runs over all the words so far.
void TypeDecodedWords(PredictionFixture* f, const std::vector<std::string>& words) {
  std::vector<PredictionStateSpec> states;
  for (const std::string& w : words) {
    const int16_t start = f->LastVertex();
    f->Type(w);
    states.push_back({start, f->LastVertex(), w});
    f->AddPath(-1, states);
  }
}

class SensitiveWordFilterTest : public testing::Test {
 protected:
  void SetUp() override { f_.UseWords(FilterTestWords()); }
  void TypeWords(const std::vector<std::string>& words) { TypeDecodedWords(&f_, words); }

  PredictionFixture f_;
};

TEST_F(SensitiveWordFilterTest, WithoutBlacklistEverythingPasses) {
  TypeWords({"halt"});
  SensitiveWordFilter& filter = f_.filter();
  filter.Prepare();
  EXPECT_EQ(filter.position(), -1);
  EXPECT_TRUE(filter.ShouldPerformPrediction());
  for (const char* candidate : {"bomb", "rude", "nice", ""}) {
    EXPECT_FALSE(filter.ShouldFilter(candidate)) << candidate;
  }
}

TEST_F(SensitiveWordFilterTest, InputEndingInAStopWordBlocksEveryCandidate) {
  TypeWords({"tea", "halt"});
  f_.UseBlacklist(FilterTestBlacklist());
  f_.filter().Prepare();
  EXPECT_EQ(f_.filter().position(), 7);
  EXPECT_FALSE(f_.filter().ShouldPerformPrediction());
  EXPECT_TRUE(f_.filter().ShouldFilter("nice"));
  EXPECT_TRUE(f_.filter().ShouldFilter("up"));
}

// A stop word that is not at the end of the input only marks its vertex.
TEST_F(SensitiveWordFilterTest, StopWordBeforeTheEndMarksWithoutBlocking) {
  TypeWords({"halt", "tea"});
  f_.UseBlacklist(FilterTestBlacklist());
  f_.filter().Prepare();
  EXPECT_TRUE(f_.filter().ShouldPerformPrediction());
  EXPECT_TRUE(f_.filter().IsVertexSensitive(4));
  // Vertex 7 ends "tea", which inherits the mark of its start vertex.
  EXPECT_TRUE(f_.filter().IsVertexSensitive(7));
  EXPECT_FALSE(f_.filter().IsVertexSensitive(2));
}

struct FilterCase {
  std::vector<std::string> typed;
  const char* candidate;
  bool filtered;
};

TEST_F(SensitiveWordFilterTest, CandidatesAreFilteredAloneOrJoined) {
  const FilterCase cases[] = {
      // Always sensitive on its own, whatever precedes it.
      {{"tea"}, "bomb", true},
      {{"rude"}, "bomb", true},
      // Sensitive in context: only after a marked vertex.
      {{"rude"}, "rude", true},
      {{"tea"}, "rude", false},
      {{"tea"}, "nice", false},
      // Joined to the decoded word before it.
      {{"screw"}, "up", true},
      {{"tea"}, "up", false},
      // Sensitive in context when joined, and the join starts at a marked
      // vertex only after a sensitive word.
      {{"rude", "kid"}, "nice", true},
      {{"tea", "kid"}, "nice", false},
      // Unknown to the dictionaries: nothing to spell it with.
      {{"rude"}, "zzz", false},
  };
  for (const FilterCase& c : cases) {
    PredictionFixture f;
    f.UseWords(FilterTestWords());
    TypeDecodedWords(&f, c.typed);
    f.UseBlacklist(FilterTestBlacklist());
    f.filter().Prepare();
    ASSERT_TRUE(f.filter().ShouldPerformPrediction());
    EXPECT_EQ(f.filter().ShouldFilter(c.candidate), c.filtered)
        << c.candidate << " after " << c.typed.back();
  }
}

// Joins reach back three decoded words before the candidate, not four.
TEST_F(SensitiveWordFilterTest, JoinsReachThreeWordsBack) {
  const std::vector<std::string> three = {"screw", "up", "up"};
  const std::vector<std::string> four = {"screw", "up", "up", "up"};
  for (const std::vector<std::string>& typed : {three, four}) {
    PredictionFixture f;
    f.UseWords(FilterTestWords());
    TypeDecodedWords(&f, typed);
    f.UseBlacklist({.block = {"screwupupup", "screwupupupup"}});
    f.filter().Prepare();
    EXPECT_EQ(f.filter().ShouldFilter("up"), typed.size() == 3) << typed.size() << " words";
  }
}

TEST_F(SensitiveWordFilterTest, AutoCompletionPathsGiveWayToTheNextPath) {
  f_.Type("rude");
  // The best path is an auto-completion of an innocent word; the next one
  // decodes the sensitive word.
  f_.AddPath(-1, {{0, 4, "tea", /*auto_completion=*/true}});
  f_.AddPath(-2, {{0, 4, "rude"}});
  f_.UseBlacklist(FilterTestBlacklist());
  f_.filter().Prepare();
  EXPECT_TRUE(f_.filter().IsVertexSensitive(4));
  EXPECT_TRUE(f_.filter().ShouldFilter("rude"));
}

TEST_F(SensitiveWordFilterTest, InputStringsFollowTheFirstInEdges) {
  TypeWords({"tea", "kid"});
  f_.UseBlacklist(FilterTestBlacklist());
  f_.filter().Prepare();
  EXPECT_EQ(f_.filter().GetInputString(0, 6), "teakid");
  EXPECT_EQ(f_.filter().GetInputString(3, 5), "ki");
  EXPECT_EQ(f_.filter().GetInputString(5, 3), "");
  EXPECT_EQ(f_.filter().GetInputString(0, 7), "");
  EXPECT_EQ(f_.filter().FindPreviousSegmentBoundary(), 0);
  f_.separators().set_separator_at(3, WORD_SEPARATOR);
  EXPECT_EQ(f_.filter().FindPreviousSegmentBoundary(), 3);
}

}  // namespace sensitive_word_filter_test
}  // namespace i18n_input::engine::hmm
