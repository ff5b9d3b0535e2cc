// Unpacks zip archives into a directory, all or nothing, refusing archives
// that would write anywhere else or make trees the system cannot handle.
//
//   absl::StatusOr<std::vector<std::string>> names =
//       file::zip::ExtractZipArchive("/tmp/pkg.zip", "/data/models/de_en");
//
// Every entry is unpacked first into a fresh hidden directory inside the
// destination; only when the whole archive was read without fault are the
// entries moved into place, replacing what is there under the same names.
// An archive is refused, and nothing of it stays behind, when:
// - an entry name breaks the package-name rule of file/package_dir.h
//   (absolute, a ".." component, a storage scheme, a NUL byte, or nothing
//   but "." components), or is a symbolic link;
// - an entry is nested deeper, has a longer name, or the archive has more
//   entries or would make more files and directories than the bounds of
//   ExtractOptions allow (checked before anything is written);
// - the entries would unpack past the free space of the destination's file
//   system or `max_total_bytes` (by their declared sizes, and by the bytes
//   actually written), each file and directory they make, the parents a
//   file entry implies included, counting 4096 bytes on top of its bytes;
// - an entry cannot be read (bad CRC, encrypted, truncated).
// Symbolic links already in the destination are never followed: an entry
// that meets one replaces the link itself. Messages name files by their last
// path component, never by their full paths, and entry names escaped.
#ifndef TOLVA_FILE_ZIP_ZIP_EXTRACTOR_H_
#define TOLVA_FILE_ZIP_ZIP_EXTRACTOR_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/statusor.h"

namespace file::zip {

struct ExtractOptions {
  // Most bytes all entries together may unpack to; negative: only the free
  // space bounds them.
  int64_t max_total_bytes = -1;
  // Most path components of one entry name ("a/b/c.bin" has three): the
  // trees a package makes are trees the system can walk and remove.
  int max_entry_depth = 32;
  // Most bytes of one entry name.
  int max_entry_name_bytes = 1024;
  // Most entries of one archive, directories included, and most files and
  // directories it may make, those its entries' names imply included.
  int max_entries = 65536;
  // How messages name the archive; its file name when empty.
  std::string archive_name;
};

// What a failed extraction was about, for callers that report failures in
// words of their own.
struct ExtractFailure {
  enum class Kind {
    kNone,
    kNotAnArchive,      // the archive cannot be opened as a zip archive
    kUnreadableHeader,  // the first entry's header cannot be read
    kEscapingName,      // an entry name is absolute or has a ".." component
    kUnopenableEntry,   // an entry's data cannot be opened
    kUnreadableEntry,   // an entry's data cannot be read (damaged, bad CRC)
    kWriteFailed,       // an entry's bytes could not be written
    kBrokenEntryList,   // the archive's list of entries breaks off
    kOther,             // any other refusal or failure
  };
  Kind kind = Kind::kNone;
  // The entry it is about, as the archive names it; empty when none is.
  std::string entry_name;
};

// Unpacks every entry of the archive at `archive_path` into the directory
// `destination_path`, which is created with any missing parents, and returns
// the entry names in the order the archive stores them (directory entries
// included). Errors: NotFound when the archive cannot be opened,
// InvalidArgument for a refused entry, DataLoss for an entry that cannot be
// read, ResourceExhausted when the archive passes a bound, and the file
// system's errors otherwise. On failure `*failure`, when given, says what
// the failure was about.
absl::StatusOr<std::vector<std::string>> ExtractZipArchive(const std::string& archive_path,
                                                           const std::string& destination_path,
                                                           const ExtractOptions& options = {},
                                                           ExtractFailure* failure = nullptr);

}  // namespace file::zip

#endif  // TOLVA_FILE_ZIP_ZIP_EXTRACTOR_H_
