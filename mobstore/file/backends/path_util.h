// Path helpers over URI texts for the storage backends.
//
//   CleanPath("/a/./b/../c/");            // "/a/c"
//   Dirname("file:/a/b");                 // "file:///a/"
//   Basename("file:/a/b.tar.gz");         // "b.tar.gz"
//   Extension("file:/a/b.tar.gz");        // "gz"
//
// A text that is not a URI has an empty Basename and is its own Dirname.
#ifndef TOLVA_MOBSTORE_FILE_BACKENDS_PATH_UTIL_H_
#define TOLVA_MOBSTORE_FILE_BACKENDS_PATH_UTIL_H_

#include <string>

#include "absl/strings/string_view.h"

namespace mobstore {
namespace backends {

inline constexpr absl::string_view kPathSeparator = "/";

bool IsAbsolutePath(absl::string_view path);
// Scheme, "://", authority and the path up to its last "/".
std::string Dirname(absl::string_view uri_text);
// The path after its last "/".
std::string Basename(absl::string_view uri_text);
// The basename after its last "."; "" without one.
std::string Extension(absl::string_view uri_text);
// file::CleanPath: runs of "/" collapsed, "." dropped, ".." removing the
// component before it, no trailing "/", "." for an empty result.
std::string CleanPath(absl::string_view path);

}  // namespace backends
}  // namespace mobstore

#endif  // TOLVA_MOBSTORE_FILE_BACKENDS_PATH_UTIL_H_
