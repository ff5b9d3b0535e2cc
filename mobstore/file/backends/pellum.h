// Pellum URIs name files inside an application's private files directory:
// "pellum://<package>/files/<module>/<account>/<relative path>", with an
// optional transform fragment. PellumBackend serves them by rewriting each
// into a "file" URI below the files directory and passing the call to the
// POSIX backend it owns; writes create their missing parent directories.
//
//   PellumUriBuilder("com.example.app", "/app/files/")
//       .AddRelativePathSegment("a.bin")
//       .Build();  // pellum://com.example.app/files/common/shared/a.bin
//   PellumUriAdapter("com.example.app", "/app/files").ToPosixPath(uri);
//       // "/app/files/common/shared/a.bin"
//
// No segment may be "." or ".." or hold a "/", so that no Pellum URI names
// a file outside the files directory. Nothing registers the backend.
#ifndef TOLVA_MOBSTORE_FILE_BACKENDS_PELLUM_H_
#define TOLVA_MOBSTORE_FILE_BACKENDS_PELLUM_H_

#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "mobstore/file/backend.h"
#include "mobstore/file/backends/forwarding_backend.h"
#include "mobstore/file/backends/posix_backend.h"
#include "search/common/ostrand_uri/uri.h"

namespace mobstore {
namespace backends {

// Errors are kept, not raised: a failing step stores its status (replacing
// an earlier one) and Build() returns it; FromUri and FromPosixPath clear it
// when they succeed.
class PellumUriBuilder {
 public:
  using Uri = search_common::ostrand_uri::Uri;

  // One trailing "/" of `files_dir` is dropped.
  PellumUriBuilder(absl::string_view package_name, absl::string_view files_dir);

  PellumUriBuilder& SetLocation(absl::string_view location);
  PellumUriBuilder& SetModule(absl::string_view module);
  PellumUriBuilder& SetAccount(absl::string_view account);
  PellumUriBuilder& AddRelativePathSegment(absl::string_view segment);
  PellumUriBuilder& AddRelativePathSegments(absl::Span<const std::string> segments);
  PellumUriBuilder& RemoveLastRelativePathSegment();
  PellumUriBuilder& WithTransform(absl::string_view spec);
  // Package, location, module, account and relative path of a "pellum" URI.
  PellumUriBuilder& FromUri(const Uri& uri);
  // "<files dir>/<module>/<account>/<relative path>".
  PellumUriBuilder& FromPosixPath(absl::string_view path);

  // INVALID_ARGUMENT for a location other than "files", a reserved module or
  // account name, or a segment that is "." or ".." or holds "/".
  absl::StatusOr<Uri> Build() const;

 private:
  std::string files_dir_;
  std::string package_name_;
  std::string location_ = "files";
  std::string module_ = "common";
  std::string account_ = "shared";
  std::vector<std::string> relative_path_segments_;
  std::vector<std::string> transforms_;
  absl::Status status_;
};

class PellumUriAdapter {
 public:
  using Uri = search_common::ostrand_uri::Uri;

  PellumUriAdapter(absl::string_view package_name, absl::string_view files_dir);

  // The file's path below the files directory. The URI must build again; an
  // empty authority is this package, another is INVALID_ARGUMENT.
  absl::StatusOr<std::string> ToPosixPath(const Uri& uri) const;

 private:
  std::string package_name_;
  std::string files_dir_;
};

class PellumBackend : public ForwardingBackend {
 public:
  static constexpr absl::string_view kDefaultName = "pellum";

  // `remote_backend` (may be null) serves reads of other packages' files.
  PellumBackend(absl::string_view package_name, absl::string_view files_dir,
                std::unique_ptr<Backend> remote_backend = nullptr);
  ~PellumBackend() override;

  absl::StatusOr<std::unique_ptr<InputStream>> OpenForRead(const Uri& uri) const override;
  absl::StatusOr<std::unique_ptr<OutputStream>> OpenForWrite(const Uri& uri) const override;
  absl::StatusOr<std::unique_ptr<OutputStream>> OpenForAppend(const Uri& uri) const override;
  absl::Status CreateDirectory(const Uri& uri) const override;
  absl::Status RenameFile(const Uri& from, const Uri& to) const override;

  // A non-empty authority other than this package.
  bool IsRemoteAuthority(const Uri& uri) const;
  // Pellum to file; UNAVAILABLE across packages. The transform is dropped.
  absl::StatusOr<Uri> RewriteUri(const Uri& uri) const override;
  // File to Pellum.
  absl::StatusOr<Uri> ReverseRewriteUri(const Uri& uri) const override;
  // The rewritten URI's parent directory, and its parents, made.
  absl::Status CreateParentDirectories(const Uri& uri) const;

 private:
  PosixBackend posix_;
  std::string package_name_;
  std::string files_dir_;
  std::unique_ptr<Backend> remote_backend_;
};

}  // namespace backends
}  // namespace mobstore

#endif  // TOLVA_MOBSTORE_FILE_BACKENDS_PELLUM_H_
