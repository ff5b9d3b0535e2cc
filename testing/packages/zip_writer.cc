/*
 * Streams entries one after another into a zip file on disk, then closes the archive, which writes
 * its central directory. The first failure is kept in one status: it stops further writing, while
 * the closing calls still run and the partial file is removed. The in-memory form takes the same
 * path by way of a temporary file that is read back and deleted.
 */
#include "testing/packages/zip_writer.h"

#include <minizip/zip.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"

namespace tolva_testing {

absl::Status WriteZipFile(const std::string& path, const ZipEntries& entries, bool compress) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return absl::UnavailableError(absl::StrCat("cannot create ", path));
  absl::Status status;
  for (const ZipEntry& entry : entries) {
    const std::string& name = entry.name;
    const std::string& bytes = entry.data;
    const bool directory = absl::EndsWith(name, "/");
    zip_fileinfo info = {};
    info.tmz_date.tm_year = 2020;
    // minizip counts months from 0, so this is January.
    info.tmz_date.tm_mon = 0;
    info.tmz_date.tm_mday = 1;
    info.external_fa = directory ? 0x10 : 0;  // MS-DOS directory attribute
    uLong version_made_by = 0;
    // A Unix mode belongs in the upper 16 bits of the attributes: S_IFLNK | 0777 is 0xA1FF and is
    // stored as 0xA1FF0000. It replaces the MS-DOS value set above, directory bit included.
    if (entry.unix_mode != 0) {
      info.external_fa = static_cast<uLong>(entry.unix_mode) << 16;
      version_made_by = 3 << 8;  // made on Unix, so readers honour the mode
    }
    const int method = compress && !directory ? Z_DEFLATED : 0;
    const uint64_t total = static_cast<uint64_t>(bytes.size()) * entry.repeat;
    // The 32-bit size fields keep 0xffffffff as the mark of a zip64 entry, so a total of that size
    // or more has to be announced before its data is written.
    const int zip64 = total >= 0xffffffffu ? 1 : 0;
    // Negative window bits give raw deflate data without a zlib header, which is what a zip entry
    // holds.
    if (zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                Z_DEFAULT_STRATEGY, nullptr, 0, version_made_by, 0,
                                zip64) != ZIP_OK) {
      status = absl::InternalError(absl::StrCat("cannot add ", name, " to ", path));
      break;
    }
    // minizip takes at most 4 GiB - 1 per call.
    for (uint64_t round = 0; !directory && round < entry.repeat && status.ok(); ++round) {
      size_t done = 0;
      while (done < bytes.size() && status.ok()) {
        unsigned piece = static_cast<unsigned>(std::min<size_t>(bytes.size() - done, 1u << 30));
        if (zipWriteInFileInZip(zip, bytes.data() + done, piece) != ZIP_OK) {
          status = absl::InternalError(absl::StrCat("cannot write ", name, " into ", path));
        }
        done += piece;
      }
    }
    // Runs after a failed write too; the status.ok() test keeps the earlier error from being
    // replaced.
    if (zipCloseFileInZip(zip) != ZIP_OK && status.ok()) {
      status = absl::InternalError(absl::StrCat("cannot finish ", name, " in ", path));
    }
    if (!status.ok()) break;
  }
  // Closing also frees the handle, so it runs on failure as well, and before the unlink below.
  if (zipClose(zip, nullptr) != ZIP_OK && status.ok()) {
    status = absl::InternalError(absl::StrCat("cannot finish ", path));
  }
  if (!status.ok()) unlink(path.c_str());
  return status;
}

absl::StatusOr<std::string> ZipBytes(const ZipEntries& entries, bool compress) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path =
      absl::StrCat(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp", "/zip_writer_XXXXXX");
  int fd = mkstemp(path.data());
  if (fd < 0) return absl::UnavailableError("cannot make a temporary file");
  // mkstemp has claimed the name by making the file; minizip opens it again by path.
  close(fd);
  absl::Status status = WriteZipFile(path, entries, compress);
  if (!status.ok()) return status;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  unlink(path.c_str());
  if (!in) return absl::DataLossError(absl::StrCat("cannot read back ", path));
  return bytes.str();
}

}  // namespace tolva_testing
