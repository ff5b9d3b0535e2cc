// Pellum URIs and paths from outside. A URI that maps to a path must map
// inside the files directory with no "." or ".." component, and the path
// must build back into a URI that maps to the same path; a path below the
// files directory that builds must come back unchanged (when it has no
// empty component).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/match.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "mobstore/file/backends/pellum.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

using mobstore::backends::PellumUriAdapter;
using mobstore::backends::PellumUriBuilder;
using search_common::ostrand_uri::Uri;

constexpr char kPellumPackage[] = "com.example.app";
constexpr char kPellumFilesDir[] = "/app/files";

// The path below the files directory, and that path mapped again.
void CheckPellumPath(const std::string& path) {
  FUZZ_CHECK(absl::StartsWith(path, "/app/files/")) << path;
  const std::vector<absl::string_view> parts =
      absl::StrSplit(absl::string_view(path).substr(11), '/');
  for (absl::string_view part : parts) FUZZ_CHECK(part != "." && part != "..") << path;
  // Empty components vanish when a URI is built, and an empty module or
  // account moves the others up: only paths without them come back as they
  // were.
  if (absl::StrContains(path, "//")) return;
  // A URI may name an account's directory itself, which no path builds.
  if (parts.size() < 3) return;
  absl::StatusOr<Uri> again =
      PellumUriBuilder(kPellumPackage, kPellumFilesDir).FromPosixPath(path).Build();
  FUZZ_CHECK(again.ok()) << path << ": " << again.status();
  absl::StatusOr<std::string> path_again =
      PellumUriAdapter(kPellumPackage, kPellumFilesDir).ToPosixPath(*again);
  FUZZ_CHECK(path_again.ok() && *path_again == path) << path << " -> " << again->ToString();
}

}  // namespace

TOLVA_FUZZ_TARGET(pellum_uri_fuzzer) {
  tolva_fuzz::QuietLogs();
  const absl::string_view text(reinterpret_cast<const char*>(data), size);
  const PellumUriAdapter adapter(kPellumPackage, kPellumFilesDir);

  absl::StatusOr<Uri> uri = Uri::Parse(text);
  if (uri.ok()) {
    absl::StatusOr<std::string> path = adapter.ToPosixPath(*uri);
    if (path.ok()) CheckPellumPath(*path);
  }
  absl::StatusOr<Uri> from_path =
      PellumUriBuilder(kPellumPackage, kPellumFilesDir).FromPosixPath(text).Build();
  if (from_path.ok() && !absl::StrContains(text, "//")) {
    absl::StatusOr<std::string> back = adapter.ToPosixPath(*from_path);
    FUZZ_CHECK(back.ok()) << from_path->ToString() << ": " << back.status();
    FUZZ_CHECK(*back == text) << "path came back as " << *back;
  }
  return 0;
}
