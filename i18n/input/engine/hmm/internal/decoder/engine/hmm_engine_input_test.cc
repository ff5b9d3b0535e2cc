/*
 * Runs an HmmEngine over a tiny dictionary whose costs make the best reading of an input
 * predictable. The fixture writes the data to a scratch folder, enrolls it with the factory and
 * creates the engine under a given decoder setting. A typical test resets the engine, appends
 * input, fills the candidate list over a range and compares the texts; the list has to be filled
 * again after an edit before it is read. Other tests check that refused calls leave the input as
 * it was. The last one needs no engine and reads the debug log instead.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "absl/log/globals.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/engine/engine_data_testing.h"
#include "i18n/input/engine/hmm/internal/decoder/engine/hmm_engine.h"
#include "i18n/input/engine/hmm/internal/decoder/engine/hmm_engine_factory.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/input_method_models/small_engine_data_writer.h"

namespace i18n_input::engine::hmm {
namespace hmm_engine_input_test {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using ::testing::UnorderedElementsAre;
using Range = HmmEngine::Range;

constexpr char kInputTestEngine[] = "xx-yy";
constexpr char kInputTestUser[] = "default_user_id";

// Letters typed one by one; "ab" is also one token with a word of its own,
// cheaper than the two letters' words together.
tolva_testing::EngineDataSpec InputTestSpec() {
  tolva_testing::EngineDataSpec spec;
  spec.engine_id = kInputTestEngine;
  spec.tokens = {"a", "b", "c", "ab", "{", "}"};
  // Each entry gives the tokens, the text and the cost. Going by these costs, "abc" is cheapest as
  // X and C with 25, against 80 for AB and C and 100 for A, B and C.
  spec.words = {{{"a"}, "A", 40},  {{"b"}, "B", 40}, {{"c"}, "C", 20},   {{"ab"}, "X", 5},
                {{"a", "b"}, "AB", 60}, {{"{"}, "{", 0}, {{"}"}, "}", 0}};
  return spec;
}

// The writer's setting, keeping the whole-input readings that take several
// words.
proto::DecoderSetting InputTestSetting() {
  proto::DecoderSetting setting = tolva_testing::SmallEngineDecoderSetting();
  // "AC" has no entry in the dictionary, so tests that look for it depend on readings put together
  // from A and C.
  setting.set_max_multi_state_viterbi_candidates(5);
  return setting;
}

// Members are destroyed in reverse order, so dir_, declared first, outlives the factory that was
// given data from it.
class HmmEngineInputTest : public testing::Test {
 protected:
  // An engine over the spec's data with the given decoder setting.
  std::unique_ptr<HmmEngine> MakeEngine(const proto::DecoderSetting& setting) {
    tolva_testing::EngineDataSpec spec = InputTestSpec();
    spec.decoder_setting = setting;
    const std::string folder = dir_.Path("pair");
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns an engine.
    EXPECT_TRUE(WriteAndEnrollEngineData(spec, folder, kInputTestUser, &factory_));
    std::unique_ptr<HmmEngine> engine = factory_.CreateEngine(kInputTestEngine, kInputTestUser);
    EXPECT_TRUE(engine->initialized());
    return engine;
  }
  std::unique_ptr<HmmEngine> MakeEngine() {
    return MakeEngine(InputTestSetting());
  }

  // Every candidate's text, in order.
  static std::vector<std::string> Candidates(const HmmEngine& engine) {
    // The texts are copied out, so a test can keep them and compare after the engine's list was
    // reset or filled anew. Without an earlier fill the result is empty.
    std::vector<std::string> texts;
    for (int i = 0; i < engine.GetCandidateCount(); ++i) {
      texts.push_back(engine.GetCandidateString(i));
    }
    return texts;
  }

  // What a refused input must leave as it was.
  struct InputSnapshot {
    Range decoding;
    int segments;
    std::vector<SeparatorLevel> levels;
    bool operator==(const InputSnapshot& o) const {
      return decoding == o.decoding && segments == o.segments && levels == o.levels;
    }
  };
  static InputSnapshot Snapshot(const HmmEngine& engine) {
    InputSnapshot s{engine.GetDecodingRange(), engine.GetSegmentCount(), {}};
    // Goes one vertex past the end, so that a separator left where a refused input would have gone
    // is noticed too. With one input, vertices 0, 1 and 2 are read.
    for (int v = 0; v <= engine.GetDecodingRange().end + 1; ++v) {
      s.levels.push_back(engine.GetSeparator(v));
    }
    return s;
  }

  tolva_testing::ScratchDir dir_;
  HmmEngineFactory factory_;
};

// Words are marked here without tag inputs, so "ab c" takes one vertex per letter and the text
// comes out unbroken as "XC". The second round repeats everything after a Reset to show that
// nothing of the first is left over.
TEST_F(HmmEngineInputTest, TransliterationWalkthrough) {
  proto::DecoderSetting setting = InputTestSetting();
  setting.set_use_bow_and_eow(true);
  std::unique_ptr<HmmEngine> engine = MakeEngine(setting);
  for (int round = 0; round < 2; ++round) {
    engine->Reset();
    const int end = engine->Append({ScoredInput("ab c", 0, 0)}, STRING_INPUT);
    ASSERT_EQ(end, 3);  // the space is not input
    EXPECT_EQ(engine->GetDecodingRange(), Range(0, 3));
    EXPECT_GT(engine->GetSegmentCount(), 0);
    ASSERT_TRUE(engine->FillCandidateList(Range(0, end)));
    ASSERT_GT(engine->GetCandidateCount(), 0);
    // The one-token reading of "ab" is the dictionary's cheapest.
    EXPECT_EQ(engine->GetCandidateString(0), "XC");
    EXPECT_THAT(Candidates(*engine), Contains("ABC"));
    EXPECT_EQ(engine->GetCandidateRange(0), Range(0, 3));
    EXPECT_LT(engine->GetCandidateRankingScore(0), 0);
    EXPECT_GT(engine->GetCandidateTokenCount(0), 0);
  }
  // The whole range may also be named by its open end.
  EXPECT_TRUE(engine->FillCandidateList(Range(0, lib::lattice::kMaxVertexIndex)));
  EXPECT_EQ(engine->GetCandidateString(0), "XC");
}

// One input is in place first, so that a refusal has something it could damage. Each case is
// turned away before anything is pushed: no inputs at all, or two strings where STRING_INPUT takes
// one.
TEST_F(HmmEngineInputTest, RefusedAppendsChangeNothing) {
  std::unique_ptr<HmmEngine> engine = MakeEngine();
  engine->Reset();
  ASSERT_EQ(engine->Append({ScoredInput("c", 0)}, STRING_INPUT), 1);
  const InputSnapshot before = Snapshot(*engine);
  const struct {
    const char* name;
    std::vector<ScoredInput> inputs;
    InputType type;
  } cases[] = {
      {"empty key input", {}, KEY_INPUT},
      {"empty string input", {}, STRING_INPUT},
      {"two strings", {ScoredInput("a", 0), ScoredInput("b", 0)}, STRING_INPUT},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine->Append(c.inputs, c.type), -1) << c.name;
    EXPECT_TRUE(Snapshot(*engine) == before) << c.name;
  }
  // Only spaces: no word, nothing appended.
  EXPECT_EQ(engine->Append({ScoredInput("   ", 0)}, STRING_INPUT), 0);
  // The 0 returned for blank text differs from the -1 of a refusal, but the input is untouched in
  // both cases.
  EXPECT_TRUE(Snapshot(*engine) == before);
}

TEST_F(HmmEngineInputTest, AStringBeyondTheCapacityIsUndoneWhole) {
  proto::DecoderSetting setting = InputTestSetting();
  // With a limit of 4 and "ab" at vertex 2, "c abc" gets "c" to 3 and "a" to 4 before "b" is
  // refused. The undo has to take back both letters, not just the last word.
  setting.set_max_input_length(4);
  std::unique_ptr<HmmEngine> engine = MakeEngine(setting);
  engine->Reset();
  ASSERT_EQ(engine->Append({ScoredInput("ab", 0)}, STRING_INPUT), 2);
  const InputSnapshot before = Snapshot(*engine);
  ASSERT_TRUE(engine->FillCandidateList(Range(0, 2)));
  // Kept for comparison, since undoing the append also empties the candidate list.
  const std::vector<std::string> candidates = Candidates(*engine);

  // Two words: the first fits, the second crosses the limit.
  EXPECT_EQ(engine->Append({ScoredInput("c abc", 0)}, STRING_INPUT), -1);
  EXPECT_TRUE(Snapshot(*engine) == before);
  // The same range must give the same readings again, which shows that the lattices, and not just
  // the input, were restored.
  ASSERT_TRUE(engine->FillCandidateList(Range(0, 2)));
  EXPECT_EQ(Candidates(*engine), candidates);

  // Up to the limit is still taken.
  EXPECT_EQ(engine->Append({ScoredInput("cc", 0)}, STRING_INPUT), 4);
  // The last vertex is now 4, which is no longer below the limit, so a single key is refused as
  // well.
  EXPECT_EQ(engine->Append({ScoredInput("c", 0)}, KEY_INPUT), -1);
}

TEST_F(HmmEngineInputTest, WithoutCapacityEveryInputIsRefused) {
  proto::DecoderSetting setting = InputTestSetting();
  // With a limit of 0 even the empty engine is full, so each way of adding input must refuse by
  // itself.
  setting.set_max_input_length(0);
  std::unique_ptr<HmmEngine> engine = MakeEngine(setting);
  engine->Reset();
  EXPECT_EQ(engine->Append({ScoredInput("ab", 0)}, STRING_INPUT), -1);
  EXPECT_EQ(engine->Append({ScoredInput("a", 0)}, KEY_INPUT), -1);
  EXPECT_EQ(engine->AddInputEdge(0, 1, ScoredInput("a", 0), KEY_INPUT), -1);
  // One sequence is passed, as an empty list would be refused for being empty and leave the
  // capacity untested.
  ScoredTokenSequence sequence;
  EXPECT_EQ(engine->BulkInput({sequence}, Range(0, 0)), Range(-1, -1));
  EXPECT_EQ(engine->BulkInputTargetTokens({sequence}, Range(0, 0)), Range(-1, -1));
  // The outcome does not depend on which keys lie near the point: with or without a space among
  // them, the capacity is checked before an edge is added.
  EXPECT_EQ(engine->AppendTouchPoint(keyboard::decoder::TouchPoint()), -1);
  EXPECT_EQ(engine->GetDecodingRange(), Range(0, 0));
  EXPECT_FALSE(engine->FillCandidateList(Range(0, 1)));
}

TEST_F(HmmEngineInputTest, EdgesAndAlternativesAreDecodedAsTyped) {
  std::unique_ptr<HmmEngine> engine = MakeEngine();
  engine->Reset();
  EXPECT_EQ(engine->AddInputEdge(0, 2, ScoredInput("a", 0), KEY_INPUT), -1);  // skips a vertex
  // Two edges laid end to end behave like typed letters and let the token "ab" form across them,
  // hence "X" below.
  EXPECT_EQ(engine->AddInputEdge(0, 1, ScoredInput("a", 0), KEY_INPUT), 1);
  EXPECT_EQ(engine->AddInputEdge(1, 2, ScoredInput("b", 0), KEY_INPUT), 2);
  ASSERT_TRUE(engine->FillCandidateList(Range(0, 2)));
  EXPECT_EQ(engine->GetCandidateString(0), "X");
  // Checked before the second edge exists, so that the later "AC" can come from that edge alone.
  EXPECT_THAT(Candidates(*engine), Not(Contains("AC")));
  // A second edge over the last position is read as well.
  EXPECT_EQ(engine->AddInputEdge(1, 2, ScoredInput("c", -1), KEY_INPUT), 2);
  ASSERT_TRUE(engine->FillCandidateList(Range(0, 2)));
  EXPECT_THAT(Candidates(*engine), Contains("AC"));

  // Alternatives of one key position.
  engine->Reset();
  ASSERT_EQ(engine->Append({ScoredInput("a", 0)}, KEY_INPUT), 1);
  // The better-scoring "b" is listed second on purpose: "X" must still come first because of the
  // scores, not the order given. The two alternatives share one position, so the end is 2.
  ASSERT_EQ(engine->Append({ScoredInput("c", -2), ScoredInput("b", 0)}, KEY_INPUT), 2);
  ASSERT_TRUE(engine->FillCandidateList(Range(0, 2)));
  EXPECT_EQ(engine->GetCandidateString(0), "X");
  EXPECT_THAT(Candidates(*engine), Contains("AC"));
}

TEST_F(HmmEngineInputTest, FillAndReadOutRefuseOutsideTheInput) {
  std::unique_ptr<HmmEngine> engine = MakeEngine();
  engine->Reset();
  EXPECT_FALSE(engine->FillCandidateList(Range(0, 1)));
  // In an empty engine the open end stands for 0, which makes the range (0, 0), and an empty range
  // is refused.
  EXPECT_FALSE(engine->FillCandidateList(Range(0, lib::lattice::kMaxVertexIndex)));
  EXPECT_EQ(engine->GetCandidateCount(), 0);

  ASSERT_EQ(engine->Append({ScoredInput("abc", 0)}, STRING_INPUT), 3);
  EXPECT_FALSE(engine->FillCandidateList(Range(2, 2)));
  EXPECT_FALSE(engine->FillCandidateList(Range(-1, 3)));
  ASSERT_TRUE(engine->FillCandidateList(Range(0, 3)));
  const int count = engine->GetCandidateCount();
  // The two indices just outside the list. Reading at them must give each method's neutral value,
  // and choosing or highlighting must fail rather than touch a neighbouring candidate.
  for (int i : {-1, count}) {
    EXPECT_EQ(engine->GetCandidateString(i), "") << i;
    EXPECT_EQ(engine->GetCandidateRange(i), Range(-1, -1)) << i;
    EXPECT_EQ(engine->GetCandidateRankingScore(i), 0) << i;
    EXPECT_EQ(engine->GetCandidateTokenCount(i), 0) << i;
    EXPECT_EQ(engine->GetCandidateToken(i, 0), nullptr) << i;
    EXPECT_EQ(engine->GetCandidateSegment(i, 0), nullptr) << i;
    EXPECT_EQ(engine->GetCandidateType(i), proto::CandidateStatus::INVALID) << i;
    EXPECT_EQ(engine->GetCandidatePrimaryDataSource(i), -1) << i;
    EXPECT_FALSE(engine->SelectCandidate(i)) << i;
    EXPECT_FALSE(engine->HighlightCandidate(i)) << i;
  }
  EXPECT_EQ(engine->GetCandidateTokenFeatureCount(0, 0), 0);
  EXPECT_EQ(engine->GetCandidateTokenFeatureCount(0, 8), 0);
  EXPECT_EQ(engine->GetSegment(-1), nullptr);
  // The segment count itself is the first index past the end.
  EXPECT_EQ(engine->GetSegment(engine->GetSegmentCount()), nullptr);
}

// Both settings are needed, as tags are pushed only for marked words. The end vertex 7 comes from
// four inputs for "{ab}" and three for "{c}".
TEST_F(HmmEngineInputTest, WordSeparatorTagsAreReadOutWithoutThem) {
  proto::DecoderSetting setting = InputTestSetting();
  setting.set_use_bow_and_eow(true);
  setting.set_use_word_separator_tags(true);
  std::unique_ptr<HmmEngine> engine = MakeEngine(setting);
  engine->Reset();
  // "{ab}{c}": each word between its two tags.
  ASSERT_EQ(engine->Append({ScoredInput("ab c", 0)}, STRING_INPUT), 7);
  ASSERT_TRUE(engine->FillCandidateList(Range(0, 7)));
  const std::vector<std::string> candidates = Candidates(*engine);
  // The boundary between the tagged words is read out as a space, unlike the "XC" that other
  // settings give for the same input.
  EXPECT_THAT(candidates, Contains("X C"));
  for (const std::string& text : candidates) {
    EXPECT_THAT(text, Not(testing::HasSubstr("{"))) << text;
    EXPECT_THAT(text, Not(testing::HasSubstr("}"))) << text;
  }
  // The segments of the composition are read by another route than the candidates, so they are
  // checked for the tag as well.
  for (int i = 0; i < engine->GetSegmentCount(); ++i) {
    EXPECT_THAT(engine->GetSegmentConvertedString(*engine->GetSegment(i)),
                Not(testing::HasSubstr("{")));
  }
}

TEST_F(HmmEngineInputTest, WordsAreSeparatedByLevelsWithoutSeparatorInputs) {
  std::unique_ptr<HmmEngine> engine = MakeEngine();
  engine->Reset();
  ASSERT_EQ(engine->Append({ScoredInput("ab c", 0)}, STRING_INPUT), 3);
  // The first word is marked at its start, vertex 0, and the second at 2, where "ab" ends. Vertex
  // 1 lies inside a word and stays unmarked.
  EXPECT_EQ(engine->GetSeparator(0), WORD_SEPARATOR);
  EXPECT_EQ(engine->GetSeparator(1), NO_SEPARATOR);
  EXPECT_EQ(engine->GetSeparator(2), WORD_SEPARATOR);
  ASSERT_TRUE(engine->FillCandidateList(Range(0, 3)));
  // The separator at 2 falls between the tokens "ab" and "c", so it rules out neither of them, and
  // no space appears in the text.
  EXPECT_EQ(engine->GetCandidateString(0), "XC");
}

TEST_F(HmmEngineInputTest, SeparatorsAndDeletion) {
  std::unique_ptr<HmmEngine> engine = MakeEngine();
  engine->Reset();
  ASSERT_EQ(engine->Append({ScoredInput("abc", 0)}, STRING_INPUT), 3);
  // Three inputs have vertices 0 to 3, so 4 and -1 are the nearest ones outside. The open index
  // that follows stands for 3.
  EXPECT_FALSE(engine->SetSeparator(4, TOKEN_SEPARATOR));
  EXPECT_FALSE(engine->SetSeparator(-1, TOKEN_SEPARATOR));
  EXPECT_TRUE(engine->SetSeparator(lib::lattice::kMaxVertexIndex, TOKEN_SEPARATOR));
  EXPECT_TRUE(engine->HasTokenSeparator(3));
  EXPECT_TRUE(engine->SetTokenSeparator(3));  // already set
  EXPECT_TRUE(engine->RemoveTokenSeparator(3));
  EXPECT_FALSE(engine->HasTokenSeparator(3));

  // A token separator inside "ab" leaves only the letters' words.
  ASSERT_TRUE(engine->SetTokenSeparator(1));
  ASSERT_TRUE(engine->FillCandidateList(Range(0, 3)));
  // "XC" needs the token "ab", which runs from 0 to 2 and would cross the separator at 1. Readings
  // from the single letters are still allowed.
  EXPECT_THAT(Candidates(*engine), Not(Contains("XC")));
  // Taking the separator away has to bring the token back, so the tokens are decoded again and not
  // merely filtered.
  ASSERT_TRUE(engine->RemoveTokenSeparator(1));
  ASSERT_TRUE(engine->FillCandidateList(Range(0, 3)));
  EXPECT_EQ(engine->GetCandidateString(0), "XC");

  // Only a suffix of the input can be deleted.
  EXPECT_FALSE(engine->Delete(Range(0, 2)));
  // A range whose begin lies after its end is refused even before its end is compared with the
  // input.
  EXPECT_FALSE(engine->Delete(Range(2, 1)));
  EXPECT_TRUE(engine->Delete(Range(2, 3)));
  // The begin of the deleted range survives as the new last vertex, leaving "ab".
  EXPECT_EQ(engine->GetDecodingRange(), Range(0, 2));
  ASSERT_TRUE(engine->FillCandidateList(Range(0, 2)));
  EXPECT_EQ(engine->GetCandidateString(0), "X");
}

TEST_F(HmmEngineInputTest, BatchEditingDefersDecoding) {
  std::unique_ptr<HmmEngine> engine = MakeEngine();
  engine->Reset();
  engine->BeginBatchEditing();
  // The append still returns its end vertex during a batch, because the input lattice is updated
  // at once and just the decoding waits.
  ASSERT_EQ(engine->Append({ScoredInput("ab", 0)}, STRING_INPUT), 2);
  // No segments yet, as the composition is built at the end of the cascade that the batch holds
  // back.
  EXPECT_EQ(engine->GetSegmentCount(), 0);
  engine->EndBatchEditing();
  EXPECT_GT(engine->GetSegmentCount(), 0);
  ASSERT_TRUE(engine->FillCandidateList(Range(0, 2)));
  EXPECT_EQ(engine->GetCandidateString(0), "X");
}

// The readings of the token at a vertex; picking one fixes it for the
// conversion, whichever lattice the engine decodes again from.
TEST_F(HmmEngineInputTest, PickingATokenCandidateFixesItsReading) {
  std::unique_ptr<HmmEngine> engine = MakeEngine();
  // The flag switches the engine between its two ways of taking a token choice, and both must lead
  // to the same readings.
  for (const bool from_input : {false, true}) {
    SCOPED_TRACE(from_input ? "decoding again from the input" : "decoding again from the tokens");
    proto::DecoderSetting setting = InputTestSetting();
    setting.set_enable_least_initial_pruning(from_input);
    ASSERT_TRUE(factory_.GetSettingManager()->EnrollSetting(
        kInputTestEngine, kInputTestUser, proto::DECODER_SETTING, setting.SerializeAsString()));
    // The engine already exists, so the newly enrolled setting takes effect through this refresh
    // rather than through a new engine.
    engine->RefreshData();
    engine->Reset();
    ASSERT_EQ(engine->Append({ScoredInput("abc", 0)}, STRING_INPUT), 3);
    ASSERT_TRUE(engine->FillTokenCandidateList(Range(0, lib::lattice::kMaxVertexIndex)));
    std::vector<std::string> texts;
    for (int i = 0; i < engine->GetTokenCandidateCount(); ++i) {
      texts.push_back(engine->GetTokenCandidateString(i));
    }
    // Two tokens start at vertex 0: "a", which ends at 1, and "ab", which ends at 2. Their order
    // is left open, which is why the index of "ab" is looked up.
    EXPECT_THAT(texts, UnorderedElementsAre("ab", "a"));
    const int ab = static_cast<int>(std::find(texts.begin(), texts.end(), "ab") - texts.begin());
    EXPECT_EQ(engine->GetTokenCandidateRange(ab), Range(0, 2));
    ASSERT_TRUE(engine->FillCandidateList(Range(0, 2)));
    // "AB" is spelled with the tokens "a" and "b", so it is on offer as long as the token "ab" has
    // not been picked.
    EXPECT_THAT(Candidates(*engine), Contains("AB"));

    ASSERT_TRUE(engine->SelectTokenCandidate(ab));
    ASSERT_TRUE(engine->FillCandidateList(Range(0, 2)));
    // Fixing "ab" as one token rules out the words made from the separate letters.
    EXPECT_THAT(Candidates(*engine), Not(Contains("AB")));
    EXPECT_EQ(engine->GetCandidateString(0), "X");

    // An end past the input is cut to it.
    ASSERT_TRUE(engine->FillTokenCandidateList(Range(0, 7)));
    ASSERT_EQ(engine->GetTokenCandidateCount(), 2);
    EXPECT_EQ(engine->GetTokenCandidateRange(ab), Range(0, 2));
    // Bad ranges and indices are refused and leave the list as it was.
    for (const Range& bad : {Range(-1, 2), Range(1, 1), Range(2, 1), Range(3, 4), Range(5, 7)}) {
      // With three inputs, (3, 4) is cut to (3, 3) and (5, 7) to (5, 3), so neither holds
      // anything. The others are negative, empty or reversed from the start.
      EXPECT_FALSE(engine->FillTokenCandidateList(bad)) << bad.begin << ", " << bad.end;
    }
    ASSERT_EQ(engine->GetTokenCandidateCount(), 2);
    // Two readings are listed, so -1 and 2 are the first indices outside on either side.
    for (const int index : {-1, 2}) {
      EXPECT_EQ(engine->GetTokenCandidateString(index), "") << index;
      EXPECT_EQ(engine->GetTokenCandidateRange(index), Range(-1, -1)) << index;
      EXPECT_FALSE(engine->SelectTokenCandidate(index)) << index;
    }
    // The list goes with the input it was read from.
    engine->Reset();
    EXPECT_EQ(engine->GetTokenCandidateCount(), 0);
    EXPECT_FALSE(engine->SelectTokenCandidate(0));
  }
  // Nothing before a decoder setting.
  HmmEngine bare("none", kInputTestUser, factory_.GetDataManager(), factory_.GetSettingManager());
  // This engine was built directly, without a setting enrolled under its name, so the methods must
  // refuse before they reach any decoder.
  EXPECT_FALSE(bare.FillTokenCandidateList(Range(0, 1)));
  EXPECT_EQ(bare.GetTokenCandidateCount(), 0);
  EXPECT_FALSE(bare.SelectTokenCandidate(0));
}

// Tokens read from a conversion candidate are fixed one by one until the
// first that cannot be.
TEST_F(HmmEngineInputTest, SelectingTokensOfACandidateFixesThem) {
  std::unique_ptr<HmmEngine> engine = MakeEngine();
  engine->Reset();
  ASSERT_EQ(engine->Append({ScoredInput("abc", 0)}, STRING_INPUT), 3);
  ASSERT_TRUE(engine->FillCandidateList(Range(0, 3)));
  ASSERT_EQ(engine->GetCandidateString(0), "XC");
  ASSERT_EQ(engine->GetCandidateTokenCount(0), 2);
  const Token* ab = engine->GetCandidateToken(0, 0);
  ASSERT_EQ(engine->GetTokenRange(*ab), Range(0, 2));
  // The null in the middle ends the run: the count is 1 although a usable token follows it.
  EXPECT_EQ(engine->SelectTokens({ab, nullptr, engine->GetCandidateToken(0, 1)}), 1);
  ASSERT_TRUE(engine->FillCandidateList(Range(0, 2)));
  EXPECT_THAT(Candidates(*engine), Not(Contains("AB")));
  // An empty list must return before the first token is looked at to find where decoding restarts.
  EXPECT_EQ(engine->SelectTokens({}), 0);
}

// The setting names languages whose tokens typed as source tokens get no
// token candidates.
TEST_F(HmmEngineInputTest, SourceTokensOfListedLanguagesOfferNoTokenCandidates) {
  proto::DecoderSetting setting = InputTestSetting();
  // The inputs below are given no language, so kUnknownLanguage is the entry that has to match
  // them.
  setting.add_no_token_candidate_language(kUnknownLanguage);
  std::unique_ptr<HmmEngine> engine = MakeEngine(setting);
  for (const InputType type : {KEY_INPUT, SOURCE_TOKEN_INPUT}) {
    SCOPED_TRACE(type);
    engine->Reset();
    // Given as a key or a source token, "ab" is one input ending at vertex 1; as a string it would
    // be split into two.
    ASSERT_EQ(engine->Append({ScoredInput("ab", 0)}, type), 1);
    // The fill is refused for the source token alone, which shows that the setting looks at the
    // input type besides the language.
    EXPECT_EQ(engine->FillTokenCandidateList(Range(0, 1)), type == KEY_INPUT);
  }
}

TEST_F(HmmEngineInputTest, SelectingACandidateConvertsItsRange) {
  std::unique_ptr<HmmEngine> engine = MakeEngine();
  engine->Reset();
  ASSERT_EQ(engine->Append({ScoredInput("abc", 0)}, STRING_INPUT), 3);
  ASSERT_TRUE(engine->FillCandidateList(Range(0, 2)));
  // "AB" is picked because it is not the default reading, so the converted range must stem from
  // the selection. The index is looked up, and the check that it was found comes before it is
  // used.
  const std::vector<std::string> first = Candidates(*engine);
  const auto ab = std::find(first.begin(), first.end(), "AB");
  ASSERT_NE(ab, first.end());
  ASSERT_TRUE(engine->SelectCandidate(static_cast<int>(ab - first.begin())));
  // Selecting empties the list, as its candidates were made for a range that is now converted.
  EXPECT_EQ(engine->GetCandidateCount(), 0);
  EXPECT_EQ(engine->GetConvertedSegmentsRange(), Range(0, 2));
  // The rest is read after the selection.
  ASSERT_TRUE(engine->FillCandidateList(Range(2, 3)));
  // The range starts exactly where the selection ends, so nothing else has to be selected first
  // and "c" is read by itself.
  EXPECT_EQ(engine->GetCandidateString(0), "C");
  ASSERT_TRUE(engine->UnconvertSegments(Range(0, 2)));
  // With the selection undone, the converted part shrinks back to nothing at vertex 0.
  EXPECT_EQ(engine->GetConvertedSegmentsRange(), Range(0, 0));
}

TEST(HmmEngineDebugLogTest, DumpsScoredInputsBetweenBanners) {
  // The scores are sums of powers of two, so printing them with four decimals involves no
  // rounding.
  const std::vector<ScoredInput> inputs = {ScoredInput("a", -0.5f), ScoredInput("bc", -2.25f)};
  ScoredTokenSequence sequence;
  sequence.tokens = {InputToken("ni"), InputToken("hao")};
  sequence.score = -1;
  sequence.second_score = -3.5f;

  // The level is set for the source file that holds the log calls. At 1, the dump asked for at
  // verbosity 2 stays silent and the next two appear.
  const int saved = absl::SetVLogLevel("hmm_engine_input", 1);
  LogCapture log;
  HmmEngine::DebugLogScoredInputVector(2, inputs);
  EXPECT_TRUE(log.Messages().empty());
  HmmEngine::DebugLogScoredInputVector(1, inputs);
  HmmEngine::DebugLogScoredInputSequenceVector(1, {sequence});
  // The level is global to the process, so the old value is put back before the checks to keep
  // other tests unaffected.
  absl::SetVLogLevel("hmm_engine_input", saved);

  // Padding is part of the expected text: "a" is filled to two characters, each token to six, and
  // scores to eight, as in " -0.5000".
  EXPECT_THAT(log.Messages(),
              ElementsAre(">>>>>>>> Scored Input Vector >>>>>>>>", "[0] a ( -0.5000)",
                          "[1] bc( -2.2500)", "<<<<<<<< Scored Input Vector <<<<<<<<",
                          ">>>>>>>> Scored Token Sequence Vector >>>>>>>>",
                          "[  0]  ni      hao    ( -1.0000,  -3.5000)",
                          "<<<<<<<< Scored Token Sequence Vector <<<<<<<<"));
}

}  // namespace hmm_engine_input_test
}  // namespace i18n_input::engine::hmm
