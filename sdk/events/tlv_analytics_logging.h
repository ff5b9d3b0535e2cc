// What the SDK's usage-event loggers offer their callers: logging an event
// at once, or throttled to one event of a name per 30 seconds; and the
// events that several callers log.
#ifndef TOLVA_SDK_EVENTS_TLV_ANALYTICS_LOGGING_H_
#define TOLVA_SDK_EVENTS_TLV_ANALYTICS_LOGGING_H_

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

// The common event holding an is-model-downloaded record of a model of
// `type` (event REMOTE_MODEL_IS_DOWNLOADED).
inline platform::usage_log::SdkLogEvent TLVIsModelDownloadedLogEvent(
    platform::usage_log::ModelType type, bool isDownloaded) {
  platform::usage_log::SdkLogEvent event;
  platform::usage_log::IsModelDownloadedLogEvent* record =
      event.mutable_is_model_downloaded_log_event();
  record->set_model_type(type);
  record->set_is_downloaded(isDownloaded);
  return event;
}

// The common event holding a delete-model record of a model of `type`
// (event REMOTE_MODEL_DELETE_ON_DEVICE).
inline platform::usage_log::SdkLogEvent TLVDeleteModelLogEvent(platform::usage_log::ModelType type,
                                                               bool isSuccessful) {
  platform::usage_log::SdkLogEvent event;
  platform::usage_log::DeleteModelLogEvent* record = event.mutable_delete_model_log_event();
  record->set_model_type(type);
  record->set_is_successful(isSuccessful);
  return event;
}

#endif  // TOLVA_SDK_EVENTS_TLV_ANALYTICS_LOGGING_H_
