/*
 * Collects the errors, HTTP code and timing of one step of work and turns them into one usage
 * event. A factory method of the logger stamps the current uptime into a new context, the step
 * then edits the context's optional record, and finish() copies the errors to the base context and
 * hands the record back to the logger's logEvent. The emptied optional is the finished state,
 * which the mutators check before they touch the record. Nested steps must finish from the
 * innermost outwards, because errors passed to a base that has already finished are dropped.
 */
#include "sdk/events/tlv_remote_config_logger.h"

#include "platform/foundation/process_info.h"

using platform::usage_log::EventName;
using platform::usage_log::RemoteConfigLogEvent;
using platform::usage_log::SdkLogEvent;

namespace {

// The two lists must be different objects: adding to the list being iterated could reallocate it
// under the loop.
void Append(const google::protobuf::RepeatedField<int>& from,
            google::protobuf::RepeatedField<int>* to) {
  for (int value : from) to->Add(value);
}

}  // namespace

// The record starts engaged, which marks the context as open. The context shares ownership of its
// base and its logger, so both live at least as long as it does.
TLVRemoteConfigLogEventContext::TLVRemoteConfigLogEventContext(
    std::shared_ptr<TLVRemoteConfigLogEventContext> baseEventContext, double beginTime,
    EventName eventName, std::shared_ptr<TLVRemoteConfigLogger> logger)
    : base_(std::move(baseEventContext)),
      begin_time_(beginTime),
      event_name_(eventName),
      logger_(std::move(logger)),
      record_(RemoteConfigLogEvent()) {}

void TLVRemoteConfigLogEventContext::addErrorOfType(ErrorType errorType) {
  if (record_.has_value()) record_->add_unhandled_errors(errorType);
}

void TLVRemoteConfigLogEventContext::markUnhandledErrorsAsPartiallyHandled() {
  if (!record_.has_value()) return;
  // The copy has to come before the clear, which would otherwise discard the errors. Errors added
  // after this call start a new unhandled list.
  Append(record_->unhandled_errors(), record_->mutable_partially_handled_errors());
  record_->clear_unhandled_errors();
}

void TLVRemoteConfigLogEventContext::markUnhandledErrorsAsHandled() {
  if (!record_.has_value()) return;
  Append(record_->unhandled_errors(), record_->mutable_handled_errors());
  record_->clear_unhandled_errors();
}

void TLVRemoteConfigLogEventContext::setHTTPResponseCode(int code) {
  if (record_.has_value()) record_->set_http_response_code(code);
}

void TLVRemoteConfigLogEventContext::addErrorsFromLogEventContext(
    const TLVRemoteConfigLogEventContext& other) {
  // A finished context on either side makes this a no-op. The identity check keeps Append from
  // growing the list it is reading.
  if (!record_.has_value() || !other.record_.has_value() || &other == this) return;
  Append(other.record_->unhandled_errors(), record_->mutable_unhandled_errors());
  Append(other.record_->partially_handled_errors(), record_->mutable_partially_handled_errors());
  Append(other.record_->handled_errors(), record_->mutable_handled_errors());
}

void TLVRemoteConfigLogEventContext::finish() {
  if (!record_.has_value()) return;
  // The base is served first because it reads this record, and the next statement moves the record
  // away.
  if (base_ != nullptr) base_->addErrorsFromLogEventContext(*this);
  if (logger_ != nullptr) logger_->logEvent(*std::move(record_), event_name_, begin_time_);
  // Moving out of an optional leaves it engaged, so without this reset a second finish() would log
  // again.
  record_.reset();
}

TLVRemoteConfigLogger::TLVRemoteConfigLogger(std::shared_ptr<TLVAnalyticsLogging> analyticsLogger)
    : TLVRemoteConfigLogger(std::move(analyticsLogger), &platform::foundation::SystemUptime) {}

TLVRemoteConfigLogger::TLVRemoteConfigLogger(std::shared_ptr<TLVAnalyticsLogging> analyticsLogger,
                                             std::function<double()> systemUptime)
    : analytics_logger_(std::move(analyticsLogger)), system_uptime_(std::move(systemUptime)) {}

TLVRemoteConfigLogger::Context TLVRemoteConfigLogger::eventContextForEventName(
    EventName eventName, Context baseEventContext) {
  // shared_from_this() throws std::bad_weak_ptr when no shared_ptr owns the logger. The resulting
  // reference keeps the logger alive until the context is gone.
  return std::make_shared<TLVRemoteConfigLogEventContext>(
      std::move(baseEventContext), system_uptime_(), eventName, shared_from_this());
}

TLVRemoteConfigLogger::Context TLVRemoteConfigLogger::eventContextForRemoteConfigFetch() {
  return eventContextForEventName(platform::usage_log::REMOTE_CONFIG_FETCH, nullptr);
}

TLVRemoteConfigLogger::Context TLVRemoteConfigLogger::eventContextForRemoteConfigActivate() {
  return eventContextForEventName(platform::usage_log::REMOTE_CONFIG_ACTIVATE, nullptr);
}

TLVRemoteConfigLogger::Context
TLVRemoteConfigLogger::eventContextForRemoteConfigServiceFetchWithBaseEventContext(Context base) {
  return eventContextForEventName(platform::usage_log::REMOTE_CONFIG_SERVICE_FETCH,
                                  std::move(base));
}

TLVRemoteConfigLogger::Context
TLVRemoteConfigLogger::eventContextForInstallationIDInitWithBaseEventContext(Context base) {
  return eventContextForEventName(platform::usage_log::INSTALLATION_ID_INIT, std::move(base));
}

TLVRemoteConfigLogger::Context
TLVRemoteConfigLogger::eventContextForInstallationIDRegisterNewIDWithBaseEventContext(
    Context base) {
  return eventContextForEventName(platform::usage_log::INSTALLATION_ID_REGISTER_NEW_ID,
                                  std::move(base));
}

TLVRemoteConfigLogger::Context
TLVRemoteConfigLogger::eventContextForInstallationIDRefreshTemporaryTokenWithBaseEventContext(
    Context base) {
  return eventContextForEventName(platform::usage_log::INSTALLATION_ID_REFRESH_TEMPORARY_TOKEN,
                                  std::move(base));
}

TLVRemoteConfigLogger::Context
TLVRemoteConfigLogger::eventContextForInstallationIDQKVCreateInstallationWithBaseEventContext(
    Context base) {
  return eventContextForEventName(platform::usage_log::INSTALLATION_ID_QKV_CREATE_INSTALLATION,
                                  std::move(base));
}

TLVRemoteConfigLogger::Context
TLVRemoteConfigLogger::eventContextForInstallationIDQKVGenerateAuthTokenWithBaseEventContext(
    Context base) {
  return eventContextForEventName(platform::usage_log::INSTALLATION_ID_QKV_GENERATE_AUTH_TOKEN,
                                  std::move(base));
}

void TLVRemoteConfigLogger::logEvent(RemoteConfigLogEvent record, EventName eventName,
                                     double beginTime) {
  // Begun at 10.0 and finished at 10.25, a step gives 0.25 * 1000 = 250 ms.
  double durationMs = (system_uptime_() - beginTime) * 1000.0;
  // A negative difference becomes 0, since converting a negative double to an unsigned integer is
  // undefined.
  record.set_duration_ms(durationMs > 0 ? static_cast<uint64_t>(durationMs) : 0);
  if (analytics_logger_ == nullptr) return;
  SdkLogEvent event;
  *event.mutable_remote_config_log_event() = std::move(record);
  analytics_logger_->logEvent(std::move(event), eventName);
}
