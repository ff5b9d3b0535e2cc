/*
 * Creates usage-log clients and the options of the batchers behind them. ForLogSource derives the
 * header and directory from the log source, takes the remaining options from the settings and
 * wraps the shared batcher. The client itself only stamps events and passes them on.
 */
#include "platform/usage_log/usage_log_client.h"

#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "platform/foundation/process_info.h"
#include "platform/usage_log/settings.h"

namespace platform::usage_log {

Batcher::Options SharedBatcherOptions(std::string directory, LogBatch header,
                                      bool uploads_allowed) {
  Batcher::Options options;
  options.directory = std::move(directory);
  options.header = std::move(header);
  options.max_stored_bytes = kDefaultMaxStoredBytes;
  // When uploads are not allowed, both fields keep their defaults. Otherwise they are read once
  // here, so a later StartAutomaticUploads() does not change options already built.
  if (uploads_allowed) {
    options.upload_url = UploadUrlFromEnvironment();
    options.automatic_upload = AutomaticUploadsStarted();
  }
  return options;
}

std::shared_ptr<UsageLogClient> UsageLogClient::ForLogSource(int log_source, bool anonymous) {
  LogBatch header;
  header.set_log_source(log_source);
  Batcher::Options options = SharedBatcherOptions(
      absl::StrCat(CacheDirectory(), "/", kUsageLogDirectoryName, "/", log_source),
      std::move(header), /*uploads_allowed=*/true);
  return std::make_shared<UsageLogClient>(log_source, anonymous, Batcher::Shared(options));
}

UsageLogClient::UsageLogClient(int log_source, bool anonymous, std::shared_ptr<Batcher> batcher)
    : log_source_(log_source), anonymous_(anonymous), batcher_(std::move(batcher)) {}

LogEvent UsageLogClient::NewEvent() const {
  LogEvent event;
  event.set_event_time_ms(absl::ToUnixMillis(absl::Now()));
  // Converts seconds to whole milliseconds; the cast drops the rest, so 12.3456 becomes 12345.
  event.set_event_uptime_ms(static_cast<int64_t>(foundation::SystemUptime() * 1000));
  event.set_anonymous(anonymous_);
  return event;
}

void UsageLogClient::Log(LogEvent event) { batcher_->Add(std::move(event)); }

}  // namespace platform::usage_log
