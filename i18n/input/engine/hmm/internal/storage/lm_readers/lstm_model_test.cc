/*
 * Runs the prediction and rerank models against real data and setting managers, with a fake
 * network in place of a neural one. The data manager creates that fake from its registered name,
 * so a test never holds the instance; answers and recorded questions therefore pass through static
 * members. A typical test enrolls a setting, calls RefreshData, sets the fake's answers and
 * compares words, scores, log messages and the number of networks created. The fixture resets the
 * answers and the counter before each test, as the statics outlive it.
 */
#include "i18n/input/engine/hmm/internal/storage/lm_readers/lstm_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/statusor.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_info.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/word_id_table.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

namespace i18n_input::engine::hmm {
namespace lstm_model_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A network that answers what the test sets and records what it was asked.
class FakeLstmNetwork : public LstmNetworkInterface {
 public:
  // Counting constructions shows whether a refresh really loaded a network or kept the old one.
  FakeLstmNetwork() { ++created; }
  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string&) override {
    // Reports the whole chunk as consumed, whatever its bytes are.
    return chunk.GetSize();
  }
  void PredictNextWords(const std::vector<uint32_t>& ids, std::vector<uint32_t>* next_ids,
                        std::vector<float>* scores, int count) override {
    asked_ids = ids;
    asked_count = count;
    *next_ids = next;
    *scores = next_scores;
  }
  // The scores are filled in even when the answer is false, so a caller that ignored the result
  // would be caught using them.
  bool ScoreSequence(const std::vector<uint32_t>& ids, std::vector<float>* scores) override {
    asked_ids = ids;
    *scores = sequence_scores;
    return scores_sequence;
  }

  static inline int created = 0;
  static inline std::vector<uint32_t> next;
  static inline std::vector<float> next_scores;
  static inline std::vector<float> sequence_scores;
  static inline bool scores_sequence = true;
  static inline std::vector<uint32_t> asked_ids;
  static inline int asked_count = 0;
};
// The string must equal the type_name set in FakeNetworkInfo, or the data manager cannot find the
// class.
TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, FakeLstmNetwork, "FakeLstmNetwork");

const std::string kLstmEngine = "ko-en";
const std::string kLstmUser = "default_user_id";
// Words 1 to 3, then the special ids, the largest last.
constexpr uint32_t kStart = 4;
constexpr uint32_t kEnd = 5;
constexpr uint32_t kUnk = 6;

// Builds a real table and serializes it, so the tests also go through the data manager's loading
// of a vocabulary.
std::string LstmVocabularyBytes(bool with_sentence_start) {
  WordIDTable table;
  table.Init();
  EXPECT_TRUE(table.SetWordsWithID({{"haus", 1}, {"ist", 2}, {"klein", 3}}));
  table.SetSpecialWordID(WordIDTable::MAX_TERM_ID, 8);
  // Left out, the id stays at kUnsetId, which ReloadLstmModel refuses.
  if (with_sentence_start) table.SetSpecialWordID(WordIDTable::SENTENCE_START_ID, kStart);
  table.SetSpecialWordID(WordIDTable::SENTENCE_END_ID, kEnd);
  table.SetSpecialWordID(WordIDTable::UNK_ID, kUnk);
  table.SetSpecialWordID(WordIDTable::NONE_ID, 7);
  table.SetSpecialWordID(WordIDTable::UNK_NOT_IN_TESTVOC_ID, 8);
  return tolva_testing::PersistedBytes(table);
}

// The thresholds are arbitrary but nonzero, so reading them back proves that they were parsed;
// -3.5 is exact in a float and can be compared with EXPECT_EQ.
std::string PredictionSetting(const std::string& vocabulary, const std::string& network) {
  proto::PredictionLstmModelDataSetting setting;
  setting.set_vocabulary_data_id(vocabulary);
  setting.set_model_data_id(network);
  setting.set_context_threshold(2);
  setting.set_score_threshold(-3.5f);
  return setting.SerializeAsString();
}

// The type is given by name here, unlike the vocabularies, which use a built-in data type.
DataInfo FakeNetworkInfo() {
  DataInfo network(proto::SPECIFIED_TYPE_NAME, tolva_testing::ChunkOf("net"));
  network.type_name = "FakeLstmNetwork";
  return network;
}

