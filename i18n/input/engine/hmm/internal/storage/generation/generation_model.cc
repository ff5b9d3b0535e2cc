/*
 * Turns two serialized settings into a set of loaded dictionaries plus the scoring state that goes
 * with them. One setting lists the dictionaries and the other tunes them; either may arrive first,
 * so each reload applies whatever tuning is already known. Per-dictionary facts sit in parallel
 * vectors that share one index, and that index is also the low byte of each entry id, which is how
 * look-ups find their dictionary. Quotas are computed last, since a reload replaces the
 * interpolators that hold them. The free functions and the value index at the end help iterators
 * fold several dictionaries' answers into one entry.
 */
#include "i18n/input/engine/hmm/internal/storage/generation/generation_model.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "absl/synchronization/mutex.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/user_dictionary.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

GenerationModel::GenerationModel(DataManager* data_manager,
                                 SettingManagerInterface* setting_manager,
                                 const std::string& engine_id, const std::string& user_id,
                                 int data_setting_type)
    : quantizer_(std::make_unique<Quantizer>()),
      engine_id_(engine_id),
      user_id_(user_id),
      data_manager_(data_manager),
      data_setting_type_(static_cast<proto::SettingType>(data_setting_type)) {
  const proto::SettingType types[] = {data_setting_type_, proto::GENERATION_MODEL_SETTING};
  setting_client_ =
      std::make_unique<SettingClient>(setting_manager, engine_id, user_id, types, 2, this);
}

GenerationModel::~GenerationModel() = default;

// The order matters: changed settings are delivered through OnSettingChanged first, then
// dictionaries whose data was replaced under an unchanged setting are reloaded. The quota comes
// last because both steps can create new interpolators, which need their quota and share set
// again.
void GenerationModel::RefreshData() {
  setting_client_->RefreshSetting();
  RefreshDictionaryDataIfObsoleted();
  UpdateInterpolationQuota();
}

void GenerationModel::ResetUserId(const std::string& user_id) {
  user_id_ = user_id;
  setting_client_->ResetUserId(user_id);
  RefreshDictionaryDataIfObsoleted();
  UpdateInterpolationQuota();
}

void GenerationModel::OnSettingChanged(proto::SettingType type, const std::string& value) {
  if (type == data_setting_type_) {
    ReloadDictionaryData(value);
  } else if (type == proto::GENERATION_MODEL_SETTING) {
    ReloadGenerationModelSetting(value);
  }
}

// The raw pointers and the per-index vectors describe the references dropped here, so all go
// together. The tuning map stays, as it is keyed by data id and does not depend on the list.
void GenerationModel::ReleaseDictionaryData() {
  dictionaries_.clear();
  dictionary_ptrs_.clear();
  dictionary_types_.clear();
  data_sources_.clear();
  data_ids_.clear();
  data_id_index_.clear();
}

void GenerationModel::ReloadDictionaryData(const std::string& value) {
  ReleaseDictionaryData();
  proto::DictionaryDataSetting setting;
  if (!setting.ParseFromString(value)) {
    LOG(ERROR) << "Unable to parse dictionary setting string.";
    // Without interpolators, InterpolateWordScore returns early and leaves the entry's word score
    // as it was.
    interpolators_.clear();
    interpolator_index_.clear();
    return;
  }
  for (const proto::DictionaryDataSetting::Item& item : setting.item()) {
    ModelRef model(data_manager_->RefAndGetDataModel(item.data_id()));
    // A model that cannot be had takes no index, so indexes count loaded models, not list
    // positions. With A, B, C listed and B absent, A is 0 and C is 1.
    if (!model) continue;
    // A 257th dictionary's index would alias the first's in entry ids.
    if (dictionaries_.size() == kMaxDictionaryCount) {
      LOG(ERROR) << "More than " << kMaxDictionaryCount
                 << " dictionaries; ignoring data id: " << item.data_id();
      continue;
    }
    // Must run before the push below, while the size still equals the new index. For a data id
    // listed twice, emplace keeps the first index.
    data_id_index_.emplace(item.data_id(), static_cast<int>(data_ids_.size()));
    data_ids_.push_back(item.data_id());
    // Read before the move empties the reference. A model that is no dictionary stores null but
    // keeps its slot, so the vectors stay parallel.
    dictionary_ptrs_.push_back(dynamic_cast<DictionaryInterface*>(model->get()));
    dictionaries_.push_back(std::move(model));
    dictionary_types_.push_back(item.dictionary_type());
    data_sources_.push_back(item.data_source_type());
  }
  UpdateBaseCount();

  interpolators_.clear();
  // Slot 0 is shared by every dictionary that is not a user dictionary; each user dictionary gets
  // a slot of its own. Types system, user, optional, user give the indexes 0, 1, 0, 2 and three
  // interpolators.
  interpolators_.push_back(std::make_unique<WordScoreInterpolator>());
  interpolator_index_.assign(dictionaries_.size(), 0);
  for (size_t i = 0; i < dictionaries_.size(); ++i) {
    if (dictionary_types_[i] != kUserDictionaryType) continue;
    interpolator_index_[i] = static_cast<int>(interpolators_.size());
    interpolators_.push_back(std::make_unique<WordScoreInterpolator>());
  }
  UpdateInterpolatorSetting();
}

