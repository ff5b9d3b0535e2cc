/*
 * Files serialized settings in one mutex-guarded map and hands them out as counted holders. Public
 * methods take the lock and call the Internal ones, which expect it to be held already and must
 * not call back into the public ones. A stored value is not edited in place: a write tags the old
 * holder as outdated, drops the map's reference and puts in a new holder, so readers go on reading
 * their bytes without the lock. A scheme is split into one entry per setting type, under one or
 * two engine ids.
 */
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"

#include <string>
#include <vector>

#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/message.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

namespace {

// Field n of a SettingScheme, from 2 to 28, holds the setting of type n + 18.
constexpr int kFirstSettingField = 2;
constexpr int kLastSettingField = 28;
// Fields 2 to 28 thus cover types 20 to 46. EnrollSetting accepts other types too, and a scheme
// neither replaces nor withdraws those.
constexpr int kSettingTypeOffset = 18;

}  // namespace

std::string SettingManagerInterface::GetVersionedEngineID(const std::string& engine_id,
                                                          const std::string& version) {
  // An empty version must give the plain id, so that "E" with "" stays "E" while "E" with "3.1"
  // becomes "E#3.1".
  if (version.empty()) return engine_id;
  return absl::StrCat(engine_id, "#", version);
}

bool SettingManagerInterface::IsSettingVersionEnrolled(const std::string& engine_id,
                                                       const std::string& user_id,
                                                       const std::string& version,
                                                       int setting_type) const {
  return IsSettingEnrolled(GetVersionedEngineID(engine_id, version), user_id, setting_type);
}

bool SettingManagerInterface::WithdrawSettingVersion(const std::string& engine_id,
                                                     const std::string& user_id,
                                                     const std::string& version,
                                                     int setting_type) {
  return WithdrawSetting(GetVersionedEngineID(engine_id, version), user_id, setting_type);
}

TaggedRefcountedPtr<std::string>* SettingManagerInterface::RefAndGetSettingVersion(
    const std::string& engine_id, const std::string& user_id, const std::string& version,
    int setting_type) {
  // The default-user fallback still applies, but within the versioned id: a value filed only under
  // the plain id is not found.
  return RefAndGetSetting(GetVersionedEngineID(engine_id, version), user_id, setting_type);
}

SettingManager::~SettingManager() {
  absl::MutexLock lock(&mutex_);
  // Tags are left alone here, so a holder that a reader keeps does not turn outdated when the
  // store goes away.
  for (auto& [key, holder] : settings_) holder->DecRef();
  settings_.clear();
}

SettingManager::SettingKey SettingManager::GetSettingKey(const std::string& engine_id,
                                                         const std::string& user_id,
                                                         int setting_type) {
  // Owns copies of both ids, as an inserted key must outlive the caller's strings.
  return {{engine_id, user_id}, setting_type};
}

SettingManager::SettingKeyView SettingManager::GetSettingKeyView(absl::string_view engine_id,
                                                                 absl::string_view user_id,
                                                                 int setting_type) {
  // Only points into the caller's strings, so it serves for a lookup and must not be kept.
  return {{engine_id, user_id}, setting_type};
}

bool SettingManager::EnrollSetting(const std::string& engine_id, const std::string& user_id,
                                   int setting_type, const std::string& serialized_setting) {
  if (setting_type == proto::UNKNOWN_SETTING_TYPE) return false;
  absl::MutexLock lock(&mutex_);
  InternalEnrollSetting(engine_id, user_id, setting_type, serialized_setting);
  return true;
}

bool SettingManager::EnrollSettingScheme(const std::string& engine_id,
                                         const std::string& user_id,
                                         const std::string& serialized_scheme) {
  proto::SettingScheme scheme;
  // Parsing comes before the lock and before any write, so bad bytes leave the map as it was and a
  // long parse does not hold up readers.
  if (!scheme.ParseFromString(serialized_scheme)) {
    LOG(ERROR) << "Parsing from setting scheme failed.";
    return false;
  }
  // A versioned scheme goes under the versioned id, and under the plain one
  // only when it is the default version.
  std::vector<std::string> engine_ids;
  const std::string& version = scheme.version_setting().version();
  // Version "3.1" gives "E#3.1" alone, or "E" and "E#3.1" when it is the default; without a
  // version, or with an empty one, the scheme goes to "E" alone whatever the default flag says.
  if (!scheme.has_version_setting() || version.empty() ||
      scheme.version_setting().is_default_version()) {
    engine_ids.push_back(GetVersionedEngineID(engine_id, ""));
  }
  if (!version.empty()) engine_ids.push_back(GetVersionedEngineID(engine_id, version));

  // One lock for every id, so no reader sees a scheme half applied.
  absl::MutexLock lock(&mutex_);
  for (const std::string& id : engine_ids) InternalEnrollSettingScheme(id, user_id, scheme);
  return true;
}

