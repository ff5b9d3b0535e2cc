#include "mobstore/file/backends/path_util.h"

#include <utility>

#include "absl/strings/str_cat.h"
#include "search/common/ostrand_uri/uri.h"
#include "util/path.h"

namespace mobstore {
namespace backends {
namespace {

std::pair<std::string, std::string> SplitUriPath(absl::string_view uri_text) {
  absl::StatusOr<search_common::ostrand_uri::Uri> uri =
      search_common::ostrand_uri::Uri::Parse(uri_text);
  if (!uri.ok()) return {std::string(uri_text), ""};
  const std::string path = uri->Path();
  const size_t slash = path.rfind('/');
  const size_t keep = slash == std::string::npos ? 0 : slash + 1;
  return {absl::StrCat(uri->scheme(), "://", uri->authority(), path.substr(0, keep)),
          path.substr(keep)};
}

}  // namespace

bool IsAbsolutePath(absl::string_view path) { return file::IsAbsolutePath(path); }

std::string Dirname(absl::string_view uri_text) { return SplitUriPath(uri_text).first; }

std::string Basename(absl::string_view uri_text) { return SplitUriPath(uri_text).second; }

std::string Extension(absl::string_view uri_text) {
  const std::string base = Basename(uri_text);
  const size_t dot = base.rfind('.');
  return dot == std::string::npos ? "" : base.substr(dot + 1);
}

std::string CleanPath(absl::string_view path) { return file::CleanPath(path); }

}  // namespace backends
}  // namespace mobstore