void GenerationModel::ReloadGenerationModelSetting(const std::string& value) {
  // Cleared before parsing, so a string that fails to parse leaves no tuning entries behind.
  dictionary_settings_.clear();
  proto::GenerationModelSetting setting;
  if (!setting.ParseFromString(value)) {
    LOG(ERROR) << "Unable to parse generation model setting string.";
    return;
  }
  for (const DictionarySetting& item : setting.dictionary_setting()) {
    if (!item.has_data_id()) {
      LOG(ERROR) << "Missing data id in dictionary setting.";
      continue;
    }
    // The first setting for a data id wins; later duplicates are logged and dropped.
    if (!dictionary_settings_.emplace(item.data_id(), item).second) {
      LOG(ERROR) << "Duplicated dictionary setting for data id: " << item.data_id();
    }
  }
  user_word_id_ = setting.interpolated_dictionary_payload();
  UpdateBaseCount();
  UpdateInterpolatorSetting();
}

// Called from both reloads, since the base count needs the dictionary and its tuning together.
// Dictionaries with no tuning, or with tuning that has no base count, are left untouched.
void GenerationModel::UpdateBaseCount() {
  for (size_t i = 0; i < dictionaries_.size(); ++i) {
    if (dictionary_types_[i] == kSystemDictionaryType) continue;
    const DictionarySetting* setting = GetDictionarySetting(static_cast<int>(i));
    if (setting == nullptr || !setting->has_base_count()) continue;
    // User and optional dictionaries are the ones that carry a base count.
    if (auto* user = dynamic_cast<UserDictionary*>(dictionary_ptrs_[i])) {
      user->set_base_count(setting->base_count());
    }
  }
}

void GenerationModel::UpdateInterpolatorSetting() {
  if (interpolators_.empty() || dictionary_settings_.empty()) return;
  for (size_t i = 0; i < dictionaries_.size(); ++i) {
    if (dictionary_types_[i] != kUserDictionaryType) continue;
    const DictionarySetting* setting = GetDictionarySetting(static_cast<int>(i));
    if (setting == nullptr) continue;
    interpolators_[interpolator_index_[i]]->set_expected_prob_to_beat(
        setting->expected_prob_to_beat());
  }
}

// Every interpolator gets the total count of all user dictionaries as its quota, and each user
// dictionary's own one also gets the log of its part of that total. Counts of 30 and 10 give a
// quota of 40 and shares of ln 0.75 = -0.29 and ln 0.25 = -1.39.
void GenerationModel::UpdateInterpolationQuota() {
  std::vector<int64_t> counts(dictionaries_.size(), 0);
  int64_t sum = 0;
  for (size_t i = 0; i < dictionaries_.size(); ++i) {
    if (dictionary_types_[i] != kUserDictionaryType) continue;
    const auto* user = dynamic_cast<const UserDictionary*>(dictionary_ptrs_[i]);
    if (user == nullptr) continue;
    // The count is read under the dictionary's own mutex. The lock ends with each pass of the
    // loop, so this method holds one at a time.
    absl::ReaderMutexLock lock(user->mutex());
    counts[i] = user->GetDictionaryCount();
    sum += counts[i];
  }
  // Also keeps the division below from having a zero divisor.
  if (sum <= 0) {
    for (const auto& interpolator : interpolators_) {
      interpolator->UpdateQuota(0);
      interpolator->set_user_share(0);
    }
    return;
  }
  for (size_t i = 0; i < dictionaries_.size(); ++i) {
    if (dictionary_types_[i] != kUserDictionaryType) continue;
    WordScoreInterpolator* interpolator = interpolators_[interpolator_index_[i]].get();
    interpolator->UpdateQuota(static_cast<uint64_t>(sum));
    interpolator->set_user_share(
        counts[i] > 0 ? static_cast<float>(std::log(static_cast<double>(counts[i]) /
                                                    static_cast<double>(sum)))
                      : 0.0f);
  }
  // Slot 0 belongs to no user dictionary, so the loop above does not reach it.
  if (!interpolators_.empty()) interpolators_[0]->UpdateQuota(static_cast<uint64_t>(sum));
}

