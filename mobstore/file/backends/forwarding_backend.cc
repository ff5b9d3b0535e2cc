#include "mobstore/file/backends/forwarding_backend.h"

#include <utility>

#include "absl/log/check.h"
#include "util/status/status_macros.h"

namespace mobstore {
namespace backends {

absl::StatusOr<std::unique_ptr<InputStream>> ForwardingBackend::OpenForRead(
    const Uri& uri) const {
  ASSIGN_OR_RETURN(const Uri rewritten, RewriteUri(uri));
  return delegate_->OpenForRead(rewritten);
}

absl::StatusOr<std::unique_ptr<RandomAccessFile>> ForwardingBackend::OpenForRandomRead(
    const Uri& uri) const {
  ASSIGN_OR_RETURN(const Uri rewritten, RewriteUri(uri));
  return delegate_->OpenForRandomRead(rewritten);
}

absl::StatusOr<std::unique_ptr<OutputStream>> ForwardingBackend::OpenForWrite(
    const Uri& uri) const {
  ASSIGN_OR_RETURN(const Uri rewritten, RewriteUri(uri));
  return delegate_->OpenForWrite(rewritten);
}

absl::StatusOr<std::unique_ptr<OutputStream>> ForwardingBackend::OpenForAppend(
    const Uri& uri) const {
  ASSIGN_OR_RETURN(const Uri rewritten, RewriteUri(uri));
  return delegate_->OpenForAppend(rewritten);
}

absl::StatusOr<std::unique_ptr<ReadOnlyMemoryRegion>> ForwardingBackend::OpenForReadOnlyMemoryMap(
    const Uri& uri) const {
  ASSIGN_OR_RETURN(const Uri rewritten, RewriteUri(uri));
  return delegate_->OpenForReadOnlyMemoryMap(rewritten);
}

absl::StatusOr<int> ForwardingBackend::OpenForReadOnlyFileDescriptor(const Uri& uri) const {
  ASSIGN_OR_RETURN(const Uri rewritten, RewriteUri(uri));
  return delegate_->OpenForReadOnlyFileDescriptor(rewritten);
}

absl::Status ForwardingBackend::FileExists(const Uri& uri) const {
  ASSIGN_OR_RETURN(const Uri rewritten, RewriteUri(uri));
  return delegate_->FileExists(rewritten);
}

absl::StatusOr<std::vector<Backend::Uri>> ForwardingBackend::GetChildren(const Uri& uri) const {
  ASSIGN_OR_RETURN(const Uri rewritten, RewriteUri(uri));
  ASSIGN_OR_RETURN(std::vector<Uri> children, delegate_->GetChildren(rewritten));
  for (Uri& child : children) {
    ASSIGN_OR_RETURN(child, ReverseRewriteUri(child));
  }
  return children;
}

absl::StatusOr<FileStatistics> ForwardingBackend::Stat(const Uri& uri) const {
  ASSIGN_OR_RETURN(const Uri rewritten, RewriteUri(uri));
  return delegate_->Stat(rewritten);
}

absl::Status ForwardingBackend::DeleteFile(const Uri& uri) const {
  ASSIGN_OR_RETURN(const Uri rewritten, RewriteUri(uri));
  return delegate_->DeleteFile(rewritten);
}

absl::Status ForwardingBackend::CreateDirectory(const Uri& uri) const {
  ASSIGN_OR_RETURN(const Uri rewritten, RewriteUri(uri));
  return delegate_->CreateDirectory(rewritten);
}

absl::Status ForwardingBackend::DeleteDirectory(const Uri& uri) const {
  ASSIGN_OR_RETURN(const Uri rewritten, RewriteUri(uri));
  return delegate_->DeleteDirectory(rewritten);
}

absl::Status ForwardingBackend::DeleteRecursively(const Uri& uri, int64_t* undeleted_files,
                                                  int64_t* undeleted_dirs) const {
  CHECK(undeleted_files != nullptr);
  CHECK(undeleted_dirs != nullptr);
  absl::StatusOr<Uri> rewritten = RewriteUri(uri);
  if (!rewritten.ok()) {
    // As the walk counts a root it cannot find.
    *undeleted_files = 0;
    *undeleted_dirs = 1;
    return rewritten.status();
  }
  return delegate_->DeleteRecursively(*rewritten, undeleted_files, undeleted_dirs);
}

absl::StatusOr<uint64_t> ForwardingBackend::GetFileSize(const Uri& uri) const {
  ASSIGN_OR_RETURN(const Uri rewritten, RewriteUri(uri));
  return delegate_->GetFileSize(rewritten);
}

absl::Status ForwardingBackend::RenameFile(const Uri& from, const Uri& to) const {
  ASSIGN_OR_RETURN(const Uri rewritten_from, RewriteUri(from));
  ASSIGN_OR_RETURN(const Uri rewritten_to, RewriteUri(to));
  return delegate_->RenameFile(rewritten_from, rewritten_to);
}

}  // namespace backends
}  // namespace mobstore
