/*
 * Keeps each batch in its own file and recovers the order from the file names alone, so there is
 * no index to hold in step with the directory. Write serializes before it takes the lock, then
 * writes the file and trims old ones while holding it; Remove takes the same lock. List takes no
 * lock, which is what lets TrimLocked call it with mu_ already held.
 */
#include "platform/usage_log/batch_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "absl/log/log.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "platform/foundation/file_manager.h"

namespace platform::usage_log {
namespace fs = std::filesystem;
namespace {

// Names sort by time of writing; the process id and a counter keep names of
// one microsecond apart.
std::string NewFileName() {
  static std::atomic<uint64_t> counter{0};
  // Padding the time to 20 digits makes string order match numeric order; unpadded, "10" would
  // sort before "9". The counter part wraps from 999999 to 0.
  return absl::StrFormat("%020d-%d-%06d%s", absl::ToUnixMicros(absl::Now()), getpid(),
                         counter.fetch_add(1) % 1000000, kBatchFileSuffix);
}

}  // namespace

BatchStore::BatchStore(std::string directory, int64_t max_bytes)
    : directory_(std::move(directory)), max_bytes_(max_bytes) {}

absl::StatusOr<std::string> BatchStore::Write(const LogBatch& batch) {
  std::string bytes;
  if (!batch.SerializeToString(&bytes)) return absl::InternalError("cannot serialize a batch");
  absl::MutexLock lock(&mu_);
  std::error_code ec;
  fs::create_directories(directory_, ec);
  if (ec) return absl::InternalError(absl::StrCat("cannot create ", directory_, ": ", ec.message()));
  std::string path = absl::StrCat(directory_, "/", NewFileName());
  if (absl::Status status = platform::foundation::FileManager::WriteFileAtomically(path, bytes);
      !status.ok()) {
    return status;
  }
  // The new batch is already on disk here, so a failed trim is only logged and the caller still
  // gets the path.
  if (absl::Status status = TrimLocked(path); !status.ok()) LOG(WARNING) << status;
  return path;
}

absl::StatusOr<std::vector<std::string>> BatchStore::List() const {
  std::vector<std::string> files;
  std::error_code ec;
  if (!fs::exists(directory_, ec)) return files;
  for (fs::directory_iterator it(directory_, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.' || !absl::EndsWith(name, kBatchFileSuffix)) continue;
    if (!it->is_regular_file(ec)) continue;
    files.push_back(it->path().string());
  }
  if (ec) return absl::InternalError(absl::StrCat("cannot list ", directory_, ": ", ec.message()));
  std::sort(files.begin(), files.end());
  return files;
}

absl::Status BatchStore::Remove(const std::string& path) {
  absl::MutexLock lock(&mu_);
  std::error_code ec;
  // A missing path is reported through the return value, not through ec, so removing a file twice
  // still ends in OK.
  fs::remove(path, ec);
  if (ec) return absl::InternalError(absl::StrCat("cannot remove ", path, ": ", ec.message()));
  return absl::OkStatus();
}

absl::Status BatchStore::TrimLocked(const std::string& keep) {
  absl::StatusOr<std::vector<std::string>> files = List();
  if (!files.ok()) return files.status();
  std::vector<int64_t> sizes;
  int64_t total = 0;
  for (const std::string& file : *files) {
    std::error_code ec;
    uintmax_t size = fs::file_size(file, ec);
    // A size that cannot be read counts as 0, which keeps sizes matched to files by index.
    sizes.push_back(ec ? 0 : static_cast<int64_t>(size));
    total += sizes.back();
  }
  // With a bound of 100 and files of 60, 50 and 40 bytes, oldest first, removing the first brings
  // the total from 150 to 90 and the loop stops.
  for (size_t i = 0; i < files->size() && total > max_bytes_; ++i) {
    // The kept file still counts in the total, so a new batch larger than the bound causes every
    // older file to be dropped.
    if ((*files)[i] == keep) continue;
    std::error_code ec;
    if (fs::remove((*files)[i], ec); ec) {
      return absl::InternalError(absl::StrCat("cannot remove ", (*files)[i], ": ", ec.message()));
    }
    total -= sizes[i];
  }
  return absl::OkStatus();
}

absl::StatusOr<LogBatch> ReadBatchFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return absl::NotFoundError(absl::StrCat("cannot open ", path));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  LogBatch batch;
  if (!batch.ParseFromString(bytes.str())) {
    return absl::DataLossError(absl::StrCat("not a log batch: ", path));
  }
  return batch;
}

}  // namespace platform::usage_log
