// LstmModel: the engine's view of a neural next-word model. It follows one
// data setting through a SettingClient, loads the vocabulary (a WordIDTable)
// and the network that the setting names from the data manager, and answers
// the likely next words after a context and the score of a word sequence.
// PredictionLstmModel follows PREDICTION_LSTM_MODEL_DATA_SETTING and feeds
// predictions; RerankLstmModel follows RERANK_LSTM_MODEL_DATA_SETTING and
// re-scores candidates.
//
//   PredictionLstmModel model(&data_manager, &setting_manager, "ko-en", "default_user_id");
//   model.RefreshData();               // loads once the setting exists
//   std::vector<std::string> words;
//   std::vector<float> scores;
//   if (model.Initialized()) model.Predict({"the"}, &words, &scores, 20);
//
// The network is a data model implementing LstmNetworkInterface, created by
// the data manager from its registered type name; no class of this tree
// registers one, so without a supplied network the models answer nothing.
// Driven by the engine's thread; no lock of its own.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LSTM_MODEL_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LSTM_MODEL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/base/reffed_ptr.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_client.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/base/tagged_refcounted_ptr.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/word_id_table.h"
#include "i18n/input/engine/hmm/public/data_model_interface.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

// What the LSTM models ask of a network data model.
class LstmNetworkInterface : public DataModelInterface {
 public:
  // Up to `count` likely next word ids after `ids`, best first, with their
  // scores at the same positions.
  virtual void PredictNextWords(const std::vector<uint32_t>& ids, std::vector<uint32_t>* next_ids,
                                std::vector<float>* scores, int count) = 0;
  // One score per scored position of the sequence; false when it cannot be
  // scored.
  virtual bool ScoreSequence(const std::vector<uint32_t>& ids, std::vector<float>* scores) = 0;
};

class LstmModel : public SettingDelegate {
 public:
  // Neither manager is owned; both outlive the model. `types` lists `count`
  // setting types. Nothing is loaded yet.
  LstmModel(DataManager* data_manager, SettingManagerInterface* setting_manager,
            const std::string& engine_id, const std::string& user_id,
            const proto::SettingType* types, int count);
  LstmModel(const LstmModel&) = delete;
  LstmModel& operator=(const LstmModel&) = delete;
  ~LstmModel() override;

  void OnSettingChanged(proto::SettingType type, const std::string& setting) override;

  // The next words after `context`, best first, skipping special ids; the
  // outputs are replaced, or left untouched while no model is loaded.
  virtual void Predict(const std::vector<std::string>& context, std::vector<std::string>* words,
                       std::vector<float>* scores, int count);
  // The summed score of `words` after the sentence start; no value without
  // models, for no words, or when the network cannot score them.
  virtual std::optional<float> EvaluateSequence(const std::vector<std::string>& words);

  // True when the setting changed (and the models were reloaded for it), or
  // when the models had to be reloaded because the data manager let go of
  // them or they were never loaded.
  bool RefreshData();
  // Reloads unless both models are loaded and still shared with the data
  // manager; true when it reloaded.
  bool RefreshLstmModelIfObsoleted();
  // Whether a network is loaded; a vocabulary alone is not enough.
  bool Initialized() const;
  // Releases both models and loads those that `setting` names (nothing for
  // null), logging each failure.
  void ReloadLstmModel(const std::string* setting);

  // The ids of the vocabulary and the network that `setting` names; false
  // when it does not parse.
  virtual bool ParseSetting(const std::string& setting, std::string* vocabulary_id,
                            std::string* network_id);
  // The held setting, or null.
  virtual const std::string* GetSettingStr() const;

  // The prediction model's setting fields 3 and 4; 0 otherwise.
  int32_t context_threshold() const { return context_threshold_; }
  float score_threshold() const { return score_threshold_; }

 protected:
  const SettingClient& setting_client() const { return setting_client_; }

  int32_t context_threshold_ = 0;
  float score_threshold_ = 0;

 private:
  using ModelHolder = TaggedRefcountedPtr<DataModelInterface>;

  // Word ids of `words` after the sentence start.
  std::vector<uint32_t> ToIds(const std::vector<std::string>& words) const;

  SettingClient setting_client_;
  const std::string engine_id_;
  const std::string user_id_;
  DataManager* const data_manager_;
  refcount::reffed_ptr<ModelHolder> vocabulary_;
  refcount::reffed_ptr<ModelHolder> network_;
  // Views of the held models, null while a holder is empty.
  WordIDTable* vocabulary_table_ = nullptr;
  LstmNetworkInterface* network_model_ = nullptr;
};

class PredictionLstmModel : public LstmModel {
 public:
  PredictionLstmModel(DataManager* data_manager, SettingManagerInterface* setting_manager,
                      const std::string& engine_id, const std::string& user_id);

  bool ParseSetting(const std::string& setting, std::string* vocabulary_id,
                    std::string* network_id) override;
  const std::string* GetSettingStr() const override;
};

class RerankLstmModel : public LstmModel {
 public:
  RerankLstmModel(DataManager* data_manager, SettingManagerInterface* setting_manager,
                  const std::string& engine_id, const std::string& user_id);

  bool ParseSetting(const std::string& setting, std::string* vocabulary_id,
                    std::string* network_id) override;
  const std::string* GetSettingStr() const override;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LSTM_MODEL_H_
