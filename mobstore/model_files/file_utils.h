// FileUtils: the one door through which the translation engine reads a
// language pair's model files. Files are named by an absolute path or by a
// "file:/..." or "fd:N" URI.
//
//   FileUtils* utils = FileUtils::GetInstance();
//   ASSIGN_OR_RETURN(std::unique_ptr<::mobstore::ReadOnlyMemoryRegion> model,
//                    utils->ReadMemoryMap("/models/de_en/model.bin"));
//   bool is_directory = false;
//   if (utils->Exists(path, &is_directory).ok() && !is_directory) ...
//   ASSIGN_OR_RETURN(std::vector<std::string> names, utils->Unzip(zip, dir));
//   ASSIGN_OR_RETURN(file::PackageDir package, file::PackageDir::Open("/models/de_en"));
//   ASSIGN_OR_RETURN(auto vocab, utils->ReadMemoryMap(package, spec.vocab_file()));
//
// Reads go through one storage with the POSIX backend for "file" URIs and
// the descriptor backend for "fd" URIs, and no transforms; Unzip through the
// zip extractor of file/zip. Errors of the layers below pass through
// unchanged. The instance is made on first use,
// never destroyed, and may be used from any number of threads.
#ifndef TOLVA_MOBSTORE_MODEL_FILES_FILE_UTILS_H_
#define TOLVA_MOBSTORE_MODEL_FILES_FILE_UTILS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "file/package_dir.h"
#include "mobstore/file/stream.h"

namespace mobstore {
class FileStorage;
}  // namespace mobstore

namespace translating {
namespace offline {
namespace mobstore {

class FileUtils {
 public:
  static FileUtils* GetInstance();

  // The path behind a "file:/" URI, or an absolute path unchanged; INTERNAL
  // "Could not convert TEXT to posix path" for anything else.
  static absl::StatusOr<std::string> PathFromUriString(absl::string_view uri_or_path);

  // The whole file, mapped private and read-only; no descriptor is kept.
  absl::StatusOr<std::unique_ptr<::mobstore::ReadOnlyMemoryRegion>> ReadMemoryMap(
      absl::string_view path_or_uri) const;
  // The whole file, copied out of a mapping. An empty file cannot be mapped
  // and fails (INVALID_ARGUMENT).
  absl::StatusOr<std::vector<uint8_t>> Read(absl::string_view path_or_uri) const;
  // OK when the file or directory exists, and then `*is_directory` (when
  // given) tells which; NOT_FOUND "Empty path or uri" for "", and the
  // storage's error for a missing or unreadable path.
  absl::Status Exists(absl::string_view path_or_uri, bool* is_directory = nullptr) const;
  // The file `name` below the package directory `package`, opened there by
  // the rules of file/package_dir.h and mapped as a path would be.
  absl::StatusOr<std::unique_ptr<::mobstore::ReadOnlyMemoryRegion>> ReadMemoryMap(
      const file::PackageDir& package, absl::string_view name) const;
  // Unpacks the zip archive below `destination`, all or nothing, with the
  // refusals and bounds of file/zip/zip_extractor.h, and returns all entry
  // names in archive order (directory entries included). Both are absolute
  // paths or "file:/" URIs; a relative destination is refused as every
  // argument here is. These failures answer in their own words, ZIP being
  // `zip_file` as given and ENTRY the entry's name (control bytes escaped):
  //   NOT_FOUND "Could not open zip file ZIP." (missing, or not a zip)
  //   INTERNAL "Could not read a file entry from the zip file ZIP."
  //   INTERNAL "Could not open entry ENTRY in zip file ZIP."
  //   INTERNAL "Illegal zip path ENTRY in zip file ZIP. Directory traversal
  //     is not allowed." (absolute, or a ".." component; "a..b" is a name)
  //   the write error, then "; Could not extract entry  ENTRY in zip file ZIP."
  //   INTERNAL "Could not extract entry ENTRY in zip file ZIP." (damaged data)
  //   INTERNAL "Could not iterate entries of zip file ZIP."
  // The extractor's other refusals (links, depth, counts, sizes) keep its
  // messages.
  absl::StatusOr<std::vector<std::string>> Unzip(absl::string_view zip_file,
                                                 absl::string_view destination) const;

 private:
  FileUtils();
  ~FileUtils();

  std::unique_ptr<::mobstore::FileStorage> file_storage_;
};

}  // namespace mobstore
}  // namespace offline
}  // namespace translating

#endif  // TOLVA_MOBSTORE_MODEL_FILES_FILE_UTILS_H_
