// The SDK's general usage-event logger: one per context and logger type. It
// stamps system information and the event name on each event and logs it
// through the usage-log client (and, for some logger types, also through the
// Tramlog transport): at once, throttled to one event of a name per 30
// seconds, or aggregated into duration statistics sent at most every 30
// seconds. A per-context, per-module switch in the user defaults turns
// collection off.
//
//   auto logger = TLVAnalyticsLogger::statsLoggerForContext(context, "9.0.0",
//                                                           TLVLoggerTypeRemoteConfig);
//   logger->logEvent(event, platform::usage_log::REMOTE_CONFIG_FETCH);
#ifndef TOLVA_SDK_EVENTS_TLV_ANALYTICS_LOGGER_H_
#define TOLVA_SDK_EVENTS_TLV_ANALYTICS_LOGGER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "google/protobuf/message.h"
#include "platform/foundation/user_defaults.h"
#include "platform/usage_log/sdk_log_event.pb.h"
#include "platform/usage_log/usage_log_client.h"
#include "sdk/core/tlv_context.h"
#include "sdk/events/tlv_analytics_logging.h"
#include "sdk/events/tlv_log_transport.h"

// Logger types in use.
inline constexpr int TLVLoggerTypeCommonDownloader = 0;
inline constexpr int TLVLoggerTypeRemoteConfig = 5;
inline constexpr int TLVLoggerTypeVision = 6;

// The user-defaults key of the SDK instance identifier.
inline constexpr char TLVSDKInstanceIDKey[] = "com.ostrand.sorbel.ml.instanceID";

// The clock of throttling and aggregation.
class TLVLoggerProcessInfo {
 public:
  virtual ~TLVLoggerProcessInfo() = default;
  // Seconds of system uptime.
  virtual double systemUptime() const;
};

// Implemented by callers of the aggregated path: what an event's duration,
// aggregation name and grouping key are, and which event carries the
// statistics of a group.
class TLVAggregationProvider {
 public:
  virtual ~TLVAggregationProvider() = default;
  virtual uint64_t durationMsFromLogEvent(const platform::usage_log::SdkLogEvent& event) = 0;
  // UNKNOWN_EVENT (0) when it cannot be determined.
  virtual platform::usage_log::EventName aggregationEventNameFromCommonLogEvent(
      const platform::usage_log::SdkLogEvent& event) = 0;
  // Null when it cannot be determined.
  virtual std::unique_ptr<google::protobuf::Message> aggregatedLogEventKeyFromLogEvent(
      const platform::usage_log::SdkLogEvent& event) = 0;
  // The event to send; it carries its own event name.
  virtual platform::usage_log::SdkLogEvent aggregatedLogEventFromLogEventKey(
      const google::protobuf::Message& key, int64_t count,
      const platform::usage_log::DurationStats& durationStats) = 0;
};

class TLVAnalyticsLogger : public TLVAnalyticsLogging {
 public:
  // statsLoggerForContext:sdkVersion:loggerType: — TF Lite version "NA".
  static std::shared_ptr<TLVAnalyticsLogger> statsLoggerForContext(
      const std::shared_ptr<TLVContext>& context, const std::string& sdkVersion, int loggerType);
  // statsLoggerForContext:sdkVersion:loggerType:tfLiteVersion: — a usage-log
  // client of log source 715 that logs anonymously, the default Tramlog
  // transport, the standard user defaults and the system clock.
  static std::shared_ptr<TLVAnalyticsLogger> statsLoggerForContext(
      const std::shared_ptr<TLVContext>& context, const std::string& sdkVersion, int loggerType,
      const std::string& tfLiteVersion);
  // statsLoggerForContext:sdkVersion:usageLogClient:tramlogTransport:loggerType:userDefaults:
  // and the same with tfLiteVersion: — TF Lite version "NA" unless given, and
  // the system clock.
  static std::shared_ptr<TLVAnalyticsLogger> statsLoggerForContext(
      const std::shared_ptr<TLVContext>& context, const std::string& sdkVersion,
      std::shared_ptr<platform::usage_log::UsageLogClient> usageLogClient,
      std::shared_ptr<TLVLogTransport> tramlogTransport, int loggerType,
      platform::foundation::UserDefaults* userDefaults, const std::string& tfLiteVersion = "NA");
  // The full factory: the instance of the context's name and the type's
  // module name, made on the first request; a later request gets it as it
  // is, whatever it passes. Warning 15000 and null without a context.
  // `userDefaults` must outlive the logger.
  static std::shared_ptr<TLVAnalyticsLogger> statsLoggerForContext(
      const std::shared_ptr<TLVContext>& context, const std::string& sdkVersion,
      std::shared_ptr<platform::usage_log::UsageLogClient> usageLogClient,
      std::shared_ptr<TLVLogTransport> tramlogTransport, int loggerType,
      platform::foundation::UserDefaults* userDefaults, const std::string& tfLiteVersion,
      std::shared_ptr<TLVLoggerProcessInfo> processInfo);

