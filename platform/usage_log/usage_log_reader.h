// Reads back what the usage-log client and the event transport stored, for
// tests and for the tolva-usage-log tool.
//
//   absl::StatusOr<std::vector<StoredBatch>> batches =
//       ReadStoredBatches(CacheDirectory());
//   for (const StoredBatch& stored : *batches)
//     for (const LogEvent& event : stored.batch.events())
//       std::cout << DescribeEvent(event) << "\n";
#ifndef TOLVA_PLATFORM_USAGE_LOG_USAGE_LOG_READER_H_
#define TOLVA_PLATFORM_USAGE_LOG_USAGE_LOG_READER_H_

#include <optional>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "platform/usage_log/log_batch.pb.h"
#include "platform/usage_log/sdk_log_event.pb.h"

namespace platform::usage_log {

struct StoredBatch {
  std::string path;
  LogBatch batch;
};

// The batches under `cache_directory`: every log source of "usage_log/" and
// every mapping identifier of "event_transport/", each directory's oldest
// first. A file that cannot be decoded is an error.
absl::StatusOr<std::vector<StoredBatch>> ReadStoredBatches(const std::string& cache_directory);

// The batches of one batch directory, oldest first.
absl::StatusOr<std::vector<StoredBatch>> ReadBatchDirectory(const std::string& directory);

// The events of the batches, decoded as SDK log events, in order; events
// whose extension is not one are left out.
std::vector<SdkLogEvent> SdkEventsOf(const std::vector<StoredBatch>& batches);

// One line: the time, the anonymity and the decoded SDK event in text form
// (or the size of an extension that does not decode).
std::string DescribeEvent(const LogEvent& event);

}  // namespace platform::usage_log

#endif  // TOLVA_PLATFORM_USAGE_LOG_USAGE_LOG_READER_H_
