// A directory of batch files: each file holds one serialized LogBatch. New
// files are written atomically, their names sort oldest first, and the
// directory is kept within a size bound by dropping the oldest files.
//
//   BatchStore store("/caches/usage_log/715", /*max_bytes=*/1 << 20);
//   absl::StatusOr<std::string> path = store.Write(batch);
//   for (const std::string& file : *store.List()) { ... }
//
// One store object per directory; its methods are thread-safe.
#ifndef TOLVA_PLATFORM_USAGE_LOG_BATCH_STORE_H_
#define TOLVA_PLATFORM_USAGE_LOG_BATCH_STORE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/synchronization/mutex.h"
#include "platform/usage_log/log_batch.pb.h"

namespace platform::usage_log {

// File names of batches end with this.
inline constexpr char kBatchFileSuffix[] = ".batch";

class BatchStore {
 public:
  BatchStore(std::string directory, int64_t max_bytes);
  BatchStore(const BatchStore&) = delete;
  BatchStore& operator=(const BatchStore&) = delete;

  const std::string& directory() const { return directory_; }
  int64_t max_bytes() const { return max_bytes_; }

  // Writes `batch` as a new file, creating the directory when needed, then
  // drops the oldest files while the directory holds more than max_bytes
  // (the new file itself is always kept). Returns the new file's path.
  absl::StatusOr<std::string> Write(const LogBatch& batch);

  // Paths of the batch files, oldest first. An absent directory has none.
  absl::StatusOr<std::vector<std::string>> List() const;

  // Removes one batch file (after its upload); a file already gone is fine.
  absl::Status Remove(const std::string& path);

 private:
  absl::Status TrimLocked(const std::string& keep) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_);

  const std::string directory_;
  const int64_t max_bytes_;
  absl::Mutex mu_;
};

// Reads and decodes one batch file.
absl::StatusOr<LogBatch> ReadBatchFile(const std::string& path);

}  // namespace platform::usage_log

#endif  // TOLVA_PLATFORM_USAGE_LOG_BATCH_STORE_H_