  static void clearLoggerInstances();
  // "<context name>|<module name>".
  static std::string keyForContext(const std::shared_ptr<TLVContext>& context, int loggerType);
  // "commonDownloader" (0), "remoteConfig" (5), "vision" (6); none above 6.
  static std::optional<std::string> moduleNameFromLoggerType(int loggerType);
  static bool isThrottlingDisabled();
  static void setThrottlingDisabled(bool disabled);
  static void setUpThirdPartyLogging() { TLVSetUpThirdPartyLogging(); }

  // Statistics of durations in milliseconds; none for an empty list.
  static std::optional<platform::usage_log::DurationStats> statisticsFromDurations(
      std::vector<uint64_t> durations);
  // The text of a message's values, by which aggregation keys are ordered.
  static std::string valueDescriptionOfMessage(const google::protobuf::Message& message);

  TLVAnalyticsLogger(const std::shared_ptr<TLVContext>& context, std::string sdkVersion,
                     std::shared_ptr<platform::usage_log::UsageLogClient> usageLogClient,
                     std::shared_ptr<TLVLogTransport> tramlogTransport, int loggerType,
                     platform::foundation::UserDefaults* userDefaults, std::string tfLiteVersion,
                     std::shared_ptr<TLVLoggerProcessInfo> processInfo);

  const std::string& sdkVersion() const { return sdk_version_; }
  int loggerType() const { return logger_type_; }
  const std::string& statsCollectionKey() const { return stats_collection_key_; }

  void logEvent(platform::usage_log::SdkLogEvent event,
                platform::usage_log::EventName name) override;
  // Callers on several threads may share a logger.
  void logThrottledEvent(platform::usage_log::SdkLogEvent event,
                         platform::usage_log::EventName name) override;
  // The throttled logging, then the event's duration joins the statistics
  // of its aggregation name and key.
  void logThrottledEvent(platform::usage_log::SdkLogEvent event,
                         platform::usage_log::EventName name,
                         TLVAggregationProvider& aggregationProvider);

  bool isStatsCollectionEnabled() const;
  void setStatsCollectionEnabled(bool enabled);
  // True for logger types 2, 4 and 5.
  bool isTramlogEnabled() const;
  // The identifier stored in the user defaults, or the process's backup
  // identifier, which is then stored.
  std::string SDKInstanceID();

 private:
  struct Durations {
    std::unique_ptr<google::protobuf::Message> key;
    std::vector<uint64_t> durationsMs;
  };

  void aggregateOnLogEvent(const platform::usage_log::SdkLogEvent& event,
                           platform::usage_log::EventName name,
                           TLVAggregationProvider& aggregationProvider);
  bool shouldSendAggregateLogForEventName(platform::usage_log::EventName name);
  platform::usage_log::SystemInfo systemInfo(bool loggedByUsageLogClient);

  const std::shared_ptr<platform::usage_log::UsageLogClient> usage_log_client_;
  const std::shared_ptr<TLVLogTransport> tramlog_transport_;
  const int logger_type_;
  platform::foundation::UserDefaults* const user_defaults_;
  const std::string stats_collection_key_;
  const std::string sdk_version_;
  const std::string tf_lite_version_;
  const std::shared_ptr<TLVLoggerProcessInfo> process_info_;

  absl::Mutex timestamps_mu_;
  std::map<int, double> log_timestamps_ ABSL_GUARDED_BY(timestamps_mu_);

  // Aggregation runs under this lock; the provider may call back into the
  // logger.
  std::recursive_mutex aggregation_mu_;
  std::map<int, double> last_aggregation_times_;
  // Aggregation name -> serialized key -> durations.
  std::map<int, std::map<std::string, Durations>> durations_;
};

#endif  // TOLVA_SDK_EVENTS_TLV_ANALYTICS_LOGGER_H_
