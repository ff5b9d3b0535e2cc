/*
 * Every body here ignores its arguments and returns UNIMPLEMENTED at once, so a derived backend
 * overrides just the operations it supports and callers of the rest get a status to handle.
 */
#include "mobstore/file/null_backend.h"

namespace mobstore {

absl::Status NullBackend::FileExists(const Uri&) const {
  return absl::UnimplementedError("FileExists unimplemented");
}

absl::StatusOr<std::vector<NullBackend::Uri>> NullBackend::GetChildren(const Uri&) const {
  return absl::UnimplementedError("GetChildren unimplemented");
}

absl::Status NullBackend::DeleteFile(const Uri&) const {
  return absl::UnimplementedError("DeleteFile unimplemented");
}

absl::Status NullBackend::CreateDirectory(const Uri&) const {
  // The text says CreateDir, and DeleteDirectory's says DeleteDir: match the message, not the
  // method name.
  return absl::UnimplementedError("CreateDir unimplemented");
}

absl::Status NullBackend::DeleteDirectory(const Uri&) const {
  return absl::UnimplementedError("DeleteDir unimplemented");
}

absl::Status NullBackend::RenameFile(const Uri&, const Uri&) const {
  return absl::UnimplementedError("RenameFile unimplemented");
}

}  // namespace mobstore
