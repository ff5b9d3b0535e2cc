// Backend: how the model-file storage reaches one kind of file (one URI
// scheme). A backend supplies the primitive operations; FilesExist,
// RecursivelyCreateDirectory, DeleteRecursively and IsDirectory are built
// here on top of them, so every backend gets them.
//
//   absl::StatusOr<FileStatistics> stat = backend.Stat(uri);
//   if (stat.ok() && stat->is_directory) ...
//
// Backends hold no per-call state and may be used from several threads at
// once; what they open belongs to the caller.
#ifndef TOLVA_MOBSTORE_FILE_BACKEND_H_
#define TOLVA_MOBSTORE_FILE_BACKEND_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "absl/functional/function_ref.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/types/span.h"
#include "mobstore/file/stream.h"
#include "search/common/ostrand_uri/uri.h"

namespace mobstore {

struct FileStatistics {
  uint64_t size = 0;
  // Last modification, whole seconds, in nanoseconds since the Unix epoch.
  int64_t mtime_nanos = 0;
  bool is_directory = false;
};

class Backend {
 public:
  using Uri = search_common::ostrand_uri::Uri;

  virtual absl::StatusOr<std::unique_ptr<InputStream>> OpenForRead(const Uri& uri) const = 0;
  virtual absl::StatusOr<std::unique_ptr<RandomAccessFile>> OpenForRandomRead(
      const Uri& uri) const = 0;
  // Creates or truncates.
  virtual absl::StatusOr<std::unique_ptr<OutputStream>> OpenForWrite(const Uri& uri) const = 0;
  virtual absl::StatusOr<std::unique_ptr<OutputStream>> OpenForAppend(const Uri& uri) const = 0;
  virtual absl::StatusOr<std::unique_ptr<ReadOnlyMemoryRegion>> OpenForReadOnlyMemoryMap(
      const Uri& uri) const = 0;
  // A descriptor open for reading; the caller closes it.
  virtual absl::StatusOr<int> OpenForReadOnlyFileDescriptor(const Uri& uri) const = 0;
  virtual absl::Status FileExists(const Uri& uri) const = 0;
  // False unless every URI exists. With `statuses`, every URI is tried and
  // one status per URI is appended; without, the first absent one stops.
  virtual bool FilesExist(absl::Span<const Uri> uris, std::vector<absl::Status>* statuses) const;
  virtual absl::StatusOr<std::vector<Uri>> GetChildren(const Uri& uri) const = 0;
  virtual absl::StatusOr<FileStatistics> Stat(const Uri& uri) const = 0;
  virtual absl::Status DeleteFile(const Uri& uri) const = 0;
  // One level.
  virtual absl::Status CreateDirectory(const Uri& uri) const = 0;
  // Creates every missing level, root first; tolerates a concurrent creator.
  virtual absl::Status RecursivelyCreateDirectory(const Uri& uri) const;
  // An empty directory.
  virtual absl::Status DeleteDirectory(const Uri& uri) const = 0;
  // Deletes a file, or a directory tree breadth-first, going on past errors.
  // The counters (never null) tell how many files and directories were left;
  // the first error is returned.
  virtual absl::Status DeleteRecursively(const Uri& uri, int64_t* undeleted_files,
                                         int64_t* undeleted_dirs) const;
  virtual absl::StatusOr<uint64_t> GetFileSize(const Uri& uri) const = 0;
  virtual absl::Status RenameFile(const Uri& from, const Uri& to) const = 0;
  // OK for a directory, FAILED_PRECONDITION "Not a directory" otherwise.
  virtual absl::Status IsDirectory(const Uri& uri) const;
  virtual ~Backend() = default;

 protected:
  // The walk of DeleteRecursively. `is_directory` says which entries to
  // enter: OK for a directory, FAILED_PRECONDITION for an entry to delete as
  // a file; other errors are entered (they surface from GetChildren).
  absl::Status DeleteTree(const Uri& uri, int64_t* undeleted_files, int64_t* undeleted_dirs,
                          absl::FunctionRef<absl::Status(const Uri&)> is_directory) const;
};

}  // namespace mobstore

#endif  // TOLVA_MOBSTORE_FILE_BACKEND_H_
