// Unpacks zip archives into a directory, refusing archives that would write
// anywhere else.
//
//   absl::Status s = platform::zip::ExtractZipArchive("/tmp/pkg.zip", "/data/models/de_en");
//
// Every entry is unpacked first into a fresh hidden directory inside the
// destination; only when the whole archive was read without fault are the
// entries moved into place, replacing what is there under the same names.
// An archive is refused, and nothing of it stays behind, when an entry name
// is absolute or has a ".." component, when an entry is a symbolic link, or
// when an entry cannot be read (bad CRC, encrypted, truncated). Symbolic
// links already in the destination are never followed: an entry that meets
// one replaces the link itself. A bound on the unpacked size refuses
// archives that would expand past it (by their entries' declared sizes, and
// by the bytes actually written). Messages name files by their last path
// component, never by their full paths.
#ifndef TOLVA_PLATFORM_ZIP_ZIP_EXTRACTOR_H_
#define TOLVA_PLATFORM_ZIP_ZIP_EXTRACTOR_H_

#include <cstdint>
#include <string>

#include "absl/status/status.h"

namespace platform::zip {

struct ExtractOptions {
  // Most bytes all entries together may unpack to; negative: no bound.
  int64_t max_total_bytes = -1;
  // How messages name the archive; its file name when empty.
  std::string archive_name;
};

// Unpacks every entry of the archive at `archive_path` into the directory
// `destination_path`, which is created with any missing parents. Errors:
// NotFound when the archive cannot be opened, InvalidArgument for a refused
// entry, DataLoss for an entry that cannot be read, ResourceExhausted when
// the entries pass `options.max_total_bytes`, and the file system's errors
// otherwise.
absl::Status ExtractZipArchive(const std::string& archive_path,
                               const std::string& destination_path,
                               const ExtractOptions& options = {});

}  // namespace platform::zip

#endif  // TOLVA_PLATFORM_ZIP_ZIP_EXTRACTOR_H_