bool SettingManager::IsSettingEnrolled(const std::string& engine_id, const std::string& user_id,
                                       int setting_type) const {
  if (setting_type == proto::UNKNOWN_SETTING_TYPE) return false;
  absl::MutexLock lock(&mutex_);
  return settings_.contains(GetSettingKeyView(engine_id, user_id, setting_type));
}

bool SettingManager::WithdrawSetting(const std::string& engine_id, const std::string& user_id,
                                     int setting_type) {
  if (setting_type == proto::UNKNOWN_SETTING_TYPE) return false;
  absl::MutexLock lock(&mutex_);
  InternalWithdrawSetting(engine_id, user_id, setting_type);
  return true;
}

TaggedRefcountedPtr<std::string>* SettingManager::RefAndGetSetting(const std::string& engine_id,
                                                                   const std::string& user_id,
                                                                   int setting_type) {
  // The lookup and the IncRef must happen under the same lock: between them a writer could
  // otherwise drop the map's reference, perhaps the last one.
  absl::MutexLock lock(&mutex_);
  return InternalRefAndGetSetting(engine_id, user_id, setting_type);
}

absl::btree_set<std::string> SettingManager::GetEnrolledEngineIds() const {
  absl::MutexLock lock(&mutex_);
  // An engine id occurs once per user and type in the map; the set folds these into one and sorts
  // them.
  absl::btree_set<std::string> ids;
  for (const auto& [key, holder] : settings_) ids.insert(key.first.first);
  return ids;
}

void SettingManager::InternalEnrollSetting(const std::string& engine_id,
                                           const std::string& user_id, int setting_type,
                                           absl::string_view value) {
  // A new key starts with a null holder, which tells a first value from a replaced one. The
  // reference into the map must be assigned before any other insertion, which could move the
  // entries.
  Holder*& entry = settings_[GetSettingKey(engine_id, user_id, setting_type)];
  if (entry != nullptr) {
    // Readers still holding the old value see that it is outdated.
    entry->set_tag(Holder::kOutdatedTag);
    // The tag has to be set before this call, since DecRef may give up the last reference and with
    // it the holder.
    entry->DecRef();
  }
  // The new holder starts with one reference, which belongs to the map. It is made even when the
  // bytes are equal, so readers see tag 1 and fetch again.
  entry = new Holder(new std::string(value));
}

void SettingManager::InternalEnrollSettingScheme(const std::string& engine_id,
                                                 const std::string& user_id,
                                                 const proto::SettingScheme& scheme) {
  const google::protobuf::Descriptor* descriptor = scheme.GetDescriptor();
  const google::protobuf::Reflection* reflection = scheme.GetReflection();
  for (int number = kFirstSettingField; number <= kLastSettingField; ++number) {
    // Each number in the range has to be a singular message field of SettingScheme, because the
    // result goes straight to HasField and GetMessage.
    const google::protobuf::FieldDescriptor* field = descriptor->FindFieldByNumber(number);
    const int setting_type = number + kSettingTypeOffset;
    // Present but empty is still a value: an empty one.
    if (reflection->HasField(scheme, field)) {
      InternalEnrollSetting(engine_id, user_id, setting_type,
                            reflection->GetMessage(scheme, field).SerializeAsString());
    } else {
      // Withdrawing what the scheme lacks makes it a full replacement: a decoder value from an
      // earlier scheme does not survive one without that field.
      InternalWithdrawSetting(engine_id, user_id, setting_type);
    }
  }
}

void SettingManager::InternalWithdrawSetting(const std::string& engine_id,
                                             const std::string& user_id, int setting_type) {
  auto it = settings_.find(GetSettingKeyView(engine_id, user_id, setting_type));
  // A missing key is normal here, as a scheme withdraws each type it lacks whether or not a value
  // was stored.
  if (it == settings_.end()) return;
  it->second->set_tag(Holder::kOutdatedTag);
  // Tagged first, then released, then erased: readers learn of the withdrawal, and the map does
  // not keep a pointer it no longer owns.
  it->second->DecRef();
  settings_.erase(it);
}

SettingManager::Holder* SettingManager::InternalRefAndGetSetting(const std::string& engine_id,
                                                                 const std::string& user_id,
                                                                 int setting_type) {
  auto it = settings_.find(GetSettingKeyView(engine_id, user_id, setting_type));
  if (it != settings_.end()) {
    // Counts the caller's reference, separate from the map's, so a later replacement cannot free
    // the holder while the caller has it.
    it->second->IncRef();
    return it->second;
  }
  // Only one step of fallback: to the default user of the same engine id.
  if (user_id == kDefaultUserId) return nullptr;
  // A reader served from here holds the default user's holder. Its tag changes when that value is
  // replaced or withdrawn, not when the reader's own user gets a value.
  it = settings_.find(GetSettingKeyView(engine_id, kDefaultUserId, setting_type));
  if (it == settings_.end()) return nullptr;
  it->second->IncRef();
  return it->second;
}

}  // namespace i18n_input::engine::hmm
