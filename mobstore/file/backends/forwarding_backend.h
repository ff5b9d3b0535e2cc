// ForwardingBackend: the base of backends that serve their own URI scheme by
// rewriting each URI into a URI of another backend (the delegate) and passing
// the call on. A derived class owns the delegate and says how to rewrite.
//
//   class MyBackend : public ForwardingBackend {
//    public:
//     MyBackend() : ForwardingBackend(&posix_) {}
//    protected:
//     absl::StatusOr<Uri> RewriteUri(const Uri& uri) const override;         // mine -> file
//     absl::StatusOr<Uri> ReverseRewriteUri(const Uri& uri) const override;  // file -> mine
//    private:
//     PosixBackend posix_;
//   };
//
// A failed rewrite is returned without calling the delegate. Children the
// delegate lists are mapped back with ReverseRewriteUri.
#ifndef TOLVA_MOBSTORE_FILE_BACKENDS_FORWARDING_BACKEND_H_
#define TOLVA_MOBSTORE_FILE_BACKENDS_FORWARDING_BACKEND_H_

#include <memory>
#include <vector>

#include "mobstore/file/backend.h"

namespace mobstore {
namespace backends {

class ForwardingBackend : public Backend {
 public:
  absl::StatusOr<std::unique_ptr<InputStream>> OpenForRead(const Uri& uri) const override;
  absl::StatusOr<std::unique_ptr<RandomAccessFile>> OpenForRandomRead(
      const Uri& uri) const override;
  absl::StatusOr<std::unique_ptr<OutputStream>> OpenForWrite(const Uri& uri) const override;
  absl::StatusOr<std::unique_ptr<OutputStream>> OpenForAppend(const Uri& uri) const override;
  absl::StatusOr<std::unique_ptr<ReadOnlyMemoryRegion>> OpenForReadOnlyMemoryMap(
      const Uri& uri) const override;
  absl::StatusOr<int> OpenForReadOnlyFileDescriptor(const Uri& uri) const override;
  absl::Status FileExists(const Uri& uri) const override;
  absl::StatusOr<std::vector<Uri>> GetChildren(const Uri& uri) const override;
  absl::StatusOr<FileStatistics> Stat(const Uri& uri) const override;
  absl::Status DeleteFile(const Uri& uri) const override;
  absl::Status CreateDirectory(const Uri& uri) const override;
  absl::Status DeleteDirectory(const Uri& uri) const override;
  // The delegate's own tree deletion, so that its rules for links hold.
  absl::Status DeleteRecursively(const Uri& uri, int64_t* undeleted_files,
                                 int64_t* undeleted_dirs) const override;
  absl::StatusOr<uint64_t> GetFileSize(const Uri& uri) const override;
  absl::Status RenameFile(const Uri& from, const Uri& to) const override;

  // This backend's URI to the delegate's, and back.
  virtual absl::StatusOr<Uri> RewriteUri(const Uri& uri) const = 0;
  virtual absl::StatusOr<Uri> ReverseRewriteUri(const Uri& uri) const = 0;

 protected:
  // `delegate` is not owned and must outlive this backend.
  explicit ForwardingBackend(const Backend* delegate) : delegate_(delegate) {}

  const Backend* delegate() const { return delegate_; }

 private:
  const Backend* delegate_;
};

}  // namespace backends
}  // namespace mobstore

#endif  // TOLVA_MOBSTORE_FILE_BACKENDS_FORWARDING_BACKEND_H_
