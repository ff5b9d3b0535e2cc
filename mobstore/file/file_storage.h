// FileStorage: the dispatcher of the model-file storage. It picks a backend
// by the URI's scheme and wraps opened streams in the transforms named by the
// URI's fragment ("#transform=a+b").
//
//   std::unique_ptr<FileStorage> storage = FileStorage::Create();
//   CHECK_OK(storage->RegisterBackend("file", std::make_unique<PosixBackend>()));
//   absl::StatusOr<std::string> text = ReadFileToString(*storage, uri);
//
// Register everything first; afterwards every const operation may run from
// any number of threads. Errors of backends and transforms pass through with
// code and message unchanged.
#ifndef TOLVA_MOBSTORE_FILE_FILE_STORAGE_H_
#define TOLVA_MOBSTORE_FILE_FILE_STORAGE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/functional/function_ref.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "mobstore/file/backend.h"
#include "mobstore/file/registry.h"
#include "mobstore/file/stream.h"
#include "mobstore/file/transform.h"
#include "search/common/ostrand_uri/uri.h"

namespace mobstore {

class FileStorage {
 public:
  using Uri = search_common::ostrand_uri::Uri;

  static std::unique_ptr<FileStorage> Create();

  // ALREADY_EXISTS "Factory for NAME already registered" for a taken name.
  absl::Status RegisterBackend(absl::string_view scheme, std::unique_ptr<Backend> backend);
  absl::Status RegisterBackend(absl::string_view scheme,
                               absl::FunctionRef<std::unique_ptr<Backend>()> factory);
  absl::Status RegisterTransform(absl::string_view name, std::unique_ptr<Transform> transform);
  absl::Status RegisterTransform(absl::string_view name,
                                 absl::FunctionRef<std::unique_ptr<Transform>()> factory);
  absl::StatusOr<std::vector<std::string>> GetRegisteredBackendSchemes() const;
  absl::StatusOr<std::vector<std::string>> GetRegisteredTransformNames() const;

  // UNIMPLEMENTED "Backend scheme S not implemented" for an unknown scheme.
  absl::StatusOr<const Backend*> GetBackendForFile(const Uri& uri) const;
  // In the order named; UNIMPLEMENTED "Transform N not implemented" for an
  // unknown name.
  absl::StatusOr<std::vector<const Transform*>> GetTransformsForFile(const Uri& uri) const;

  absl::StatusOr<std::unique_ptr<InputStream>> OpenForRead(const Uri& uri) const;
  absl::StatusOr<std::unique_ptr<RandomAccessFile>> OpenForRandomRead(const Uri& uri) const;
  absl::StatusOr<std::unique_ptr<OutputStream>> OpenForWrite(const Uri& uri) const;
  absl::StatusOr<std::unique_ptr<OutputStream>> OpenForAppend(const Uri& uri) const;
  // Refuses URIs that name transforms.
  absl::StatusOr<std::unique_ptr<ReadOnlyMemoryRegion>> OpenForReadOnlyMemoryMap(
      const Uri& uri) const;

  // The backend's operations; transforms named in the URI play no part.
  absl::Status FileExists(const Uri& uri) const;
  bool FilesExist(absl::Span<const Uri> uris, std::vector<absl::Status>* statuses) const;
  absl::StatusOr<std::vector<Uri>> GetChildren(const Uri& uri) const;
  absl::Status DeleteFile(const Uri& uri) const;
  absl::Status RecursivelyCreateDirectory(const Uri& uri) const;
  absl::Status CreateDirectory(const Uri& uri) const;
  absl::Status DeleteDirectory(const Uri& uri) const;
  absl::Status DeleteRecursively(const Uri& uri, int64_t* undeleted_files,
                                 int64_t* undeleted_dirs) const;
  absl::StatusOr<FileStatistics> Stat(const Uri& uri) const;
  absl::Status IsDirectory(const Uri& uri) const;
  absl::StatusOr<uint64_t> GetFileSize(const Uri& uri) const;
  // UNIMPLEMENTED when the two URIs belong to different backends.
  absl::Status RenameFile(const Uri& from, const Uri& to) const;

