// What the SDK's usage-event loggers offer their callers: logging an event
// at once, or throttled to one event of a name per 30 seconds.
#ifndef TOLVA_SDK_TLV_ANALYTICS_LOGGING_H_
#define TOLVA_SDK_TLV_ANALYTICS_LOGGING_H_

#include "platform/usage_log/sdk_log_event.pb.h"

class TLVAnalyticsLogging {
 public:
  virtual ~TLVAnalyticsLogging() = default;

  // logEvent:withName:
  virtual void logEvent(platform::usage_log::SdkLogEvent event,
                        platform::usage_log::EventName name) = 0;
  // logThrottledEvent:withName:
  virtual void logThrottledEvent(platform::usage_log::SdkLogEvent event,
                                 platform::usage_log::EventName name) = 0;
};

// The throttling window of both loggers, in seconds of system uptime.
inline constexpr double TLVThrottlingIntervalSeconds = 30.0;

#endif  // TOLVA_SDK_TLV_ANALYTICS_LOGGING_H_
