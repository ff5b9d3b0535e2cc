// GenerationModel: the engine's view of all the word dictionaries of one
// dictionary-data setting (decoding or prediction). It owns no dictionary
// data: the setting lists the dictionaries by data id, the data manager
// gives them, and the generation-model setting tunes them. A look-up asks
// every dictionary and merges their answers into one entry per distinct
// word, whose per-dictionary scores a word-score interpolator folds into
// one word score.
//
//   GenerationModel model(&data_manager, &setting_manager, "hi-en", "default_user",
//                         proto::DECODING_DICTIONARY_DATA_SETTING);
//   model.RefreshData();  // loads the dictionaries and the tuning
//   scoped_destroyable_ptr<GenerationModelInterface::WordIterator> it(
//       model.GetWordIterator(DictionaryInterface::kExactMatch));
//   if (it->PushWord("word")) it->GetEntryData(&entry);
//
// Entry ids: a dictionary's own 56-bit id shifted left by 8, or-ed with the
// dictionary's index in the list; so at most 256 dictionaries are kept.
// Iterators hold raw pointers into the model and its dictionaries: they
// must not outlive the model or a reload of its dictionary list. Used from
// one thread; the setting client calls back on it.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_GENERATION_MODEL_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_GENERATION_MODEL_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/base/quantizer.h"
#include "i18n/input/engine/hmm/internal/storage/base/reffed_ptr.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_client.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/base/tagged_refcounted_ptr.h"
#include "i18n/input/engine/hmm/internal/storage/generation/word_score_interpolator.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/hmm/public/generation_model_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

class GenerationModel : public GenerationModelInterface, public SettingDelegate {
 public:
  static constexpr int kInternalEntryIdBits = 56;
  static constexpr int kDictionaryIndexBits = 8;
  static constexpr uint64_t kDictionaryIndexMask = 255;
  // Entry ids carry 8 bits of dictionary index.
  static constexpr size_t kMaxDictionaryCount = 256;

  using DictionarySetting = proto::GenerationModelSetting_DictionarySetting;

  class DFSMergerIterator;
  template <typename Merger>
  class ManagerIteratorBase;
  class DFSManagerIterator;
  class ExactMatchValueIterator;
  class TokenIteratorImpl;
  template <typename Inner>
  class WordIteratorImpl;
  // The breadth-first look-up's merger and iterator.
  class BFSMergerIterator;
  class BFSIteratorImpl;

  // Neither manager is owned; both must outlive the model. Watches
  // `data_setting_type` (22 or 23) and the generation-model setting (30)
  // of the engine and user. Loads nothing until RefreshData or ResetUserId.
  GenerationModel(DataManager* data_manager, SettingManagerInterface* setting_manager,
                  const std::string& engine_id, const std::string& user_id,
                  int data_setting_type);
  GenerationModel(const GenerationModel&) = delete;
  GenerationModel& operator=(const GenerationModel&) = delete;
  ~GenerationModel() override;

  // Reads changed settings, reloads the dictionaries when the data manager
  // replaced or withdrew one, and updates the user-dictionary quotas.
  void RefreshData();
  // The same for another user, re-reading every setting.
  void ResetUserId(const std::string& user_id);

  // GenerationModelInterface.
  TokenIterator* GetTokenIterator(DictionaryInterface::LookupType lookup) const override;
  WordIterator* GetWordIterator(DictionaryInterface::LookupType lookup) const override;
  BFSIterator* GetBFSTokenIterator(const BFSIteratorOptions& options) const override;
  BFSIterator* GetBFSWordIterator(const BFSIteratorOptions& options) const override;
  bool GetWord(uint64_t entry_id, std::string* word) const override;
  bool GetWordFingerprint(uint64_t entry_id, uint16_t* fingerprint) const override;
  int GetDictionaryNumber() const override;
  bool GetDictionaryDataId(int index, std::string* data_id) const override;
  int GetDictionaryIndex(const std::string& data_id) const override;
  int GetPrimarySourceIndex(uint64_t entry_id) const override;

  // SettingDelegate: the dictionary list or the tuning changed.
  void OnSettingChanged(proto::SettingType type, const std::string& value) override;

  // The depth-first building blocks; each result is owned by the caller
  // and released with Destroy().
  DFSManagerIterator* GetKeyIterator(DictionaryInterface::LookupType lookup) const;
  DFSManagerIterator* GetPrefixValueIterator() const;
  DFSManagerIterator* GetDFSManagerIterator(DictionaryInterface::LookupType lookup,
                                            bool token_mode) const;
  ExactMatchValueIterator* GetExactMatchValueIterator() const;
  DFSMergerIterator* GetDFSMergerIterator(DictionaryInterface::LookupType lookup,
                                          bool token_mode) const;
  // The breadth-first merger over every present dictionary.
  BFSMergerIterator* GetBFSMergerIterator(const BFSIteratorOptions& options,
                                          bool token_mode) const;

