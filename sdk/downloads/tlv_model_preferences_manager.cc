/*
 * Remembers, per context and model name, which model file did not work with which application
 * version. Saving writes a dictionary record and then the version as a second record; the two
 * look-ups rebuild the same keys from the same model info and context, so both must match what was
 * passed when saving. The manager holds no state beyond the user defaults it was given.
 */
#include "sdk/downloads/tlv_model_preferences_manager.h"

#include <map>
#include <utility>

#include "absl/strings/str_cat.h"
#include "sdk/core/tlv_context.h"
#include "sdk/core/tlv_log.h"
#include "sdk/core/tlv_remote_model_info.h"
#include "sdk/downloads/tlv_model_download_utilities.h"

using platform::foundation::UserDefaults;

namespace {

constexpr char kIncompatibleModel[] = "incompatible_model";
constexpr char kPreviousAppVersion[] = "previous_app_version";

// The user defaults log their own write failures; the value stays in memory.
void IgnoreWriteFailure(const absl::Status&) {}

}  // namespace

std::shared_ptr<TLVModelPreferencesManager> TLVModelPreferencesManager::sharedManager() {
  // The heap-allocated pointer is never deleted, so the manager stays usable during static
  // destruction. The inner shared_ptr has an empty owner: it carries the address of the standard
  // defaults without ever deleting them.
  static auto* manager = new std::shared_ptr<TLVModelPreferencesManager>(
      std::make_shared<TLVModelPreferencesManager>(std::shared_ptr<UserDefaults>(
          std::shared_ptr<void>(), &UserDefaults::Standard())));
  return *manager;
}

TLVModelPreferencesManager::TLVModelPreferencesManager(std::shared_ptr<UserDefaults> userDefaults)
    : user_defaults_(std::move(userDefaults)) {}

std::string TLVModelPreferencesManager::userDefaultsKeyForModelInfo(
    const TLVRemoteModelInfo& modelInfo, TLVContext& context, absl::string_view name) {
  // Context "app", model "m" and record "incompatible_model" give a key ending in
  // "app.m.incompatible_model". The hash is not in the key, so a later save for the same model
  // replaces the earlier one.
  return absl::StrCat("com.ostrand.sorbel.ml.cloud.", context.name(), ".", modelInfo.name(), ".",
                      name);
}

void TLVModelPreferencesManager::saveIncompatibleModelInfo(const TLVRemoteModelInfo& modelInfo,
                                                           TLVContext& context) {
  const std::string& hash = modelInfo.sha256Hash();
  const std::string& name = modelInfo.name();
  const std::string version = TLVModelDownloadUtilities::appVersion();
  // All three values are checked before the first write, so a rejected call leaves both earlier
  // records untouched.
  if (hash.empty() || name.empty() || version.empty()) {
    TLVLog(TLVLogLevelWarning, 3000,
           "Invalid model info: (ModelHash: %s, ModelName: %s, AppVersion: %s).", hash, name,
           version);
    return;
  }
  TLVLog(TLVLogLevelWarning, 3001,
         "Saving an incompatible model with hash: %s, name: %s, app version: %s.", hash, name,
         version);
  IgnoreWriteFailure(user_defaults_->SetStringDictionary(
      userDefaultsKeyForModelInfo(modelInfo, context, kIncompatibleModel),
      std::map<std::string, std::string>{{"hash", hash}, {"name", name}, {"app_version", version}}));
  saveAppVersion(version, modelInfo, context);
}

std::optional<std::string> TLVModelPreferencesManager::modelHashForIncompatibleModelInfo(
    const TLVRemoteModelInfo& modelInfo, TLVContext& context) const {
  std::optional<std::map<std::string, std::string>> record = user_defaults_->StringDictionaryForKey(
      userDefaultsKeyForModelInfo(modelInfo, context, kIncompatibleModel));
  // A missing record and a record without "hash" look the same to the caller.
  if (!record.has_value()) return std::nullopt;
  auto hash = record->find("hash");
  if (hash == record->end()) return std::nullopt;
  return hash->second;
}

std::optional<std::string> TLVModelPreferencesManager::appVersionForIncompatibleModelInfo(
    const TLVRemoteModelInfo& modelInfo, TLVContext& context) const {
  // Reads the separate version record, not the dictionary's "app_version". Since saveAppVersion
  // can be called alone, a version here does not prove that an incompatible hash is stored.
  return user_defaults_->StringForKey(
      userDefaultsKeyForModelInfo(modelInfo, context, kPreviousAppVersion));
}

void TLVModelPreferencesManager::saveAppVersion(const std::string& appVersion,
                                                const TLVRemoteModelInfo& modelInfo,
                                                TLVContext& context) {
  IgnoreWriteFailure(user_defaults_->SetString(
      userDefaultsKeyForModelInfo(modelInfo, context, kPreviousAppVersion), appVersion));
}
