// Scope holders for open files: FileCloser closes its file when reset,
// closed, moved over or destroyed; file::FileRemover also deletes the file
// by name afterwards (for temporary files).
//
//   ASSIGN_OR_RETURN(FileCloser f, file::MakeFileCloser(path, "r", file::Defaults()));
//   RETURN_IF_ERROR(f->Read(&bytes, 100, file::Defaults()));
//   RETURN_IF_ERROR(f.Close(file::Defaults()));   // the close status, when it matters
//
// A holder keeps a copy of options other than file::Defaults() for its later
// closes; the destructor and move assignment drop the close status.
#ifndef TOLVA_FILE_BASE_INTERFACE_FILE_CLOSER_H_
#define TOLVA_FILE_BASE_INTERFACE_FILE_CLOSER_H_

#include <cstddef>
#include <memory>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "file/base/interface/file.h"
#include "file/base/options/file_options.pb.h"

namespace file {
namespace internal {

// The file and options of a holder; `Finish` closes (and, for the remover,
// deletes) the held file.
template <typename Derived>
class FileHolder {
 public:
  FileHolder() = default;
  explicit FileHolder(File* file) : file_(file) {}
  FileHolder(File* file, const Options& options) : file_(file), options_(CopyOf(options)) {}
  FileHolder(FileHolder&& other) noexcept
      : file_(other.file_), options_(std::move(other.options_)) {
    other.file_ = nullptr;
  }
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;

  File* get() const { return file_; }
  File* operator->() const { return file_; }
  File& operator*() const { return *file_; }
  explicit operator bool() const { return file_ != nullptr; }
  bool operator!() const { return file_ == nullptr; }
  friend bool operator==(const FileHolder& h, std::nullptr_t) { return h.file_ == nullptr; }
  friend bool operator!=(const FileHolder& h, std::nullptr_t) { return h.file_ != nullptr; }

  // The file, no longer held and not closed.
  File* release() {
    File* file = file_;
    file_ = nullptr;
    return file;
  }

  // Finishes the held file with `options` (the result), then holds `file`.
  absl::Status reset(File* file, const Options& options) {
    absl::Status status;
    if (file_ != nullptr) status = Derived::Finish(file_, options);
    file_ = file;
    return status;
  }
  // The same with the stored options.
  bool reset(File* file) { return reset(file, options()).ok(); }

  const Options& options() const;

 protected:
  ~FileHolder() = default;

  void MoveFrom(FileHolder&& other) {
    if (this == &other) return;
    reset(nullptr, options()).IgnoreError();
    file_ = other.file_;
    options_ = std::move(other.options_);
    other.file_ = nullptr;
  }

 private:
  // No copy of the shared defaults: a null copy means them.
  static std::unique_ptr<Options> CopyOf(const Options& options);

  File* file_ = nullptr;
  std::unique_ptr<Options> options_;
};

}  // namespace internal
}  // namespace file

class FileCloser;
namespace file {
class FileRemover;
namespace internal {
extern template class FileHolder<FileCloser>;
extern template class FileHolder<FileRemover>;
}  // namespace internal
}  // namespace file

class FileCloser : public file::internal::FileHolder<FileCloser> {
 public:
  using FileHolder::FileHolder;
  FileCloser(FileCloser&& other) noexcept = default;
  FileCloser& operator=(FileCloser&& other) noexcept {
    MoveFrom(std::move(other));
    return *this;
  }
  ~FileCloser() { Close(); }

  absl::Status Close(const file::Options& options) { return reset(nullptr, options); }
  // With the stored options; true when there was nothing to close.
  bool Close() { return reset(nullptr); }

  static absl::Status Finish(File* file, const file::Options& options);
};

namespace file {

class FileRemover : public internal::FileHolder<FileRemover> {
 public:
  using FileHolder::FileHolder;
  FileRemover(FileRemover&& other) noexcept = default;
  FileRemover& operator=(FileRemover&& other) noexcept {
    MoveFrom(std::move(other));
    return *this;
  }
  ~FileRemover() { Remove().IgnoreError(); }

  absl::Status Remove(const Options& options) { return reset(nullptr, options); }
  absl::Status Remove() { return reset(nullptr, options()); }

  // Closes, then deletes the name whether or not the close succeeded; a
  // close failure is reported before a delete failure.
  static absl::Status Finish(File* file, const Options& options);
};

// Opens the file and holds it in a closer that later closes it with the
// defaults, whatever options opened it.
absl::StatusOr<FileCloser> MakeFileCloser(absl::string_view name, absl::string_view mode,
                                          const Options& options);

}  // namespace file

#endif  // TOLVA_FILE_BASE_INTERFACE_FILE_CLOSER_H_
