// Remote configuration: values by key, from the last set fetched from the
// remote-configuration service, else from the defaults that callers
// register, else "".
//
//   auto config = TLVRemoteConfig::remoteConfig();
//   config->setDefaults({{"nl_translate_rapid_response_nmt_de_en", ""}});
//   config->fetchAndActivate();  // returns at once; ends with a notification
//   std::string value = config->configValueForKey("nl_translate_rapid_response_nmt_de_en");
//
// An update activates the copy stored in "remote_config.json" and asks the
// service only when that copy is missing, does not convert or is older than
// 43200 seconds. Without the setting TOLVA_REMOTE_CONFIG_URL (the service's
// base URL) no request is made: the client answers from its stored copy and
// its defaults, and the update ends with an error recorded as a usage event.
#ifndef TOLVA_SDK_REMOTE_CONFIG_TLV_REMOTE_CONFIG_H_
#define TOLVA_SDK_REMOTE_CONFIG_TLV_REMOTE_CONFIG_H_

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/functional/any_invocable.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "platform/foundation/error.h"
#include "platform/foundation/object.h"
#include "platform/foundation/url.h"
#include "sdk/remote_config/tlv_remote_config_storage.h"

class TLVConfigContent;
class TLVConfigFetchHTTPClient;
class TLVRemoteConfigLogEventContext;
class TLVRemoteConfigLogger;
class TLVSorbelInstallationsRestClient;

inline constexpr char TLVRemoteConfigLoadCacheDidSucceedNotification[] =
    "com.ostrand.tolva.notif.remote-config-load-cache-did-succeed";
inline constexpr char TLVRemoteConfigLoadCacheDidFailNotification[] =
    "com.ostrand.tolva.notif.remote-config-load-cache-did-fail";
inline constexpr char TLVRemoteConfigFetchAndActivateDidSucceedNotification[] =
    "com.ostrand.tolva.notif.remote-config-fetch-activate-did-succeed";
inline constexpr char TLVRemoteConfigFetchAndActivateDidFailNotification[] =
    "com.ostrand.tolva.notif.remote-config-fetch-activate-did-fail";
// User-info keys of the two failure notifications (an Error).
inline constexpr char TLVRemoteConfigLoadCacheErrorKey[] = "TLVRemoteConfigLoadCacheError";
inline constexpr char TLVRemoteConfigFetchAndActivateErrorKey[] =
    "TLVRemoteConfigFetchAndActivateError";

// A stored copy older than this is fetched anew.
inline constexpr double TLVRemoteConfigMaximumAgeSeconds = 43200;

class TLVRemoteConfig : public platform::foundation::Object {
 public:
  // The shared instance, made on the first call over the shared installation
  // client, a configuration fetch client and the usage logger of the default
  // context.
  static std::shared_ptr<TLVRemoteConfig> remoteConfig();
  // Drops the shared instance; the next remoteConfig() makes a new one.
  static void deleteRemoteConfig();

  // <application support>/com.ostrand.tolva.remoteconfig/remote_config.json
  static platform::foundation::Url pathForConfig();

  // Converts one raw value as the service sends it (the JSON text of a
  // string) into its text: "" stays "", "\"abc\"" gives abc, and anything
  // that is not the JSON text of one string fails.
  static std::optional<std::string> unquote(absl::string_view raw,
                                            platform::foundation::ErrorPtr* error);
  // Converts every value; fails at the first value that fails.
  static std::optional<std::map<std::string, std::string>> convertConfig(
      const std::map<std::string, std::string>& raw, platform::foundation::ErrorPtr* error);

  TLVRemoteConfig(std::shared_ptr<TLVSorbelInstallationsRestClient> installation_id_client,
                  std::shared_ptr<TLVConfigFetchHTTPClient> config_fetch_client,
                  std::shared_ptr<TLVRemoteConfigLogger> remote_config_logger,
                  TLVClock clock = &absl::Now);
  ~TLVRemoteConfig() override;

  // Adds the entries to the defaults, replacing values of equal keys.
  void setDefaults(const std::map<std::string, std::string>& defaults);
  void clearDefaults();

  // The active value of `key`, else its default, else "". Any thread.
  std::string configValueForKey(absl::string_view key);

  // Starts an update and returns at once; does nothing while one runs. The
  // outcome is posted as fetch-activate-did-succeed or -did-fail.
  void fetchAndActivate();

  bool isFetchInProgress();

 private:
  void loadConfigFromDisk();
  void didLoadConfigFromDisk(std::shared_ptr<TLVConfigContent> content,
                             platform::foundation::ErrorPtr error);
  void fetchFromService();
  void didFetchConfig(std::shared_ptr<TLVConfigContent> content,
                      platform::foundation::ErrorPtr error);
  void saveConfig(std::shared_ptr<TLVConfigContent> content,
                  std::shared_ptr<TLVRemoteConfigLogEventContext> context,
                  absl::AnyInvocable<void(platform::foundation::ErrorPtr)> completion);
  void markFetchCompleteWithError(platform::foundation::ErrorPtr error);
  void setActiveConfig(std::map<std::string, std::string> config);
  void post(const char* name, const char* error_key, platform::foundation::ErrorPtr error);

  const std::shared_ptr<TLVSorbelInstallationsRestClient> installation_id_client_;
  const std::shared_ptr<TLVConfigFetchHTTPClient> config_fetch_client_;
  const std::shared_ptr<TLVRemoteConfigLogger> remote_config_logger_;
  const TLVClock clock_;

  absl::Mutex mu_;
  std::optional<std::map<std::string, std::string, std::less<>>> active_config_
      ABSL_GUARDED_BY(mu_);
  std::map<std::string, std::string, std::less<>> default_config_ ABSL_GUARDED_BY(mu_);
  bool fetch_in_progress_ ABSL_GUARDED_BY(mu_) = false;
  // The update under way; its steps follow one another, so one at a time
  // touches it.
  std::shared_ptr<TLVRemoteConfigLogEventContext> current_log_event_context_;
};

#endif  // TOLVA_SDK_REMOTE_CONFIG_TLV_REMOTE_CONFIG_H_
