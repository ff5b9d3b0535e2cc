// File URIs: absolute POSIX paths as "file" URIs and back.
//
//   FileUri::FromPosixPath("/data/Application Support/a.bin");
//       // file:/data/Application%20Support/a.bin
//   FileUriBuilder().FromPosixPath("/d").WithTransform("zip").Build();
//       // file:/d#transform=zip
//   FileUriAdapter::ToPosixPath("file:///a/b#transform=zip");   // "/a/b"
//
// A file URI has an empty authority (it prints as "file:/p"), no query, and
// an optional transform fragment. Empty path components vanish except a last
// one: "/var//x" becomes file:/var/x, "/a/" stays file:/a/.
#ifndef TOLVA_MOBSTORE_FILE_BACKENDS_FILE_URI_H_
#define TOLVA_MOBSTORE_FILE_BACKENDS_FILE_URI_H_

#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "search/common/ostrand_uri/uri.h"

namespace mobstore {
namespace backends {

// Errors are kept, not raised: a failing step stores its status (replacing
// an earlier one), later steps still run, and Build() returns the status.
class FileUriBuilder {
 public:
  using Uri = search_common::ostrand_uri::Uri;

  // Takes the decoded path segments of a "file" URI, nothing else;
  // "Scheme must be file." otherwise.
  FileUriBuilder& FromUri(const Uri& uri);
  // The path split at every "/"; "Absolute path required." for a non-empty
  // path not starting with "/".
  FileUriBuilder& FromPosixPath(absl::string_view path);
  FileUriBuilder& AddPathSegment(absl::string_view segment);
  FileUriBuilder& AddPathSegments(absl::Span<const std::string> segments);
  // Each "/"-separated piece as a segment.
  FileUriBuilder& AddRelativePath(absl::string_view path);
  // Never goes above "/".
  FileUriBuilder& RemoveLastPathSegment();
  FileUriBuilder& WithTransform(absl::string_view spec);

  absl::StatusOr<Uri> Build() const;

 private:
  std::vector<std::string> path_segments_;
  std::vector<std::string> transforms_;
  absl::Status status_;
};

class FileUri {
 public:
  using Uri = search_common::ostrand_uri::Uri;

  static absl::StatusOr<Uri> FromPosixPath(absl::string_view path);
  // A text starting with "/" is a path; anything else is parsed as a URI of
  // any scheme.
  static absl::StatusOr<Uri> ParseUriOrPath(absl::string_view text);
};

class FileUriAdapter {
 public:
  using Uri = search_common::ostrand_uri::Uri;

  // "/" and the decoded segments joined with "/"; query and fragment are
  // ignored. INVALID_ARGUMENT for another scheme, an authority or an opaque
  // URI.
  static absl::StatusOr<std::string> ToPosixPath(const Uri& uri);
  static absl::StatusOr<std::string> ToPosixPath(absl::string_view uri_text);
};

}  // namespace backends
}  // namespace mobstore

#endif  // TOLVA_MOBSTORE_FILE_BACKENDS_FILE_URI_H_
