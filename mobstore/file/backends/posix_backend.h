// PosixBackend: serves "file" URIs from the local file system. The path of a
// URI is CleanPath(uri.Path()); authority, query and fragment play no part.
//
//   PosixBackend backend;
//   absl::StatusOr<std::unique_ptr<ReadOnlyMemoryRegion>> model =
//       backend.OpenForReadOnlyMemoryMap(*Uri::Parse("file:/models/a.bin"));
//
// Memory maps are private and read-only and keep no descriptor. Failed
// system calls become IOError statuses, mostly named by the URI's text.
// Stateless: any number of threads may use one backend.
#ifndef TOLVA_MOBSTORE_FILE_BACKENDS_POSIX_BACKEND_H_
#define TOLVA_MOBSTORE_FILE_BACKENDS_POSIX_BACKEND_H_

#include <memory>
#include <vector>

#include "absl/strings/string_view.h"
#include "mobstore/file/backend.h"

namespace mobstore {
namespace backends {

class PosixBackend : public Backend {
 public:
  static constexpr absl::string_view kDefaultName = "file";

  absl::StatusOr<std::unique_ptr<InputStream>> OpenForRead(const Uri& uri) const override;
  absl::StatusOr<std::unique_ptr<RandomAccessFile>> OpenForRandomRead(
      const Uri& uri) const override;
  absl::StatusOr<std::unique_ptr<OutputStream>> OpenForWrite(const Uri& uri) const override;
  absl::StatusOr<std::unique_ptr<OutputStream>> OpenForAppend(const Uri& uri) const override;
  absl::StatusOr<std::unique_ptr<ReadOnlyMemoryRegion>> OpenForReadOnlyMemoryMap(
      const Uri& uri) const override;
  absl::StatusOr<int> OpenForReadOnlyFileDescriptor(const Uri& uri) const override;
  // NOT_FOUND "URI not found" for any failure of access().
  absl::Status FileExists(const Uri& uri) const override;
  // Unsorted; "." and ".." left out.
  absl::StatusOr<std::vector<Uri>> GetChildren(const Uri& uri) const override;
  absl::StatusOr<FileStatistics> Stat(const Uri& uri) const override;
  absl::Status DeleteFile(const Uri& uri) const override;
  absl::Status CreateDirectory(const Uri& uri) const override;  // mode 0755
  absl::Status DeleteDirectory(const Uri& uri) const override;
  // Symbolic links are deleted as links, never followed: nothing outside
  // the tree is touched.
  absl::Status DeleteRecursively(const Uri& uri, int64_t* undeleted_files,
                                 int64_t* undeleted_dirs) const override;
  absl::StatusOr<uint64_t> GetFileSize(const Uri& uri) const override;
  absl::Status RenameFile(const Uri& from, const Uri& to) const override;
};

}  // namespace backends
}  // namespace mobstore

#endif  // TOLVA_MOBSTORE_FILE_BACKENDS_POSIX_BACKEND_H_
