/*
 * Backs the scope holders: stores their options, opens files into closers, and supplies the Finish
 * step that reset() runs on a held file.
 */
#include "file/base/interface/file_closer.h"

#include <string>

#include "file/base/options/options.h"
#include "file/base/interface/path_operations.h"

namespace file {
namespace internal {

template <typename Derived>
std::unique_ptr<Options> FileHolder<Derived>::CopyOf(const Options& options) {
  // Compares addresses, not values: a separate Options equal to the defaults is still copied.
  if (&options == &Defaults()) return nullptr;
  return std::make_unique<Options>(options);
}

template <typename Derived>
const Options& FileHolder<Derived>::options() const {
  return options_ != nullptr ? *options_ : Defaults();
}

// The header declares these instantiations extern, so they must be emitted here, where the member
// definitions are visible.
template class FileHolder<FileCloser>;
template class FileHolder<FileRemover>;

}  // namespace internal

absl::Status FileRemover::Finish(File* file, const Options& options) {
  // Copied first, because Close deletes the object that owns the name.
  const std::string name = file->filename();
  absl::Status closed = file->Close(options);
  absl::Status deleted = Delete(name, options);
  return closed.ok() ? deleted : closed;
}

absl::StatusOr<FileCloser> MakeFileCloser(absl::string_view name, absl::string_view mode,
                                          const Options& options) {
  File* file = nullptr;
  absl::Status status = Open(name, mode, &file, options);
  if (!status.ok()) return status;
  return FileCloser(file);
}

}  // namespace file

absl::Status FileCloser::Finish(File* file, const file::Options& options) {
  return file->Close(options);
}
