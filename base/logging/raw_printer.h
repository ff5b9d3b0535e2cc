// A text builder over a caller's fixed buffer that never allocates and takes
// no lock, for code that may run inside a signal handler. Output that does
// not fit is dropped, together with everything after it; the buffer always
// stays NUL-terminated.
//
//   char buf[256];
//   base::RawPrinter printer(buf, sizeof(buf));
//   printer.Printf("--- Thread %lx (name: %s) ---\n", id, name);
//   write(2, buf, printer.length());
#ifndef TOLVA_BASE_LOGGING_RAW_PRINTER_H_
#define TOLVA_BASE_LOGGING_RAW_PRINTER_H_

#include "absl/strings/str_format.h"

namespace base {

class RawPrinter {
 public:
  // `size` must be at least 1.
  RawPrinter(char* buf, int size) : start_(buf), pos_(buf), limit_(buf + size - 1) {
    *start_ = '\0';
    *limit_ = '\0';
  }
  RawPrinter(const RawPrinter&) = delete;
  RawPrinter& operator=(const RawPrinter&) = delete;

  template <typename... Args>
  void Printf(const absl::FormatSpec<Args...>& format, const Args&... args) {
    if (pos_ >= limit_) return;
    const int written =
        absl::SNPrintF(pos_, static_cast<size_t>(limit_ - pos_ + 1), format, args...);
    Advance(written);
  }

  // The text so far and its length.
  const char* text() const { return start_; }
  int length() const { return static_cast<int>(pos_ - start_); }
  // Bytes still free before the terminating NUL.
  int space_left() const { return static_cast<int>(limit_ - pos_); }

 private:
  // Moves past `written` bytes, or to the limit when the text was cut or
  // could not be formatted.
  void Advance(int written) {
    if (written < 0 || written > limit_ - pos_) {
      pos_ = limit_;
      *limit_ = '\0';
    } else {
      pos_ += written;
    }
  }

  char* start_;
  char* pos_;
  char* limit_;  // the buffer's last byte
};

}  // namespace base

#endif  // TOLVA_BASE_LOGGING_RAW_PRINTER_H_
