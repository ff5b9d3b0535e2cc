// File URIs and paths from outside (where model files are named). Input: the
// text, read both as a URI or path and as a path. A path that becomes a URI
// comes back as the same path (empty components gone), and a URI read as a
// path gives one that survives the same trip unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/status/statusor.h"
#include "absl/strings/match.h"
#include "absl/strings/string_view.h"
#include "mobstore/file/backends/file_uri.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

using mobstore::backends::FileUri;
using mobstore::backends::FileUriAdapter;

// "/a//b/" as a file URI reads back as "/a/b/".
std::string WithoutEmptyComponents(absl::string_view path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '/' && i + 1 < path.size() && path[i + 1] == '/') continue;
    out += path[i];
  }
  return out;
}

}  // namespace

TOLVA_FUZZ_TARGET(file_uri_fuzzer) {
  tolva_fuzz::QuietLogs();
  const absl::string_view text(reinterpret_cast<const char*>(data), size);

  absl::StatusOr<FileUri::Uri> uri = FileUri::ParseUriOrPath(text);
  if (uri.ok()) {
    absl::StatusOr<std::string> path = FileUriAdapter::ToPosixPath(*uri);
    if (path.ok()) {
      FUZZ_CHECK(absl::StartsWith(*path, "/")) << *path;
      absl::StatusOr<FileUri::Uri> again = FileUri::FromPosixPath(*path);
      FUZZ_CHECK(again.ok()) << *path << ": " << again.status();
      absl::StatusOr<std::string> path_again = FileUriAdapter::ToPosixPath(*again);
      FUZZ_CHECK(path_again.ok());
      FUZZ_CHECK(*path_again == WithoutEmptyComponents(*path)) << *path << " -> " << *path_again;
    }
  }
  (void)FileUriAdapter::ToPosixPath(text);

  if (!absl::StartsWith(text, "/")) return 0;
  absl::StatusOr<FileUri::Uri> from_path = FileUri::FromPosixPath(text);
  FUZZ_CHECK(from_path.ok()) << from_path.status();
  absl::StatusOr<std::string> back = FileUriAdapter::ToPosixPath(*from_path);
  FUZZ_CHECK(back.ok()) << back.status();
  FUZZ_CHECK(*back == WithoutEmptyComponents(text)) << "path came back as " << *back;
  absl::StatusOr<std::string> printed_back = FileUriAdapter::ToPosixPath(from_path->ToString());
  FUZZ_CHECK(printed_back.ok() && *printed_back == *back)
      << from_path->ToString() << ": " << printed_back.status();
  return 0;
}
