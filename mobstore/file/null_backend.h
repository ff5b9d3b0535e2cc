// NullBackend: a base for backends that only open files. Existence, listing,
// deletion, directory creation and renaming answer UNIMPLEMENTED; the open
// operations, Stat and GetFileSize stay for the derived class.
#ifndef TOLVA_MOBSTORE_FILE_NULL_BACKEND_H_
#define TOLVA_MOBSTORE_FILE_NULL_BACKEND_H_

#include <vector>

#include "mobstore/file/backend.h"

namespace mobstore {

class NullBackend : public Backend {
 public:
  absl::Status FileExists(const Uri& uri) const override;
  absl::StatusOr<std::vector<Uri>> GetChildren(const Uri& uri) const override;
  absl::Status DeleteFile(const Uri& uri) const override;
  absl::Status CreateDirectory(const Uri& uri) const override;
  absl::Status DeleteDirectory(const Uri& uri) const override;
  absl::Status RenameFile(const Uri& from, const Uri& to) const override;
};

}  // namespace mobstore

#endif  // TOLVA_MOBSTORE_FILE_NULL_BACKEND_H_
