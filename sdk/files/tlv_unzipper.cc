/*
 * Joins the caller's cap with the free space near the destination, passes the smaller bound to the
 * zip extractor and turns its status into a bool and an ErrorPtr. The shorter overloads funnel
 * into the one that takes options, so the bound applies to each way in. On failure the log gets
 * full paths, the error just the status code and message.
 */
#include "sdk/files/tlv_unzipper.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include "absl/status/status.h"
#include "file/zip/zip_extractor.h"
#include "sdk/files/tlv_file_manager.h"
#include "sdk/core/tlv_log.h"

using platform::foundation::Error;
using platform::foundation::ErrorPtr;
using platform::foundation::StringObject;

namespace {

namespace fs = std::filesystem;

// The free bytes where `destination` will be made: its own file system, or
// that of its nearest existing parent.
std::optional<uint64_t> FreeSpaceFor(const std::string& destination) {
  fs::path at(destination);
  std::error_code ec;
  // The destination may not exist yet: for /data/a/b with only /data present, this stops at /data.
  while (!at.empty() && !fs::exists(at, ec)) {
    // A root is its own parent, so a root that cannot be found would loop forever here.
    if (at == at.parent_path()) break;
    at = at.parent_path();
  }
  // A relative name such as "out" has an empty parent, meaning the current directory.
  if (at.empty()) at = ".";
  return TLVFileManager::freeSpaceSizeForDirectoryAtPath(at.string());
}

}  // namespace

int64_t TLVUnzipper::maxUnpackedSize(int64_t cap, std::optional<uint64_t> freeSpace) {
  int64_t bound = cap < 0 ? -1 : cap;
  if (freeSpace.has_value()) {
    // Clamped before the cast, as a larger value would turn negative and read as no bound.
    const int64_t free = static_cast<int64_t>(
        std::min<uint64_t>(*freeSpace, std::numeric_limits<int64_t>::max()));
    // A cap of 0 is a real limit and stays 0; a negative one gives way to the free space.
    if (bound < 0 || free < bound) bound = free;
  }
  return bound;
}

bool TLVUnzipper::unzipFileAtURL(const platform::foundation::Url& archive,
                                 const platform::foundation::Url& destination, ErrorPtr* error) {
  return unzipFileAtPath(archive.path(), destination.path(), error);
}

bool TLVUnzipper::unzipFileAtPath(const std::string& archive, const std::string& destination,
                                  ErrorPtr* error) {
  return unzipFileAtPath(archive, destination, TLVUnzipOptions(), error);
}

bool TLVUnzipper::unzipFileAtPath(const std::string& archive, const std::string& destination,
                                  const TLVUnzipOptions& options, ErrorPtr* error) {
  file::zip::ExtractOptions extract;
  extract.max_total_bytes = maxUnpackedSize(options.maxUnpackedSize, FreeSpaceFor(destination));
  extract.archive_name = options.archiveName;
  absl::Status status = file::zip::ExtractZipArchive(archive, destination, extract).status();
  if (status.ok()) return true;
  // The message names files by their last component; the log has the paths.
  TLVLog(TLVLogLevelWarning, 16006, "Failed to unzip %s into %s: %s", archive, destination,
         status.message());
  if (error != nullptr) {
    *error = Error::Make(TLVUnzipperErrorDomain, static_cast<int64_t>(status.code()),
                         {{platform::foundation::kLocalizedDescriptionKey,
                           StringObject::Make(std::string(status.message()))}});
  }
  return false;
}
