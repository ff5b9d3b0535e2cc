// SettingClient: a component's view of the setting manager. It watches a
// fixed list of setting types for one engine (optionally one version of it)
// and one user, keeps a reference to the current value of each, re-reads
// only the values the manager has marked outdated, and tells its owner
// through a SettingDelegate which values changed.
//
//   const proto::SettingType kTypes[] = {proto::DECODER_SETTING};
//   SettingClient client(&manager, "hi-en", "default_user", kTypes, 1, this);
//   client.RefreshSetting();   // OnSettingChanged(DECODER_SETTING, bytes) ...
//   const std::string* bytes = client.GetSetting(proto::DECODER_SETTING);
//
// A new client holds nothing: its owner refreshes before reading. The client
// has no lock; it is used by its owner's thread.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SETTING_CLIENT_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SETTING_CLIENT_H_

#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/base/reffed_ptr.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/base/tagged_refcounted_ptr.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

class SettingDelegate {
 public:
  virtual ~SettingDelegate() = default;
  // `value` is the new serialized setting; empty when it was withdrawn.
  virtual void OnSettingChanged(proto::SettingType type, const std::string& value) = 0;
  // Once after a refresh in which at least one value changed.
  virtual void AfterSettingsChanged() {}
};

class SettingClient {
 public:
  // Neither `manager` nor `delegate` is owned; both must outlive the client.
  // `types` lists `count` setting types. Nothing is read yet.
  SettingClient(SettingManagerInterface* manager, const std::string& engine_id,
                const std::string& user_id, const std::string& version,
                const proto::SettingType* types, int count, SettingDelegate* delegate);
  SettingClient(SettingManagerInterface* manager, const std::string& engine_id,
                const std::string& user_id, const proto::SettingType* types, int count,
                SettingDelegate* delegate);
  SettingClient(const SettingClient&) = delete;
  SettingClient& operator=(const SettingClient&) = delete;
  virtual ~SettingClient();

  // Stores the user id and re-reads every watched value, also those still
  // current. True when at least one value changed.
  virtual bool ResetUserId(const std::string& user_id);
  // Re-reads the values not yet read and those the manager marked outdated.
  // True when at least one value changed.
  virtual bool RefreshSetting();

  // The current serialized value, valid until the next refresh; null when
  // the type is not watched or has no value.
  const std::string* GetSetting(proto::SettingType type) const;
  // The holder kept for the type, or null.
  TaggedRefcountedPtr<std::string>* FindSettingPtr(proto::SettingType type) const;

  const std::string& engine_id() const { return engine_id_; }
  const std::string& user_id() const { return user_id_; }

 private:
  using Holder = TaggedRefcountedPtr<std::string>;
  struct Entry {
    proto::SettingType type;
    refcount::reffed_ptr<Holder> setting;
  };

  bool Refresh(bool forced);
  const Entry* FindEntry(proto::SettingType type) const;

  SettingManagerInterface* const setting_manager_;
  const std::string engine_id_;
  std::string user_id_;
  SettingDelegate* const delegate_;
  std::vector<Entry> settings_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SETTING_CLIENT_H_
