/*
 * Maps a mapping identifier to a directory and passes events to the process-wide batcher of that
 * directory. The transport has no queue of its own, so transports whose identifiers give the same
 * directory name feed the same batcher.
 */
#include "platform/usage_log/event_transport.h"

#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "platform/foundation/process_info.h"
#include "platform/usage_log/settings.h"
#include "platform/usage_log/usage_log_client.h"

namespace platform::usage_log {
namespace {

// The mapping identifier as one safe path component.
std::string DirectoryName(const std::string& mapping_id) {
  std::string name = mapping_id;
  for (char& c : name) {
    if (!absl::ascii_isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') {
      c = '_';
    }
  }
  // Dots pass the loop above, so "." and ".." are caught here and become "_." and "_..", and an
  // empty name becomes "_". Otherwise the path would point at the transport's root directory or
  // its parent.
  if (name.empty() || name == "." || name == "..") name = absl::StrCat("_", name);
  return name;
}

std::shared_ptr<Batcher> SharedBatcher(const std::string& mapping_id, int target) {
  LogBatch header;
  header.set_mapping_id(mapping_id);
  header.set_target(target);
  return Batcher::Shared(SharedBatcherOptions(
      absl::StrCat(CacheDirectory(), "/", kEventTransportDirectoryName, "/",
                   DirectoryName(mapping_id)),
      std::move(header), /*uploads_allowed=*/false));
}

}  // namespace

// The identifier is copied, not moved, because the same call uses it twice and the order in which
// arguments are evaluated is unspecified.
EventTransport::EventTransport(std::string mapping_id, int target)
    : EventTransport(mapping_id, target, SharedBatcher(mapping_id, target)) {}

EventTransport::EventTransport(std::string mapping_id, int target,
                               std::shared_ptr<Batcher> batcher)
    : mapping_id_(std::move(mapping_id)), target_(target), batcher_(std::move(batcher)) {}

LogEvent EventTransport::NewEvent() const {
  LogEvent event;
  event.set_event_time_ms(absl::ToUnixMillis(absl::Now()));
  // Scaled before the cast, so milliseconds survive: 12.3456 becomes 12345, not 12000.
  event.set_event_uptime_ms(static_cast<int64_t>(foundation::SystemUptime() * 1000));
  return event;
}

void EventTransport::SendDataEvent(LogEvent event) { batcher_->Add(std::move(event)); }

}  // namespace platform::usage_log
