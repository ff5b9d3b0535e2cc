// One request for this installation's identifier and a valid authorisation
// token, run as an asynchronous operation of the installations client's
// serial queue: it uses the stored record while its token is unexpired,
// renews the token with the refresh token once it has expired, and
// registers a new identifier when there is no readable record.
//
// The operation ends exactly once, by calling its completion with the
// record (or null) and an error (or null); a registration or refresh whose
// record cannot be saved delivers both. Tokens are never logged.
#ifndef TOLVA_SDK_REMOTE_CONFIG_TLV_SORBEL_INSTALLATION_OPERATION_H_
#define TOLVA_SDK_REMOTE_CONFIG_TLV_SORBEL_INSTALLATION_OPERATION_H_

#include <memory>
#include <optional>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/functional/any_invocable.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "platform/foundation/error.h"
#include "platform/http/fetcher.h"
#include "platform/http/fetcher_service.h"
#include "sdk/remote_config/tlv_remote_config_storage.h"
#include "sdk/remote_config/tlv_sorbel_installation_info.h"

class TLVRemoteConfigLogEventContext;
class TLVRemoteConfigLogger;

// "<base URL>/projects/<project number>/installations", or none without a
// base URL.
std::optional<std::string> SorbelInstallationAPIURL(const std::optional<std::string>& base_url);

class TLVSorbelInstallationOperation
    : public std::enable_shared_from_this<TLVSorbelInstallationOperation> {
 public:
  using CompletionHandler = absl::AnyInvocable<void(std::shared_ptr<TLVSorbelInstallationInfo> info,
                                                    platform::foundation::ErrorPtr error)>;

  // The operation's usage context (event 291) is made here with
  // `log_event_context` as its base. `base_url` is the installations
  // service's; without one, no request is made.
  TLVSorbelInstallationOperation(std::shared_ptr<platform::http::FetcherService> fetcher_service,
                                 double max_retry_interval,
                                 std::shared_ptr<TLVRemoteConfigLogger> remote_config_logger,
                                 std::shared_ptr<TLVRemoteConfigLogEventContext> log_event_context,
                                 CompletionHandler completion_handler,
                                 std::optional<std::string> base_url, TLVClock clock);

  bool isAsynchronous() const { return true; }
  bool isExecuting();
  bool isFinished();
  bool isCancelled();

  void start();
  // Marks the operation cancelled, stops its fetches and completes with
  // "Installation operation cancelled.".
  void cancel();
  // Blocks until the operation is finished or cancelled.
  void waitUntilFinished();

  // The steps, public for tests.
  void registerNewInstallation();
  void refreshInstallation(std::shared_ptr<TLVSorbelInstallationInfo> installation);
  std::shared_ptr<TLVSorbelInstallationInfo> loadInstallationFromData(
      absl::string_view data, absl::Time requested_at,
      const std::shared_ptr<TLVRemoteConfigLogEventContext>& context,
      platform::foundation::ErrorPtr* error);
  std::shared_ptr<TLVSorbelInstallationInfo> loadRefreshedInstallationFromData(
      absl::string_view data, const TLVSorbelInstallationInfo& installation,
      absl::Time requested_at, const std::shared_ptr<TLVRemoteConfigLogEventContext>& context,
      platform::foundation::ErrorPtr* error);
  // "3600s" gives 3600 seconds: the last character (the unit) is dropped and
  // the rest read as a decimal number. None for text without a number.
  static std::optional<absl::Duration> timeIntervalFromString(absl::string_view text);
  std::shared_ptr<TLVSorbelInstallationInfo> loadInformationFromDiskWithError(
      platform::foundation::ErrorPtr* error);
  // Writes "installation.json" (owner-only, in the private directory).
  static bool saveInstallationInfo(const TLVSorbelInstallationInfo& info,
                                   const std::shared_ptr<TLVRemoteConfigLogEventContext>& context,
                                   platform::foundation::ErrorPtr* error);
  std::shared_ptr<platform::http::Fetcher> fetcherWithRequest(platform::http::Request request);

 private:
  void markFinished();
  void complete(std::shared_ptr<TLVSorbelInstallationInfo> info,
                platform::foundation::ErrorPtr error);

  const std::shared_ptr<platform::http::FetcherService> fetcher_service_;
  const double max_retry_interval_;
  const std::shared_ptr<TLVRemoteConfigLogger> remote_config_logger_;
  const std::shared_ptr<TLVRemoteConfigLogEventContext> log_event_context_;
  const std::optional<std::string> base_url_;
  const TLVClock clock_;

  absl::Mutex mu_;
  CompletionHandler completion_handler_ ABSL_GUARDED_BY(mu_);
  bool executing_ ABSL_GUARDED_BY(mu_) = false;
  bool finished_ ABSL_GUARDED_BY(mu_) = false;
  bool cancelled_ ABSL_GUARDED_BY(mu_) = false;
};

#endif  // TOLVA_SDK_REMOTE_CONFIG_TLV_SORBEL_INSTALLATION_OPERATION_H_
