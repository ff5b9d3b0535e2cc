// The event transport: delivers data events of one mapping identifier to a
// target. Events are batched into files under the cache directory
// ("<cache>/event_transport/<mapping id>/"); they are not uploaded.
//
//   EventTransport transport("715", /*target=*/1000);
//   LogEvent event = transport.NewEvent();
//   event.set_extension(sdk_event.SerializeAsString());  // the data object
//   transport.SendDataEvent(std::move(event));
#ifndef TOLVA_PLATFORM_USAGE_LOG_EVENT_TRANSPORT_H_
#define TOLVA_PLATFORM_USAGE_LOG_EVENT_TRANSPORT_H_

#include <memory>
#include <string>

#include "absl/status/status.h"
#include "platform/usage_log/batcher.h"
#include "platform/usage_log/log_batch.pb.h"

namespace platform::usage_log {

class EventTransport {
 public:
  // A transport over the process-wide batcher of its directory. The mapping
  // identifier names a directory, so it may hold only letters, digits, "-",
  // "_" and "."; other characters are replaced by "_" there. No transformers
  // are applied to events.
  EventTransport(std::string mapping_id, int target);
  // A transport over `batcher` (tests).
  EventTransport(std::string mapping_id, int target, std::shared_ptr<Batcher> batcher);

  const std::string& mapping_id() const { return mapping_id_; }
  int target() const { return target_; }
  const std::shared_ptr<Batcher>& batcher() const { return batcher_; }

  // A new transport event stamped with the current time and uptime.
  LogEvent NewEvent() const;

  // Queues a data event for delivery; thread-safe.
  void SendDataEvent(LogEvent event);

  absl::Status Flush() { return batcher_->Flush(); }

 private:
  const std::string mapping_id_;
  const int target_;
  const std::shared_ptr<Batcher> batcher_;
};

}  // namespace platform::usage_log

#endif  // TOLVA_PLATFORM_USAGE_LOG_EVENT_TRANSPORT_H_