void GenerationModel::RefreshDictionaryDataIfObsoleted() {
  // The data manager marks a holder whose data it withdrew or replaced; the
  // reference count cannot tell, as other readers may share the holder.
  bool obsolete = false;
  for (const ModelRef& model : dictionaries_) {
    if (model->tag() == TaggedRefcountedPtr<DataModelInterface>::kOutdatedTag) {
      obsolete = true;
      break;
    }
  }
  if (!obsolete) return;
  // The list itself has not changed, so its stored string is replayed to fetch fresh models. With
  // no stored string the present dictionaries stay.
  const std::string* value = setting_client_->GetSetting(data_setting_type_);
  if (value == nullptr) return;
  ReloadDictionaryData(*value);
}

// Entry id 0x1203 gives index 3 and local id 0x12. The result is also null when the slot holds a
// model that is no dictionary, so callers test it before use.
const DictionaryInterface* GenerationModel::Route(uint64_t entry_id, uint64_t* local_id) const {
  const uint64_t index = entry_id & kDictionaryIndexMask;
  if (index >= dictionary_ptrs_.size()) return nullptr;
  *local_id = entry_id >> kDictionaryIndexBits;
  return dictionary_ptrs_[index];
}

bool GenerationModel::GetValue(uint64_t entry_id, std::string* value) const {
  uint64_t local_id = 0;
  const DictionaryInterface* dict = Route(entry_id, &local_id);
  return dict != nullptr && dict->GetValue(local_id, value);
}

bool GenerationModel::GetKey(uint64_t entry_id, std::string* key) const {
  uint64_t local_id = 0;
  const DictionaryInterface* dict = Route(entry_id, &local_id);
  return dict != nullptr && dict->GetKey(local_id, key);
}

bool GenerationModel::GetValueFingerprint(uint64_t entry_id, uint16_t* fingerprint) const {
  uint64_t local_id = 0;
  const DictionaryInterface* dict = Route(entry_id, &local_id);
  return dict != nullptr && dict->GetValueFingerprint(local_id, fingerprint);
}

bool GenerationModel::GetWord(uint64_t entry_id, std::string* word) const {
  return GetValue(entry_id, word);
}

bool GenerationModel::GetWordFingerprint(uint64_t entry_id, uint16_t* fingerprint) const {
  return GetValueFingerprint(entry_id, fingerprint);
}

int GenerationModel::GetDictionaryNumber() const { return static_cast<int>(dictionaries_.size()); }

bool GenerationModel::GetDictionaryDataId(int index, std::string* data_id) const {
  if (index < 0 || index >= GetDictionaryNumber()) return false;
  if (data_id != nullptr) *data_id = data_ids_[index];
  return true;
}

int GenerationModel::GetDictionaryIndex(const std::string& data_id) const {
  auto it = data_id_index_.find(data_id);
  return it == data_id_index_.end() ? -1 : it->second;
}

// Only masks the low byte; the result can be as high as 255 and is not checked against the number
// of loaded dictionaries.
int GenerationModel::GetPrimarySourceIndex(uint64_t entry_id) const {
  return static_cast<int>(entry_id & kDictionaryIndexMask);
}

const DictionaryInterface* GenerationModel::dictionary(int index) const {
  if (index < 0 || index >= GetDictionaryNumber()) return nullptr;
  return dictionary_ptrs_[index];
}

int GenerationModel::dictionary_type(int index) const {
  if (index < 0 || index >= GetDictionaryNumber()) return 0;
  return dictionary_types_[index];
}

int GenerationModel::data_source(int index) const {
  if (index < 0 || index >= GetDictionaryNumber()) return 0;
  return data_sources_[index];
}

