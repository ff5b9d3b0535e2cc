// Operations on files and directories by name, without opening them: each
// finds the factory that serves the name and hands it the request.
//
//   RETURN_IF_ERROR(file::Exists("/memfile/rules.txt", file::Defaults()));
//   ASSIGN_OR_RETURN(int64_t size, file::GetSize(name, file::Defaults()));
//   RETURN_IF_ERROR(file::RecursivelyCreateDir("/data/a/b", file::Defaults()));
//
// A name that no factory serves gives INVALID_ARGUMENT "FileFactory not
// found for file: " and the name ("... for pattern: " for the matchers);
// every other failure is the factory's own status.
#ifndef TOLVA_FILE_BASE_INTERFACE_PATH_OPERATIONS_H_
#define TOLVA_FILE_BASE_INTERFACE_PATH_OPERATIONS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "file/base/options/file_options.pb.h"
#include "file/base/options/file_stat.h"
#include "file/base/options/stat.pb.h"

class BandwidthLimit;

namespace file {

// OK when the name exists; typically NOT_FOUND when not.
absl::Status Exists(absl::string_view name, const Options& options);

// The stat forms look the factory up by the cleaned name.
absl::Status Stat(absl::string_view name, tech::file::StatProto* out, const Options& options);
absl::StatusOr<tech::file::StatProto> Stat(absl::string_view name, const Options& options);
absl::Status Stat(absl::string_view name, FileStat* out, const Options& options);

// *size is -1 unless the name is a file whose length could be had.
absl::Status GetSize(absl::string_view name, int64_t* size, const Options& options);
absl::StatusOr<int64_t> GetSize(absl::string_view name, const Options& options);

// Opens for reading and closes again. NOT_FOUND comes back as it is; any
// other failure is FAILED_PRECONDITION "File is not readable: ...".
absl::Status Readable(absl::string_view name, const Options& options);

// A factory root is a directory without asking anyone.
absl::Status IsDirectory(absl::string_view name, const Options& options);

absl::Status Delete(absl::string_view name, const Options& options);
// Counts of what stayed: directories, and files plus failed listings.
absl::Status RecursivelyDelete(absl::string_view name, int* undeleted_directories,
                               int* undeleted_files, const Options& options);
absl::Status RecursivelyDelete(absl::string_view name, const Options& options);
// Every match deleted at once.
absl::Status DeleteMatching(absl::string_view pattern, const Options& options);

absl::Status Rename(absl::string_view from, absl::string_view to, const Options& options);

// Copies the bytes of `from` into `to`, which must not exist unless
// options.copy() asks to overwrite or append (then from the source offset
// equal to the destination's size). `limit` may be null.
absl::Status Copy(absl::string_view from, absl::string_view to, BandwidthLimit* limit,
                  const Options& options);

// The empty name and factory roots already exist.
absl::Status CreateDir(absl::string_view name, const Options& options);
// Creates the missing parents too; an existing directory is success, an
// existing file is not.
absl::Status RecursivelyCreateDir(absl::string_view name, const Options& options);

// Appends the matches, sorting only those this call added.
absl::Status Match(absl::string_view pattern, std::vector<std::string>* names,
                   const Options& options);
absl::StatusOr<std::vector<std::string>> Match(absl::string_view pattern,
                                               const Options& options);
absl::Status ForEachMatch(absl::string_view pattern, const Options& options,
                          const std::function<void(absl::string_view, FileStat*, bool*)>& fn);
absl::Status ForEachMatch(
    absl::string_view pattern, const Options& options,
    const std::function<void(absl::string_view, const absl::StatusOr<tech::file::StatProto>&,
                             bool*)>& fn);
// Appends (name, stat) pairs, sorting those this call added by name.
absl::Status MatchAndStat(absl::string_view pattern,
                          std::vector<std::pair<std::string, FileStat>>* pairs,
                          const Options& options);

absl::Status FSStat(absl::string_view name, tech::file::FSStat* out, const Options& options);
absl::StatusOr<tech::file::FSStat> FSStat(absl::string_view name, const Options& options);
absl::Status SetStat(absl::string_view name, tech::file::StatMask mask,
                     const tech::file::StatProto& stat, const Options& options);
absl::Status Snapshot(absl::string_view from, absl::string_view to, const Options& options);
// A directory is FAILED_PRECONDITION.
absl::Status SnapshotFile(absl::string_view from, absl::string_view to, const Options& options);

// Components counted, "." skipped, ".." one back but never below 0.
int CountPathDepth(absl::string_view path);
// Indices grouped by depth, shallowest first, ascending within a group.
void BreadthFirstSplitIndex(absl::Span<const std::string> paths,
                            std::vector<std::vector<int>>* groups);
void BreadthFirstSplit(const std::vector<std::string>& paths,
                       std::vector<std::vector<std::string>>* groups);

}  // namespace file

#endif  // TOLVA_FILE_BASE_INTERFACE_PATH_OPERATIONS_H_