  // Routed by the entry id's dictionary index; false when it names no
  // present dictionary.
  bool GetValue(uint64_t entry_id, std::string* value) const;
  bool GetKey(uint64_t entry_id, std::string* key) const;
  bool GetValueFingerprint(uint64_t entry_id, uint16_t* fingerprint) const;

  // Sets entry->word_score with the interpolator of the entry's user
  // dictionary, or the shared one.
  void InterpolateWordScore(EntryData* entry) const;

  // Read-outs of the loaded state. Indexes are dictionary indexes.
  const Quantizer& quantizer() const { return *quantizer_; }
  // Null when the index is out of range or the model is no dictionary.
  const DictionaryInterface* dictionary(int index) const;
  // A proto::DictionaryDataSetting_DictionaryType; 0 out of range.
  int dictionary_type(int index) const;
  // A proto::DataSourceType; 0 out of range.
  int data_source(int index) const;
  // The tuning of the dictionary's data id, or null.
  const DictionarySetting* GetDictionarySetting(int index) const;
  uint32_t user_word_id() const { return user_word_id_; }
  size_t interpolator_count() const { return interpolators_.size(); }
  // Null out of range.
  const WordScoreInterpolator* interpolator(size_t index) const;
  // The dictionary's index into the interpolators, or -1.
  int interpolator_index(int index) const;
  // Shares the interpolation quota out by the user dictionaries' current
  // counts; the engine calls it at every reset, as those counts grow.
  void UpdateInterpolationQuota();

 private:
  using ModelRef = refcount::reffed_ptr<TaggedRefcountedPtr<DataModelInterface>>;

  // Routes an entry id to (dictionary, local id); null when it names none.
  const DictionaryInterface* Route(uint64_t entry_id, uint64_t* local_id) const;
  void ReleaseDictionaryData();
  void ReloadDictionaryData(const std::string& value);
  void ReloadGenerationModelSetting(const std::string& value);
  void UpdateBaseCount();
  void UpdateInterpolatorSetting();
  void RefreshDictionaryDataIfObsoleted();

  std::unique_ptr<Quantizer> quantizer_;
  std::string engine_id_;
  std::string user_id_;
  DataManager* const data_manager_;
  const proto::SettingType data_setting_type_;
  std::unique_ptr<SettingClient> setting_client_;
  std::vector<ModelRef> dictionaries_;
  // Parallel to dictionaries_: the model as a dictionary, or null.
  std::vector<DictionaryInterface*> dictionary_ptrs_;
  std::vector<int> dictionary_types_;
  std::vector<int> data_sources_;
  std::vector<std::unique_ptr<WordScoreInterpolator>> interpolators_;
  std::vector<int> interpolator_index_;
  std::vector<std::string> data_ids_;
  std::map<std::string, int> data_id_index_;
  std::map<std::string, DictionarySetting> dictionary_settings_;
  uint32_t user_word_id_ = 0;
};

// The two payloads of a dictionary entry, decoded.
struct GenerationModelPayload {
  float key_score = 0;
  float value_score = 0;
  uint32_t payload_id = 0;
  uint32_t payload_sub_id = 0;
  uint32_t property_bits = 0;
};

// A user or an optional dictionary's word folded into an entry, alike in the
// depth-first and breadth-first look-ups (paths stay the caller's). Token
// look-ups keep the key score and score the word against the system key;
// value look-ups keep the value score. A user word names its dictionary by
// `user_index`.
void MergeUserWordIntoEntry(const GenerationModelPayload& payload, uint64_t entry_id,
                            bool full_word, bool token_mode, int32_t user_index,
                            GenerationModelInterface::EntryData* entry);
void MergeOptionalWordIntoEntry(const GenerationModelPayload& payload, uint64_t entry_id,
                                bool full_word, bool token_mode,
                                GenerationModelInterface::EntryData* entry);

// The dictionary kinds of the generation-model setting.
inline constexpr int kSystemDictionaryType = proto::DictionaryDataSetting::SYSTEM_DICTIONARY;
inline constexpr int kUserDictionaryType = proto::DictionaryDataSetting::USER_DICTIONARY;
inline constexpr int kOptionalDictionaryType = proto::DictionaryDataSetting::OPTIONAL_DICTIONARY;

// Whether some dictionary gave the entry this score.
inline bool HasEntryScore(float score) {
  return score != GenerationModelInterface::EntryData::kInvalidScore;
}

// How the depth-first and breadth-first managers fold entries by value: the
// values read so far by entry id (once per preparation), and the first entry
// of each 16-bit value fingerprint; the managers chain the rest through their
// entries.
class GenerationValueIndex {
 public:
  explicit GenerationValueIndex(const GenerationModel* model);

