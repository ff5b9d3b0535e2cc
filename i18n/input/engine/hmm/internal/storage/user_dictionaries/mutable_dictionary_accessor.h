// MutableDictionaryAccessor: the user-dictionary API of one engine and user.
// It edits a UserDictionary, the data manager's (by data id) or one of its
// own, under the keys a KeyGenerator makes from the word, and keeps the
// generator, the token dictionaries and the token expanders in step with
// the engine's (versioned) settings.
//
//   MutableDictionaryAccessor accessor("hi-en", "default_user", "user_dict", &data, &settings);
//   accessor.InsertOrUpdate({"na", "ma"}, {5, 5}, "नमा", 2, true, true);
//   accessor.RefreshData();   // after the data or settings changed
//
// Locks: the accessor's reader-writer mutex, then the dictionary's own.
// Readers take both shared; edits take the accessor's exclusively, make the
// keys, then take the dictionary's exclusively to write.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_ACCESSOR_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_ACCESSOR_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/key_generator.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary_accessor_interface.h"
#include "i18n/input/engine/hmm/internal/storage/base/reffed_ptr.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_client.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/base/tagged_refcounted_ptr.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary_manager.h"
#include "i18n/input/engine/hmm/internal/storage/token_expanders/token_expander_manager.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/user_dictionary.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "i18n/input/schemas/engine_hmm_internal.pb.h"

namespace i18n_input::engine::hmm {

class MutableDictionaryAccessor : public MutableDictionaryAccessorInterface,
                                  public SettingDelegate {
 public:
  // Works on the data manager's user dictionary `data_id`. Neither manager
  // is owned; both must outlive the accessor.
  MutableDictionaryAccessor(const std::string& engine_id, const std::string& user_id,
                            const std::string& data_id, DataManager* data_manager,
                            SettingManager* setting_manager);
  // Works on a new empty dictionary of `version`; empty: the engine's
  // default version.
  MutableDictionaryAccessor(const std::string& engine_id, const std::string& user_id,
                            DataManager* data_manager, SettingManager* setting_manager,
                            absl::string_view version);
  MutableDictionaryAccessor(const MutableDictionaryAccessor&) = delete;
  MutableDictionaryAccessor& operator=(const MutableDictionaryAccessor&) = delete;
  ~MutableDictionaryAccessor() override;

  void RefreshData() override;
  void ResetUser(const std::string& user_id, const std::string& data_id) override;
  bool Export(uint32_t filter, std::vector<MutableDictionaryEntry>* out) override;
  bool Persist(StoragePersisterInterface* persister) const override;
  bool Compact(size_t max_entries) override;
  size_t GetDictionarySize() const override;
  int64_t GetDictionaryCount() const override;
  uint64_t GetLastSyncTime() const override;
  void SetLastSyncTime(uint64_t time) override;

  bool InsertOrUpdate(const std::vector<std::string>& source, const std::vector<int>& language_ids,
                      const std::string& target, int count, bool modified,
                      bool source_is_complete) override;
  bool InsertOrUpdate(const std::vector<std::string>& source, const std::string& target,
                      int count, bool modified) override;
  bool InsertOrUpdate(const std::string& target, int count, bool modified) override;
  bool AddCount(const std::vector<std::string>& source, const std::vector<int>& language_ids,
                const std::string& target, int count, bool source_is_complete) override;
  bool AddCount(const std::vector<std::string>& source, const std::string& target,
                int count) override;
  bool DecreaseCount(const std::vector<std::string>& source, const std::vector<int>& language_ids,
                     const std::string& target, int count) override;
  bool DecreaseCount(const std::vector<std::string>& source, const std::string& target,
                     int count) override;
  bool MarkAsUnmodified(const std::vector<std::string>& source,
                        const std::vector<int>& language_ids, const std::string& target) override;
  bool MarkAsUnmodified(const std::vector<std::string>& source,
                        const std::string& target) override;
  bool Remove(const std::vector<std::string>& source, const std::vector<int>& language_ids,
              const std::string& target) override;
  bool Remove(const std::vector<std::string>& source, const std::string& target) override;
  bool Remove(const std::string& target) override;
  bool Clear() override;
  bool DuplicateDictionary() override;
  bool NewEmptyDictionary() override;
  std::string GetSettingVersion() const override { return version_; }

  // SettingDelegate. Runs inside the setting client's refresh, which the
  // accessor only starts under its exclusive lock.
  void OnSettingChanged(proto::SettingType type, const std::string& value) override;

  // The count stored under a key of `score` for a request of `count`: at
  // least 1 unless the request is 0.
  static int ScaleKeyCount(float score, int count);
  // The engine's VERSION_SETTING version for the user (the default user's
  // when the user has none); empty without one or when it does not parse.
  static std::string DefaultVersion(SettingManager* setting_manager,
                                    const std::string& engine_id, const std::string& user_id);

 private:
  using ModelRef = refcount::reffed_ptr<TaggedRefcountedPtr<DataModelInterface>>;

  // Makes the setting client and managers for the version, then refreshes.
  void Init(const std::string& user_id);
  std::string DefaultVersion(const std::string& user_id) const {
    return DefaultVersion(setting_manager_, engine_id_, user_id);
  }
  void InternalRefreshData() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  // Drops the held dictionary and takes the data manager's current one.
  void ReloadDictionary() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  bool InternalNewEmptyDictionary() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  void RefreshProperties();
  internal::proto::DictionaryPropertyProto GetPropertyFromSetting() const;
  // The current MUTABLE_DICTIONARY_ACCESSOR_SETTING, defaults when missing
  // or unreadable.
  proto::MutableDictionaryAccessorSetting CurrentSetting() const;
  // Replaces the held dictionary (null: none).
  void HoldDictionary(ModelRef handle);

  // Whether a word-level edit of `target` with `count` may go ahead.
  bool AcceptsEdit(const std::string& target, int count) const;
  std::string KeyString(const std::vector<TokenValue>& tokens) const;
  // The key of the target's own tokens; false when it does not tokenize.
  bool TargetTokenKey(const std::string& target, std::string* key) const;
  // Stores each key with its share of the count, under the dictionary's
  // exclusive lock; true when any was stored.
  bool InsertKeys(const std::vector<KeyGenerator::ScoredKey>& keys, const std::string& target,
                  int count, bool modified);
  bool InternalRemoveTarget(const std::string& target) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  friend class MutableDictionaryAccessorTestPeer;

  bool ready_ = false;
  bool owns_new_dictionary_ = false;
  bool insert_target_key_ = false;
  mutable absl::Mutex mutex_;
  const std::string engine_id_;
  std::string data_id_;
  std::string version_;
  DataManager* const data_manager_;
  SettingManager* const setting_manager_;
  std::unique_ptr<SettingClient> setting_client_;
  internal::proto::DictionaryPropertyProto properties_;
  std::unique_ptr<TokenDictionaryManager> token_dictionary_manager_;
  ModelRef dictionary_handle_;
  // The held model as a user dictionary; null without one.
  UserDictionary* dictionary_ = nullptr;
  std::unique_ptr<TokenExpanderManager> token_expander_manager_;
  std::unique_ptr<KeyGenerator> key_generator_;
  std::string negligible_target_chars_;
  bool skip_second_stage_ = false;
  // Targets of this many bytes or more are refused; 0: no limit.
  int32_t max_target_length_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_ACCESSOR_H_
