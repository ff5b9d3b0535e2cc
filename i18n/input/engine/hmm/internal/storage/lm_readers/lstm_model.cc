/*
 * Turns a stored setting into a loaded vocabulary and network, then translates between words and
 * the ids the network works on. A refresh first lets the setting client report a change, which
 * comes back through OnSettingChanged, and otherwise checks whether the held data is still shared;
 * both paths end in ReloadLstmModel. That method relies on the subclass's ParseSetting for the two
 * data ids. Prediction and scoring share ToIds and the two raw views, so a refresh has to succeed
 * before they answer anything.
 */
#include "i18n/input/engine/hmm/internal/storage/lm_readers/lstm_model.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/log.h"

namespace i18n_input::engine::hmm {
namespace {

// Handed to the base constructor as a pointer with a separate count of 1; adding a type here means
// raising that count too.
constexpr proto::SettingType kPredictionLstmModelSettingTypes[] = {
    proto::PREDICTION_LSTM_MODEL_DATA_SETTING};
constexpr proto::SettingType kRerankLstmModelSettingTypes[] = {
    proto::RERANK_LSTM_MODEL_DATA_SETTING};

}  // namespace

// setting_client_ is declared first and so is built first, taking this as its delegate while
// data_manager_ is still unset. A setting callback must therefore not arrive before construction
// ends.
LstmModel::LstmModel(DataManager* data_manager, SettingManagerInterface* setting_manager,
                     const std::string& engine_id, const std::string& user_id,
                     const proto::SettingType* types, int count)
    : setting_client_(setting_manager, engine_id, user_id, types, count, this),
      engine_id_(engine_id),
      user_id_(user_id),
      data_manager_(data_manager) {}

LstmModel::~LstmModel() = default;

// The type is ignored because each subclass registers a single setting type.
void LstmModel::OnSettingChanged(proto::SettingType, const std::string& setting) {
  ReloadLstmModel(&setting);
}

bool LstmModel::RefreshData() {
  if (setting_client_.RefreshSetting()) return true;
  return RefreshLstmModelIfObsoleted();
}

// Either model losing its other holder reloads both, so the pair always comes from one reading of
// the setting. An empty holder also counts as obsolete, which makes a failed load retry on each
// refresh.
bool LstmModel::RefreshLstmModelIfObsoleted() {
  // A count of 1 means the data manager dropped its reference: the data was
  // withdrawn or replaced.
  if (vocabulary_ && network_ && vocabulary_->ref_count() != 1 && network_->ref_count() != 1) {
    return false;
  }
  ReloadLstmModel(GetSettingStr());
  return true;
}

// The network pointer is enough to test: it is set only after the vocabulary has passed its
// checks.
bool LstmModel::Initialized() const { return network_model_ != nullptr; }

void LstmModel::ReloadLstmModel(const std::string* setting) {
  // The raw views are cleared before the holders let go of their references, so neither points at
  // a released model. Every early return below then leaves the model uninitialized.
  vocabulary_table_ = nullptr;
  network_model_ = nullptr;
  vocabulary_.reset();
  network_.reset();
  if (setting == nullptr) return;

  std::string vocabulary_id;
  std::string network_id;
  if (!ParseSetting(*setting, &vocabulary_id, &network_id)) {
    LOG(ERROR) << "Parsing setting str failed";
  }
  vocabulary_.reset(data_manager_->RefAndGetDataModel(vocabulary_id));
  // Data named by a setting may be of any type: anything but a word-id
  // table is no vocabulary.
  vocabulary_table_ =
      vocabulary_ ? dynamic_cast<WordIDTable*>(vocabulary_->get()) : nullptr;
  if (vocabulary_table_ == nullptr) {
    vocabulary_.reset();
    LOG(ERROR) << "Loading lstm vocabulary failed";
    return;
  }
  // ToIds puts the sentence start before every sequence, so a table without that id cannot serve.
  // The network is not requested in that case.
  if (vocabulary_table_->GetSpecialWordID(WordIDTable::UNK_ID) == WordIDTable::kUnsetId ||
      vocabulary_table_->GetSpecialWordID(WordIDTable::SENTENCE_START_ID) ==
          WordIDTable::kUnsetId) {
    LOG(ERROR) << "Could not find special tokens in lstm vocabulary";
    return;
  }
  network_.reset(data_manager_->RefAndGetDataModel(network_id));
  network_model_ = network_ ? dynamic_cast<LstmNetworkInterface*>(network_->get()) : nullptr;
  if (network_model_ == nullptr) {
    // Drops the reference to data of the wrong type, so that it is not kept alive here.
    network_.reset();
    LOG(ERROR) << "Loading raw lstm model failed";
  }
}

// Callers check vocabulary_table_ first. The result is one longer than the input: no words give
// just the sentence start.
std::vector<uint32_t> LstmModel::ToIds(const std::vector<std::string>& words) const {
  std::vector<uint32_t> ids;
  ids.reserve(words.size() + 1);
  ids.push_back(vocabulary_table_->GetSpecialWordID(WordIDTable::SENTENCE_START_ID));
  for (const std::string& word : words) ids.push_back(vocabulary_table_->GetWordId(word));
  return ids;
}

void LstmModel::Predict(const std::vector<std::string>& context, std::vector<std::string>* words,
                        std::vector<float>* scores, int count) {
  if (network_model_ == nullptr || vocabulary_table_ == nullptr) return;
  std::vector<uint32_t> next_ids;
  std::vector<float> next_scores;
  // The context is converted before the outputs are cleared, so a caller may pass the same vector
  // as context and words.
  network_model_->PredictNextWords(ToIds(context), &next_ids, &next_scores, count);
  words->clear();
  scores->clear();
  // A network that answers fewer scores than ids gives only the scored ids.
  const size_t n = std::min(next_ids.size(), next_scores.size());
  for (size_t i = 0; i < n; ++i) {
    // Skipped ids are not made up for, so the caller can get fewer than count words.
    if (vocabulary_table_->IsSpecialWordID(next_ids[i])) continue;
    std::string word;
    if (!vocabulary_table_->GetWordString(next_ids[i], &word)) {
      LOG(ERROR) << "Getting the word string for ID " << next_ids[i] << "failed";
      // Words already appended stay in the outputs, still paired with their scores.
      return;
    }
    words->push_back(std::move(word));
    scores->push_back(next_scores[i]);
  }
}

std::optional<float> LstmModel::EvaluateSequence(const std::vector<std::string>& words) {
  if (network_model_ == nullptr || vocabulary_table_ == nullptr || words.empty()) {
    return std::nullopt;
  }
  std::vector<float> scores;
  if (!network_model_->ScoreSequence(ToIds(words), &scores)) return std::nullopt;
  // A network that succeeds with no scores yields 0, which differs from no value.
  float sum = 0;
  for (float score : scores) sum += score;
  return sum;
}

// The base names no models; a subclass must override this and GetSettingStr to load anything.
bool LstmModel::ParseSetting(const std::string&, std::string*, std::string*) { return false; }

const std::string* LstmModel::GetSettingStr() const {
  LOG(ERROR) << "Not implemented";
  return nullptr;
}

PredictionLstmModel::PredictionLstmModel(DataManager* data_manager,
                                         SettingManagerInterface* setting_manager,
                                         const std::string& engine_id, const std::string& user_id)
    : LstmModel(data_manager, setting_manager, engine_id, user_id,
                kPredictionLstmModelSettingTypes, 1) {}

bool PredictionLstmModel::ParseSetting(const std::string& setting, std::string* vocabulary_id,
                                       std::string* network_id) {
  proto::PredictionLstmModelDataSetting message;
  if (!message.ParseFromString(setting)) return false;
  *vocabulary_id = message.vocabulary_data_id();
  *network_id = message.model_data_id();
  // The thresholds are stored while parsing, before any model is loaded, so they change even if
  // loading then fails. A setting that does not parse leaves the previous values.
  context_threshold_ = message.context_threshold();
  score_threshold_ = message.score_threshold();
  return true;
}

const std::string* PredictionLstmModel::GetSettingStr() const {
  return setting_client().GetSetting(proto::PREDICTION_LSTM_MODEL_DATA_SETTING);
}

RerankLstmModel::RerankLstmModel(DataManager* data_manager,
                                 SettingManagerInterface* setting_manager,
                                 const std::string& engine_id, const std::string& user_id)
    : LstmModel(data_manager, setting_manager, engine_id, user_id, kRerankLstmModelSettingTypes,
                1) {}

// Leaves both thresholds at their initial 0.
bool RerankLstmModel::ParseSetting(const std::string& setting, std::string* vocabulary_id,
                                   std::string* network_id) {
  proto::RerankLstmModelDataSetting message;
  if (!message.ParseFromString(setting)) return false;
  *vocabulary_id = message.vocabulary_data_id();
  *network_id = message.model_data_id();
  return true;
}

const std::string* RerankLstmModel::GetSettingStr() const {
  return setting_client().GetSetting(proto::RERANK_LSTM_MODEL_DATA_SETTING);
}

}  // namespace i18n_input::engine::hmm
