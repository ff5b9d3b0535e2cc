// FileHandle: a model file mapped read-only into memory, shared by every
// component that reads it; the file stays mapped until the last holder lets
// go.
//
//   ASSIGN_OR_RETURN(std::shared_ptr<const vantor::device::mt::embedded::FileHandle> file,
//                    FileHandle::Create("/models/de_en/dictionary.bin"));
//   Parse(file->data(), file->length());
//
// Paths are what FileUtils::ReadMemoryMap takes: absolute paths or "file:"
// and "fd:" URIs. Names a package's own data gives go through its directory:
//
//   ASSIGN_OR_RETURN(file::PackageDir package, file::PackageDir::Open(model_dir));
//   ASSIGN_OR_RETURN(auto file, FileHandle::Create(package, spec.model_file()));
#ifndef TOLVA_TRANSLATING_OFFLINE_MOBSTORE_FILE_HANDLE_H_
#define TOLVA_TRANSLATING_OFFLINE_MOBSTORE_FILE_HANDLE_H_

#include <cstdint>
#include <memory>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "file/package_dir.h"
#include "mobstore/file/stream.h"
#include "vantor/device/mt/embedded/file_handle.h"

namespace translating {
namespace offline {
namespace mobstore {

class FileHandle final : public vantor::device::mt::embedded::FileHandle {
 public:
  // Maps the whole file; the storage's error when it cannot.
  static absl::StatusOr<std::shared_ptr<const vantor::device::mt::embedded::FileHandle>> Create(
      absl::string_view path);
  // Maps the file `name` of a package, opened below its directory
  // (FileUtils::ReadMemoryMap of a package file).
  static absl::StatusOr<std::shared_ptr<const vantor::device::mt::embedded::FileHandle>> Create(
      const file::PackageDir& package, absl::string_view name);

  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() override;

  const void* data() const override { return region_->data(); }
  uint64_t length() const override { return region_->length(); }

 private:
  explicit FileHandle(std::unique_ptr<::mobstore::ReadOnlyMemoryRegion> region);
  static std::shared_ptr<const vantor::device::mt::embedded::FileHandle> Own(
      std::unique_ptr<::mobstore::ReadOnlyMemoryRegion> region);

  std::unique_ptr<::mobstore::ReadOnlyMemoryRegion> region_;
};

}  // namespace mobstore
}  // namespace offline
}  // namespace translating

#endif  // TOLVA_TRANSLATING_OFFLINE_MOBSTORE_FILE_HANDLE_H_
