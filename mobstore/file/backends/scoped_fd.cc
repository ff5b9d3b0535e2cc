/*
 * Keeps one descriptor in fd_, with kReleased marking an object that owns nothing. Moves and
 * Release() leave that marker behind, and CloseOwned(), shared by the destructor and move
 * assignment, returns early on it, so a descriptor is not closed twice. The URI form of DupFd goes
 * through GetFd to the int form, which copies the descriptor and leaves the original with its
 * owner.
 */
#include "mobstore/file/backends/scoped_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "absl/log/log.h"
#include "absl/strings/numbers.h"
#include "mobstore/file/backends/posix_file.h"

namespace mobstore {
namespace backends {

ScopedFd::ScopedFd(int fd) : fd_(fd) {
  if (fd < 0) LOG(ERROR) << "ScopedFd ctor with invalid descriptor: " << fd;
}

ScopedFd::ScopedFd(ScopedFd&& other) noexcept : fd_(std::exchange(other.fd_, kReleased)) {}

ScopedFd& ScopedFd::operator=(ScopedFd&& other) noexcept {
  // Without this check a self-move would close the descriptor and keep only the marker.
  if (this != &other) {
    CloseOwned();
    fd_ = std::exchange(other.fd_, kReleased);
  }
  return *this;
}

ScopedFd::~ScopedFd() { CloseOwned(); }

void ScopedFd::CloseOwned() {
  if (fd_ == kReleased) return;
  if (close(fd_) != 0) LOG(ERROR) << "close failed: " << fd_ << " " << errno;
  fd_ = kReleased;
}

int ScopedFd::Get() const {
  if (fd_ == kReleased) LOG(ERROR) << "get after release()";
  return fd_;
}

int ScopedFd::Release() {
  if (fd_ == kReleased) {
    LOG(ERROR) << "repeated release()";
    return kReleased;
  }
  return std::exchange(fd_, kReleased);
}

absl::StatusOr<int> ScopedFd::GetFd(const search_common::ostrand_uri::Uri& uri) {
  if (uri.scheme() != "fd") return absl::InvalidArgumentError("Expected fd URI");
  int fd = 0;
  if (!absl::SimpleAtoi(uri.opaque_part(), &fd)) return absl::InvalidArgumentError("Bad fd URI");
  return fd;
}

absl::StatusOr<ScopedFd> ScopedFd::DupFd(int fd) {
  // Setting close-on-exec in the same call leaves no moment in which another thread's exec could
  // inherit the copy.
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return IOError("Failed to dup", errno);
  return ScopedFd(copy);
}

absl::StatusOr<ScopedFd> ScopedFd::DupFd(const search_common::ostrand_uri::Uri& uri) {
  absl::StatusOr<int> fd = GetFd(uri);
  if (!fd.ok()) return fd.status();
  return DupFd(*fd);
}

}  // namespace backends
}  // namespace mobstore
