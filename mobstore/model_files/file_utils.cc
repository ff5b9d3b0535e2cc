/*
 * Turns the texts callers use for files into URIs or paths and passes them to the layer that does
 * the work. Reading and existence checks build a URI, whose scheme selects one of the two backends
 * registered by the constructor; unzipping needs plain paths and calls the extractor directly.
 * Both forms of mapping end in the same storage call, and Read is a copy made from such a mapping.
 * After construction the methods only use the storage, with no state of their own to update.
 */
#include "mobstore/model_files/file_utils.h"

#include <algorithm>
#include <string>
#include <utility>

#include "absl/log/check.h"
#include "absl/strings/escaping.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "file/unique_fd.h"
#include "file/zip/zip_extractor.h"
#include "mobstore/file/backends/file_descriptor_backend.h"
#include "mobstore/file/backends/file_uri.h"
#include "mobstore/file/backends/posix_backend.h"
#include "mobstore/file/file_storage.h"
#include "search/common/ostrand_uri/uri.h"
#include "util/path.h"
#include "util/status/status.h"
#include "util/status/status_macros.h"

namespace translating {
namespace offline {
namespace mobstore {

using ::mobstore::backends::FileDescriptorBackend;
using ::mobstore::backends::PosixBackend;
using search_common::ostrand_uri::Uri;

namespace {

// Only texts starting "fd:" or "file:/" (exact bytes) are URIs; anything
// else is a POSIX path, which must be absolute ("" gives "file:/").
absl::StatusOr<Uri> CreateUriFromString(absl::string_view text) {
  // "file:x" and "FILE:/x" fail both tests and are therefore handled as relative paths, which the
  // path builder refuses.
  if (absl::StartsWith(text, "fd:") || absl::StartsWith(text, "file:/")) {
    return Uri::Parse(text);
  }
  return ::mobstore::backends::FileUriBuilder().FromPosixPath(text).Build();
}

// An entry name as the archive gives it, with control bytes escaped so that
// a name cannot break a log line.
std::string ShownEntry(absl::string_view name) {
  const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative, compare
    // below 0x20 and make a harmless name look like one with control bytes.
    return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f;
  });
  // One control byte causes the whole name to be escaped: a newline between "a" and "b" is shown
  // as a\nb, with a backslash and an "n".
  return plain ? std::string(name) : absl::CHexEscape(name);
}

// The extractor's failure in this interface's words, where it is one of the
// cases those words name; any other refusal keeps its own.
absl::Status UnzipError(const absl::Status& status, const file::zip::ExtractFailure& failure,
                        absl::string_view zip_file) {
  using Kind = file::zip::ExtractFailure::Kind;
  const std::string entry = ShownEntry(failure.entry_name);
  // There is no default label, so a compiler that checks enum switches can point out a newly added
  // kind.
  switch (failure.kind) {
    case Kind::kNotAnArchive:
      return absl::NotFoundError(absl::StrFormat("Could not open zip file %s.", zip_file));
    case Kind::kUnreadableHeader:
      return absl::InternalError(
          absl::StrFormat("Could not read a file entry from the zip file %s.", zip_file));
    case Kind::kUnopenableEntry:
      return absl::InternalError(
          absl::StrFormat("Could not open entry %s in zip file %s.", entry, zip_file));
    case Kind::kEscapingName:
      return absl::InternalError(absl::StrFormat(
          "Illegal zip path %s in zip file %s. Directory traversal is not allowed.", entry,
          zip_file));
    case Kind::kWriteFailed:
      // Annotating keeps the status code of the write error, which tells a caller more than
      // INTERNAL would. The two spaces before the entry name are part of the documented message.
      return util::Annotate(
          status, absl::StrFormat("Could not extract entry  %s in zip file %s.", entry, zip_file));
    case Kind::kUnreadableEntry:
      return absl::InternalError(
          absl::StrFormat("Could not extract entry %s in zip file %s.", entry, zip_file));
    case Kind::kBrokenEntryList:
      return absl::InternalError(
          absl::StrFormat("Could not iterate entries of zip file %s.", zip_file));
    case Kind::kNone:
    case Kind::kOther:
      break;
  }
  return status;
}

}  // namespace

FileUtils* FileUtils::GetInstance() {
  // Initialization of a local static runs once even when threads race to it. The object is never
  // deleted, so code running during program exit can still use it.
  static FileUtils* const instance = new FileUtils();
  return instance;
}

FileUtils::FileUtils() : file_storage_(::mobstore::FileStorage::Create()) {
  auto posix_backend = std::make_unique<PosixBackend>();
  auto file_descriptor_backend = std::make_unique<FileDescriptorBackend>();
  // Both registrations finish before GetInstance can hand the object out, so no reader meets a
  // half-filled storage. A refused registration ends the process, since the object would be of no
  // use without its backends.
  CHECK_OK(file_storage_->RegisterBackend(PosixBackend::kDefaultName, std::move(posix_backend)));
  CHECK_OK(file_storage_->RegisterBackend(FileDescriptorBackend::kDefaultName,
                                          std::move(file_descriptor_backend)));
}

// Defined here because the header only declares FileStorage, and destroying the unique_ptr needs
// the complete type.
FileUtils::~FileUtils() = default;

absl::StatusOr<std::string> FileUtils::PathFromUriString(absl::string_view uri_or_path) {
  if (absl::StartsWith(uri_or_path, "file:/")) {
    return ::mobstore::backends::FileUriAdapter::ToPosixPath(uri_or_path);
  }
  // The path is returned as written, with no normalization: "/a//b/" stays "/a//b/". An "fd:" URI
  // names no path and falls through to the error.
  if (absl::StartsWith(uri_or_path, "/")) return std::string(uri_or_path);
  return absl::InternalError(
      absl::StrFormat("Could not convert %s to posix path", uri_or_path));
}

absl::StatusOr<std::unique_ptr<::mobstore::ReadOnlyMemoryRegion>> FileUtils::ReadMemoryMap(
    absl::string_view path_or_uri) const {
  ASSIGN_OR_RETURN(const Uri uri, CreateUriFromString(path_or_uri));
  return file_storage_->OpenForReadOnlyMemoryMap(uri);
}

absl::StatusOr<std::vector<uint8_t>> FileUtils::Read(absl::string_view path_or_uri) const {
  ASSIGN_OR_RETURN(std::unique_ptr<::mobstore::ReadOnlyMemoryRegion> region,
                   ReadMemoryMap(path_or_uri));
  const uint8_t* bytes = static_cast<const uint8_t*>(region->data());
  // The copy is complete before `region` is unmapped on return, so the result does not depend on
  // the mapping.
  return std::vector<uint8_t>(bytes, bytes + region->length());
}

absl::Status FileUtils::Exists(absl::string_view path_or_uri, bool* is_directory) const {
  // Without this test "" would become "file:/", and the root directory would be reported as
  // existing.
  if (path_or_uri.empty()) return absl::NotFoundError("Empty path or uri");
  ASSIGN_OR_RETURN(const Uri uri, CreateUriFromString(path_or_uri));
  ASSIGN_OR_RETURN(const ::mobstore::FileStatistics stats, file_storage_->Stat(uri));
  // Written only after Stat succeeds; on failure the caller's value is left alone.
  if (is_directory != nullptr) *is_directory = stats.is_directory;
  return absl::OkStatus();
}

absl::StatusOr<std::unique_ptr<::mobstore::ReadOnlyMemoryRegion>> FileUtils::ReadMemoryMap(
    const file::PackageDir& package, absl::string_view name) const {
  // `fd` must stay open until the mapping is made. It closes when this function returns, which
  // leaves an established mapping intact.
  ASSIGN_OR_RETURN(const file::UniqueFd fd, package.OpenFile(name));
  absl::StatusOr<std::unique_ptr<::mobstore::ReadOnlyMemoryRegion>> region =
      ReadMemoryMap(absl::StrCat("fd:", fd.get()));
  // The lower error can only speak of a descriptor number, so the package path and file name are
  // added for the reader.
  if (!region.ok()) return util::Annotate(region.status(), file::JoinPath(package.path(), name));
  return region;
}

absl::StatusOr<std::vector<std::string>> FileUtils::Unzip(absl::string_view zip_file,
                                                          absl::string_view destination) const {
  ASSIGN_OR_RETURN(const std::string zip_path, PathFromUriString(zip_file));
  // The destination is taken as every argument here is (a relative path is
  // refused as such); the extractor then needs its path.
  RETURN_IF_ERROR(CreateUriFromString(destination).status());
  // An "fd:" URI passes the check above but has no path, so it is refused here with INTERNAL.
  ASSIGN_OR_RETURN(const std::string destination_path, PathFromUriString(destination));
  file::zip::ExtractFailure failure;
  absl::StatusOr<std::vector<std::string>> names =
      file::zip::ExtractZipArchive(zip_path, destination_path, {}, &failure);
  // The message quotes `zip_file` as the caller gave it, not the converted path. `failure` is read
  // only on this branch.
  if (!names.ok()) return UnzipError(names.status(), failure, zip_file);
  return names;
}

}  // namespace mobstore
}  // namespace offline
}  // namespace translating
