// UniqueFd: owns one file descriptor and closes it when it goes.
//
//   file::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
//   if (!fd.valid()) return ...;
//   read(fd.get(), buffer, size);
//   int kept = fd.release();  // now the caller's to close
#ifndef TOLVA_FILE_UNIQUE_FD_H_
#define TOLVA_FILE_UNIQUE_FD_H_

#include <unistd.h>

namespace file {

class UniqueFd {
 public:
  UniqueFd() = default;
  // Takes `fd`; a negative one holds nothing.
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor over without closing it; -1 when none is held.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the held descriptor, then holds `fd`.
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace file

#endif  // TOLVA_FILE_UNIQUE_FD_H_
