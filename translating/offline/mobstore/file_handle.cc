/*
 * Maps model files read-only and hands them out as shared handles of the embedded translator's
 * interface. The two ways to create one differ only in how FileUtils is told which file to map; a
 * failure there is returned as it is, before any handle exists. Otherwise the region moves into a
 * new handle, which owns it from then on.
 */
#include "translating/offline/mobstore/file_handle.h"

#include <utility>

#include "mobstore/model_files/file_utils.h"
#include "util/status/status_macros.h"

namespace translating {
namespace offline {
namespace mobstore {

absl::StatusOr<std::shared_ptr<const vantor::device::mt::embedded::FileHandle>> FileHandle::Create(
    absl::string_view path) {
  ASSIGN_OR_RETURN(std::unique_ptr<::mobstore::ReadOnlyMemoryRegion> region,
                   FileUtils::GetInstance()->ReadMemoryMap(path));
  return Own(std::move(region));
}

absl::StatusOr<std::shared_ptr<const vantor::device::mt::embedded::FileHandle>> FileHandle::Create(
    const file::PackageDir& package, absl::string_view name) {
  ASSIGN_OR_RETURN(std::unique_ptr<::mobstore::ReadOnlyMemoryRegion> region,
                   FileUtils::GetInstance()->ReadMemoryMap(package, name));
  return Own(std::move(region));
}

std::shared_ptr<const vantor::device::mt::embedded::FileHandle> FileHandle::Own(
    std::unique_ptr<::mobstore::ReadOnlyMemoryRegion> region) {
  // Not make_shared: the constructor is private. A shared_ptr made from the
  // new object also sets up its shared-from-this link.
  return std::shared_ptr<const vantor::device::mt::embedded::FileHandle>(
      new FileHandle(std::move(region)));
}

FileHandle::FileHandle(std::unique_ptr<::mobstore::ReadOnlyMemoryRegion> region)
    : region_(std::move(region)) {}

// Destroying region_ gives the mapping up, so pointers taken from data() must not be used after
// the last shared owner is gone.
FileHandle::~FileHandle() = default;

}  // namespace mobstore
}  // namespace offline
}  // namespace translating
