// The usage-log client: hands events of one log source to the platform,
// which batches them into files under the cache directory
// ("<cache>/usage_log/<log source>/") and, when uploads are on, sends each
// batch with an HTTP POST (settings.h).
//
//   std::shared_ptr<UsageLogClient> client = UsageLogClient::ForLogSource(715, true);
//   LogEvent event = client->NewEvent();
//   event.set_anonymous(true);
//   event.set_extension(sdk_event.SerializeAsString());
//   client->Log(std::move(event));
#ifndef TOLVA_PLATFORM_USAGE_LOG_USAGE_LOG_CLIENT_H_
#define TOLVA_PLATFORM_USAGE_LOG_USAGE_LOG_CLIENT_H_

#include <memory>
#include <string>

#include "absl/status/status.h"
#include "platform/usage_log/batcher.h"
#include "platform/usage_log/log_batch.pb.h"

namespace platform::usage_log {

class UsageLogClient {
 public:
  // A client of `log_source` over the process-wide batcher of its directory,
  // configured from settings.h. `anonymous` marks the events it makes.
  static std::shared_ptr<UsageLogClient> ForLogSource(int log_source, bool anonymous);

  // A client over `batcher` (tests choose directory, bounds and upload URL).
  UsageLogClient(int log_source, bool anonymous, std::shared_ptr<Batcher> batcher);

  int log_source() const { return log_source_; }
  bool anonymous() const { return anonymous_; }
  const std::shared_ptr<Batcher>& batcher() const { return batcher_; }

  // A new event stamped with the current time and uptime and with the
  // client's anonymity.
  LogEvent NewEvent() const;

  // Queues the event for the next batch; thread-safe.
  void Log(LogEvent event);

  // Writes the pending events now.
  absl::Status Flush() { return batcher_->Flush(); }

 private:
  const int log_source_;
  const bool anonymous_;
  const std::shared_ptr<Batcher> batcher_;
};

// Options of the process-wide batcher for `directory` with `header`, from
// settings.h.
Batcher::Options SharedBatcherOptions(std::string directory, LogBatch header,
                                      bool uploads_allowed);

}  // namespace platform::usage_log

#endif  // TOLVA_PLATFORM_USAGE_LOG_USAGE_LOG_CLIENT_H_
