/*
 * Carries usage events out of the SDK by serializing each one into the extension of a log event,
 * which the usage-log client or the event transport then sends. Usage-log transports are shared
 * through a process-wide map by context name, while a default Tramlog transport is made afresh on
 * request. The split transport sits on top and hands each of its two channels a separately marked
 * copy. Process-wide setup of the cache directory and uploads runs before the factories here
 * create a usage-log client.
 */
#include "sdk/events/tlv_log_transport.h"

#include <map>
#include <mutex>
#include <string>

#include "absl/base/const_init.h"
#include "absl/strings/str_format.h"
#include "absl/synchronization/mutex.h"
#include "platform/foundation/file_manager.h"
#include "platform/usage_log/settings.h"

using platform::usage_log::SdkLogEvent;

namespace {

absl::Mutex transport_instances_mu(absl::kConstInit);

// Allocated once and never freed, so the map stays usable by threads that still log while static
// objects are destroyed at exit. Callers hold the mutex for as long as they use the returned
// reference.
std::map<std::string, std::shared_ptr<TLVUsageLogTransport>>& TransportInstances()
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(transport_instances_mu) {
  static auto* instances = new std::map<std::string, std::shared_ptr<TLVUsageLogTransport>>;
  return *instances;
}

// A copy of `event` whose system information says which channel carries it.
SdkLogEvent CopyForChannel(const SdkLogEvent& event, bool loggedByUsageLogClient) {
  SdkLogEvent copy = event;
  copy.mutable_system_info()->set_logged_by_usage_log_client(loggedByUsageLogClient);
  return copy;
}

}  // namespace

void TLVSetUpThirdPartyLogging() {
  static std::once_flag once;
  // Concurrent first callers wait here until setup has finished, and the directory is set before
  // uploads start.
  std::call_once(once, [] {
    // The experiment-flag client reads the same cache directory.
    platform::usage_log::SetCacheDirectory(
        platform::foundation::FileManager::Default().CachesDirectory());
    platform::usage_log::StartAutomaticUploads();
  });
}

std::shared_ptr<TLVUsageLogTransport> TLVUsageLogTransport::usageLogTransportForContext(
    const std::shared_ptr<TLVContext>& context) {
  return usageLogTransportForContext(context, [] {
    return platform::usage_log::UsageLogClient::ForLogSource(TLVUsageLogSource,
                                                             /*anonymous=*/true);
  });
}

std::shared_ptr<TLVUsageLogTransport> TLVUsageLogTransport::usageLogTransportForContext(
    const std::shared_ptr<TLVContext>& context, const LoggerCreationBlock& loggerCreationBlock) {
  TLVSetUpThirdPartyLogging();
  if (context == nullptr) return nullptr;
  std::string name = context->name();
  absl::MutexLock lock(&transport_instances_mu);
  // operator[] adds a null slot for a new name, which the next line fills, so the first request
  // decides the client and later creation blocks are ignored. The block runs with the mutex held
  // and must not request a transport itself, since absl::Mutex is not reentrant.
  std::shared_ptr<TLVUsageLogTransport>& instance = TransportInstances()[name];
  if (instance == nullptr) instance = std::make_shared<TLVUsageLogTransport>(loggerCreationBlock());
  return instance;
}

void TLVUsageLogTransport::clearAllInstances() {
  // Callers that still hold a transport can go on using it; the next request for its context name
  // makes a new one.
  absl::MutexLock lock(&transport_instances_mu);
  TransportInstances().clear();
}

TLVUsageLogTransport::TLVUsageLogTransport(
    std::shared_ptr<platform::usage_log::UsageLogClient> client)
    : client_(std::move(client)) {
  TLVSetUpThirdPartyLogging();
}

void TLVUsageLogTransport::transportLogEvent(const SdkLogEvent& event) {
  if (client_ == nullptr) return;
  platform::usage_log::LogEvent logEvent = client_->NewEvent();
  logEvent.set_anonymous(true);
  logEvent.set_extension(event.SerializeAsString());
  client_->Log(std::move(logEvent));
}

std::shared_ptr<TLVTramlogTransport> TLVTramlogTransport::defaultTransport() {
  return std::make_shared<TLVTramlogTransport>(std::make_shared<platform::usage_log::EventTransport>(
      absl::StrFormat("%d", TLVUsageLogSource), TLVTramlogTarget));
}

TLVTramlogTransport::TLVTramlogTransport(
    std::shared_ptr<platform::usage_log::EventTransport> transport)
    : transport_(std::move(transport)) {}

void TLVTramlogTransport::transportLogEvent(const SdkLogEvent& event) {
  if (transport_ == nullptr) return;
  platform::usage_log::LogEvent dataEvent = transport_->NewEvent();
  dataEvent.set_extension(event.SerializeAsString());
  transport_->SendDataEvent(std::move(dataEvent));
}

TLVSplitTransport::TLVSplitTransport(const std::shared_ptr<TLVContext>& context)
    : TLVSplitTransport(TLVUsageLogTransport::usageLogTransportForContext(context),
                        TLVTramlogTransport::defaultTransport()) {}

TLVSplitTransport::TLVSplitTransport(std::shared_ptr<TLVLogTransport> usageLogTransport,
                                     std::shared_ptr<TLVLogTransport> tramlogTransport)
    : usage_log_transport_(std::move(usageLogTransport)),
      tramlog_transport_(std::move(tramlogTransport)) {}

void TLVSplitTransport::transportLogEvent(const SdkLogEvent& event) {
  // Either channel may be null and is then skipped without affecting the other.
  if (usage_log_transport_ != nullptr) {
    usage_log_transport_->transportLogEvent(CopyForChannel(event, true));
  }
  if (tramlog_transport_ != nullptr) {
    tramlog_transport_->transportLogEvent(CopyForChannel(event, false));
  }
}
