/*
 * Finds, names and loads the files of a dictionary package. Path helpers split a package directory
 * into a root and the part below it, and the directory is opened from those two. File base names
 * put the language pair in sorted order, so either order of the arguments gives the same name. A
 * PackageFile gets its bytes from its own path or from an opened package directory, and both
 * routes end in the same emptiness and checksum test.
 */
#include "translating/native_app/dictionary/package.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "absl/log/log.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "translating/native_app/dictionary/dictionary_util.h"

namespace translating::native_app::mergeddict {
namespace {

// Reads the whole regular file at `path`; false on any failure, leaving
// `out` untouched.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // Opening a directory read-only can succeed, so directories are turned away here.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    // A read may return fewer bytes than asked, so the loop resumes at done until the size from
    // fstat is reached; bytes appended later are not read.
    const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  // A file that shrank while being read is not taken as a shorter file.
  if (done != bytes.size()) return false;
  *out = std::move(bytes);
  return true;
}

}  // namespace

// Trailing slashes go first, so "/a/b/" gives "/a" and not "/a/b". "/b" gives "/", and a bare "b"
// gives ".". The result is never empty, which lets OpenPackageDirectory call root.back().
std::string PackageParentDirectory(absl::string_view dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  const size_t slash = dir.rfind('/');
  if (slash == absl::string_view::npos) return ".";
  return std::string(slash == 0 ? "/" : dir.substr(0, slash));
}

absl::StatusOr<file::PackageDir> OpenPackageDirectory(const PackageFileInfo& package) {
  absl::string_view dir = package.package_dir;
  const std::string root =
      package.package_root.empty() ? PackageParentDirectory(dir) : package.package_root;
  // The rest of the path after the root is the package's own.
  if (root == "." && !absl::StartsWith(dir, "./")) return file::PackageDir::Open(root, dir);
  // A plain prefix match is not enough: with root "/data/pk", "/data/pkg" starts with it, but the
  // next character is 'g' and not a slash, so it is refused.
  if (!absl::StartsWith(dir, root) ||
      (dir.size() > root.size() && root.back() != '/' && dir[root.size()] != '/')) {
    return absl::InvalidArgumentError(
        absl::StrCat("Package directory ", file::QuotePackageName(dir), " is not below ",
                     file::QuotePackageName(root)));
  }
  absl::string_view own = dir.substr(root.size());
  // Leading slashes are dropped so that the remainder stays relative to the root.
  while (absl::ConsumePrefix(&own, "/")) {
  }
  return file::PackageDir::Open(root, own);
}

std::string GetLang1(const std::string& a, const std::string& b) {
  return a.compare(b) <= 0 ? a : b;
}

std::string GetLang2(const std::string& a, const std::string& b) {
  return a.compare(b) <= 0 ? b : a;
}

std::string GetPackageFileBaseName(const std::string& prefix,
                                   const std::string& lang_a,
                                   const std::string& lang_b,
                                   const std::string& version,
                                   const std::string& suffix) {
  // Languages "en" and "de" both ways round give prefix, then "de_en_", then version and suffix.
  return absl::StrCat(prefix, GetLang1(lang_a, lang_b), "_",
                      GetLang2(lang_a, lang_b), "_", version, suffix);
}

std::string GetPackageFileName(absl::string_view dir, absl::string_view name) {
  return absl::StrCat(dir, "/", name);
}

PackageFile::PackageFile(PackageFileType type, std::string path,
                         bool optional, std::string checksum)
    : type_(type),
      path_(std::move(path)),
      optional_(optional),
      checksum_(std::move(checksum)) {}

DictErr PackageFile::Load() {
  if (!ReadWholeFile(path_, &data_)) return DICT_ERR_FILE_NOT_FOUND;
  return CheckLoaded();
}

// Unlike the path overload, which reports every read failure as not found, this one returns
// DICT_ERR_BAD_FILE for errors other than a missing file.
DictErr PackageFile::Load(const file::PackageDir& package, absl::string_view name) {
  absl::StatusOr<std::string> bytes = package.ReadFile(name);
  if (!bytes.ok()) {
    LOG(ERROR) << "Load: " << bytes.status();
    return absl::IsNotFound(bytes.status()) ? DICT_ERR_FILE_NOT_FOUND : DICT_ERR_BAD_FILE;
  }
  data_.assign(bytes->begin(), bytes->end());
  return CheckLoaded();
}

DictErr PackageFile::CheckLoaded() {
  if (data_.empty()) {
    LOG(ERROR) << "Load: empty file buffer";
    return DICT_ERR_BAD_FILE;
  }
  if (checksum_.empty()) {
    LOG(INFO) << "Load: No checksum: " << path_;
    return DICT_ERR_OK;
  }
  const std::string actual = DictionaryUtil::GetSHA256Checksum(
      data_.data(), static_cast<int>(data_.size()));
  // The comparison is exact, so checksum_ must use the same text form and letter case as
  // GetSHA256Checksum returns.
  if (actual != checksum_) {
    LOG(ERROR) << "Load: Checksum did not match: " << path_;
    // Kept, the bytes would pass a later load of the set unchecked.
    data_.clear();
    data_.shrink_to_fit();
    return DICT_ERR_BAD_FILE;
  }
  LOG(INFO) << "Load: Checksum matched: " << path_;
  return DICT_ERR_OK;
}

DictErr PackageFile::Unload() {
  // clear() drops the contents but keeps the vector's capacity.
  data_.clear();
  return DICT_ERR_OK;
}

// Looks only at path_, not at names passed to the PackageDir overload of Load.
bool PackageFile::FileExists() const {
  if (path_.empty()) return false;
  struct stat st;
  return stat(path_.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace translating::native_app::mergeddict
