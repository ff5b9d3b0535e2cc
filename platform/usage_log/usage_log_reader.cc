/*
 * Reads stored batch files back and turns their events into SDK messages or text.
 * ReadStoredBatches walks the two kinds of batch directory and calls ReadBatchDirectory for each
 * subdirectory. The first failure ends the whole read, so callers get either all batches or an
 * error.
 */
#include "platform/usage_log/usage_log_reader.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "absl/strings/str_cat.h"
#include "absl/time/time.h"
#include "platform/usage_log/batch_store.h"
#include "platform/usage_log/settings.h"

namespace platform::usage_log {
namespace fs = std::filesystem;

absl::StatusOr<std::vector<StoredBatch>> ReadBatchDirectory(const std::string& directory) {
  // This store is only listed, never written through, so no useful size bound is needed.
  BatchStore store(directory, /*max_bytes=*/0);
  absl::StatusOr<std::vector<std::string>> files = store.List();
  if (!files.ok()) return files.status();
  std::vector<StoredBatch> batches;
  for (const std::string& file : *files) {
    absl::StatusOr<LogBatch> batch = ReadBatchFile(file);
    if (!batch.ok()) return batch.status();
    batches.push_back({file, *std::move(batch)});
  }
  return batches;
}

absl::StatusOr<std::vector<StoredBatch>> ReadStoredBatches(const std::string& cache_directory) {
  std::vector<StoredBatch> batches;
  for (const char* kind : {kUsageLogDirectoryName, kEventTransportDirectoryName}) {
    fs::path root = fs::path(cache_directory) / kind;
    std::error_code ec;
    // A kind that has no directory yet is skipped, not reported as an error.
    if (!fs::is_directory(root, ec)) continue;
    std::vector<std::string> directories;
    // A failed step sets ec and ends the loop; the check after it tells a broken listing from a
    // finished one.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_directory(ec)) directories.push_back(it->path().string());
    }
    if (ec) return absl::InternalError(absl::StrCat("cannot list ", root.string()));
    // Directory iteration has no fixed order. Sorting compares text, so log source 10 comes before
    // 9.
    std::sort(directories.begin(), directories.end());
    for (const std::string& directory : directories) {
      absl::StatusOr<std::vector<StoredBatch>> found = ReadBatchDirectory(directory);
      if (!found.ok()) return found.status();
      for (StoredBatch& batch : *found) batches.push_back(std::move(batch));
    }
  }
  return batches;
}

std::vector<SdkLogEvent> SdkEventsOf(const std::vector<StoredBatch>& batches) {
  std::vector<SdkLogEvent> events;
  for (const StoredBatch& stored : batches) {
    for (const LogEvent& event : stored.batch.events()) {
      SdkLogEvent sdk_event;
      if (sdk_event.ParseFromString(event.extension())) events.push_back(std::move(sdk_event));
    }
  }
  return events;
}

std::string DescribeEvent(const LogEvent& event) {
  // Three decimals of the second match the millisecond stamp, and the zone must stay UTC to agree
  // with the literal Z.
  std::string line = absl::StrCat(
      absl::FormatTime("%Y-%m-%dT%H:%M:%E3SZ", absl::FromUnixMillis(event.event_time_ms()),
                       absl::UTCTimeZone()),
      event.anonymous() ? " anonymous" : "");
  SdkLogEvent sdk_event;
  // An absent extension reads as an empty string, which may parse as an empty message, so absence
  // is tested first.
  if (!event.has_extension()) return absl::StrCat(line, " (no data)");
  if (!sdk_event.ParseFromString(event.extension())) {
    return absl::StrCat(line, " (", event.extension().size(), " bytes, not an SDK log event)");
  }
  return absl::StrCat(line, " ", sdk_event.ShortDebugString());
}

}  // namespace platform::usage_log
