// Records, in the user defaults, of model files found incompatible with the
// running application version, so that the downloader does not fetch the
// same file again for this version.
//
// Keys: "com.ostrand.sorbel.ml.cloud.<context name>.<model name>.<record>",
// the records being "incompatible_model" ({"hash", "name", "app_version"})
// and "previous_app_version" (the version's text).
//
//   auto prefs = TLVModelPreferencesManager::sharedManager();
//   prefs->saveIncompatibleModelInfo(*info, *context);
//   prefs->modelHashForIncompatibleModelInfo(*info, *context);  // info's hash
#ifndef TOLVA_SDK_DOWNLOADS_TLV_MODEL_PREFERENCES_MANAGER_H_
#define TOLVA_SDK_DOWNLOADS_TLV_MODEL_PREFERENCES_MANAGER_H_

#include <memory>
#include <optional>
#include <string>

#include "absl/strings/string_view.h"
#include "platform/foundation/user_defaults.h"

class TLVContext;
class TLVRemoteModelInfo;

class TLVModelPreferencesManager {
 public:
  // One per process, on the standard user defaults.
  static std::shared_ptr<TLVModelPreferencesManager> sharedManager();

  explicit TLVModelPreferencesManager(
      std::shared_ptr<platform::foundation::UserDefaults> userDefaults);

  const std::shared_ptr<platform::foundation::UserDefaults>& userDefaults() const {
    return user_defaults_;
  }

  // Stores both records for the info's hash and name and the current
  // application version (warning 3001); stores nothing when any of the
  // three is empty (warning 3000).
  void saveIncompatibleModelInfo(const TLVRemoteModelInfo& modelInfo, TLVContext& context);
  // The "hash" member of the "incompatible_model" record.
  std::optional<std::string> modelHashForIncompatibleModelInfo(const TLVRemoteModelInfo& modelInfo,
                                                               TLVContext& context) const;
  // The "previous_app_version" record.
  std::optional<std::string> appVersionForIncompatibleModelInfo(
      const TLVRemoteModelInfo& modelInfo, TLVContext& context) const;
  void saveAppVersion(const std::string& appVersion, const TLVRemoteModelInfo& modelInfo,
                      TLVContext& context);

  static std::string userDefaultsKeyForModelInfo(const TLVRemoteModelInfo& modelInfo,
                                                 TLVContext& context, absl::string_view name);

 private:
  const std::shared_ptr<platform::foundation::UserDefaults> user_defaults_;
};

#endif  // TOLVA_SDK_DOWNLOADS_TLV_MODEL_PREFERENCES_MANAGER_H_
