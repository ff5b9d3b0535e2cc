// The in-memory store of the input-method engine's settings. Each setting is
// one serialized message filed under (engine id, user id, setting type);
// writers enrol whole setting schemes or single values, readers take a
// counted holder of the bytes and parse the message they watch. A user
// without a value of its own reads the value of kDefaultUserId.
//
//   SettingManager manager;
//   manager.EnrollSettingScheme("hi-en", "default_user", scheme_bytes);
//   refcount::reffed_ptr<TaggedRefcountedPtr<std::string>> value(
//       manager.RefAndGetSetting("hi-en", "someone", proto::DECODER_SETTING));
//   proto::DecoderSetting setting;
//   if (value && setting.ParseFromString(*value->get())) ...
//   // later: value->tag() == 1 says the value was replaced; fetch it again.
//
// A scheme with a version V is filed under the versioned engine id
// GetVersionedEngineID(E, V) ("E#V"), and under E as well when it is the
// default version.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SETTING_MANAGER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SETTING_MANAGER_H_

#include <string>
#include <utility>

#include "absl/base/thread_annotations.h"
#include "absl/container/btree_set.h"
#include "absl/container/flat_hash_map.h"
#include "absl/hash/hash.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "i18n/input/engine/hmm/internal/storage/base/tagged_refcounted_ptr.h"

namespace i18n_input::engine::hmm {

namespace proto {
class SettingScheme;
}  // namespace proto

class SettingManagerInterface {
 public:
  virtual ~SettingManagerInterface() = default;

  // `engine_id` when `version` is empty, else engine_id + "#" + version.
  static std::string GetVersionedEngineID(const std::string& engine_id,
                                          const std::string& version);

  // Stores a copy of the bytes. False, doing nothing, for setting type 0
  // (UNKNOWN_SETTING_TYPE); every other number is taken as it is.
  virtual bool EnrollSetting(const std::string& engine_id, const std::string& user_id,
                             int setting_type, const std::string& serialized_setting) = 0;
  // Replaces every setting of (engine id, user id) with those of a
  // serialized SettingScheme: a kind the scheme lacks is withdrawn. False,
  // changing nothing, when the bytes are no SettingScheme.
  virtual bool EnrollSettingScheme(const std::string& engine_id, const std::string& user_id,
                                   const std::string& serialized_scheme) = 0;
  // Whether exactly this key holds a value (no default-user fallback).
  virtual bool IsSettingEnrolled(const std::string& engine_id, const std::string& user_id,
                                 int setting_type) const = 0;
  bool IsSettingVersionEnrolled(const std::string& engine_id, const std::string& user_id,
                                const std::string& version, int setting_type) const;
  // Removes the value of exactly this key. True, present or not, except for
  // setting type 0.
  virtual bool WithdrawSetting(const std::string& engine_id, const std::string& user_id,
                               int setting_type) = 0;
  bool WithdrawSettingVersion(const std::string& engine_id, const std::string& user_id,
                              const std::string& version, int setting_type);
  // The holder of the value, with one reference for the caller to give back
  // with DecRef (or to hand to a refcount::reffed_ptr); the default user's
  // when the user has none; null when neither has one.
  virtual TaggedRefcountedPtr<std::string>* RefAndGetSetting(const std::string& engine_id,
                                                             const std::string& user_id,
                                                             int setting_type) = 0;
  TaggedRefcountedPtr<std::string>* RefAndGetSettingVersion(const std::string& engine_id,
                                                            const std::string& user_id,
                                                            const std::string& version,
                                                            int setting_type);
  // The distinct engine ids of every stored value, versioned ones as
  // stored ("E#V").
  virtual absl::btree_set<std::string> GetEnrolledEngineIds() const = 0;
};

class SettingManager : public SettingManagerInterface {
 public:
  // The user whose values stand for every user without an own one.
  static constexpr absl::string_view kDefaultUserId = "default_user";

  SettingManager() = default;
  SettingManager(const SettingManager&) = delete;
  SettingManager& operator=(const SettingManager&) = delete;
  // Drops the store's references; holders that readers keep outlive it.
  ~SettingManager() override;

  bool EnrollSetting(const std::string& engine_id, const std::string& user_id, int setting_type,
                     const std::string& serialized_setting) override;
  bool EnrollSettingScheme(const std::string& engine_id, const std::string& user_id,
                           const std::string& serialized_scheme) override;
  bool IsSettingEnrolled(const std::string& engine_id, const std::string& user_id,
                         int setting_type) const override;
  bool WithdrawSetting(const std::string& engine_id, const std::string& user_id,
                       int setting_type) override;
  TaggedRefcountedPtr<std::string>* RefAndGetSetting(const std::string& engine_id,
                                                     const std::string& user_id,
                                                     int setting_type) override;
  absl::btree_set<std::string> GetEnrolledEngineIds() const override;

 private:
  using Holder = TaggedRefcountedPtr<std::string>;

  // (engine id, user id), setting type. Looked up without copying the ids.
  using SettingKey = std::pair<std::pair<std::string, std::string>, int>;
  using SettingKeyView = std::pair<std::pair<absl::string_view, absl::string_view>, int>;
  static SettingKeyView View(const SettingKey& key) {
    return {{key.first.first, key.first.second}, key.second};
  }
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(const SettingKeyView& key) const { return absl::HashOf(key); }
    size_t operator()(const SettingKey& key) const { return absl::HashOf(View(key)); }
  };
  struct KeyEq {
    using is_transparent = void;
    bool operator()(const SettingKey& a, const SettingKey& b) const { return a == b; }
    bool operator()(const SettingKey& a, const SettingKeyView& b) const { return View(a) == b; }
    bool operator()(const SettingKeyView& a, const SettingKey& b) const { return a == View(b); }
    bool operator()(const SettingKeyView& a, const SettingKeyView& b) const { return a == b; }
  };

  static SettingKey GetSettingKey(const std::string& engine_id, const std::string& user_id,
                                  int setting_type);
  static SettingKeyView GetSettingKeyView(absl::string_view engine_id, absl::string_view user_id,
                                          int setting_type);

  void InternalEnrollSetting(const std::string& engine_id, const std::string& user_id,
                             int setting_type, absl::string_view value)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  void InternalEnrollSettingScheme(const std::string& engine_id, const std::string& user_id,
                                   const proto::SettingScheme& scheme)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  void InternalWithdrawSetting(const std::string& engine_id, const std::string& user_id,
                               int setting_type) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  Holder* InternalRefAndGetSetting(const std::string& engine_id, const std::string& user_id,
                                   int setting_type) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  mutable absl::Mutex mutex_;
  // The map owns one reference of every holder it points to.
  absl::flat_hash_map<SettingKey, Holder*, KeyHash, KeyEq> settings_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SETTING_MANAGER_H_
