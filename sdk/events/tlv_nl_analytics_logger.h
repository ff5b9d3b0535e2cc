// The usage-event logger of the language-processing features (the
// translator and the translate model manager): stamps system information and
// the event name on each event and hands it to its transport, at once or
// throttled to one event of a name per 30 seconds of system uptime.
//
//   auto logger = TLVNLAnalyticsLogger::statsLoggerForContext(
//       context, "7.0.0", TLVUsageLogTransport::usageLogTransportForContext(context),
//       TLVNLLoggerTypeNaturalLanguage);
//   logger->logThrottledEvent(event, platform::usage_log::ON_DEVICE_TRANSLATOR_LOAD);
#ifndef TOLVA_SDK_EVENTS_TLV_NL_ANALYTICS_LOGGER_H_
#define TOLVA_SDK_EVENTS_TLV_NL_ANALYTICS_LOGGER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "platform/usage_log/sdk_log_event.pb.h"
#include "sdk/core/tlv_context.h"
#include "sdk/events/tlv_analytics_logging.h"
#include "sdk/events/tlv_log_transport.h"

// Logger types 0 to 3; this system uses only the natural-language one.
inline constexpr int TLVNLLoggerTypeNaturalLanguage = 2;

// The clock of throttling.
class TLVNLSystemClock {
 public:
  virtual ~TLVNLSystemClock() = default;
  // Seconds of system uptime.
  virtual double systemUpTime() const = 0;
};

class TLVNLSystemClockImpl : public TLVNLSystemClock {
 public:
  double systemUpTime() const override;
};

class TLVNLAnalyticsLogger : public TLVAnalyticsLogging {
 public:
  // statsLoggerForContext:sdkVersion:loggingTransport:loggerType: — TF Lite
  // version -1 (not given) and the system clock.
  static std::shared_ptr<TLVNLAnalyticsLogger> statsLoggerForContext(
      const std::shared_ptr<TLVContext>& context, const std::string& sdkVersion,
      std::shared_ptr<TLVLogTransport> loggingTransport, int loggerType);
  // The instance of the context's name, the type's module name and the
  // transport's class name, made on the first request; a later request gets
  // it with its own transport and SDK version. Null without a context.
  static std::shared_ptr<TLVNLAnalyticsLogger> statsLoggerForContext(
      const std::shared_ptr<TLVContext>& context, const std::string& sdkVersion,
      std::shared_ptr<TLVLogTransport> loggingTransport, int loggerType, int64_t tfLiteVersion,
      std::shared_ptr<TLVNLSystemClock> systemClock);

  static void clearLoggerInstances();
  static bool isThrottlingDisabled();
  static void setThrottlingDisabled(bool disabled);
  // "<context name>|<module name>|<transport class name>".
  static std::string keyForContext(const std::shared_ptr<TLVContext>& context, int loggerType,
                                   const TLVLogTransport& loggingTransport);
  // "naturalLanguage" for type 2; none above 3.
  static std::optional<std::string> moduleNameFromLoggerType(int loggerType);

  // initWithTransport:sdkVersion:loggerType:tfLiteVersion:systemClock:
  TLVNLAnalyticsLogger(std::shared_ptr<TLVLogTransport> transport, std::string sdkVersion,
                       int loggerType, int64_t tfLiteVersion,
                       std::shared_ptr<TLVNLSystemClock> systemClock);

  const std::shared_ptr<TLVLogTransport>& transport() const { return transport_; }
  const std::string& sdkVersion() const { return sdk_version_; }
  int loggerType() const { return logger_type_; }

  void logEvent(platform::usage_log::SdkLogEvent event,
                platform::usage_log::EventName name) override;
  // Drops the event when one of its name was logged through this path 30
  // seconds or less ago. Callers on several queues may share a logger.
  void logThrottledEvent(platform::usage_log::SdkLogEvent event,
                         platform::usage_log::EventName name) override;

 private:
  const std::shared_ptr<TLVLogTransport> transport_;
  const std::string sdk_version_;
  const int logger_type_;
  const int64_t tf_lite_version_;
  const std::shared_ptr<TLVNLSystemClock> system_clock_;
  absl::Mutex timestamps_mu_;
  std::map<int, double> log_timestamps_ ABSL_GUARDED_BY(timestamps_mu_);
};

#endif  // TOLVA_SDK_EVENTS_TLV_NL_ANALYTICS_LOGGER_H_
