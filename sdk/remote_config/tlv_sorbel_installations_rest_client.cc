/*
 * Turns each request for the installation record into an operation of its own and runs it on the
 * client's queue. The fetcher, logger, base URL and clock given at construction are handed to each
 * operation. The caller gets control back at once, and the result arrives through the completion
 * handler that goes along with the operation.
 */
#include "sdk/remote_config/tlv_sorbel_installations_rest_client.h"

#include "sdk/core/tlv_context.h"
#include "sdk/events/tlv_remote_config_logger.h"
#include "sdk/events/tlv_remote_config_project.h"
#include "sdk/remote_config/tlv_remote_config_settings.h"

namespace {

constexpr char kInstallationFileName[] = "installation.json";
constexpr char kQueueName[] = "com.ostrand.tolva.installations.requests";

}  // namespace

std::shared_ptr<TLVSorbelInstallationsRestClient> TLVSorbelInstallationsRestClient::restClient() {
  // The clock stays at its default, absl::Now.
  return std::make_shared<TLVSorbelInstallationsRestClient>(
      std::make_shared<platform::http::FetcherService>(),
      TLVRemoteConfigDefaultLogger(),
      TLVRemoteConfigSettings::installationsServiceBaseURL());
}

TLVSorbelInstallationsRestClient::TLVSorbelInstallationsRestClient(
    std::shared_ptr<platform::http::FetcherService> fetcher_service,
    std::shared_ptr<TLVRemoteConfigLogger> remote_config_logger,
    std::optional<std::string> base_url, TLVClock clock)
    : fetcher_service_(std::move(fetcher_service)),
      remote_config_logger_(std::move(remote_config_logger)),
      base_url_(std::move(base_url)),
      clock_(std::move(clock)),
      request_queue_(kQueueName) {}

platform::foundation::Url TLVSorbelInstallationsRestClient::pathForInstallationTokens() {
  return TLVRemoteConfigStorage::fileURL(kInstallationFileName);
}

void TLVSorbelInstallationsRestClient::getInstallationWithLogEventContext(
    std::shared_ptr<TLVRemoteConfigLogEventContext> log_event_context,
    TLVSorbelInstallationOperation::CompletionHandler completion_handler) {
  // The retry limit is read here, on the caller's thread, so a later setMaxRetryInterval() applies
  // to later calls and not to an operation already queued.
  auto operation = std::make_shared<TLVSorbelInstallationOperation>(
      fetcher_service_, max_retry_interval_, remote_config_logger_, std::move(log_event_context),
      std::move(completion_handler), base_url_, clock_);
  // The operation holds the queue from its start until it is finished, its
  // network exchange included.
  request_queue_.AddOperation([operation] {
    // The lambda captures the operation and not this, which lets queued work outlive the client.
    operation->start();
    operation->waitUntilFinished();
  });
}
