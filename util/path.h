// Slash-separated path strings: joining, splitting and normalising.
//
//   file::JoinPath("models", "en_de.bin");          // "models/en_de.bin"
//   file::CleanPath("/a//b/../c/");                 // "/a/c"
//   file::Basename("dir/model.tar.gz");             // "model.tar.gz"
//   file::Extension("dir/model.tar.gz");            // "gz"
//
// These are pure string operations: they never touch a file system, never
// consult the current directory and never fail. Only "/" and "." mean
// anything. Functions returning views point into the caller's input, which
// must outlive them.
#ifndef TOLVA_UTIL_PATH_H_
#define TOLVA_UTIL_PATH_H_

#include <string>
#include <utility>

#include "absl/strings/string_view.h"
#include "absl/types/span.h"

namespace file {
namespace internal {

// Joins every non-empty part with exactly one "/" at each seam. With
// `restart_on_absolute`, a part starting with "/" discards everything joined
// before it; otherwise it is appended like any other part.
std::string JoinPathImpl(bool restart_on_absolute,
                         absl::Span<const absl::string_view> paths);

// (stem, extension) of the last component, split at its last "."; the dot
// belongs to neither. Without a dot the extension is empty.
std::pair<absl::string_view, absl::string_view> SplitBasename(
    absl::string_view path);

}  // namespace internal

// `a` and `b` joined with one "/" at the seam. An empty side gives the other
// unchanged; an absolute `b` is appended, never substituted.
std::string JoinPath(absl::string_view a, absl::string_view b);

// (directory part, last component): "a/b/c" -> ("a/b", "c"), "/a" -> ("/",
// "a"), "a" -> ("", "a").
std::pair<absl::string_view, absl::string_view> SplitPath(
    absl::string_view path);

inline absl::string_view Dirname(absl::string_view path) {
  return SplitPath(path).first;
}
inline absl::string_view Basename(absl::string_view path) {
  return SplitPath(path).second;
}
inline absl::string_view Stem(absl::string_view path) {
  return internal::SplitBasename(path).first;
}
// The extension without its dot.
inline absl::string_view Extension(absl::string_view path) {
  return internal::SplitBasename(path).second;
}

// "" for an empty extension, else "." followed by it.
std::string ExtensionWithDot(absl::string_view extension);

inline bool IsAbsolutePath(absl::string_view path) {
  return !path.empty() && path[0] == '/';
}

// Whether `name` begins with a scheme ("fd:3", "file:/x"): a letter, then
// letters, digits, "+", "-" or ".", then ":". Storage would take such a
// name as an address of its own instead of a file below a directory.
bool HasStorageScheme(absl::string_view name);

// `path` with one "/" appended unless it is empty or already ends in "/".
std::string AddSlash(absl::string_view path);

// Canonical form: runs of "/" collapsed, "." components dropped, ".."
// removing the component before it (and never going above "/"), no trailing
// "/". An empty result is ".". Anything after an embedded NUL is dropped.
std::string CleanPath(absl::string_view path);

// `path` with every run of "/" replaced by one "/"; nothing else changes.
std::string CollapseSlashes(absl::string_view path);

}  // namespace file

#endif  // TOLVA_UTIL_PATH_H_
