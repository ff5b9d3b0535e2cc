#include "mobstore/file/backends/file_uri.h"

#include <utility>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "mobstore/file/backends/path_util.h"
#include "mobstore/file/transform.h"
#include "search/common/ostrand_uri/uri_builder.h"

namespace mobstore {
namespace backends {

FileUriBuilder& FileUriBuilder::FromUri(const Uri& uri) {
  if (uri.scheme() != "file") {
    status_ = absl::InvalidArgumentError("Scheme must be file.");
    return *this;
  }
  path_segments_ = uri.path_segments();
  return *this;
}

FileUriBuilder& FileUriBuilder::FromPosixPath(absl::string_view path) {
  if (!path.empty() && !IsAbsolutePath(path)) {
    status_ = absl::InvalidArgumentError("Absolute path required.");
    return *this;
  }
  path_segments_ = absl::StrSplit(path, kPathSeparator);
  return *this;
}

FileUriBuilder& FileUriBuilder::AddPathSegment(absl::string_view segment) {
  path_segments_.emplace_back(segment);
  return *this;
}

FileUriBuilder& FileUriBuilder::AddPathSegments(absl::Span<const std::string> segments) {
  path_segments_.insert(path_segments_.end(), segments.begin(), segments.end());
  return *this;
}

FileUriBuilder& FileUriBuilder::AddRelativePath(absl::string_view path) {
  for (absl::string_view piece : absl::StrSplit(path, kPathSeparator)) {
    path_segments_.emplace_back(piece);
  }
  return *this;
}

FileUriBuilder& FileUriBuilder::RemoveLastPathSegment() {
  if (path_segments_.empty()) return *this;
  path_segments_.pop_back();
  if (path_segments_.empty()) path_segments_.emplace_back();
  return *this;
}

FileUriBuilder& FileUriBuilder::WithTransform(absl::string_view spec) {
  transforms_.emplace_back(spec);
  return *this;
}

absl::StatusOr<FileUriBuilder::Uri> FileUriBuilder::Build() const {
  if (!status_.ok()) return status_;
  search_common::ostrand_uri::UriBuilder builder;
  builder.set_scheme("file")
      .AddPathSegments(absl::MakeConstSpan(path_segments_))
      .set_encoded_fragment(JoinTransformSpecs(transforms_));
  return builder.Build();
}

absl::StatusOr<FileUri::Uri> FileUri::FromPosixPath(absl::string_view path) {
  return FileUriBuilder().FromPosixPath(path).Build();
}

absl::StatusOr<FileUri::Uri> FileUri::ParseUriOrPath(absl::string_view text) {
  if (IsAbsolutePath(text)) return FromPosixPath(text);
  return Uri::Parse(text);
}

absl::StatusOr<std::string> FileUriAdapter::ToPosixPath(const Uri& uri) {
  if (uri.scheme() != "file") {
    return absl::InvalidArgumentError(absl::StrCat("Scheme must be file: ", uri.scheme()));
  }
  if (!uri.authority().empty()) {
    return absl::InvalidArgumentError(absl::StrCat("Authority must be empty: ", uri.authority()));
  }
  if (uri.IsOpaque()) return absl::InvalidArgumentError("Must not be opaque");
  return uri.Path();
}

absl::StatusOr<std::string> FileUriAdapter::ToPosixPath(absl::string_view uri_text) {
  absl::StatusOr<Uri> uri = Uri::Parse(uri_text);
  if (!uri.ok()) return uri.status();
  return ToPosixPath(*uri);
}

}  // namespace backends
}  // namespace mobstore