// "vocab", "nostart" (a vocabulary without a sentence start) and "net".
void EnrollLstmTestData(DataManager* data) {
  ASSERT_TRUE(data->EnrollData(
      "vocab",
      DataInfo(proto::WORD_ID_TABLE_DATA, tolva_testing::ChunkOf(LstmVocabularyBytes(true)))));
  ASSERT_TRUE(data->EnrollData(
      "nostart",
      DataInfo(proto::WORD_ID_TABLE_DATA, tolva_testing::ChunkOf(LstmVocabularyBytes(false)))));
  ASSERT_TRUE(data->EnrollData("net", FakeNetworkInfo()));
}

// prediction_ is declared last and so destroyed first, while the managers it points to still
// exist.
class LstmModelTest : public testing::Test {
 protected:
  // asked_ids and asked_count are not reset, so they mean something only after the test has made a
  // call.
  void SetUp() override {
    FakeLstmNetwork::created = 0;
    FakeLstmNetwork::next.clear();
    FakeLstmNetwork::next_scores.clear();
    FakeLstmNetwork::sequence_scores.clear();
    FakeLstmNetwork::scores_sequence = true;
    EnrollLstmTestData(&data_);
  }

  void SetPrediction(const std::string& setting) {
    ASSERT_TRUE(settings_.EnrollSetting(kLstmEngine, kLstmUser,
                                        proto::PREDICTION_LSTM_MODEL_DATA_SETTING, setting));
  }

  DataManager data_;
  SettingManager settings_;
  PredictionLstmModel prediction_{&data_, &settings_, kLstmEngine, kLstmUser};
};

// With no setting, GetSettingStr gives null and the reload stops before parsing, hence no log
// message. The holders stay empty, so the second refresh reloads again and returns true as well.
TEST_F(LstmModelTest, WithoutSettingNothingLoadsAndEveryRefreshReloads) {
  LogCapture log;
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(prediction_.RefreshData());
    EXPECT_FALSE(prediction_.Initialized());
  }
  // Filled beforehand to show that Predict returns before it clears the outputs.
  std::vector<std::string> words = {"kept"};
  std::vector<float> scores = {1};
  prediction_.Predict({"haus"}, &words, &scores, 20);
  EXPECT_THAT(words, ElementsAre("kept"));
  EXPECT_THAT(scores, ElementsAre(1));
  EXPECT_EQ(prediction_.EvaluateSequence({"haus"}), std::nullopt);
  // Also shows that enrolling the data in SetUp does not create the network; that waits until the
  // data is asked for.
  EXPECT_EQ(FakeLstmNetwork::created, 0);
  EXPECT_THAT(log.Messages(), IsEmpty());
}

