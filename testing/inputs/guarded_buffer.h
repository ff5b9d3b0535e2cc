// GuardedBuffer: test input that ends exactly where readable memory ends.
//
//   GuardedBuffer buf("ab\xE3\x81");
//   Scan(buf.view());   // any read past the last byte faults at once
//
// The bytes are placed at the end of a readable page followed by a page
// without access, so a reader that passes the end of its input crashes the
// test instead of reading stray memory.
#ifndef TESTING_GUARDED_BUFFER_H_
#define TESTING_GUARDED_BUFFER_H_

#include <cstddef>

#include "absl/strings/string_view.h"

class GuardedBuffer {
 public:
  explicit GuardedBuffer(absl::string_view bytes);
  ~GuardedBuffer();
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  const char* data() const { return data_; }
  int size() const { return static_cast<int>(size_); }
  absl::string_view view() const { return absl::string_view(data_, size_); }

 private:
  char* map_ = nullptr;
  size_t map_size_ = 0;
  char* data_ = nullptr;
  size_t size_ = 0;
};

#endif  // TESTING_GUARDED_BUFFER_H_
