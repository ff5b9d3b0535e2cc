/*
 * Turns a URI that names an open descriptor into streams, mappings and file facts. Streams,
 * random-access files and handed-out descriptors get a duplicate, held by a ScopedFd until its new
 * owner takes it, so early error returns close it. Mapping and Stat borrow the original number for
 * the length of the call and close nothing.
 */
#include "mobstore/file/backends/file_descriptor_backend.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "mobstore/file/backends/posix_file.h"
#include "mobstore/file/backends/scoped_fd.h"
#include "util/status/status_macros.h"

namespace mobstore {
namespace backends {
namespace {

using search_common::ostrand_uri::Uri;

// A stdio stream over a duplicate of the URI's descriptor; the stream owns
// the duplicate.
absl::StatusOr<FILE*> FdOpenDuplicate(const Uri& uri, const char* mode) {
  ASSIGN_OR_RETURN(ScopedFd copy, ScopedFd::DupFd(uri));
  FILE* file = fdopen(copy.Get(), mode);
  if (file == nullptr) return IOError("Failed to fdopen", errno);
  // Only after fdopen succeeds does the stream own the descriptor; without this, ScopedFd would
  // close it under the stream.
  copy.Release();
  return file;
}

}  // namespace

absl::StatusOr<std::unique_ptr<InputStream>> FileDescriptorBackend::OpenForRead(
    const Uri& uri) const {
  ASSIGN_OR_RETURN(FILE* file, FdOpenDuplicate(uri, "r"));
  return std::make_unique<PosixInputStream>(uri, file);
}

absl::StatusOr<std::unique_ptr<OutputStream>> FileDescriptorBackend::OpenForWrite(
    const Uri& uri) const {
  // Unlike fopen, fdopen with "w" leaves the file's contents alone. The mode must suit the
  // descriptor's access mode: a read-only one fails with EINVAL.
  ASSIGN_OR_RETURN(FILE* file, FdOpenDuplicate(uri, "w"));
  return std::make_unique<PosixOutputStream>(uri, file);
}

absl::StatusOr<std::unique_ptr<OutputStream>> FileDescriptorBackend::OpenForAppend(
    const Uri& uri) const {
  // Mode "a" puts the writes at the end of the file, wherever the shared position stands.
  ASSIGN_OR_RETURN(FILE* file, FdOpenDuplicate(uri, "a"));
  return std::make_unique<PosixOutputStream>(uri, file);
}

absl::StatusOr<std::unique_ptr<RandomAccessFile>> FileDescriptorBackend::OpenForRandomRead(
    const Uri& uri) const {
  ASSIGN_OR_RETURN(ScopedFd copy, ScopedFd::DupFd(uri));
  // Fetched before Release, so that a failure here still lets `copy` close the duplicate.
  ASSIGN_OR_RETURN(const uint64_t size, GetFileSize(uri));
  return std::make_unique<PosixRandomAccessFile>(uri, copy.Release(), size);
}

absl::StatusOr<std::unique_ptr<ReadOnlyMemoryRegion>>
FileDescriptorBackend::OpenForReadOnlyMemoryMap(const Uri& uri) const {
  ASSIGN_OR_RETURN(const int fd, ScopedFd::GetFd(uri));
  struct stat st;
  if (fstat(fd, &st) != 0) return IOError("Failed to fstat", errno);
  // The descriptor names nothing a reader knows: its opener adds the name.
  if (st.st_size == 0) return EmptyFileError("");
  void* address = mmap(nullptr, st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (address == MAP_FAILED) return IOError("Failed to mmap", errno);
  // A mapping stays valid without its descriptor, so the region is given none and N remains its
  // opener's.
  return std::make_unique<PosixReadOnlyMemoryRegion>(address, st.st_size, std::nullopt);
}

absl::StatusOr<int> FileDescriptorBackend::OpenForReadOnlyFileDescriptor(const Uri& uri) const {
  ASSIGN_OR_RETURN(ScopedFd copy, ScopedFd::DupFd(uri));
  return copy.Release();
}

absl::StatusOr<FileStatistics> FileDescriptorBackend::Stat(const Uri& uri) const {
  ASSIGN_OR_RETURN(const int fd, ScopedFd::GetFd(uri));
  struct stat st;
  if (fstat(fd, &st) != 0) return IOError("Failed to fstat", errno);
  return FileStatisticsFromStat(st);
}

absl::StatusOr<uint64_t> FileDescriptorBackend::GetFileSize(const Uri& uri) const {
  ASSIGN_OR_RETURN(const FileStatistics stats, Stat(uri));
  return stats.size;
}

}  // namespace backends
}  // namespace mobstore