// Each case stops the reload at a different step, identified by the exact errors in order and by
// the number of networks created.
TEST_F(LstmModelTest, RefusedSettingsLeaveNoNetwork) {
  const struct {
    const char* name;
    std::string setting;
    std::vector<std::string> errors;
    int networks_created;
  } kCases[] = {
      {"no parse", "\xff", {"Parsing setting str failed", "Loading lstm vocabulary failed"}, 0},
      {"unknown vocabulary", PredictionSetting("nope", "net"),
       {"Loading lstm vocabulary failed"}, 0},
      {"no sentence start", PredictionSetting("nostart", "net"),
       {"Could not find special tokens in lstm vocabulary"}, 0},
      // The network is no word-id table, nor the table a network.
      {"network as vocabulary", PredictionSetting("net", "net"),
       {"Loading lstm vocabulary failed"}, 1},
      {"vocabulary as network", PredictionSetting("vocab", "vocab"),
       {"Loading raw lstm model failed"}, 0},
      {"unknown network", PredictionSetting("vocab", "nope"), {"Loading raw lstm model failed"}, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh data manager per case keeps a model loaded by one case from hiding a creation in the
    // next. settings_ is shared, and each case replaces the setting of the one before.
    DataManager data;
    EnrollLstmTestData(&data);
    PredictionLstmModel model(&data, &settings_, kLstmEngine, kLstmUser);
    FakeLstmNetwork::created = 0;
    SetPrediction(c.setting);
    LogCapture log;
    EXPECT_TRUE(model.RefreshData());
    EXPECT_FALSE(model.Initialized());
    EXPECT_EQ(log.Messages(absl::LogSeverity::kError), c.errors);
    // Only "network as vocabulary" creates one: the fake is loaded for the vocabulary id and then
    // fails the cast. The other cases either stop before the network is requested or name data
    // that is not the fake.
    EXPECT_EQ(FakeLstmNetwork::created, c.networks_created);
    EXPECT_EQ(model.EvaluateSequence({"haus"}), std::nullopt);
  }
}

TEST_F(LstmModelTest, PredictSpellsTheNetworksWordsAndSkipsSpecialIds) {
  SetPrediction(PredictionSetting("vocab", "net"));
  ASSERT_TRUE(prediction_.RefreshData());
  ASSERT_TRUE(prediction_.Initialized());
  EXPECT_EQ(prediction_.context_threshold(), 2);
  EXPECT_EQ(prediction_.score_threshold(), -3.5f);

  // Ids 5, 6, 4 and 7 are special and are dropped with their scores. That leaves 2, 1 and 3,
  // scored -0.5, -1.0 and -2.5, still in the network's order.
  FakeLstmNetwork::next = {kEnd, 2, kUnk, 1, kStart, 7, 3};
  FakeLstmNetwork::next_scores = {-0.1f, -0.5f, -0.7f, -1.0f, -1.5f, -2.0f, -2.5f};
  std::vector<std::string> words = {"stale"};
  std::vector<float> scores = {9};
  prediction_.Predict({"haus", "zzz"}, &words, &scores, 20);
  // "zzz" is not in the vocabulary and is sent as the unknown id rather than dropped.
  EXPECT_THAT(FakeLstmNetwork::asked_ids, ElementsAre(kStart, 1, kUnk));
  EXPECT_EQ(FakeLstmNetwork::asked_count, 20);
  EXPECT_THAT(words, ElementsAre("ist", "haus", "klein"));
  EXPECT_THAT(scores, ElementsAre(-0.5f, -1.0f, -2.5f));

  // An id the vocabulary cannot spell ends the list; a score short of its
  // id drops the id.
  LogCapture log;
  // Id 2 is spelled, 99 fails and ends the loop, so id 1 is never reached although the vocabulary
  // has it.
  FakeLstmNetwork::next = {2, 99, 1};
  FakeLstmNetwork::next_scores = {-1, -2, -3};
  prediction_.Predict({}, &words, &scores, 3);
  EXPECT_THAT(words, ElementsAre("ist"));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Getting the word string for ID 99failed"));
  // Two ids with one score: the smaller length, 1, bounds the loop, so id 3 is dropped without an
  // error.
  FakeLstmNetwork::next = {2, 3};
  FakeLstmNetwork::next_scores = {-1};
  prediction_.Predict({}, &words, &scores, 3);
  EXPECT_THAT(words, ElementsAre("ist"));
  EXPECT_THAT(scores, ElementsAre(-1));
}

// The first case has three scores for two words, -1.0 - 2.5 - 0.5 = -4.0, so the sum follows the
// network's scores and not the word count. The others separate an empty sum of 0 from a refused
// sequence and from no words, which both give no value.
TEST_F(LstmModelTest, EvaluateSequenceSumsTheNetworksScores) {
  SetPrediction(PredictionSetting("vocab", "net"));
  ASSERT_TRUE(prediction_.RefreshData());
  const struct {
    std::vector<std::string> words;
    std::vector<float> scores;
    bool scored;
    std::optional<float> expected;
  } kCases[] = {
      {{"ist", "klein"}, {-1.0f, -2.5f, -0.5f}, true, -4.0f},
      {{"ist"}, {}, true, 0.0f},
      {{"ist"}, {-1.0f}, false, std::nullopt},
      {{}, {-1.0f}, true, std::nullopt},
  };
  for (const auto& c : kCases) {
    FakeLstmNetwork::sequence_scores = c.scores;
    FakeLstmNetwork::scores_sequence = c.scored;
    EXPECT_EQ(prediction_.EvaluateSequence(c.words), c.expected) << c.words.size();
  }
  // The last case has no words and never reaches the network, so the recorded ids are still those
  // of "ist" from the case before.
  EXPECT_THAT(FakeLstmNetwork::asked_ids, ElementsAre(kStart, 2));
}

// Follows one model through its life: load, unchanged data, withdrawn network, re-enrolled
// network, replaced setting and withdrawn setting.
TEST_F(LstmModelTest, ReloadsWhenTheSettingOrTheDataChanges) {
  SetPrediction(PredictionSetting("vocab", "net"));
  EXPECT_TRUE(prediction_.RefreshData());
  EXPECT_TRUE(prediction_.Initialized());
  EXPECT_FALSE(prediction_.RefreshData());  // still shared with the data manager
  // The second refresh did not construct another network.
  EXPECT_EQ(FakeLstmNetwork::created, 1);

  // Withdrawn data leaves the model the only holder: reload, find nothing.
  ASSERT_TRUE(data_.WithdrawData("net"));
  {
    LogCapture log;
    EXPECT_TRUE(prediction_.RefreshData());
    EXPECT_FALSE(prediction_.Initialized());
    // The vocabulary is still enrolled and loads again, so only the network is reported.
    EXPECT_THAT(log.Messages(), ElementsAre("Loading raw lstm model failed"));
  }
  ASSERT_TRUE(data_.EnrollData("net", FakeNetworkInfo()));
  // The setting has not changed; the reload comes from the network holder left empty by the failed
  // attempt.
  EXPECT_TRUE(prediction_.RefreshData());
  EXPECT_TRUE(prediction_.Initialized());
  // Enrolling the data again gives a new instance instead of reviving the withdrawn one.
  EXPECT_EQ(FakeLstmNetwork::created, 2);

  // A new setting reloads at once; a withdrawn one reads as empty and loads
  // nothing.
  SetPrediction(PredictionSetting("nostart", "net"));
  EXPECT_TRUE(prediction_.RefreshData());
  EXPECT_FALSE(prediction_.Initialized());
  ASSERT_TRUE(settings_.WithdrawSetting(kLstmEngine, kLstmUser,
                                        proto::PREDICTION_LSTM_MODEL_DATA_SETTING));
  // Capture starts only here, which keeps the error from the "nostart" setting out of the
  // comparison.
  LogCapture log;
  EXPECT_TRUE(prediction_.RefreshData());
  EXPECT_FALSE(prediction_.Initialized());
  EXPECT_THAT(log.Messages(), ElementsAre("Loading lstm vocabulary failed"));
}

TEST_F(LstmModelTest, RerankModelFollowsItsOwnSetting) {
  RerankLstmModel rerank(&data_, &settings_, kLstmEngine, kLstmUser);
  SetPrediction(PredictionSetting("vocab", "net"));
  // True although nothing loads: the prediction setting is invisible to this model, and its empty
  // holders make every refresh a reload.
  EXPECT_TRUE(rerank.RefreshData());
  EXPECT_FALSE(rerank.Initialized());
  EXPECT_EQ(rerank.GetSettingStr(), nullptr);

  proto::RerankLstmModelDataSetting setting;
  setting.set_vocabulary_data_id("vocab");
  setting.set_model_data_id("net");
  ASSERT_TRUE(settings_.EnrollSetting(kLstmEngine, kLstmUser,
                                      proto::RERANK_LSTM_MODEL_DATA_SETTING,
                                      setting.SerializeAsString()));
  EXPECT_TRUE(rerank.RefreshData());
  EXPECT_TRUE(rerank.Initialized());
  ASSERT_NE(rerank.GetSettingStr(), nullptr);
  EXPECT_EQ(*rerank.GetSettingStr(), setting.SerializeAsString());
  // The rerank parser never writes the threshold, so it keeps its initial value.
  EXPECT_EQ(rerank.context_threshold(), 0);
}

}  // namespace lstm_model_test
}  // namespace i18n_input::engine::hmm
