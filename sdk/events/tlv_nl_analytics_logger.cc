/*
 * Stamps language-processing usage events with application, SDK and language details and hands
 * them to a transport. Loggers are shared process-wide: the factory looks one up under a key built
 * from context name, module name and transport class, and makes it on the first request. A
 * throttled event must first pass a check of when its event name was last let through, then takes
 * the same path as an immediate one. The throttling switch is one flag for all loggers, whereas
 * the timestamps belong to each logger.
 */
#include "sdk/events/tlv_nl_analytics_logger.h"

#include <atomic>

#include "absl/base/const_init.h"
#include "absl/strings/str_cat.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/locale.h"
#include "platform/foundation/process_info.h"
#include "sdk/core/tlv_utilities.h"

using platform::usage_log::EventName;
using platform::usage_log::SdkLogEvent;

namespace {

absl::Mutex nl_logger_instances_mu(absl::kConstInit);

std::map<std::string, std::shared_ptr<TLVNLAnalyticsLogger>>& NLLoggerInstances()
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(nl_logger_instances_mu) {
  static auto* instances = new std::map<std::string, std::shared_ptr<TLVNLAnalyticsLogger>>;
  return *instances;
}

// Atomic because each logger reads it under its own mutex, which gives no protection against a
// concurrent setter.
std::atomic<bool> nl_throttling_disabled{false};

}  // namespace

double TLVNLSystemClockImpl::systemUpTime() const { return platform::foundation::SystemUptime(); }

std::shared_ptr<TLVNLAnalyticsLogger> TLVNLAnalyticsLogger::statsLoggerForContext(
    const std::shared_ptr<TLVContext>& context, const std::string& sdkVersion,
    std::shared_ptr<TLVLogTransport> loggingTransport, int loggerType) {
  // -1 stands for no TF Lite version: logEvent() writes a negative number as "NA".
  return statsLoggerForContext(context, sdkVersion, std::move(loggingTransport), loggerType, -1,
                               std::make_shared<TLVNLSystemClockImpl>());
}

std::shared_ptr<TLVNLAnalyticsLogger> TLVNLAnalyticsLogger::statsLoggerForContext(
    const std::shared_ptr<TLVContext>& context, const std::string& sdkVersion,
    std::shared_ptr<TLVLogTransport> loggingTransport, int loggerType, int64_t tfLiteVersion,
    std::shared_ptr<TLVNLSystemClock> systemClock) {
  if (context == nullptr || loggingTransport == nullptr) return nullptr;
  // The key must be built before loggingTransport is moved into the new logger below. It holds
  // only the transport's class name, so a second transport of the same class gets the existing
  // logger, with the first one's transport, SDK version and clock.
  std::string key = keyForContext(context, loggerType, *loggingTransport);
  absl::MutexLock lock(&nl_logger_instances_mu);
  std::shared_ptr<TLVNLAnalyticsLogger>& instance = NLLoggerInstances()[key];
  if (instance == nullptr) {
    instance = std::make_shared<TLVNLAnalyticsLogger>(std::move(loggingTransport), sdkVersion,
                                                      loggerType, tfLiteVersion,
                                                      std::move(systemClock));
  }
  return instance;
}

void TLVNLAnalyticsLogger::clearLoggerInstances() {
  absl::MutexLock lock(&nl_logger_instances_mu);
  NLLoggerInstances().clear();
}

bool TLVNLAnalyticsLogger::isThrottlingDisabled() { return nl_throttling_disabled.load(); }

void TLVNLAnalyticsLogger::setThrottlingDisabled(bool disabled) {
  nl_throttling_disabled.store(disabled);
}

std::string TLVNLAnalyticsLogger::keyForContext(const std::shared_ptr<TLVContext>& context,
                                                int loggerType,
                                                const TLVLogTransport& loggingTransport) {
  // For example, a context named "app" with the natural-language type and a split transport gives
  // "app|naturalLanguage|TLVSplitTransport".
  return absl::StrCat(context->name(), "|",
                      moduleNameFromLoggerType(loggerType).value_or(kTLVNullDescription), "|",
                      loggingTransport.className());
}

std::optional<std::string> TLVNLAnalyticsLogger::moduleNameFromLoggerType(int loggerType) {
  // Types 0, 1 and 3 belong to other modules of the SDK family.
  switch (loggerType) {
    case 0:
      return "nlModule0";
    case 1:
      return "nlModule1";
    case TLVNLLoggerTypeNaturalLanguage:
      return "naturalLanguage";
    case 3:
      return "nlModule3";
    default:
      return std::nullopt;
  }
}

// A null clock is replaced by the system clock, so logThrottledEvent() can use the clock
// unchecked.
TLVNLAnalyticsLogger::TLVNLAnalyticsLogger(std::shared_ptr<TLVLogTransport> transport,
                                           std::string sdkVersion, int loggerType,
                                           int64_t tfLiteVersion,
                                           std::shared_ptr<TLVNLSystemClock> systemClock)
    : transport_(std::move(transport)),
      sdk_version_(std::move(sdkVersion)),
      logger_type_(loggerType),
      tf_lite_version_(tfLiteVersion),
      system_clock_(systemClock != nullptr ? std::move(systemClock)
                                           : std::make_shared<TLVNLSystemClockImpl>()) {}

void TLVNLAnalyticsLogger::logEvent(SdkLogEvent event, EventName name) {
  if (transport_ == nullptr) return;
  platform::usage_log::SystemInfo* info = event.mutable_system_info();
  // Drops whatever system information the caller set, so that languages already in the event do
  // not pile up with those added below.
  info->Clear();
  info->set_tf_lite_schema_version(tf_lite_version_ < 0 ? "NA" : absl::StrCat(tf_lite_version_));
  const platform::foundation::Bundle& bundle = platform::foundation::Bundle::Main();
  info->set_app_id(bundle.identifier());
  info->set_app_version(bundle.version());
  info->set_sdk_version(sdk_version_);
  for (const std::string& language : platform::foundation::PreferredLanguages()) {
    info->add_languages(language);
  }
  info->set_is_standalone_sdk(true);
  event.set_event_name(name);
  transport_->transportLogEvent(event);
}

void TLVNLAnalyticsLogger::logThrottledEvent(SdkLogEvent event, EventName name) {
  double now = system_clock_->systemUpTime();
  {
    // Translators on different queues share one logger.
    absl::MutexLock lock(&timestamps_mu_);
    auto it = log_timestamps_.find(name);
    // The comparison is strict: after an event at uptime 100, one of the same name at 130 is
    // dropped and one at 130.5 is sent. Dropped events leave the timestamp alone, so a steady
    // stream still gets through about every 30 seconds.
    bool due = it == log_timestamps_.end() || isThrottlingDisabled() ||
               now - it->second > TLVThrottlingIntervalSeconds;
    if (!due) return;
    log_timestamps_[name] = now;
  }
  // Runs after the mutex is released, so a slow transport does not hold up other threads'
  // throttling checks.
  logEvent(std::move(event), name);
}
