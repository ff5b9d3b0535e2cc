/*
 * Turns each backend call into the matching POSIX or stdio call on the cleaned path of the URI,
 * and a failure into a status built from errno. The openers pass the raw handle to a stream, file
 * or region object from posix_file.h, except the descriptor opener, whose caller gets the bare
 * number. Until that handover the function itself must close what it opened, so the longer methods
 * collect a status and release the handle before returning it.
 */
#include "mobstore/file/backends/posix_backend.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "absl/strings/str_cat.h"
#include "mobstore/file/backends/path_util.h"
#include "mobstore/file/backends/posix_file.h"
#include "search/common/ostrand_uri/uri_builder.h"
#include "util/status/status_macros.h"

namespace mobstore {
namespace backends {
namespace {

using search_common::ostrand_uri::Uri;

// An empty path cleans to ".", the working directory. Calls share this one translation so that
// they agree on which file a URI names.
std::string TranslateName(const Uri& uri) { return CleanPath(uri.Path()); }

// The caller owns the returned FILE and must close it or hand it on. The "e" in the callers' modes
// sets close-on-exec, keeping the descriptor out of programs the process starts.
absl::StatusOr<FILE*> OpenStdioStream(const Uri& uri, const char* mode) {
  FILE* file = fopen(TranslateName(uri).c_str(), mode);
  if (file == nullptr) return IOError(uri.ToString(), errno);
  return file;
}

// A directory to enter when deleting a tree; a link is never entered.
absl::Status IsDirectoryNotFollowingLinks(const Uri& uri) {
  // lstat describes a link itself where stat would describe its target, so a link to a directory
  // fails S_ISDIR and is reported as not a directory.
  struct stat st;
  if (lstat(TranslateName(uri).c_str(), &st) != 0) return IOError(uri.ToString(), errno);
  if (!S_ISDIR(st.st_mode)) return absl::FailedPreconditionError("Not a directory");
  return absl::OkStatus();
}

}  // namespace

absl::StatusOr<std::unique_ptr<InputStream>> PosixBackend::OpenForRead(const Uri& uri) const {
  const std::string path = TranslateName(uri);
  FILE* file = fopen(path.c_str(), "re");
  if (file == nullptr) return IOError(path, errno);
  return std::make_unique<PosixInputStream>(uri, file);
}

absl::StatusOr<std::unique_ptr<RandomAccessFile>> PosixBackend::OpenForRandomRead(
    const Uri& uri) const {
  const std::string path = TranslateName(uri);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return IOError(path, errno);
  absl::StatusOr<uint64_t> size = GetFileSize(uri);
  // No object owns the descriptor yet, so a failed size lookup has to close it here.
  if (!size.ok()) {
    close(fd);
    return size.status();
  }
  return std::make_unique<PosixRandomAccessFile>(uri, fd, *size);
}

absl::StatusOr<std::unique_ptr<OutputStream>> PosixBackend::OpenForWrite(const Uri& uri) const {
  // "w" empties an existing file at the open itself, before any Append, and creates a missing file
  // but not a missing directory.
  ASSIGN_OR_RETURN(FILE* file, OpenStdioStream(uri, "we"));
  return std::make_unique<PosixOutputStream>(uri, file);
}

absl::StatusOr<std::unique_ptr<OutputStream>> PosixBackend::OpenForAppend(const Uri& uri) const {
  // "a" keeps existing content, sends each write to the end and creates the file if it is missing.
  ASSIGN_OR_RETURN(FILE* file, OpenStdioStream(uri, "ae"));
  return std::make_unique<PosixOutputStream>(uri, file);
}

absl::StatusOr<std::unique_ptr<ReadOnlyMemoryRegion>> PosixBackend::OpenForReadOnlyMemoryMap(
    const Uri& uri) const {
  ASSIGN_OR_RETURN(const int fd, OpenForReadOnlyFileDescriptor(uri));
  // Failures are gathered here instead of returned at once, so that the one close() below runs on
  // success and on failure alike.
  absl::Status status;
  void* address = MAP_FAILED;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    status = IOError(uri.ToString(), errno);
  } else if (st.st_size == 0) {
    // mmap refuses a length of zero with EINVAL; the separate case gives an empty file a message
    // that says so.
    status = EmptyFileError(uri.ToString());
  } else {
    address = mmap(nullptr, st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (address == MAP_FAILED) status = IOError(uri.ToString(), errno);
  }
  // The mapping does not need the descriptor: a mapped model costs none.
  close(fd);
  RETURN_IF_ERROR(status);
  // No descriptor is passed along, as it is closed by now.
  return std::make_unique<PosixReadOnlyMemoryRegion>(address, st.st_size, std::nullopt);
}

// The caller owns the descriptor and must close it.
absl::StatusOr<int> PosixBackend::OpenForReadOnlyFileDescriptor(const Uri& uri) const {
  const int fd = open(TranslateName(uri).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return IOError(uri.ToString(), errno);
  return fd;
}

absl::Status PosixBackend::FileExists(const Uri& uri) const {
  // access() follows links, so a link whose target is gone counts as not found.
  if (access(TranslateName(uri).c_str(), F_OK) != 0) {
    return absl::NotFoundError(absl::StrCat(uri.ToString(), " not found"));
  }
  return absl::OkStatus();
}

absl::StatusOr<std::vector<Backend::Uri>> PosixBackend::GetChildren(const Uri& uri) const {
  DIR* dir = opendir(TranslateName(uri).c_str());
  if (dir == nullptr) return IOError(uri.ToString(), errno);
  std::vector<Uri> children;
  absl::Status status;
  while (true) {
    // readdir returns null both at the end and on an error, and leaves errno alone at the end.
    // Clearing it before each call tells the two apart, even if work in the loop body has set it.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      // A listing cut short is an error, not a shorter directory.
      if (errno != 0) status = IOError(uri.ToString(), errno);
      break;
    }
    const absl::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Extending the directory's URI keeps its scheme and encodes the name, so "a b" becomes
    // "a%20b". The name points into the dirent, so it must be used before the next readdir.
    absl::StatusOr<Uri> child =
        search_common::ostrand_uri::UriBuilder(uri).AddPathSegment(name).Build();
    // Leaves by break and not by return, so that closedir still runs.
    if (!child.ok()) {
      status = child.status();
      break;
    }
    children.push_back(*std::move(child));
  }
  closedir(dir);
  RETURN_IF_ERROR(status);
  return children;
}

absl::StatusOr<FileStatistics> PosixBackend::Stat(const Uri& uri) const {
  struct stat st;
  // Follows links: a link reports its target, and one without a target fails with ENOENT.
  if (stat(TranslateName(uri).c_str(), &st) != 0) return IOError(uri.ToString(), errno);
  return FileStatisticsFromStat(st);
}

absl::Status PosixBackend::DeleteFile(const Uri& uri) const {
  if (unlink(TranslateName(uri).c_str()) != 0) return IOError(uri.ToString(), errno);
  return absl::OkStatus();
}

absl::Status PosixBackend::CreateDirectory(const Uri& uri) const {
  const std::string path = TranslateName(uri);
  // Makes one level only: a missing parent is ENOENT, an existing directory EEXIST. The process's
  // umask may take bits off the mode.
  if (mkdir(path.c_str(), 0755) != 0) {
    return IOError(absl::StrCat(uri.ToString(), " ", path), errno);
  }
  return absl::OkStatus();
}

absl::Status PosixBackend::DeleteDirectory(const Uri& uri) const {
  // rmdir removes only an empty directory; DeleteRecursively handles a full one.
  if (rmdir(TranslateName(uri).c_str()) != 0) return IOError(uri.ToString(), errno);
  return absl::OkStatus();
}

absl::Status PosixBackend::DeleteRecursively(const Uri& uri, int64_t* undeleted_files,
                                             int64_t* undeleted_dirs) const {
  // The last argument decides what counts as a directory to enter; a test that followed links
  // could lead the deletion out of the tree.
  return DeleteTree(uri, undeleted_files, undeleted_dirs, &IsDirectoryNotFollowingLinks);
}

absl::StatusOr<uint64_t> PosixBackend::GetFileSize(const Uri& uri) const {
  struct stat st;
  if (stat(TranslateName(uri).c_str(), &st) != 0) return IOError(uri.ToString(), errno);
  return static_cast<uint64_t>(st.st_size);
}

absl::Status PosixBackend::RenameFile(const Uri& from, const Uri& to) const {
  // An existing target file is replaced. Across file systems rename fails with EXDEV, since it
  // does not copy. The error names the source even when the target is at fault.
  if (rename(TranslateName(from).c_str(), TranslateName(to).c_str()) != 0) {
    return IOError(from.ToString(), errno);
  }
  return absl::OkStatus();
}

}  // namespace backends
}  // namespace mobstore
