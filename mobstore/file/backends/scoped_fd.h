// ScopedFd: owns one file descriptor and closes it when destroyed, unless it
// was released. Also reads the descriptor number out of an "fd:N" URI.
//
//   ASSIGN_OR_RETURN(ScopedFd fd, ScopedFd::DupFd(uri));   // a copy of N
//   FILE* file = fdopen(fd.Get(), "r");
//   if (file != nullptr) fd.Release();                      // now the stream's
//
// Misuse (a negative descriptor, use or release after release, a failed
// close) is logged at ERROR level and never stops the process.
#ifndef TOLVA_MOBSTORE_FILE_BACKENDS_SCOPED_FD_H_
#define TOLVA_MOBSTORE_FILE_BACKENDS_SCOPED_FD_H_

#include "absl/status/statusor.h"
#include "search/common/ostrand_uri/uri.h"

namespace mobstore {
namespace backends {

class ScopedFd {
 public:
  explicit ScopedFd(int fd);
  ScopedFd(ScopedFd&& other) noexcept;
  ScopedFd& operator=(ScopedFd&& other) noexcept;
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  ~ScopedFd();

  // -2 after a release.
  int Get() const;
  // Hands the descriptor to the caller; -2 when already released.
  int Release();

  // The N of an "fd:N" URI, without opening anything: INVALID_ARGUMENT
  // "Expected fd URI" for another scheme, "Bad fd URI" when the opaque part
  // is not a 32-bit decimal number.
  static absl::StatusOr<int> GetFd(const search_common::ostrand_uri::Uri& uri);
  // A new descriptor for the same open file (close-on-exec).
  static absl::StatusOr<ScopedFd> DupFd(int fd);
  static absl::StatusOr<ScopedFd> DupFd(const search_common::ostrand_uri::Uri& uri);

 private:
  static constexpr int kReleased = -2;

  void CloseOwned();

  int fd_;
};

}  // namespace backends
}  // namespace mobstore

#endif  // TOLVA_MOBSTORE_FILE_BACKENDS_SCOPED_FD_H_
