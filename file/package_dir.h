// PackageDir: a directory whose files are named by the data it holds (the
// file lists of a model package, a data scheme's locations, a manifest), and
// the one rule for such names: a name resolves below the directory, or it is
// refused.
//
//   ASSIGN_OR_RETURN(file::PackageDir package, file::PackageDir::Open("/models/de_en"));
//   ASSIGN_OR_RETURN(std::string vocab, package.ReadFile(params.vocab_file()));
//   ASSIGN_OR_RETURN(file::UniqueFd model, package.OpenFile("encoder/model.vipe"));
//   // Loaders that only take a path:
//   ASSIGN_OR_RETURN(std::string path, package.Resolve("lm.fst"));   // "/models/de_en/lm.fst"
//
// A name is refused (INVALID_ARGUMENT) when it is empty or names nothing but
// the directory (".", "./"), holds a NUL byte, is absolute, has a ".."
// component, or begins with a storage scheme that the file library would
// take as an address of its own ("fd:3", "file:/x"; "/memfile/x" is
// absolute). Dots inside a component are part of a name ("a..b.bin"); empty
// and "." components are dropped ("a//./b" is "a/b").
//
// Files are opened below the directory's own descriptor, and no symbolic
// link below it is ever followed (INVALID_ARGUMENT): packages hold no links
// (the zip extractor refuses them), so a link there was planted. Where the
// kernel has openat2 it resolves the name with RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS; elsewhere each component is opened with O_NOFOLLOW.
// Only regular files are opened as files: a planted FIFO or device is
// refused, never waited on.
#ifndef TOLVA_FILE_PACKAGE_DIR_H_
#define TOLVA_FILE_PACKAGE_DIR_H_

#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "file/unique_fd.h"

namespace file {

// OK when `name` may name a file below a package directory; otherwise
// INVALID_ARGUMENT naming the name (escaped, and cut when long) and the rule
// it breaks.
absl::Status CheckPackageName(absl::string_view name);

// `name` as messages show it: in double quotes, escaped, and past 200 bytes
// cut in the middle, its first and last 100 bytes shown (a path's last
// component names the file).
std::string QuotePackageName(absl::string_view name);

// A failure to read, parse or check the package file `name`, with the file
// named after its cause ("...; in package file \"processor_spec.pb\""), so
// that a refused package says which of its files it refused. OK, a failure
// that names the file already, and one that names another package file this
// way (named nearer its cause), come back unchanged.
absl::Status AnnotatePackageFile(const absl::Status& status, absl::string_view name);
template <typename T>
absl::StatusOr<T> AnnotatePackageFile(absl::StatusOr<T> result, absl::string_view name) {
  if (result.ok()) return result;
  return AnnotatePackageFile(result.status(), name);
}

class PackageDir {
 public:
  // Opens the directory at `path` (symbolic links in `path` itself are the
  // caller's and are followed). An empty path is refused (INVALID_ARGUMENT):
  // names without a directory would be taken relative to whatever reads
  // them. Otherwise the system's error (NOT_FOUND for a missing directory).
  static absl::StatusOr<PackageDir> Open(absl::string_view path);

  // The directory `name` below `root`: `root` is the caller's (links in it
  // are followed), every component of `name` belongs to the package and is
  // opened as OpenDir opens it. For a package whose own directory must be no
  // link: Open("/models/de_en", "dict.de_en_25").
  static absl::StatusOr<PackageDir> Open(absl::string_view root, absl::string_view name);

  PackageDir(PackageDir&&) = default;
  PackageDir& operator=(PackageDir&&) = default;

  // The path the directory was opened by.
  const std::string& path() const { return path_; }
  int fd() const { return fd_.get(); }

  // The directory `name` below this one, opened as OpenFile opens a file (no
  // link followed); INVALID_ARGUMENT when it is something else.
  absl::StatusOr<PackageDir> OpenDir(absl::string_view name) const;
  // A path that names this very directory for as long as this object lives
  // ("/proc/self/fd/N"), for loaders that take a directory by path: their
  // names are then resolved below the descriptor opened here, never below
  // whatever path() names by then.
  std::string DescriptorPath() const;

  // The regular file `name`, opened read-only (close-on-exec) below the
  // directory.
  absl::StatusOr<UniqueFd> OpenFile(absl::string_view name) const;
  // The whole regular file `name`.
  absl::StatusOr<std::string> ReadFile(absl::string_view name) const;
  // path() joined with the checked `name` (empty and "." components
  // dropped), for loaders that open by path. Every component of it that
  // exists is walked below the directory as OpenFile would, and what it
  // names must be a regular file or a directory; a missing component ends
  // the walk, and the path is returned for the loader to report.
  absl::StatusOr<std::string> Resolve(absl::string_view name) const;

 private:
  PackageDir(std::string path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

  // The descriptor of `name` opened below the directory with `flags`.
  absl::StatusOr<UniqueFd> OpenBelow(absl::string_view name, int flags) const;

  std::string path_;
  UniqueFd fd_;
};

namespace internal {

// The components of a name CheckPackageName accepts, empty and "." ones
// dropped.
std::vector<absl::string_view> PackageNameComponents(absl::string_view name);

// Opens the checked `components` below `dir_fd` with `flags` (the last
// component; the others are opened as directories), never following a
// symbolic link. With `use_openat2` false the per-component walk is used
// even where openat2 exists, so that tests reach it. Returns the raw result:
// a descriptor, or -1 with errno set.
int OpenBeneath(int dir_fd, const std::vector<absl::string_view>& components, int flags,
                bool use_openat2);

}  // namespace internal
}  // namespace file

#endif  // TOLVA_FILE_PACKAGE_DIR_H_
