// A setting's bytes read by the prediction and the re-ranking LSTM models
// over a vocabulary, a vocabulary without a sentence start and a network
// that answers special, unknown and known ids. Bytes that are no setting
// load nothing; a model has a network only when its setting names "vocab"
// and "net", and then predicts only words the vocabulary spells.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_info.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/lstm_model.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/word_id_table.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

namespace {

namespace lstm_fuzz_hmm = ::i18n_input::engine::hmm;

// Stands in for a real network with fixed answers, so that the fuzzed setting alone decides the
// outcome. LstmFuzzData enrolls this class and two vocabularies once; each run then enrolls the
// input bytes as both kinds of setting and builds both models on them. The fuzzer parses the same
// bytes itself, and LstmFuzzCheck compares each model with what that parse predicts. The ids
// answered here, the ids in LstmFuzzVocabulary and the expected results in LstmFuzzCheck depend on
// one another and must change together.
class LstmFuzzNetwork : public lstm_fuzz_hmm::LstmNetworkInterface {
 public:
  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const i18n_input::engine::MemoryChunk& chunk,
                                               const std::string&) override {
    // Claims the whole chunk as read without looking at its content.
    return chunk.GetSize();
  }
  void PredictNextWords(const std::vector<uint32_t>&, std::vector<uint32_t>* next_ids,
                        std::vector<float>* scores, int) override {
    *next_ids = {5, 2, 6, 1, 4, 3};
    *scores = {-1, -2, -3, -4, -5, -6};
  }
  bool ScoreSequence(const std::vector<uint32_t>& ids, std::vector<float>* scores) override {
    scores->assign(ids.size(), -1);
    return true;
  }
};
// LstmFuzzData puts this same string in type_name; the two must stay equal for the network to be
// found.
TOLVA_REGISTER_CLASS(lstm_fuzz_hmm::DataModelInterfaceRegisterer, LstmFuzzNetwork,
                     "LstmFuzzNetwork");

// Words take ids 1 to 3 and special ids 4 to 8, with 8 also the largest term id. Without a
// sentence start, id 4 is simply not assigned.
std::string LstmFuzzVocabulary(bool with_sentence_start) {
  lstm_fuzz_hmm::WordIDTable table;
  table.Init();
  FUZZ_CHECK(table.SetWordsWithID({{"haus", 1}, {"ist", 2}, {"klein", 3}}));
  table.SetSpecialWordID(lstm_fuzz_hmm::WordIDTable::MAX_TERM_ID, 8);
  if (with_sentence_start) table.SetSpecialWordID(lstm_fuzz_hmm::WordIDTable::SENTENCE_START_ID, 4);
  table.SetSpecialWordID(lstm_fuzz_hmm::WordIDTable::SENTENCE_END_ID, 5);
  table.SetSpecialWordID(lstm_fuzz_hmm::WordIDTable::UNK_ID, 6);
  table.SetSpecialWordID(lstm_fuzz_hmm::WordIDTable::NONE_ID, 7);
  table.SetSpecialWordID(lstm_fuzz_hmm::WordIDTable::UNK_NOT_IN_TESTVOC_ID, 8);
  return tolva_testing::PersistedBytes(table);
}

lstm_fuzz_hmm::DataManager& LstmFuzzData() {
  // Built on the first call and shared by all later runs. It is never deleted, so it outlives
  // every model that points to it.
  static auto* data = [] {
    namespace hmm = lstm_fuzz_hmm;
    auto* manager = new hmm::DataManager;
    manager->EnrollData("vocab", hmm::DataInfo(hmm::proto::WORD_ID_TABLE_DATA,
                                               tolva_testing::ChunkOf(LstmFuzzVocabulary(true))));
    manager->EnrollData("nostart",
                        hmm::DataInfo(hmm::proto::WORD_ID_TABLE_DATA,
                                      tolva_testing::ChunkOf(LstmFuzzVocabulary(false))));
    hmm::DataInfo network(hmm::proto::SPECIFIED_TYPE_NAME, tolva_testing::ChunkOf("net"));
    network.type_name = "LstmFuzzNetwork";
    manager->EnrollData("net", network);
    return manager;
  }();
  return *data;
}

void LstmFuzzCheck(lstm_fuzz_hmm::LstmModel* model, bool parses, const std::string& vocabulary,
                   const std::string& network) {
  // Refreshing has to succeed for unusable settings too; only Initialized tells the two cases
  // apart.
  FUZZ_CHECK(model->RefreshData());
  const bool usable = parses && vocabulary == "vocab" && network == "net";
  FUZZ_CHECK(model->Initialized() == usable);
  // The filler word shows whether Predict touched its output: an unusable model must leave it
  // there, a usable one must replace it.
  std::vector<std::string> words = {"kept"};
  std::vector<float> scores;
  // "nope" is in neither vocabulary, so the history includes an unknown word. The limit of 20 is
  // above the network's six answers and cuts nothing off.
  model->Predict({"haus", "nope"}, &words, &scores, 20);
  if (!usable) {
    FUZZ_CHECK(words.size() == 1 && scores.empty());
    FUZZ_CHECK(!model->EvaluateSequence({"ist"}).has_value());
    return;
  }
  // The network answers 5, 2, 6, 1, 4, 3 with scores -1 to -6. Dropping the special ids 5, 6 and 4
  // leaves 2, 1, 3 with -2, -4, -6. The extra parentheses keep the commas inside the braces from
  // splitting the macro argument.
  FUZZ_CHECK((words == std::vector<std::string>{"ist", "haus", "klein"}));
  FUZZ_CHECK((scores == std::vector<float>{-2, -4, -6}));
  // Two ids at -1 each add up to -2. An empty optional is unequal to any number, so this also
  // checks that there is a value.
  FUZZ_CHECK(model->EvaluateSequence({"ist"}) == -2.0f);
}

}  // namespace

TOLVA_FUZZ_TARGET(lstm_model_fuzzer) {
  namespace hmm = lstm_fuzz_hmm;
  tolva_fuzz::QuietLogs();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // Declared before the models, which hold its address, so that it is destroyed after them.
  hmm::SettingManager settings;
  FUZZ_CHECK(
      settings.EnrollSetting("E", "u", hmm::proto::PREDICTION_LSTM_MODEL_DATA_SETTING, bytes));
  FUZZ_CHECK(settings.EnrollSetting("E", "u", hmm::proto::RERANK_LSTM_MODEL_DATA_SETTING, bytes));

  hmm::proto::PredictionLstmModelDataSetting prediction_setting;
  // A failed parse can leave some fields filled, so the result is passed along with the ids
  // instead of trusting the ids alone.
  const bool prediction_parses = prediction_setting.ParseFromString(bytes);
  hmm::PredictionLstmModel prediction(&LstmFuzzData(), &settings, "E", "u");
  LstmFuzzCheck(&prediction, prediction_parses, prediction_setting.vocabulary_data_id(),
                prediction_setting.model_data_id());
  if (prediction_parses) {
    FUZZ_CHECK(prediction.context_threshold() == prediction_setting.context_threshold());
  }

  hmm::proto::RerankLstmModelDataSetting rerank_setting;
  // This is another message type, and the same bytes may parse as one and not as the other, hence
  // a separate result.
  const bool rerank_parses = rerank_setting.ParseFromString(bytes);
  hmm::RerankLstmModel rerank(&LstmFuzzData(), &settings, "E", "u");
  LstmFuzzCheck(&rerank, rerank_parses, rerank_setting.vocabulary_data_id(),
                rerank_setting.model_data_id());
  return 0;
}
