/*
 * Writes a zip archive in one pass, adding the entries in list order as deflated data; the first
 * failure ends the loop and becomes the returned status.
 */
#include "testing/zip_writer.h"

#include <minizip/zip.h>

#include "absl/strings/str_cat.h"

namespace testing_util {

absl::Status WriteZipArchive(const std::string& path, const std::vector<ZipEntry>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return absl::InternalError(absl::StrCat("Could not create ", path));
  absl::Status status;
  for (const ZipEntry& entry : entries) {
    zip_fileinfo info = {};
    uLong version_made_by = 0;
    if (entry.unix_mode != 0) {
      // Zip keeps a Unix mode in the high 16 bits of the external attributes: octal 0644, which is
      // 0x1A4, becomes 0x01A40000.
      info.external_fa = static_cast<uLong>(entry.unix_mode) << 16;
      version_made_by = 3 << 8;  // made on Unix, so readers honour the mode
    }
    if (zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                Z_DEFAULT_STRATEGY, nullptr, 0, version_made_by, 0,
                                /*zip64=*/0) != ZIP_OK ||
        zipWriteInFileInZip(zip, entry.data.data(), static_cast<unsigned>(entry.data.size())) !=
            ZIP_OK ||
        zipCloseFileInZip(zip) != ZIP_OK) {
      status = absl::InternalError(absl::StrCat("Could not write entry ", entry.name));
      break;
    }
  }
  // Closing after a failed entry too releases the handle; the earlier error outranks one from
  // closing.
  if (zipClose(zip, nullptr) != ZIP_OK && status.ok()) {
    status = absl::InternalError(absl::StrCat("Could not finish ", path));
  }
  return status;
}

}  // namespace testing_util