  // Null when the value cannot be read.
  const std::string* ValueOf(uint64_t entry_id) const;
  // The first entry with the fingerprint, -1 for none.
  int32_t FirstEntry(uint16_t fingerprint) const { return first_entry_[fingerprint]; }
  void SetFirstEntry(uint16_t fingerprint, int32_t entry);
  void Clear();

 private:
  const GenerationModel* const model_;
  mutable std::map<uint64_t, std::string> values_;
  std::vector<int32_t> first_entry_;
  std::vector<uint16_t> in_use_;
};

// What the depth-first and breadth-first managers share: the model, its
// quantizer, the look-up side and the payload scratch chunks.
template <typename Merger>
class GenerationModel::ManagerIteratorBase {
 public:
  ManagerIteratorBase(const GenerationModel* model, bool token_mode)
      : model_(model), quantizer_(&model->quantizer()), token_mode_(token_mode) {}

  bool token_mode() const { return token_mode_; }

 protected:
  // Minus the quantized cost of the chunk's first byte; 0 for an empty
  // chunk.
  float KeyScoreOf(const MemoryChunk& chunk) const {
    if (chunk.GetSize() == 0) return 0;
    return -quantizer_->Decode(chunk.GetConstBasePointer()[0]);
  }

  // Up to 8 little-endian bytes: bits 0-7 a quantized cost, 8-31 the
  // payload id, 32-39 property bits, 40-63 the payload sub-id.
  void ParseValuePayload(const MemoryChunk& chunk, GenerationModelPayload* out) const {
    const size_t size = chunk.GetSize() < 8 ? chunk.GetSize() : 8;
    if (size == 0) return;
    uint64_t d = 0;
    const uint8_t* bytes = chunk.GetConstBasePointer();
    for (size_t i = 0; i < size; ++i) d |= uint64_t{bytes[i]} << (8 * i);
    out->value_score = -quantizer_->Decode(static_cast<int>(d & 0xff));
    out->payload_id = static_cast<uint32_t>((d >> 8) & 0xffffff);
    out->property_bits = static_cast<uint32_t>((d >> 32) & 0xff);
    out->payload_sub_id = static_cast<uint32_t>(d >> 40);
  }

  // The payloads of the iterator's current entry. User and optional
  // dictionaries answer token look-ups with key scores only; a user
  // dictionary's entries all carry the model's user word id.
  template <typename Iterator>
  GenerationModelPayload TryParsePayload(const Iterator& it, int dictionary_type,
                                         bool read_key_payload) {
    GenerationModelPayload out;
    if (read_key_payload && it.GetKeyValuePayload(&key_value_payload_)) {
      out.key_score = KeyScoreOf(key_value_payload_);
    }
    const bool user = dictionary_type == proto::DictionaryDataSetting::USER_DICTIONARY;
    const bool optional = dictionary_type == proto::DictionaryDataSetting::OPTIONAL_DICTIONARY;
    if (!(token_mode_ && (user || optional)) && it.GetValuePayload(&value_payload_)) {
      ParseValuePayload(value_payload_, &out);
    }
    if (user) out.payload_id = model_->user_word_id();
    return out;
  }

  const GenerationModel* const model_;
  const Quantizer* const quantizer_;
  const bool token_mode_;
  MemoryChunk key_value_payload_;
  MemoryChunk value_payload_;
};

// The depth-first iterators of all present dictionaries, pushed in step.
class GenerationModel::DFSMergerIterator {
 public:
  struct Item {
    uint64_t dictionary_index = 0;
    int dictionary_type = 0;
    int data_source = 0;
    // -1: every category.
    int token_category = -1;
    scoped_destroyable_ptr<DictionaryInterface::Iterator> iterator;
    const DictionaryInterface* dictionary = nullptr;
  };

  DFSMergerIterator(std::vector<Item> items, DictionaryInterface::LookupType lookup_type);
  DFSMergerIterator(const DFSMergerIterator&) = delete;
  DFSMergerIterator& operator=(const DFSMergerIterator&) = delete;
  ~DFSMergerIterator();

  // Pushes into every dictionary at the current depth whose category
  // matches (-1 on either side matches all); true when one took it. Either
  // way the current item is the first valid one.
  bool Push(int category, absl::string_view segment);
  bool Pop();
  void Reset();

  bool HasCurrent() const { return current_ < items_.size(); }
  // Only while HasCurrent().
  Item& current() { return items_[current_]; }
  // Next entry of the current item, or the first of the next valid item.
  void NextEntry();

  DictionaryInterface::LookupType lookup_type() const { return lookup_type_; }
  uint64_t depth() const { return depth_; }
  const std::vector<Item>& items() const { return items_; }

