// A usage logger that drops every event, for the SDK's fuzz targets.
#ifndef TOLVA_SDK_FUZZ_NULL_ANALYTICS_LOGGER_H_
#define TOLVA_SDK_FUZZ_NULL_ANALYTICS_LOGGER_H_

#include "sdk/events/tlv_analytics_logging.h"

class NullAnalyticsLogger : public TLVAnalyticsLogging {
 public:
  void logEvent(platform::usage_log::SdkLogEvent, platform::usage_log::EventName) override {}
  void logThrottledEvent(platform::usage_log::SdkLogEvent,
                         platform::usage_log::EventName) override {}
};

#endif  // TOLVA_SDK_FUZZ_NULL_ANALYTICS_LOGGER_H_
