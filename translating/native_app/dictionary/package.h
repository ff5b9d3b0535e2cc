// One file of a language pair's merged-dictionary package: its name, its
// location, and its bytes once loaded (checked against an expected SHA-256).
// Also the load result codes of the translation front end and the location
// of a package (a directory or a map of files).
//
//   PackageFile file(PACKAGE_FILE_BOTH, "/p/merged_dict_de_en_25_both.bin",
//                    /*optional=*/false, expected_sha256);
//   if (file.FileExists() && file.Load() == DICT_ERR_OK) Use(file.data());
#ifndef TRANSLATING_NATIVE_APP_DICTIONARY_PACKAGE_H_
#define TRANSLATING_NATIVE_APP_DICTIONARY_PACKAGE_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "file/package_dir.h"

namespace translating::native_app::mergeddict {

// Result of loading; logged as its integer value.
enum DictErr : int32_t {
  DICT_ERR_OK = 0,
  // A required file is missing or cannot be read.
  DICT_ERR_FILE_NOT_FOUND = 1,
  // A file is empty, fails its checksum, or the loaded set fails its
  // cross-check.
  DICT_ERR_BAD_FILE = 2,
  // The directory into which a dictionary archive is to be extracted does not
  // exist.
  DICT_ERR_DIR_NOT_FOUND = 10,
};

// The role of a package file; a merged dictionary keeps its files in a list
// indexed by this value.
enum PackageFileType : int32_t {
  PACKAGE_FILE_BOTH = 0,
  PACKAGE_FILE_FROM = 1,
  // Never names a file: empty path and checksum, never loaded.
  PACKAGE_FILE_RESERVED = 2,
  PACKAGE_FILE_UPDATE = 3,
};

inline constexpr char kMergedDictPrefix[] = "merged_dict_";
inline constexpr char kMergedDictBoth[] = "_both.bin";
inline constexpr char kMergedDictFrom[] = "_from_";
inline constexpr char kDictFileExtension[] = ".bin";
inline constexpr char kMergedDictUpdate[] = "_update.bin";

// Where one package lies: a directory, or (when `package_dir` is empty) a
// map from file name to the path or storage URI of that file.
struct PackageFileInfo {
  std::string package_dir;
  std::map<std::string, std::string> mobstore_file_uri_map;
  // The caller's directory that `package_dir` lies below (empty: its
  // parent). Every component of `package_dir` after it is the package's own
  // and is never a symbolic link.
  std::string package_root;
};

// The directory of `package`, opened from its root down with no link
// followed (file::PackageDir::Open(root, name)). Every file of a package is
// read through it.
absl::StatusOr<file::PackageDir> OpenPackageDirectory(const PackageFileInfo& package);

// The directory `dir` lies in ("." for a name without one): the caller's
// part of a package's path.
std::string PackageParentDirectory(absl::string_view dir);

// The code of the two that sorts first byte-wise (a prefix sorts first).
std::string GetLang1(const std::string& a, const std::string& b);
// The code of the two that sorts last byte-wise.
std::string GetLang2(const std::string& a, const std::string& b);

// prefix + lang1 + "_" + lang2 + "_" + version + suffix, the two languages in
// byte order whichever order they are given in.
std::string GetPackageFileBaseName(const std::string& prefix,
                                   const std::string& lang_a,
                                   const std::string& lang_b,
                                   const std::string& version,
                                   const std::string& suffix);

// dir + "/" + name; no test for a separator already present.
std::string GetPackageFileName(absl::string_view dir, absl::string_view name);

// One package file. Type, path, optional flag and checksum are fixed at
// construction; the bytes come and go with Load and Unload. Not copyable.
class PackageFile {
 public:
  // `checksum` is the expected SHA-256 as 64 lower-case hex digits, or empty
  // for no check.
  PackageFile(PackageFileType type, std::string path, bool optional,
              std::string checksum);
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;

  // Reads the whole file. DICT_ERR_FILE_NOT_FOUND when it cannot be read (the
  // bytes held stay as they were); DICT_ERR_BAD_FILE when it is empty or its
  // checksum differs (the file is then left empty). Does not test for
  // existence first: callers use FileExists and IsOptional.
  DictErr Load();
  // The same for the file `name` of `package`, read below its descriptor;
  // a name the package's rule refuses (a link among them) is
  // DICT_ERR_BAD_FILE, logged with the reason.
  DictErr Load(const file::PackageDir& package, absl::string_view name);
  // Releases the bytes; always DICT_ERR_OK.
  DictErr Unload();

  bool IsEmpty() const { return data_.empty(); }
  bool IsOptional() const { return optional_; }
  // True when the path names an existing entry that is not a directory; false
  // for an empty path or any error.
  bool FileExists() const;

  PackageFileType type() const { return type_; }
  const std::string& path() const { return path_; }
  const std::string& checksum() const { return checksum_; }
  const std::vector<uint8_t>& data() const { return data_; }

 private:
  // The checks of bytes just read: not empty, and the checksum when given.
  DictErr CheckLoaded();

  std::vector<uint8_t> data_;
  const PackageFileType type_;
  const std::string path_;
  const bool optional_;
  const std::string checksum_;
};

}  // namespace translating::native_app::mergeddict

#endif  // TRANSLATING_NATIVE_APP_DICTIONARY_PACKAGE_H_
