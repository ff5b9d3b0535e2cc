#include "mobstore/file/backends/pellum.h"

#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/status/status.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "absl/strings/strip.h"
#include "mobstore/file/backends/file_uri.h"
#include "mobstore/file/transform.h"
#include "search/common/ostrand_uri/uri_builder.h"
#include "util/status/status_macros.h"

namespace mobstore {
namespace backends {
namespace {

std::string WithoutTrailingSlash(absl::string_view dir) {
  absl::ConsumeSuffix(&dir, "/");
  return std::string(dir);
}

const absl::flat_hash_set<std::string>& ReservedModules() {
  static const auto* const names = new absl::flat_hash_set<std::string>{
      "default", "unused", "special", "reserved", "shared", "virtual"};
  return *names;
}

const absl::flat_hash_set<std::string>& ReservedAccounts() {
  static const auto* const names = new absl::flat_hash_set<std::string>{
      "common", "default", "unused", "special", "reserved", "virtual"};
  return *names;
}

// Segments are joined below the files directory: one that climbs out of it
// or splits into several is refused.
absl::Status CheckSegment(absl::string_view segment) {
  if (segment == "." || segment == ".." || absl::StrContains(segment, '/')) {
    return absl::InvalidArgumentError(
        absl::StrCat("Path segment '", segment, "' is not allowed in a pellum URI."));
  }
  return absl::OkStatus();
}

}  // namespace

PellumUriBuilder::PellumUriBuilder(absl::string_view package_name, absl::string_view files_dir)
    : files_dir_(WithoutTrailingSlash(files_dir)), package_name_(package_name) {}

PellumUriBuilder& PellumUriBuilder::SetLocation(absl::string_view location) {
  location_ = std::string(location);
  return *this;
}

PellumUriBuilder& PellumUriBuilder::SetModule(absl::string_view module) {
  module_ = std::string(module);
  return *this;
}

PellumUriBuilder& PellumUriBuilder::SetAccount(absl::string_view account) {
  account_ = std::string(account);
  return *this;
}

PellumUriBuilder& PellumUriBuilder::AddRelativePathSegment(absl::string_view segment) {
  relative_path_segments_.emplace_back(segment);
  return *this;
}

PellumUriBuilder& PellumUriBuilder::AddRelativePathSegments(
    absl::Span<const std::string> segments) {
  relative_path_segments_.insert(relative_path_segments_.end(), segments.begin(), segments.end());
  return *this;
}

PellumUriBuilder& PellumUriBuilder::RemoveLastRelativePathSegment() {
  if (!relative_path_segments_.empty()) relative_path_segments_.pop_back();
  return *this;
}

PellumUriBuilder& PellumUriBuilder::WithTransform(absl::string_view spec) {
  transforms_.emplace_back(spec);
  return *this;
}

PellumUriBuilder& PellumUriBuilder::FromUri(const Uri& uri) {
  if (uri.scheme() != "pellum") {
    status_ = absl::InvalidArgumentError("Scheme must be pellum.");
    return *this;
  }
  package_name_ = uri.authority();
  const std::vector<std::string>& segments = uri.path_segments();
  if (segments.size() < 3) {
    status_ = absl::InvalidArgumentError("Path must have 4 or more components.");
    return *this;
  }
  location_ = segments[0];
  module_ = segments[1];
  account_ = segments[2];
  relative_path_segments_.assign(segments.begin() + 3, segments.end());
  status_ = absl::OkStatus();
  return *this;
}

PellumUriBuilder& PellumUriBuilder::FromPosixPath(absl::string_view path) {
  if (!absl::ConsumePrefix(&path, files_dir_) || !absl::ConsumePrefix(&path, "/")) {
    status_ = absl::InvalidArgumentError("Path must begin with internal files path.");
    return *this;
  }
  std::vector<std::string> pieces = absl::StrSplit(path, '/');
  if (pieces.size() < 3) {
    status_ = absl::InvalidArgumentError("Missing module, account, or directory.");
    return *this;
  }
  location_ = "files";
  module_ = std::move(pieces[0]);
  account_ = std::move(pieces[1]);
  relative_path_segments_.assign(std::make_move_iterator(pieces.begin() + 2),
                                 std::make_move_iterator(pieces.end()));
  status_ = absl::OkStatus();
  return *this;
}

absl::StatusOr<PellumUriBuilder::Uri> PellumUriBuilder::Build() const {
  if (!status_.ok()) return status_;
  if (location_ != "files") {
    return absl::InvalidArgumentError(absl::StrCat("Expected 'files' location, got ", location_));
  }
  if (ReservedModules().contains(module_)) {
    return absl::InvalidArgumentError(absl::StrCat("Module name ", module_, " is reserved."));
  }
  if (ReservedAccounts().contains(account_)) {
    return absl::InvalidArgumentError(absl::StrCat("Account ID ", account_, " is reserved."));
  }
  RETURN_IF_ERROR(CheckSegment(module_));
  RETURN_IF_ERROR(CheckSegment(account_));
  for (const std::string& segment : relative_path_segments_) RETURN_IF_ERROR(CheckSegment(segment));
  search_common::ostrand_uri::UriBuilder builder;
  builder.set_scheme("pellum")
      .SetAuthority(package_name_)
      .AddPathSegment(location_)
      .AddPathSegment(module_)
      .AddPathSegment(account_)
      .AddPathSegments(absl::MakeConstSpan(relative_path_segments_))
      .set_encoded_fragment(JoinTransformSpecs(transforms_));
  return builder.Build();
}

PellumUriAdapter::PellumUriAdapter(absl::string_view package_name, absl::string_view files_dir)
    : package_name_(package_name), files_dir_(WithoutTrailingSlash(files_dir)) {}

absl::StatusOr<std::string> PellumUriAdapter::ToPosixPath(const Uri& uri) const {
  RETURN_IF_ERROR(PellumUriBuilder(package_name_, files_dir_).FromUri(uri).Build().status());
  if (!uri.authority().empty() && uri.authority() != package_name_) {
    return absl::InvalidArgumentError(
        absl::StrCat("Wrong package. Expected ", package_name_, " got ", uri.authority()));
  }
  const std::vector<std::string>& segments = uri.path_segments();
  return absl::StrCat(files_dir_, "/", absl::StrJoin(segments.begin() + 1, segments.end(), "/"));
}

PellumBackend::PellumBackend(absl::string_view package_name, absl::string_view files_dir,
                             std::unique_ptr<Backend> remote_backend)
    : ForwardingBackend(&posix_),
      package_name_(package_name),
      files_dir_(files_dir),
      remote_backend_(std::move(remote_backend)) {}

PellumBackend::~PellumBackend() = default;

bool PellumBackend::IsRemoteAuthority(const Uri& uri) const {
  return !uri.authority().empty() && uri.authority() != package_name_;
}

absl::StatusOr<PellumBackend::Uri> PellumBackend::RewriteUri(const Uri& uri) const {
  if (IsRemoteAuthority(uri)) {
    return absl::UnavailableError("Operation across authorities is not allowed.");
  }
  if (uri.scheme() != "pellum") return absl::InvalidArgumentError("Scheme must be 'pellum'");
  ASSIGN_OR_RETURN(std::string path, PellumUriAdapter(package_name_, files_dir_).ToPosixPath(uri));
  return FileUriBuilder().FromPosixPath(path).Build();
}

absl::StatusOr<PellumBackend::Uri> PellumBackend::ReverseRewriteUri(const Uri& uri) const {
  ASSIGN_OR_RETURN(std::string path, FileUriAdapter::ToPosixPath(uri));
  return PellumUriBuilder(package_name_, files_dir_).FromPosixPath(path).Build();
}

absl::Status PellumBackend::CreateParentDirectories(const Uri& uri) const {
  ASSIGN_OR_RETURN(Uri parent, RewriteUri(uri));
  const std::vector<std::string>& segments = parent.path_segments();
  if (!segments.empty() && !segments.back().empty()) {
    ASSIGN_OR_RETURN(
        parent, search_common::ostrand_uri::UriBuilder(parent).RemoveLastPathSegment().Build());
  }
  return delegate()->RecursivelyCreateDirectory(parent);
}

absl::StatusOr<std::unique_ptr<InputStream>> PellumBackend::OpenForRead(const Uri& uri) const {
  if (IsRemoteAuthority(uri) && remote_backend_ != nullptr) {
    return remote_backend_->OpenForRead(uri);
  }
  return ForwardingBackend::OpenForRead(uri);
}

absl::StatusOr<std::unique_ptr<OutputStream>> PellumBackend::OpenForWrite(const Uri& uri) const {
  RETURN_IF_ERROR(CreateParentDirectories(uri));
  return ForwardingBackend::OpenForWrite(uri);
}

absl::StatusOr<std::unique_ptr<OutputStream>> PellumBackend::OpenForAppend(const Uri& uri) const {
  RETURN_IF_ERROR(CreateParentDirectories(uri));
  return ForwardingBackend::OpenForAppend(uri);
}

absl::Status PellumBackend::CreateDirectory(const Uri& uri) const {
  RETURN_IF_ERROR(CreateParentDirectories(uri));
  return ForwardingBackend::CreateDirectory(uri);
}

absl::Status PellumBackend::RenameFile(const Uri& from, const Uri& to) const {
  RETURN_IF_ERROR(CreateParentDirectories(to));
  return ForwardingBackend::RenameFile(from, to);
}

}  // namespace backends
}  // namespace mobstore