  void Destroy() { delete this; }

 private:
  void SeekValidItem();

  uint64_t depth_ = 0;
  uint64_t current_ = 0;
  std::vector<Item> items_;
  DictionaryInterface::LookupType lookup_type_;
};

// Depth-first entries of all dictionaries: after each accepted push, one
// entry per distinct (word, full-word flag), the scores of every dictionary
// that holds it merged in.
class GenerationModel::DFSManagerIterator : public ManagerIteratorBase<DFSMergerIterator> {
 public:
  struct Item {
    EntryData data;
    // Next entry with the same fingerprint, -1 at the end.
    int32_t next = -1;
  };

  static constexpr size_t kReservedEntries = 1024;

  // Takes the merger.
  DFSManagerIterator(const GenerationModel* model, DFSMergerIterator* merger, bool token_mode);
  ~DFSManagerIterator();

  bool Push(int category, absl::string_view segment);
  bool Pop();
  bool Done() const;
  void Next();
  bool GetEntryData(EntryData* entry) const;
  bool GetWord(std::string* word) const;
  bool GetTokenIds(std::vector<uint64_t>* token_ids) const;
  void Reset();
  void Destroy() { delete this; }

  size_t entry_count() const { return entries_.size(); }

 private:
  void ClearEntries();
  void PrepareMatchedEntries();
  // The entry of the chain from `head` with the flag and value; -1 when
  // none, `tail` then the chain's last entry.
  int32_t FindMatchedItem(int32_t head, bool full_word, const std::string& value,
                          int32_t* tail) const;

  std::unique_ptr<DFSMergerIterator, DestroyDeleter> merger_;
  GenerationValueIndex values_;
  std::vector<Item> entries_;
  int32_t cursor_ = 0;
};

// Exact word look-up: at most two entries, one from the dictionaries whose
// values are full words, then one from the others.
class GenerationModel::ExactMatchValueIterator : public ManagerIteratorBase<DFSMergerIterator> {
 public:
  // Takes the merger, an exact-match value merger.
  ExactMatchValueIterator(const GenerationModel* model, DFSMergerIterator* merger);
  ~ExactMatchValueIterator();

  bool Push(int category, absl::string_view segment);
  bool Pop();
  bool Done() const { return !has_full_word_entry_ && !has_other_entry_; }
  void Next();
  bool GetEntryData(EntryData* entry) const;
  bool GetWord(std::string* word) const;
  bool GetTokenIds(std::vector<uint64_t>* token_ids) const { return false; }
  void Reset();
  void Destroy() { delete this; }

 private:
  void PrepareMatchedEntry();

  std::unique_ptr<DFSMergerIterator, DestroyDeleter> merger_;
  bool has_full_word_entry_ = false;
  bool has_other_entry_ = false;
  EntryData full_word_entry_;
  EntryData other_entry_;
  std::string word_;
};

class GenerationModel::TokenIteratorImpl : public GenerationModelInterface::TokenIterator {
 public:
  // Takes the manager.
  explicit TokenIteratorImpl(DFSManagerIterator* manager) : manager_(manager) {}

  bool PushTokenString(int token_category, absl::string_view segment) override {
    return manager_->Push(token_category, segment);
  }
  bool Pop() override { return manager_->Pop(); }
  bool GetTokenIds(std::vector<uint64_t>* token_ids) const override {
    return manager_->GetTokenIds(token_ids);
  }
  bool GetWord(std::string* word) const override { return manager_->GetWord(word); }
  bool GetEntryData(EntryData* entry) const override { return manager_->GetEntryData(entry); }
  bool Done() const override { return manager_->Done(); }
  void Next() override { manager_->Next(); }
  void Reset() override { manager_->Reset(); }

 private:
  std::unique_ptr<DFSManagerIterator, DestroyDeleter> manager_;
};

template <typename Inner>
class GenerationModel::WordIteratorImpl : public GenerationModelInterface::WordIterator {
 public:
  // Takes the inner iterator.
  explicit WordIteratorImpl(Inner* inner) : inner_(inner) {}

  bool PushWord(absl::string_view word) override { return inner_->Push(-1, word); }
  bool Pop() override { return inner_->Pop(); }
  bool GetTokenIds(std::vector<uint64_t>* token_ids) const override { return false; }
  bool GetWord(std::string* word) const override { return inner_->GetWord(word); }
  bool GetEntryData(EntryData* entry) const override { return inner_->GetEntryData(entry); }
  bool Done() const override { return inner_->Done(); }
  void Next() override { inner_->Next(); }
  void Reset() override { inner_->Reset(); }

 private:
  std::unique_ptr<Inner, DestroyDeleter> inner_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_GENERATION_MODEL_H_
