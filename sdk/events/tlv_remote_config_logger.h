// Usage events of remote configuration and installation identifiers: each
// step opens a log-event context, records the error types it meets and
// finishes the context at its end, which logs the step's event and passes
// its errors up to the enclosing step's context.
//
//   auto logger = std::make_shared<TLVRemoteConfigLogger>(analyticsLogger);
//   auto update = logger->eventContextForRemoteConfigFetch();
//   auto fetch = logger->eventContextForRemoteConfigServiceFetchWithBaseEventContext(update);
//   fetch->addErrorOfType(platform::usage_log::RemoteConfigLogEvent::RPC_ERROR);
//   fetch->finish();   // logs event 281; `update` now holds the error too
//   update->finish();  // logs event 271
#ifndef TOLVA_SDK_EVENTS_TLV_REMOTE_CONFIG_LOGGER_H_
#define TOLVA_SDK_EVENTS_TLV_REMOTE_CONFIG_LOGGER_H_

#include <functional>
#include <memory>
#include <optional>

#include "platform/usage_log/sdk_log_event.pb.h"
#include "sdk/events/tlv_analytics_logging.h"

class TLVRemoteConfigLogger;

// Not locked: one step uses a context at a time.
class TLVRemoteConfigLogEventContext {
 public:
  using ErrorType = platform::usage_log::RemoteConfigLogEvent::ErrorType;

  // initWithBaseEventContext:beginTime:eventName:logger: — an empty record.
  TLVRemoteConfigLogEventContext(std::shared_ptr<TLVRemoteConfigLogEventContext> baseEventContext,
                                 double beginTime, platform::usage_log::EventName eventName,
                                 std::shared_ptr<TLVRemoteConfigLogger> logger);

  const std::shared_ptr<TLVRemoteConfigLogEventContext>& baseEventContext() const {
    return base_;
  }
  double beginTime() const { return begin_time_; }
  platform::usage_log::EventName eventName() const { return event_name_; }
  // The record; none once the context is finished.
  const std::optional<platform::usage_log::RemoteConfigLogEvent>& logRecord() const {
    return record_;
  }

  // Appends to the unhandled errors.
  void addErrorOfType(ErrorType errorType);
  // Moves the unhandled errors, in order, to the end of the partially
  // handled (or handled) errors.
  void markUnhandledErrorsAsPartiallyHandled();
  void markUnhandledErrorsAsHandled();
  void setHTTPResponseCode(int code);
  // Appends each of the other context's lists to this context's list of the
  // same kind.
  void addErrorsFromLogEventContext(const TLVRemoteConfigLogEventContext& other);
  // Passes the errors to the base context, logs the event and drops the
  // record; later calls do nothing.
  void finish();

 private:
  const std::shared_ptr<TLVRemoteConfigLogEventContext> base_;
  const double begin_time_;
  const platform::usage_log::EventName event_name_;
  const std::shared_ptr<TLVRemoteConfigLogger> logger_;
  std::optional<platform::usage_log::RemoteConfigLogEvent> record_;
};

class TLVRemoteConfigLogger : public std::enable_shared_from_this<TLVRemoteConfigLogger> {
 public:
  using Context = std::shared_ptr<TLVRemoteConfigLogEventContext>;

  // initWithAnalyticsLogger: — times are seconds of system uptime.
  explicit TLVRemoteConfigLogger(std::shared_ptr<TLVAnalyticsLogging> analyticsLogger);
  // With another clock of seconds of uptime (tests).
  TLVRemoteConfigLogger(std::shared_ptr<TLVAnalyticsLogging> analyticsLogger,
                        std::function<double()> systemUptime);

  const std::shared_ptr<TLVAnalyticsLogging>& analyticsLogger() const { return analytics_logger_; }

  // A context beginning now. The logger must be owned by a shared_ptr.
  Context eventContextForEventName(platform::usage_log::EventName eventName,
                                   Context baseEventContext);
  Context eventContextForRemoteConfigFetch();                                         // 271
  Context eventContextForRemoteConfigActivate();                                      // 272
  Context eventContextForRemoteConfigServiceFetchWithBaseEventContext(Context base);  // 281
  Context eventContextForInstallationIDInitWithBaseEventContext(Context base);        // 291
  Context eventContextForInstallationIDRegisterNewIDWithBaseEventContext(Context base);  // 292
  Context eventContextForInstallationIDRefreshTemporaryTokenWithBaseEventContext(
      Context base);                                                                  // 293
  Context eventContextForInstallationIDQKVCreateInstallationWithBaseEventContext(
      Context base);                                                                  // 301
  Context eventContextForInstallationIDQKVGenerateAuthTokenWithBaseEventContext(
      Context base);                                                                  // 302

  // Sets the record's duration since `beginTime` in whole milliseconds and
  // logs it, unthrottled, as the remote-configuration member of a new SDK log
  // event.
  void logEvent(platform::usage_log::RemoteConfigLogEvent record,
                platform::usage_log::EventName eventName, double beginTime);

 private:
  const std::shared_ptr<TLVAnalyticsLogging> analytics_logger_;
  const std::function<double()> system_uptime_;
};

#endif  // TOLVA_SDK_EVENTS_TLV_REMOTE_CONFIG_LOGGER_H_