  // "file:" URI of the running executable, links resolved; fatal when the
  // path cannot be resolved.
  Uri GetExecutablePath() const;

 private:
  FileStorage() = default;

  Registry<Backend> backends_;
  Registry<Transform> transforms_;
};

// The arguments of one open, for the opener classes below.
class OpenContext {
 public:
  using Uri = search_common::ostrand_uri::Uri;

  // Nothing is owned but the copy of `uri`.
  OpenContext(const FileStorage* file_storage, const Backend* backend,
              const std::vector<const Transform*>* transforms, const Uri& uri);

  const FileStorage* file_storage() const { return file_storage_; }
  const Backend* backend() const { return backend_; }
  Uri uri() const { return uri_; }
  bool HasTransforms() const { return transforms_ != nullptr && !transforms_->empty(); }

  // Wrap `stream` in the transforms, the last named innermost. `*result`
  // receives the outermost stream; the list holds every stream of the
  // chain, outermost first and `stream` itself last.
  absl::StatusOr<std::vector<InputStream*>> ChainTransformsForRead(
      std::unique_ptr<InputStream> stream, std::unique_ptr<InputStream>* result) const;
  absl::StatusOr<std::vector<RandomAccessFile*>> ChainTransformsForRandomRead(
      std::unique_ptr<RandomAccessFile> stream, std::unique_ptr<RandomAccessFile>* result) const;
  absl::StatusOr<std::vector<OutputStream*>> ChainTransformsForWrite(
      std::unique_ptr<OutputStream> stream, std::unique_ptr<OutputStream>* result) const;
  absl::StatusOr<std::vector<OutputStream*>> ChainTransformsForAppend(
      std::unique_ptr<OutputStream> stream, std::unique_ptr<OutputStream>* result) const;

 private:
  const FileStorage* file_storage_;
  const Backend* backend_;
  const std::vector<const Transform*>* transforms_;
  Uri uri_;
};

// Openers: open the context's URI with its backend and chain its transforms.
class ReadStreamOpener {
 public:
  virtual ~ReadStreamOpener() = default;
  virtual absl::StatusOr<std::unique_ptr<InputStream>> Open(const OpenContext& context) const;
};
class RandomAccessFileOpener {
 public:
  virtual ~RandomAccessFileOpener() = default;
  virtual absl::StatusOr<std::unique_ptr<RandomAccessFile>> Open(
      const OpenContext& context) const;
};
class WriteStreamOpener {
 public:
  virtual ~WriteStreamOpener() = default;
  virtual absl::StatusOr<std::unique_ptr<OutputStream>> Open(const OpenContext& context) const;
};
class AppendStreamOpener {
 public:
  virtual ~AppendStreamOpener() = default;
  virtual absl::StatusOr<std::unique_ptr<OutputStream>> Open(const OpenContext& context) const;
};
// UNAVAILABLE when the context has transforms.
class ReadOnlyMemoryRegionOpener {
 public:
  virtual ~ReadOnlyMemoryRegionOpener() = default;
  virtual absl::StatusOr<std::unique_ptr<ReadOnlyMemoryRegion>> Open(
      const OpenContext& context) const;
};

// The whole file: one read of the stored size, then, with transforms, the
// rest of what they produce. A read that fails is an error, never a short
// content.
absl::StatusOr<std::string> ReadFileToString(const FileStorage& storage,
                                             const search_common::ostrand_uri::Uri& uri);
// Replaces the file's contents with `data`.
absl::Status WriteStringToFile(const FileStorage& storage,
                               const search_common::ostrand_uri::Uri& uri,
                               absl::string_view data);
// Reads 4096 bytes at a time up to the end (OUT_OF_RANGE); any other read
// error is returned.
absl::StatusOr<std::string> ReadInputStreamToString(std::unique_ptr<InputStream> stream);

namespace io {
// `uri` with the "/"-separated pieces of `path` added to its path; fatal when
// the result is not a valid URI.
search_common::ostrand_uri::Uri UriJoinPath(const search_common::ostrand_uri::Uri& uri,
                                            absl::string_view path);
}  // namespace io

}  // namespace mobstore

#endif  // TOLVA_MOBSTORE_FILE_FILE_STORAGE_H_
