// FileDescriptorBackend: serves "fd:N" URIs, which name a descriptor that is
// already open. Every stream reads or writes through a duplicate of N (so it
// shares N's file position); N itself is never closed. Existence, listing,
// deletion and directories are UNIMPLEMENTED (NullBackend).
//
//   FileDescriptorBackend backend;
//   auto region = backend.OpenForReadOnlyMemoryMap(*Uri::Parse("fd:7"));
#ifndef TOLVA_MOBSTORE_FILE_BACKENDS_FILE_DESCRIPTOR_BACKEND_H_
#define TOLVA_MOBSTORE_FILE_BACKENDS_FILE_DESCRIPTOR_BACKEND_H_

#include <memory>

#include "absl/strings/string_view.h"
#include "mobstore/file/null_backend.h"

namespace mobstore {
namespace backends {

class FileDescriptorBackend : public NullBackend {
 public:
  static constexpr absl::string_view kDefaultName = "fd";

  absl::StatusOr<std::unique_ptr<InputStream>> OpenForRead(const Uri& uri) const override;
  absl::StatusOr<std::unique_ptr<RandomAccessFile>> OpenForRandomRead(
      const Uri& uri) const override;
  // Does not truncate: writing starts at N's current position.
  absl::StatusOr<std::unique_ptr<OutputStream>> OpenForWrite(const Uri& uri) const override;
  absl::StatusOr<std::unique_ptr<OutputStream>> OpenForAppend(const Uri& uri) const override;
  // Maps the whole file behind N; the region keeps no descriptor.
  absl::StatusOr<std::unique_ptr<ReadOnlyMemoryRegion>> OpenForReadOnlyMemoryMap(
      const Uri& uri) const override;
  // A duplicate of N, owned by the caller.
  absl::StatusOr<int> OpenForReadOnlyFileDescriptor(const Uri& uri) const override;
  absl::StatusOr<FileStatistics> Stat(const Uri& uri) const override;
  absl::StatusOr<uint64_t> GetFileSize(const Uri& uri) const override;
};

}  // namespace backends
}  // namespace mobstore

#endif  // TOLVA_MOBSTORE_FILE_BACKENDS_FILE_DESCRIPTOR_BACKEND_H_
