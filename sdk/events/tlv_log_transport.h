// The channels by which SDK usage events leave the SDK, each with one
// operation, transportLogEvent(): the usage-log client (TLVUsageLogTransport),
// the event transport (TLVTramlogTransport), and both at once
// (TLVSplitTransport).
//
//   auto transport = std::make_shared<TLVSplitTransport>(TLVContext::defaultContext());
//   transport->transportLogEvent(event);  // one copy to each channel
#ifndef TOLVA_SDK_EVENTS_TLV_LOG_TRANSPORT_H_
#define TOLVA_SDK_EVENTS_TLV_LOG_TRANSPORT_H_

#include <functional>
#include <memory>

#include "platform/usage_log/event_transport.h"
#include "platform/usage_log/sdk_log_event.pb.h"
#include "platform/usage_log/usage_log_client.h"
#include "sdk/core/tlv_context.h"

// The log source of the SDK's usage-log clients, and the mapping identifier
// and target of its event transport.
inline constexpr int TLVUsageLogSource = 715;
inline constexpr int TLVTramlogTarget = 1000;

// Once per process: the usage-log and experiment-flag clients keep their
// files in the application's caches directory, and automatic uploads start.
void TLVSetUpThirdPartyLogging();

class TLVLogTransport {
 public:
  virtual ~TLVLogTransport() = default;

  // Sends the event on; the caller's event is not changed. Any thread.
  virtual void transportLogEvent(const platform::usage_log::SdkLogEvent& event) = 0;

  // The transport's class name, part of the key of language-processing
  // loggers.
  virtual const char* className() const = 0;
};

class TLVUsageLogTransport : public TLVLogTransport {
 public:
  using LoggerCreationBlock =
      std::function<std::shared_ptr<platform::usage_log::UsageLogClient>()>;

  // usageLogTransportForContext: — with a client of log source 715 that logs
  // anonymously.
  static std::shared_ptr<TLVUsageLogTransport> usageLogTransportForContext(
      const std::shared_ptr<TLVContext>& context);
  // usageLogTransportForContext:loggerCreationBlock: — the instance of the
  // context's name; `loggerCreationBlock` runs only when one is made. Null
  // without a context.
  static std::shared_ptr<TLVUsageLogTransport> usageLogTransportForContext(
      const std::shared_ptr<TLVContext>& context, const LoggerCreationBlock& loggerCreationBlock);
  static void clearAllInstances();

  // initWithUsageLogClient:
  explicit TLVUsageLogTransport(std::shared_ptr<platform::usage_log::UsageLogClient> client);

  const std::shared_ptr<platform::usage_log::UsageLogClient>& usageLogClient() const {
    return client_;
  }

  void transportLogEvent(const platform::usage_log::SdkLogEvent& event) override;
  const char* className() const override { return "TLVUsageLogTransport"; }

 private:
  const std::shared_ptr<platform::usage_log::UsageLogClient> client_;
};

class TLVTramlogTransport : public TLVLogTransport {
 public:
  // A transport over a new event transport with the mapping identifier
  // "715" and the target 1000.
  static std::shared_ptr<TLVTramlogTransport> defaultTransport();

  // initWithTransport:
  explicit TLVTramlogTransport(std::shared_ptr<platform::usage_log::EventTransport> transport);

  const std::shared_ptr<platform::usage_log::EventTransport>& transport() const {
    return transport_;
  }

  // Sends the event's wire form as a data event.
  void transportLogEvent(const platform::usage_log::SdkLogEvent& event) override;
  const char* className() const override { return "TLVTramlogTransport"; }

 private:
  const std::shared_ptr<platform::usage_log::EventTransport> transport_;
};

class TLVSplitTransport : public TLVLogTransport {
 public:
  // initWithContext: — the usage-log transport of the context and the
  // default Tramlog transport.
  explicit TLVSplitTransport(const std::shared_ptr<TLVContext>& context);
  // initWithUsageLogTransport:tramlogTransport:
  TLVSplitTransport(std::shared_ptr<TLVLogTransport> usageLogTransport,
                    std::shared_ptr<TLVLogTransport> tramlogTransport);

  // One copy with the usage-log-client flag true to the usage-log transport,
  // one with it false to the Tramlog transport.
  void transportLogEvent(const platform::usage_log::SdkLogEvent& event) override;
  const char* className() const override { return "TLVSplitTransport"; }

 private:
  const std::shared_ptr<TLVLogTransport> usage_log_transport_;
  const std::shared_ptr<TLVLogTransport> tramlog_transport_;
};

#endif  // TOLVA_SDK_EVENTS_TLV_LOG_TRANSPORT_H_
