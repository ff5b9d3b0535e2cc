/*
 * Opens, reads, looks up and unzips files named by absolute path or URI. A name first becomes a
 * Uri, whose scheme picks one of the two backends the constructor registers with the shared
 * FileStorage. Unzip writes its output through that storage too, but minizip opens the archive
 * itself and needs a plain path, so the archive's name is converted the other way. Errors come
 * back as statuses; only a failed backend registration ends the process.
 */
#include "translating/offline/mobstore/file_utils.h"

#include <minizip/unzip.h>

#include <utility>

#include "absl/cleanup/cleanup.h"
#include "absl/log/check.h"
#include "absl/strings/str_split.h"
#include "absl/strings/match.h"
#include "absl/strings/str_format.h"
#include "mobstore/file/backends/file_descriptor_backend.h"
#include "mobstore/file/backends/file_uri.h"
#include "mobstore/file/backends/posix_backend.h"
#include "mobstore/file/file_storage.h"
#include "search/common/ostrand_uri/uri.h"
#include "search/common/ostrand_uri/uri_builder.h"
#include "util/status/status.h"
#include "util/status/status_macros.h"

namespace translating {
namespace offline {
namespace mobstore {

using ::mobstore::backends::FileDescriptorBackend;
using ::mobstore::backends::PosixBackend;
using search_common::ostrand_uri::Uri;
using search_common::ostrand_uri::UriBuilder;

namespace {

// Zip entry names longer than this are cut; each entry's bytes pass through
// a buffer of kZipCopyBufferSize.
constexpr size_t kZipNameBufferSize = 1024;
constexpr size_t kZipCopyBufferSize = 16384;

// Only texts starting "fd:" or "file:/" (exact bytes) are URIs; anything
// else is a POSIX path, which must be absolute ("" gives "file:/").
absl::StatusOr<Uri> CreateUriFromString(absl::string_view text) {
  // "file:model.bin" has no slash after the colon, so it is taken for a path and fails as one that
  // is not absolute.
  if (absl::StartsWith(text, "fd:") || absl::StartsWith(text, "file:/")) {
    return Uri::Parse(text);
  }
  return ::mobstore::backends::FileUriBuilder().FromPosixPath(text).Build();
}

}  // namespace

FileUtils* FileUtils::GetInstance() {
  // Never deleted, so it can still be used while other static objects are destroyed. The language
  // makes the initialization run once even when several threads get here first.
  static FileUtils* const instance = new FileUtils();
  return instance;
}

FileUtils::FileUtils() : file_storage_(::mobstore::FileStorage::Create()) {
  auto posix_backend = std::make_unique<PosixBackend>();
  auto file_descriptor_backend = std::make_unique<FileDescriptorBackend>();
  CHECK_OK(file_storage_->RegisterBackend(PosixBackend::kDefaultName, std::move(posix_backend)));
  CHECK_OK(file_storage_->RegisterBackend(FileDescriptorBackend::kDefaultName,
                                          std::move(file_descriptor_backend)));
}

FileUtils::~FileUtils() = default;

// Only "file:/" URIs and absolute paths have a POSIX path. Everything else, such as "fd:3", a
// relative path or an empty text, gives an InternalError.
absl::StatusOr<std::string> FileUtils::PathFromUriString(absl::string_view uri_or_path) {
  if (absl::StartsWith(uri_or_path, "file:/")) {
    return ::mobstore::backends::FileUriAdapter::ToPosixPath(uri_or_path);
  }
  if (absl::StartsWith(uri_or_path, "/")) return std::string(uri_or_path);
  return absl::InternalError(
      absl::StrFormat("Could not convert %s to posix path", uri_or_path));
}

absl::StatusOr<std::unique_ptr<::mobstore::ReadOnlyMemoryRegion>> FileUtils::ReadMemoryMap(
    absl::string_view path_or_uri) const {
  ASSIGN_OR_RETURN(const Uri uri, CreateUriFromString(path_or_uri));
  return file_storage_->OpenForReadOnlyMemoryMap(uri);
}

// The region is unmapped when this returns, so the bytes are copied into a vector the caller owns.
absl::StatusOr<std::vector<uint8_t>> FileUtils::Read(absl::string_view path_or_uri) const {
  ASSIGN_OR_RETURN(std::unique_ptr<::mobstore::ReadOnlyMemoryRegion> region,
                   ReadMemoryMap(path_or_uri));
  const uint8_t* bytes = static_cast<const uint8_t*>(region->data());
  return std::vector<uint8_t>(bytes, bytes + region->length());
}

absl::Status FileUtils::Exists(absl::string_view path_or_uri, bool* is_directory) const {
  // Must come before the conversion: an empty text would become "file:/", the root directory, and
  // be reported as existing.
  if (path_or_uri.empty()) return absl::NotFoundError("Empty path or uri");
  ASSIGN_OR_RETURN(const Uri uri, CreateUriFromString(path_or_uri));
  ASSIGN_OR_RETURN(const ::mobstore::FileStatistics stats, file_storage_->Stat(uri));
  // Written only on success; after an error the caller's variable keeps its old value.
  if (is_directory != nullptr) *is_directory = stats.is_directory;
  return absl::OkStatus();
}

// Extracts entry by entry in archive order and returns the names of all entries, those that write
// nothing included. It stops at the first failure and does not undo: files already written stay in
// the destination.
absl::StatusOr<std::vector<std::string>> FileUtils::Unzip(absl::string_view zip_file,
                                                          absl::string_view destination) const {
  // Both names are converted before the archive is opened, so a bad name is reported even when the
  // zip file does not exist.
  ASSIGN_OR_RETURN(const std::string zip_path, PathFromUriString(zip_file));
  ASSIGN_OR_RETURN(const Uri destination_uri, CreateUriFromString(destination));

  unzFile archive = unzOpen(zip_path.c_str());
  if (archive == nullptr) {
    return absl::NotFoundError(absl::StrFormat("Could not open zip file %s.", zip_file));
  }
  // Every return below, including those hidden in the status macros, closes the archive through
  // this.
  absl::Cleanup close_archive = [archive] { unzClose(archive); };

  std::vector<std::string> names;
  std::vector<char> data(kZipCopyBufferSize);
  // One byte more than minizip may fill, so that a cut name still ends.
  char name_buffer[kZipNameBufferSize + 1];
  while (true) {
    // minizip ends the name itself only if it is shorter than the buffer. For a name of 1205 bytes
    // it fills 1024, and this byte ends the text.
    name_buffer[kZipNameBufferSize] = '\0';
    unz_file_info info;
    if (unzGetCurrentFileInfo(archive, &info, name_buffer, kZipNameBufferSize, nullptr, 0,
                              nullptr, 0) != UNZ_OK) {
      return absl::InternalError(
          absl::StrFormat("Could not read a file entry from the zip file %s.", zip_file));
    }
    const std::string name(name_buffer);
    // Names ending in '/' are directories. They and empty names create nothing and only join the
    // list.
    if (!name.empty() && name.back() != '/') {
      if (unzOpenCurrentFile(archive) != UNZ_OK) {
        return absl::InternalError(
            absl::StrFormat("Could not open entry %s in zip file %s.", name, zip_file));
      }
      // Looks for ".." anywhere in the name, not just as a whole segment, so "a..b" is refused as
      // well as "../x". It has to run before the name becomes part of a URI and anything is
      // created.
      if (absl::StrContains(name, "..") || name.front() == '/') {
        return absl::InternalError(absl::StrFormat(
            "Illegal zip path %s in zip file %s. Directory traversal is not allowed.", name,
            zip_file));
      }
      const std::vector<absl::string_view> segments = absl::StrSplit(name, '/');
      ASSIGN_OR_RETURN(const Uri entry_uri,
                       UriBuilder(destination_uri).AddPathSegments(segments).Build());
      ASSIGN_OR_RETURN(const Uri parent_uri,
                       UriBuilder(entry_uri).RemoveLastPathSegment().Build());
      // Directory entries create nothing, so the parents are made here when a file needs them:
      // "d/f.bin" makes "d".
      if (!file_storage_->FileExists(parent_uri).ok()) {
        RETURN_IF_ERROR(file_storage_->RecursivelyCreateDirectory(parent_uri));
      }
      ASSIGN_OR_RETURN(std::unique_ptr<::mobstore::OutputStream> output,
                       file_storage_->OpenForWrite(entry_uri));
      int read = 0;
      // A positive result is a number of bytes, 0 the end of the entry and a negative one an
      // error; the last two are told apart after the loop.
      while ((read = unzReadCurrentFile(archive, data.data(), data.size())) > 0) {
        const absl::Status appended = output->Append(absl::string_view(data.data(), read));
        if (!appended.ok()) {
          // The failed append is the error to report, so a second one from closing is dropped.
          output->Close().IgnoreError();
          return util::Annotate(
              appended,
              absl::StrFormat("Could not extract entry  %s in zip file %s.", name, zip_file));
        }
      }
      // Closed before the result of reading is looked at, so the output is finished either way.
      // The bytes of a damaged entry therefore remain on disk although the call fails.
      RETURN_IF_ERROR(output->Close());
      // A negative read, or a checksum that does not match at the end.
      if (read < 0 || unzCloseCurrentFile(archive) != UNZ_OK) {
        return absl::InternalError(
            absl::StrFormat("Could not extract entry %s in zip file %s.", name, zip_file));
      }
    }
    names.push_back(name);
    const int next = unzGoToNextFile(archive);
    // The one successful way out: the last entry has been handled and its name listed.
    if (next == UNZ_END_OF_LIST_OF_FILE) return names;
    if (next != UNZ_OK) {
      return absl::InternalError(
          absl::StrFormat("Could not iterate entries of zip file %s.", zip_file));
    }
  }
}

}  // namespace mobstore
}  // namespace offline
}  // namespace translating
