/*
 * Builds the translator's usage events and passes them to the analytics logger, which does any
 * throttling. The methods that take options start from translationLogEventWithOptions, which fills
 * in the timing, error and language fields, then add their own fields; the status methods start
 * from an empty event. Both kinds go through logThrottled, which wraps the event in the common SDK
 * event. Without an analytics logger nothing is sent, though the event may still be built.
 */
#include "sdk/events/tlv_translator_logger.h"

#include "platform/foundation/process_info.h"

using platform::usage_log::ErrorCode;
using platform::usage_log::EventName;
using platform::usage_log::OnDeviceTranslationLogEvent;
using platform::usage_log::SdkLogEvent;

TLVTranslatorLogger::TLVTranslatorLogger(std::shared_ptr<TLVAnalyticsLogging> analyticsLogger)
    : TLVTranslatorLogger(std::move(analyticsLogger), &platform::foundation::SystemUptime) {}

TLVTranslatorLogger::TLVTranslatorLogger(std::shared_ptr<TLVAnalyticsLogging> analyticsLogger,
                                         std::function<double()> systemUptime)
    : analytics_logger_(std::move(analyticsLogger)), system_uptime_(std::move(systemUptime)) {}

OnDeviceTranslationLogEvent TLVTranslatorLogger::translationLogEventWithOptions(
    const TLVTranslatorOptions& options, ErrorCode errorCode, double beginTime,
    bool isColdCall) const {
  double now = system_uptime_();
  // Both times are seconds on the same uptime clock: 500.25 - 500.0 gives 250 ms, and a difference
  // of 0.0009 s gives 0.9, which the cast below cuts to 0.
  double durationMs = (now - beginTime) * TLVNLMillisecondsPerSecond;
  OnDeviceTranslationLogEvent event;
  auto* common = event.mutable_inference_common_log_event();
  // A begin time after now (a caller's mistake) counts as no time at all.
  common->set_duration_ms(durationMs > 0 ? static_cast<uint64_t>(durationMs) : 0);
  common->set_error_code(errorCode);
  common->set_is_cold_call(isColdCall);
  auto* pair = event.mutable_options();
  // A language without a value leaves its field unset, so a reader can tell it from one that was
  // given.
  if (options.sourceLanguage().has_value()) pair->set_source_language(*options.sourceLanguage());
  if (options.targetLanguage().has_value()) pair->set_target_language(*options.targetLanguage());
  return event;
}

void TLVTranslatorLogger::logThrottled(OnDeviceTranslationLogEvent event, EventName name) {
  if (analytics_logger_ == nullptr) return;
  SdkLogEvent logEvent;
  *logEvent.mutable_on_device_translation_log_event() = std::move(event);
  analytics_logger_->logThrottledEvent(std::move(logEvent), name);
}

void TLVTranslatorLogger::logEventWithName(EventName name) {
  if (analytics_logger_ == nullptr) return;
  SdkLogEvent logEvent;
  // The call is made for its effect: it marks the member as present, so the event is recognizable
  // as a translation event although no field in it is set.
  logEvent.mutable_on_device_translation_log_event();
  analytics_logger_->logEvent(std::move(logEvent), name);
}

void TLVTranslatorLogger::logThrottledTranslateEventWithOptions(
    const TLVTranslatorOptions& options, ErrorCode errorCode, double beginTime, bool isColdCall,
    absl::string_view input, std::optional<absl::string_view> output,
    int32_t translateResultStatusCode) {
  OnDeviceTranslationLogEvent event =
      translationLogEventWithOptions(options, errorCode, beginTime, isColdCall);
  // size() counts bytes, not characters, so accented letters count more than once; the cast
  // narrows the size to the 32-bit field.
  event.set_input_length(static_cast<int32_t>(input.size()));
  event.set_output_length(output.has_value() ? static_cast<int32_t>(output->size()) : 0);
  event.set_translate_result_status_code(translateResultStatusCode);
  logThrottled(std::move(event), platform::usage_log::ON_DEVICE_TRANSLATOR_TRANSLATE);
}

void TLVTranslatorLogger::logThrottledDictLoadEventWithOptions(const TLVTranslatorOptions& options,
                                                               ErrorCode errorCode,
                                                               double beginTime, bool isColdCall,
                                                               int32_t dictionaryErrorCode) {
  OnDeviceTranslationLogEvent event =
      translationLogEventWithOptions(options, errorCode, beginTime, isColdCall);
  event.set_load_dictionary_error_code(dictionaryErrorCode);
  logThrottled(std::move(event), platform::usage_log::ON_DEVICE_TRANSLATOR_LOAD);
}

// Uses the same event name as the dictionary-load event, so the two share one throttling window.
// When this status is logged first, a dictionary-load event that follows within 30 seconds is
// dropped by a throttling logger such as TLVNLAnalyticsLogger.
void TLVTranslatorLogger::logThrottledLoadEventWithStatus(Status status) {
  OnDeviceTranslationLogEvent event;
  event.set_status(status);
  logThrottled(std::move(event), platform::usage_log::ON_DEVICE_TRANSLATOR_LOAD);
}

void TLVTranslatorLogger::logThrottledDownloadEventWithStatus(Status status) {
  OnDeviceTranslationLogEvent event;
  event.set_status(status);
  logThrottled(std::move(event), platform::usage_log::ON_DEVICE_TRANSLATOR_DOWNLOAD);
}

// Shares its event name, and so its throttling window, with logThrottledDownloadEventWithStatus:
// of two calls close together, whichever came first is the one that gets through.
void TLVTranslatorLogger::logThrottledDownloadHttpResponseCode(int32_t httpResponseCode,
                                                               Status status) {
  OnDeviceTranslationLogEvent event;
  event.set_download_http_response_code(httpResponseCode);
  event.set_status(status);
  logThrottled(std::move(event), platform::usage_log::ON_DEVICE_TRANSLATOR_DOWNLOAD);
}

void TLVTranslatorLogger::logIsModelDownloadedEvent(bool isDownloaded) {
  // The check is repeated here because this event is not a translation event and so does not pass
  // through logThrottled.
  if (analytics_logger_ == nullptr) return;
  analytics_logger_->logEvent(
      TLVIsModelDownloadedLogEvent(platform::usage_log::BASE_TRANSLATE, isDownloaded),
      platform::usage_log::REMOTE_MODEL_IS_DOWNLOADED);
}

void TLVTranslatorLogger::logDeleteDownloadedModelEvent(bool isSuccessful) {
  if (analytics_logger_ == nullptr) return;
  analytics_logger_->logThrottledEvent(
      TLVDeleteModelLogEvent(platform::usage_log::BASE_TRANSLATE, isSuccessful),
      platform::usage_log::REMOTE_MODEL_DELETE_ON_DEVICE);
}
