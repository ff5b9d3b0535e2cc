// The installations client: gives the caller this installation's
// identifier with a valid authorisation token, exchanging with the
// installations service when needed. Requests run one at a time, in order,
// on the client's serial queue.
//
//   auto client = TLVSorbelInstallationsRestClient::restClient();
//   client->getInstallationWithLogEventContext(context, [](auto info, ErrorPtr error) {
//     // on the queue's thread or the fetcher's; info and error may both be set
//   });
//
// The service's base URL is the setting TOLVA_INSTALLATIONS_URL
// (tlv_remote_config_settings.h); without it a stored, unexpired record is
// still returned, and anything else ends with an error, without a request.
#ifndef TOLVA_SDK_REMOTE_CONFIG_TLV_SORBEL_INSTALLATIONS_REST_CLIENT_H_
#define TOLVA_SDK_REMOTE_CONFIG_TLV_SORBEL_INSTALLATIONS_REST_CLIENT_H_

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/operation_queue.h"
#include "platform/foundation/url.h"
#include "platform/http/fetcher_service.h"
#include "sdk/remote_config/tlv_remote_config_storage.h"
#include "sdk/remote_config/tlv_sorbel_installation_operation.h"

class TLVRemoteConfigLogEventContext;
class TLVRemoteConfigLogger;

class TLVSorbelInstallationsRestClient {
 public:
  static constexpr double kDefaultMaxRetryInterval = 15360;

  // A client with a fetcher service of its own, the usage logger of the
  // default context and the base URL of the setting.
  static std::shared_ptr<TLVSorbelInstallationsRestClient> restClient();

  TLVSorbelInstallationsRestClient(std::shared_ptr<platform::http::FetcherService> fetcher_service,
                                   std::shared_ptr<TLVRemoteConfigLogger> remote_config_logger,
                                   std::optional<std::string> base_url,
                                   TLVClock clock = &absl::Now);
  // Queued operations still run after the client is gone.

  // <application support>/com.ostrand.tolva.remoteconfig/installation.json
  static platform::foundation::Url pathForInstallationTokens();

  // Queues one operation and returns at once.
  void getInstallationWithLogEventContext(
      std::shared_ptr<TLVRemoteConfigLogEventContext> log_event_context,
      TLVSorbelInstallationOperation::CompletionHandler completion_handler);

  // Longest wait before a retry of a failed exchange, in seconds.
  double maxRetryInterval() const { return max_retry_interval_; }
  void setMaxRetryInterval(double seconds) { max_retry_interval_ = seconds; }

  const std::optional<std::string>& baseURL() const { return base_url_; }

 private:
  const std::shared_ptr<platform::http::FetcherService> fetcher_service_;
  const std::shared_ptr<TLVRemoteConfigLogger> remote_config_logger_;
  const std::optional<std::string> base_url_;
  const TLVClock clock_;
  std::atomic<double> max_retry_interval_{kDefaultMaxRetryInterval};
  platform::dispatch::OperationQueue request_queue_;
};

#endif  // TOLVA_SDK_REMOTE_CONFIG_TLV_SORBEL_INSTALLATIONS_REST_CLIENT_H_
