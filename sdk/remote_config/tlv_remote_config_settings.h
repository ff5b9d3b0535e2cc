// Settings of the services behind remote configuration: the base URLs of
// the installations service (TOLVA_INSTALLATIONS_URL) and of the
// remote-configuration service (TOLVA_REMOTE_CONFIG_URL), such as
// "https://config.example.com/v1".
//
// Requests carry tokens and the project key: they follow no redirect, and a
// base URL must pass the URL policy (platform/http/url_policy.h): https, or
// plain http to a loopback host; without a scheme, https; no user
// information, query or fragment. A refused value is ignored with a
// warning, and an unset or ignored setting means that no request is made.
//
//   std::optional<std::string> base = TLVRemoteConfigSettings::remoteConfigServiceBaseURL();
#ifndef TOLVA_SDK_REMOTE_CONFIG_TLV_REMOTE_CONFIG_SETTINGS_H_
#define TOLVA_SDK_REMOTE_CONFIG_TLV_REMOTE_CONFIG_SETTINGS_H_

#include <memory>
#include <optional>
#include <string>

#include "absl/functional/function_ref.h"
#include "absl/strings/string_view.h"
#include "sdk/events/tlv_remote_config_logger.h"

// The SDK version of the usage events of remote configuration.
inline constexpr char TLVRemoteConfigSDKVersion[] = "9.0.0";

// The usage logger of remote configuration and its services, in the default
// context.
std::shared_ptr<TLVRemoteConfigLogger> TLVRemoteConfigDefaultLogger();

inline constexpr char TLVInstallationsURLSetting[] = "TOLVA_INSTALLATIONS_URL";
inline constexpr char TLVRemoteConfigURLSetting[] = "TOLVA_REMOTE_CONFIG_URL";

class TLVRemoteConfigSettings {
 public:
  using Getenv = absl::FunctionRef<const char*(const char*)>;

  static std::optional<std::string> installationsServiceBaseURL();
  static std::optional<std::string> remoteConfigServiceBaseURL();

  // The base URL that `setting`, read through `getenv` (null when not set),
  // names under the URL policy, with trailing "/" removed.
  static std::optional<std::string> baseURLFromSetting(const char* setting, Getenv getenv);

  // `text` with every byte but letters, digits, "-", "_" and "~" written as
  // "%XX", so that text from elsewhere stays one path segment or query value.
  static std::string percentEncode(absl::string_view text);
};

#endif  // TOLVA_SDK_REMOTE_CONFIG_TLV_REMOTE_CONFIG_SETTINGS_H_
