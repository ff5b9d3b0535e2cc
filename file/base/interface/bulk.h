// One file operation over a list of names: every name gets its own status,
// in the caller's order. Names are grouped by the factory that serves them
// and each group goes to that factory's bulk operation; a name that no
// factory serves runs the single-name operation alone.
//
//   std::vector<absl::Status> statuses;
//   std::vector<FileStat> stats;
//   absl::Status first = file::bulk::Stat(names, &statuses, &stats, file::Defaults());
//
// Every operation sizes `statuses` (null: a private vector) and its other
// outputs to the list and returns the first per-name failure, else the
// first failure a factory reported for its group, else OK.
#ifndef TOLVA_FILE_BASE_INTERFACE_BULK_H_
#define TOLVA_FILE_BASE_INTERFACE_BULK_H_

#include <functional>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "file/base/options/file_options.pb.h"
#include "file/base/options/file_stat.h"
#include "file/base/options/stat.pb.h"

class File;

namespace file {

// Sets the calling thread's file user name for the scope.
class ScopedFileCurrentThreadUserNameOverride {
 public:
  explicit ScopedFileCurrentThreadUserNameOverride(absl::string_view name);
  ~ScopedFileCurrentThreadUserNameOverride();
  ScopedFileCurrentThreadUserNameOverride(const ScopedFileCurrentThreadUserNameOverride&) = delete;
  ScopedFileCurrentThreadUserNameOverride& operator=(
      const ScopedFileCurrentThreadUserNameOverride&) = delete;

 private:
  std::string saved_;
};

namespace bulk {

absl::Status Stat(const std::vector<std::string>& names, std::vector<absl::Status>* statuses,
                  std::vector<FileStat>* stats, const Options& options);
// Stat without asking for any field. The first failure other than
// not-found, else the last not-found, else OK.
absl::Status Exists(const std::vector<std::string>& names, std::vector<absl::Status>* statuses,
                    const Options& options);
absl::Status Delete(const std::vector<std::string>& names, std::vector<absl::Status>* statuses,
                    const Options& options);
absl::Status Open(const std::vector<std::string>& names, absl::string_view mode,
                  std::vector<absl::Status>* statuses, std::vector<File*>* files,
                  const Options& options);
// Grouped by the factory of each source. Lists of different lengths rename
// nothing and give every name the same INVALID_ARGUMENT.
absl::Status Rename(const std::vector<std::string>& srcs, const std::vector<std::string>& dests,
                    std::vector<absl::Status>* statuses, const Options& options);
absl::Status SetStat(const std::vector<std::string>& names, tech::file::StatMask mask,
                     const tech::file::StatProto& stat, std::vector<absl::Status>* statuses,
                     const Options& options);

// Runs fn(i) for every index of `statuses` concurrently, each in a fiber
// carrying the caller's file user name, and stores its status there. Past
// 100 indices a fixed set of 100 fibers takes them from a channel; once the
// context's deadline passes (or the caller is cancelled) every index not yet
// handed out gets DeadlineExceeded (Cancelled) "BulkRunN". Returns the first
// failure in index order.
absl::Status BulkRunN(std::vector<absl::Status>* statuses,
                      const std::function<absl::Status(int)>& fn);

// INVALID_ARGUMENT naming both counts when they differ.
absl::Status RenameLengthCheck(size_t srcs, size_t dests);

}  // namespace bulk
}  // namespace file

#endif  // TOLVA_FILE_BASE_INTERFACE_BULK_H_
