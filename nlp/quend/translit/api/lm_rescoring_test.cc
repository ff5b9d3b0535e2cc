/*
 * Checks the rescorer against models small enough to add up by hand: a four-piece subword model
 * and word-loop language models with a chosen cost per piece. The fixture mounts the bytes of both
 * as embedded files, and the tests compare costs, rankings and load errors with sums worked out
 * from the tables. The last test replaces the hand-made subword model with a trained one and takes
 * its expected counts from the spm_encode tool.
 */
#include "nlp/quend/translit/api/lm_rescoring.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "compat/sentencepiece/fuzz/hand_made_spm_model.h"
#include "compat/sentencepiece/spm_tools_for_test.h"
#include "file/memfile/memfile.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "sentencepiece_model.pb.h"
#include "sentencepiece_processor.h"
#include "testing/translator_data/fst_writer.h"

namespace translit {
namespace api {
namespace {

using ::RegisteredMemFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;
using Piece = sentencepiece::ModelProto::SentencePiece;
using Candidates = std::vector<std::pair<std::string, float>>;

// "abc" cuts into "ab" "c", "ba" into "b" "a"; any other letter is unknown.
std::string SubwordModelBytes() {
  // The unigram model picks the cut with the highest sum of scores. For "abc", "ab" + "c" gives -1
  // - 2 = -3 and beats "a" + "b" + "c" at -6. No piece spells "ba", so it falls into single
  // letters.
  return tolva_fuzz::HandMadeSpmModel(sentencepiece::TrainerSpec::UNIGRAM,
                                      {{"ab", -1, Piece::NORMAL},
                                       {"a", -2, Piece::NORMAL},
                                       {"b", -2, Piece::NORMAL},
                                       {"c", -2, Piece::NORMAL}})
      .SerializeAsString();
}

// These are costs, where lower is better, unlike the piece scores above. A text costs the sum over
// its pieces.
const Candidates kLmCosts = {{"ab", 1}, {"a", 2}, {"b", 3}, {"c", 4}};

// The rescorer reads through the file library: the models are embedded
// files of the test.
class LMRescorerTest : public ::testing::Test {
 protected:
  // The path of an embedded file holding `bytes`; one not mounted when
  // `bytes` is null.
  std::string Mount(const std::string& name, const std::string* bytes) {
    const std::string path = "/memfile/lm_rescoring_test/" + name;
    if (bytes != nullptr) {
      // The file borrows its bytes.
      contents_.push_back(*bytes);
      mounted_.push_back(
          std::make_unique<RegisteredMemFile>(path, contents_.back(), DISALLOW_MMAP));
    }
    return path;
  }
  // Taking the address of a temporary is fine here, because the other overload copies the string
  // before it returns.
  std::string Mount(const std::string& name, const std::string& bytes) {
    return Mount(name, &bytes);
  }

  // Loads the hand-made subword model with a language model written by
  // WordLoopFstBytes.
  absl::Status Load(LMRescorer* rescorer, const std::string& lm_bytes,
                    std::pair<float, float> weights = {0.0f, 1.0f}) {
    // The two file names below are fixed, so the mounts of an earlier Load() in the same test must
    // go before the names are used again.
    mounted_.clear();
    return rescorer->Load(Mount("spm.model", SubwordModelBytes()), Mount("lm.fst", lm_bytes),
                          weights);
  }

