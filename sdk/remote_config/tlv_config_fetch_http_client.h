// The request to the remote-configuration service: a gzip-compressed JSON
// description of the installation and device, answered by the entries of
// the namespace "sorbel" for this application.
//
//   client->fetchWithInstallationInfo(info, context,
//       [](std::shared_ptr<TLVConfigContent> content, ErrorPtr error) { ... });
//
// The service's base URL is the setting TOLVA_REMOTE_CONFIG_URL
// (tlv_remote_config_settings.h); without it no request is made and the
// fetch ends with an error. The project key travels in the URL's query,
// which no log line shows.
#ifndef TOLVA_SDK_REMOTE_CONFIG_TLV_CONFIG_FETCH_HTTP_CLIENT_H_
#define TOLVA_SDK_REMOTE_CONFIG_TLV_CONFIG_FETCH_HTTP_CLIENT_H_

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "absl/functional/any_invocable.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "platform/foundation/error.h"
#include "platform/http/fetcher.h"
#include "platform/http/fetcher_service.h"
#include "sdk/remote_config/tlv_config_content.h"
#include "sdk/remote_config/tlv_remote_config_storage.h"
#include "sdk/remote_config/tlv_sorbel_installation_info.h"

class TLVRemoteConfigLogEventContext;
class TLVRemoteConfigLogger;

class TLVConfigFetchHTTPClient : public std::enable_shared_from_this<TLVConfigFetchHTTPClient> {
 public:
  static constexpr double kDefaultMaxRetryInterval = 15360;
  using Completion = absl::AnyInvocable<void(std::shared_ptr<TLVConfigContent> content,
                                             platform::foundation::ErrorPtr error)>;

  // A client with a fetcher service of its own, the usage logger of the
  // default context and the base URL of the setting.
  static std::shared_ptr<TLVConfigFetchHTTPClient> configFetchHTTPClient();

  TLVConfigFetchHTTPClient(std::shared_ptr<platform::http::FetcherService> fetcher_service,
                           std::shared_ptr<TLVRemoteConfigLogger> remote_config_logger,
                           std::optional<std::string> base_url, TLVClock clock = &absl::Now);

  // Asks the service for the entries (usage event 281 on `log_event_context`)
  // and completes on the fetcher's thread. The client must be owned by a
  // shared_ptr; it stays alive until the completion has run.
  void fetchWithInstallationInfo(const TLVSorbelInstallationInfo& installation,
                                 std::shared_ptr<TLVRemoteConfigLogEventContext> log_event_context,
                                 Completion completion);

  // "<base>/projects/<number>/namespaces/sorbel/:fetch?key=<project key>",
  // or none without a base URL.
  std::optional<std::string> remoteConfigServerURL() const;
  // The POST with its headers and compressed body (none without a base URL).
  std::optional<platform::http::Request> requestWithInstallationInfo(
      const TLVSorbelInstallationInfo& installation) const;
  std::shared_ptr<platform::http::Fetcher> fetcherWithRequest(platform::http::Request request);
  // The content of a response: a JSON object with the object "entries" of
  // strings, "appName" equal to the main bundle's identifier and "state"
  // "UPDATE"; otherwise null with "Malformed response." (error type 4) or
  // "Invalid response." (3).
  std::shared_ptr<TLVConfigContent> loadWithData(
      absl::string_view data, const std::shared_ptr<TLVRemoteConfigLogEventContext>& context,
      platform::foundation::ErrorPtr* error);

  double maxRetryInterval() const { return max_retry_interval_; }
  void setMaxRetryInterval(double seconds) { max_retry_interval_ = seconds; }
  const std::optional<std::string>& baseURL() const { return base_url_; }

 private:
  const std::shared_ptr<platform::http::FetcherService> fetcher_service_;
  const std::shared_ptr<TLVRemoteConfigLogger> remote_config_logger_;
  const std::optional<std::string> base_url_;
  const TLVClock clock_;
  std::atomic<double> max_retry_interval_{kDefaultMaxRetryInterval};
};

#endif  // TOLVA_SDK_REMOTE_CONFIG_TLV_CONFIG_FETCH_HTTP_CLIENT_H_
