/*
 * Puts stdio streams, positioned reads and a memory mapping behind the backend's stream
 * interfaces. Each object takes over the handle it is given and releases it in its destructor.
 * Both Read methods loop until n bytes are in scratch and, when they fall short, still point
 * *result at the prefix they filled. Failures inside the streams go through CallFailed, so an
 * errno of 0 never ends up as an OK status.
 */
#include "mobstore/file/backends/posix_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "util/status/status.h"

namespace mobstore {
namespace backends {

absl::Status IOError(absl::string_view message, int errno_value) {
  return util::ErrnoToCanonicalStatus(errno_value, message);
}

absl::Status EmptyFileError(absl::string_view name) {
  constexpr absl::string_view kEmpty = "The file is empty";
  return absl::InvalidArgumentError(name.empty() ? std::string(kEmpty)
                                                 : absl::StrCat(name, ": ", kEmpty));
}

FileStatistics FileStatisticsFromStat(const struct stat& st) {
  FileStatistics stats;
  stats.size = st.st_size;
  stats.mtime_nanos = static_cast<int64_t>(static_cast<double>(st.st_mtime) * 1e9);
  stats.is_directory = S_ISDIR(st.st_mode);
  return stats;
}

namespace {

// For a call that failed: a library that left errno unset must not turn the
// failure into OK.
absl::Status CallFailed(absl::string_view message, int errno_value) {
  return IOError(message, errno_value != 0 ? errno_value : EIO);
}

}  // namespace

PosixInputStream::PosixInputStream(const search_common::ostrand_uri::Uri& uri, FILE* file)
    : uri_(uri), file_(file) {}

PosixInputStream::~PosixInputStream() {
  if (file_ != nullptr) fclose(file_);
}

// With 10 bytes left and n = 16, the first fread returns 10 and the second 0, so the caller gets
// OUT_OF_RANGE together with a 10-byte view. An n of 0 returns OK without reading. clearerr also
// drops the end-of-file flag, so a later call asks the file again.
absl::Status PosixInputStream::Read(uint64_t n, absl::string_view* result, char* scratch) {
  uint64_t got = 0;
  // A failure an earlier call reported must not be taken for this one's.
  clearerr(file_);
  while (got < n) {
    // fread need not set errno; without the reset, a value left by some earlier call would be
    // reported as the cause.
    errno = 0;
    const size_t r = fread(scratch + got, 1, n - got, file_);
    if (r == 0) {
      // Saved at once, because the calls before its use may change errno.
      const int error = errno;
      *result = absl::string_view(scratch, got);
      if (ferror(file_)) return CallFailed(uri_.ToString(), error);
      return absl::OutOfRangeError("Read fewer bytes than requested");
    }
    got += r;
  }
  *result = absl::string_view(scratch, got);
  return absl::OkStatus();
}

// After 10 bytes, Backup(4) seeks to 6, while Backup(12) rewinds to 0 and fails. A negative ftell
// result is tested before the cast, which would turn it into a huge position that passes the
// comparison.
absl::Status PosixInputStream::Backup(uint64_t n) {
  const long position = ftell(file_);
  if (position < 0 || static_cast<uint64_t>(position) < n) {
    rewind(file_);
    return absl::InvalidArgumentError(absl::StrFormat(
        "Attemped to back up %d bytes after reading only %d bytes", n, position));
  }
  // n is at most position here, so the cast to long cannot overflow.
  if (fseek(file_, position - static_cast<long>(n), SEEK_SET) != 0) {
    return CallFailed("Failed backup", errno);
  }
  return absl::OkStatus();
}

PosixRandomAccessFile::PosixRandomAccessFile(const search_common::ostrand_uri::Uri& uri, int fd,
                                             uint64_t size)
    : uri_(uri), fd_(fd), size_(size) {}

PosixRandomAccessFile::~PosixRandomAccessFile() { close(fd_); }

// pread takes its own offset and leaves the descriptor's position alone, so calls do not disturb
// each other and the method can be const. A short pread is continued at offset + got. size_ is not
// consulted: the end is found when pread returns 0.
absl::Status PosixRandomAccessFile::Read(uint64_t offset, uint64_t n, absl::string_view* result,
                                         char* scratch) const {
  uint64_t got = 0;
  while (got < n) {
    const ssize_t r = pread(fd_, scratch + got, n - got, static_cast<off_t>(offset + got));
    if (r > 0) {
      got += r;
      continue;
    }
    if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    *result = absl::string_view(scratch, got);
    if (r == 0) return absl::OutOfRangeError("Read fewer bytes than requested");
    return CallFailed("Failed read", errno);
  }
  *result = absl::string_view(scratch, got);
  return absl::OkStatus();
}

PosixOutputStream::PosixOutputStream(const search_common::ostrand_uri::Uri& uri, FILE* file)
    : uri_(uri), file_(file) {}

PosixOutputStream::~PosixOutputStream() {
  if (file_ == nullptr) return;
  Close().IgnoreError();
  // Close() keeps the stream when the flush fails; the file is let go anyway.
  if (file_ != nullptr) fclose(file_);
}

absl::Status PosixOutputStream::ClosedError() const {
  return absl::FailedPreconditionError(absl::StrCat(uri_.ToString(), " is closed"));
}

absl::Status PosixOutputStream::Append(absl::string_view data) {
  if (file_ == nullptr) return ClosedError();
  // OK only means that stdio accepted the data; a write error may first show up in Flush, Sync or
  // Close.
  errno = 0;
  if (fwrite(data.data(), 1, data.size(), file_) != data.size()) {
    return CallFailed(uri_.ToString(), errno);
  }
  return absl::OkStatus();
}

absl::Status PosixOutputStream::Flush() {
  if (file_ == nullptr) return ClosedError();
  if (fflush(file_) != 0) return CallFailed(uri_.ToString(), errno);
  return absl::OkStatus();
}

absl::Status PosixOutputStream::Close() {
  if (file_ == nullptr) return absl::OkStatus();
  // Flushing separately keeps the stream usable after a failed flush, which fclose alone would
  // not.
  if (absl::Status flushed = Flush(); !flushed.ok()) return flushed;
  const int closed = fclose(file_);
  const int error = errno;
  // fclose gives up the stream even when it fails, so the pointer is cleared before the result is
  // checked; otherwise the destructor would close it twice.
  file_ = nullptr;
  if (closed != 0) return CallFailed(uri_.ToString(), error);
  return absl::OkStatus();
}

absl::Status PosixOutputStream::Sync() {
  // fsync covers only what the kernel already has, so the stdio buffer goes first. Flush also
  // rejects a closed stream before fileno could see a null pointer.
  if (absl::Status flushed = Flush(); !flushed.ok()) return flushed;
  if (fsync(fileno(file_)) != 0) return CallFailed(uri_.ToString(), errno);
  return absl::OkStatus();
}

PosixReadOnlyMemoryRegion::PosixReadOnlyMemoryRegion(const void* address, uint64_t length,
                                                     std::optional<int> fd)
    : address_(address), length_(length), fd_(fd) {}

PosixReadOnlyMemoryRegion::~PosixReadOnlyMemoryRegion() {
  // A mapping outlives its descriptor, so closing first does not disturb the munmap below.
  if (fd_.has_value()) close(*fd_);
  munmap(const_cast<void*>(address_), length_);
}

}  // namespace backends
}  // namespace mobstore