// The pointer leads into the tuning map, so it is valid only until the generation-model setting is
// next reloaded.
const GenerationModel::DictionarySetting* GenerationModel::GetDictionarySetting(int index) const {
  if (index < 0 || index >= GetDictionaryNumber()) return nullptr;
  auto it = dictionary_settings_.find(data_ids_[index]);
  return it == dictionary_settings_.end() ? nullptr : &it->second;
}

const WordScoreInterpolator* GenerationModel::interpolator(size_t index) const {
  return index < interpolators_.size() ? interpolators_[index].get() : nullptr;
}

int GenerationModel::interpolator_index(int index) const {
  if (index < 0 || index >= static_cast<int>(interpolator_index_.size())) return -1;
  return interpolator_index_[index];
}

void GenerationModel::InterpolateWordScore(EntryData* entry) const {
  if (interpolators_.empty()) return;
  // Entries without a valid user dictionary index fall back to the shared interpolator.
  size_t which = 0;
  const int index = entry->user_dictionary_index;
  if (index >= 0 && index < static_cast<int>(interpolator_index_.size())) {
    which = static_cast<size_t>(interpolator_index_[index]);
  }
  interpolators_[which]->InterpolateWordScore(entry);
}

void MergeUserWordIntoEntry(const GenerationModelPayload& payload, uint64_t entry_id,
                            bool full_word, bool token_mode, int32_t user_index,
                            GenerationModelInterface::EntryData* entry) {
  using EntryData = GenerationModelInterface::EntryData;
  if (token_mode) {
    entry->user_key_score = payload.key_score;
    // A difference against the system key score, so that score must already be in the entry. A
    // user key score of -5 against a system one of -3 gives -2.
    entry->user_score = payload.key_score - entry->key_score;
  } else {
    entry->user_score = payload.value_score;
  }
  // The first dictionary to supply an id keeps it, whereas the user score, flag and index are
  // overwritten by each later user word.
  if (entry->entry_id == EntryData::kInvalidEntryId) entry->entry_id = entry_id;
  if (entry->payload_id == 0) entry->payload_id = payload.payload_id;
  entry->full_word = full_word;
  entry->user_dictionary_index = user_index;
}

void MergeOptionalWordIntoEntry(const GenerationModelPayload& payload, uint64_t entry_id,
                                bool full_word, bool token_mode,
                                GenerationModelInterface::EntryData* entry) {
  using EntryData = GenerationModelInterface::EntryData;
  const float k = payload.key_score;
  const float v = payload.value_score;
  // The best optional word wins.
  if (token_mode) {
    // The invalid score marks an entry no optional word has reached, so the first is taken
    // whatever its value. After that -4 replaces -6, but not the reverse.
    if (!HasEntryScore(entry->optional_key_score) || entry->optional_key_score < k) {
      entry->optional_key_score = k;
      entry->optional_score = k - entry->key_score;
    }
  } else if (!HasEntryScore(entry->optional_score) || entry->optional_score < v) {
    entry->optional_score = v;
  }
  if (entry->entry_id == EntryData::kInvalidEntryId) entry->entry_id = entry_id;
  entry->full_word = full_word;
}

GenerationValueIndex::GenerationValueIndex(const GenerationModel* model)
    : model_(model), first_entry_(size_t{1} << 16, -1) {
  in_use_.reserve(1024);
}

// Pointers returned stay valid while more values are added, since map nodes do not move; Clear
// ends them. A failed read is not remembered and is tried again on the next call.
const std::string* GenerationValueIndex::ValueOf(uint64_t entry_id) const {
  auto it = values_.find(entry_id);
  if (it != values_.end()) return &it->second;
  std::string value;
  if (!model_->GetValue(entry_id, &value)) return nullptr;
  return &values_.emplace(entry_id, std::move(value)).first->second;
}

void GenerationValueIndex::SetFirstEntry(uint16_t fingerprint, int32_t entry) {
  // Noting a fingerprint only when its slot was empty keeps the list free of repeats as long as
  // stored entries are never -1.
  if (first_entry_[fingerprint] == -1) in_use_.push_back(fingerprint);
  first_entry_[fingerprint] = entry;
}

// Resets only the slots that were used, so the cost follows the number of distinct fingerprints
// and not the table's 65536 slots.
void GenerationValueIndex::Clear() {
  values_.clear();
  for (uint16_t fingerprint : in_use_) first_entry_[fingerprint] = -1;
  in_use_.clear();
}

}  // namespace i18n_input::engine::hmm