  // A list, because adding to it never moves the strings already there, which mounted files still
  // borrow. It is declared before mounted_ so that the files are destroyed first.
  std::list<std::string> contents_;
  std::vector<std::unique_ptr<RegisteredMemFile>> mounted_;
};

Candidates WithUnk() {
  Candidates words = kLmCosts;
  words.emplace_back("<UNK>", 10);
  return words;
}

TEST_F(LMRescorerTest, CostIsTheCheapestPathOfThePieces) {
  LMRescorer rescorer;
  ASSERT_TRUE(Load(&rescorer, tolva_testing::WordLoopFstBytes(WithUnk())).ok());
  // "x" is no known piece and is charged the 10 of "<UNK>"; "abx" pays 1 for "ab" and 10 for "x".
  // The empty text has no pieces and costs 0, which is a success and not an error.
  for (const auto& [text, cost] : std::vector<std::pair<std::string, float>>{
           {"abc", 1 + 4}, {"ba", 3 + 2}, {"x", 10}, {"abx", 1 + 10}, {"", 0}}) {
    absl::StatusOr<std::pair<std::string, float>> scored = rescorer.RescoreTransliteration(text);
    ASSERT_TRUE(scored.ok()) << text << ": " << scored.status();
    EXPECT_THAT(*scored, Pair(text, cost)) << text;
  }
}

TEST_F(LMRescorerTest, RanksByWeightedScoreAndCost) {
  LMRescorer rescorer;
  ASSERT_TRUE(Load(&rescorer, tolva_testing::WordLoopFstBytes(WithUnk())).ok());
  EXPECT_THAT(rescorer.RescoreTopKTransliterations({}), ::testing::IsEmpty());
  // The pipeline's weights: the cost alone.
  const Candidates ranked =
      rescorer.RescoreTopKTransliterations({{"ba", 0.5f}, {"abc", 9}, {"ab", 7}});
  ASSERT_EQ(ranked.size(), 3u);
  EXPECT_THAT(ranked[0], Pair("ab", 1));
  // "abc" (1 + 4) and "ba" (3 + 2) tie at 5, and std::sort does not fix the order of equals, so
  // only the first place is checked by position.
  EXPECT_THAT(ranked, UnorderedElementsAre(Pair("ab", 1), Pair("abc", 5), Pair("ba", 5)));

  LMRescorer weighted;
  ASSERT_TRUE(Load(&weighted, tolva_testing::WordLoopFstBytes(WithUnk()), {0.5f, 2.0f}).ok());
  // "c" comes to -5 + 8 = 3 and "ab" to 2 + 2 = 4. By language-model cost alone "ab" would lead
  // with 1 against 4, so this order depends on the incoming scores.
  EXPECT_THAT(weighted.RescoreTopKTransliterations({{"ab", 4}, {"c", -10}}),
              ElementsAre(Pair("c", -10 * 0.5f + 4 * 2), Pair("ab", 4 * 0.5f + 1 * 2)));
}

TEST_F(LMRescorerTest, CandidatesTheModelCannotScoreKeepTheirScores) {
  // No "<UNK>", and "c" has a label but no arc.
  LMRescorer rescorer;
  ASSERT_TRUE(Load(&rescorer, tolva_testing::WordLoopFstBytes(
                                  {{"ab", 1}, {"a", 2}, {"b", 3}}, {"c"}))
                  .ok());
  // The two failures differ: "x" has no symbol to look up, while "c" has one but no arc carries
  // it, so no path accepts "abc".
  EXPECT_EQ(rescorer.RescoreTransliteration("x").status().code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(rescorer.RescoreTransliteration("abc").status(),
            absl::InternalError("LM FST composition failed."));
  // With both candidates unscorable, the result is still sorted, by their own scores.
  EXPECT_THAT(rescorer.RescoreTopKTransliterations({{"x", 5.0f}, {"xy", 1.0f}}),
              ElementsAre(Pair("xy", 1.0f), Pair("x", 5.0f)));
  // Only "ba" is rescored, from 9 to 3 + 2 = 5, and it lands between the two kept scores 0.5 and
  // 6.
  EXPECT_THAT(rescorer.RescoreTopKTransliterations({{"abc", 0.5f}, {"ba", 9}, {"x", 6}}),
              ElementsAre(Pair("abc", 0.5f), Pair("ba", 5), Pair("x", 6)));
}

TEST_F(LMRescorerTest, CyclesWithNegativeCostsAreNotFollowed) {
  LMRescorer free_loop;
  // The last argument is the cost of an epsilon loop. At +0.5 each turn only adds cost, so the
  // cheapest path for "ab" skips it and stays at 1.
  ASSERT_TRUE(Load(&free_loop, tolva_testing::WordLoopFstBytes(kLmCosts, {}, 0.5f)).ok());
  EXPECT_THAT(*free_loop.RescoreTransliteration("ab"), Pair("ab", 1));
  // A negative epsilon loop has no cheapest path: the candidate keeps its score.
  LMRescorer negative_loop;
  ASSERT_TRUE(Load(&negative_loop, tolva_testing::WordLoopFstBytes(kLmCosts, {}, -0.5f)).ok());
  EXPECT_EQ(negative_loop.RescoreTransliteration("ab").status().code(),
            absl::StatusCode::kInternal);
  EXPECT_THAT(negative_loop.RescoreTopKTransliterations({{"ab", 3}}), ElementsAre(Pair("ab", 3)));
}

TEST_F(LMRescorerTest, ScoresThatAreNoNumberGoLast) {
  LMRescorer rescorer;
  ASSERT_TRUE(Load(&rescorer, tolva_testing::WordLoopFstBytes(kLmCosts), {1.0f, 1.0f}).ok());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The NaNs arise in two ways: "ab" is scored, but its NaN score carries through the blend, while
  // "x" has no symbol and keeps its NaN. "c" becomes 1 + 4 = 5.
  const Candidates ranked =
      rescorer.RescoreTopKTransliterations({{"ab", nan}, {"x", nan}, {"c", 1}, {"y", 2}});
  ASSERT_EQ(ranked.size(), 4u);
  EXPECT_THAT(ranked[0], Pair("y", 2));  // unscorable: its own score
  EXPECT_THAT(ranked[1], Pair("c", 5));
  // Both NaNs compare as equal, so which of the two texts comes third is left open.
  EXPECT_TRUE(std::isnan(ranked[2].second) && std::isnan(ranked[3].second));
}

TEST_F(LMRescorerTest, LoadRefusesMissingDamagedAndEmptyModels) {
  const std::string lm = tolva_testing::WordLoopFstBytes(WithUnk());
  // Mounted directly, since the fixture's Load() would unmount the other files that the table
  // below needs.
  const std::string spm = Mount("good.model", SubwordModelBytes());
  // Each row spoils one of the two files and leaves the other good, so the message names the check
  // in Load() that stopped it. "cut.fst" lacks its last 9 bytes, "empty.fst" has no states, and
  // "nosyms.fst" has an arc but no symbol table.
  const struct {
    std::string spm_file, fst_file, message;
  } cases[] = {
      {Mount("none.model", nullptr), Mount("a.fst", lm), "LoadSubwordModel"},
      {Mount("bad.model", "not a model"), Mount("b.fst", lm), "LoadSubwordModel"},
      {spm, Mount("none.fst", nullptr), "Could not read FST file: " + Mount("none.fst", nullptr)},
      {spm, Mount("cut.fst", lm.substr(0, lm.size() - 9)), "Could not read FST file: "},
      {spm, Mount("empty.fst", tolva_testing::FstFileBytes(0, {}, {})),
       "Could not load empty FST."},
      {spm, Mount("nosyms.fst", tolva_testing::MappingFstBytes({{'a', 'a'}})),
       "The FST has no input symbols"},
  };
  for (const auto& c : cases) {
    LMRescorer rescorer;
    const absl::Status status = rescorer.Load(c.spm_file, c.fst_file, {0, 1});
    // RET_CHECK turns each of these into an internal error, even a file that does not exist.
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal) << c.message;
    EXPECT_THAT(status.message(), HasSubstr("RET_CHECK failure")) << c.message;
    EXPECT_THAT(status.message(), HasSubstr(c.message));
  }
  LMRescorer unloaded;
  EXPECT_EQ(unloaded.RescoreTransliteration("ab").status().code(),
            absl::StatusCode::kFailedPrecondition);
  // Ranking does not fail on an unloaded rescorer: each candidate falls back to its own score.
  EXPECT_THAT(unloaded.RescoreTopKTransliterations({{"ab", 3}}), ElementsAre(Pair("ab", 3)));
}

// With a model from spm_train and a language model where every piece costs
// 1, a text's cost is the number of pieces Debian's spm_encode cuts it into.
TEST_F(LMRescorerTest, CountsThePiecesOfAnSpmTrainModel) {
  std::string error;
  // With the hard limit off, training may end with fewer than 200 pieces instead of failing. An
  // empty path means failure, with the reason in `error`.
  const std::string model = CachedSpmModelForTest(
      {"--model_type=unigram", "--vocab_size=200", "--hard_vocab_limit=false"}, &error);
  ASSERT_FALSE(model.empty()) << error;
  sentencepiece::SentencePieceProcessor spm;
  ASSERT_TRUE(spm.Load(model).ok());
  // The trained model lies on disk, so its bytes are read here to be mounted as an embedded file
  // like the others.
  std::ifstream in(model, std::ios::binary);
  const std::string model_bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  Candidates words;
  // At a cost of 1 per piece, the total for a text is simply its number of pieces. "<UNK>" costs 1
  // too, so that pieces outside the vocabulary, such as the snowman, count the same.
  for (int id = 0; id < spm.GetPieceSize(); ++id) words.emplace_back(spm.IdToPiece(id), 1);
  words.emplace_back("<UNK>", 1);
  LMRescorer rescorer;
  // Loaded directly, because the fixture's helper would put in the hand-made subword model.
  ASSERT_TRUE(
      rescorer
          .Load(Mount("trained.model", model_bytes),
                Mount("trained.fst", tolva_testing::WordLoopFstBytes(words)), {0, 1})
          .ok());

  const std::vector<std::string> texts = {"hello world", "the quick brown fox",
                                          "unknown \xE2\x98\x83 snowman"};
  // The tool gets one text per line and answers with one line of space-separated pieces for each.
  // The size check below guards the pairing by index.
  absl::StatusOr<std::string> encoded =
      RunSpmToolForTest({"spm_encode", "--model=" + model}, absl::StrJoin(texts, "\n") + "\n");
  ASSERT_TRUE(encoded.ok()) << encoded.status();
  const std::vector<std::string> lines = absl::StrSplit(*encoded, '\n', absl::SkipEmpty());
  ASSERT_EQ(lines.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::vector<std::string> pieces = absl::StrSplit(lines[i], ' ', absl::SkipEmpty());
    absl::StatusOr<std::pair<std::string, float>> scored =
        rescorer.RescoreTransliteration(texts[i]);
    ASSERT_TRUE(scored.ok()) << texts[i] << ": " << scored.status();
    // Exact comparison holds because sums of small whole numbers are exact in a float.
    EXPECT_EQ(scored->second, static_cast<float>(pieces.size())) << lines[i];
  }
}

}  // namespace
}  // namespace api
}  // namespace translit
