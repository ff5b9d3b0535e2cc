// The translator's usage events: a translator made, a translation done, a
// dictionary loaded, a package download ended, a package asked about or
// deleted. Each is an on-device translation event (or an is-downloaded or
// delete event) in a common SDK log event, handed with its name to the
// usage logger; most go through the throttled path.
//
//   TLVTranslatorLogger logger(TLVNLAnalyticsLogger::statsLoggerForContext(...));
//   logger.logThrottledTranslateEventWithOptions(options, platform::usage_log::NO_ERROR,
//                                                beginTime, isColdCall, text, translated, 0);
#ifndef TOLVA_SDK_EVENTS_TLV_TRANSLATOR_LOGGER_H_
#define TOLVA_SDK_EVENTS_TLV_TRANSLATOR_LOGGER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "absl/strings/string_view.h"
#include "platform/usage_log/sdk_log_event.pb.h"
#include "sdk/core/tlv_translator_options.h"
#include "sdk/events/tlv_analytics_logging.h"

// Milliseconds per second, for event durations.
inline constexpr double TLVNLMillisecondsPerSecond = 1000.0;

class TLVTranslatorLogger {
 public:
  using Status = platform::usage_log::OnDeviceTranslationLogEvent::Status;

  // initWithAnalyticsLogger: — durations are measured on the system uptime.
  explicit TLVTranslatorLogger(std::shared_ptr<TLVAnalyticsLogging> analyticsLogger);
  // With another clock of seconds of uptime (tests).
  TLVTranslatorLogger(std::shared_ptr<TLVAnalyticsLogging> analyticsLogger,
                      std::function<double()> systemUptime);

  const std::shared_ptr<TLVAnalyticsLogging>& analyticsLogger() const { return analytics_logger_; }

  // An on-device translation event with no field set, logged at once.
  void logEventWithName(platform::usage_log::EventName name);

  // Event 171, throttled. Lengths are UTF-8 byte counts; no output counts 0.
  void logThrottledTranslateEventWithOptions(const TLVTranslatorOptions& options,
                                             platform::usage_log::ErrorCode errorCode,
                                             double beginTime, bool isColdCall,
                                             absl::string_view input,
                                             std::optional<absl::string_view> output,
                                             int32_t translateResultStatusCode);
  // Event 173 with the dictionary manager's load code, throttled.
  void logThrottledDictLoadEventWithOptions(const TLVTranslatorOptions& options,
                                            platform::usage_log::ErrorCode errorCode,
                                            double beginTime, bool isColdCall,
                                            int32_t dictionaryErrorCode);
  // Event 173 with only a status, throttled.
  void logThrottledLoadEventWithStatus(Status status);
  // Event 175 with only a status, throttled.
  void logThrottledDownloadEventWithStatus(Status status);
  // Event 175 with an HTTP status and a status, throttled.
  void logThrottledDownloadHttpResponseCode(int32_t httpResponseCode, Status status);
  // Event 251, logged at once.
  void logIsModelDownloadedEvent(bool isDownloaded);
  // Event 252, throttled.
  void logDeleteDownloadedModelEvent(bool isSuccessful);

  // The event the translate and dictionary-load events share: duration
  // since `beginTime` (seconds of uptime) truncated to whole milliseconds,
  // error code, cold-call flag and the pair's codes.
  platform::usage_log::OnDeviceTranslationLogEvent translationLogEventWithOptions(
      const TLVTranslatorOptions& options, platform::usage_log::ErrorCode errorCode,
      double beginTime, bool isColdCall) const;

 private:
  void logThrottled(platform::usage_log::OnDeviceTranslationLogEvent event,
                    platform::usage_log::EventName name);

  const std::shared_ptr<TLVAnalyticsLogging> analytics_logger_;
  const std::function<double()> system_uptime_;
};

#endif  // TOLVA_SDK_EVENTS_TLV_TRANSLATOR_LOGGER_H_
