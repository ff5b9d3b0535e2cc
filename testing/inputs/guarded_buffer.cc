/*
 * Maps whole pages, blocks access to the last one and copies the bytes so that they end right
 * against it.
 */
#include "testing/inputs/guarded_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "absl/log/check.h"

GuardedBuffer::GuardedBuffer(absl::string_view bytes) : size_(bytes.size()) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Rounds up and adds a page, so empty input has one too: with 4096-byte pages, 5 bytes give
  // 8192.
  const size_t readable = (bytes.size() + page - 1) / page * page + page;
  map_size_ = readable + page;
  void* p = mmap(nullptr, map_size_, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  CHECK(p != MAP_FAILED);
  map_ = static_cast<char*>(p);
  CHECK(mprotect(map_ + readable, page, PROT_NONE) == 0);
  data_ = map_ + readable - bytes.size();
  if (!bytes.empty()) memcpy(data_, bytes.data(), bytes.size());
}

GuardedBuffer::~GuardedBuffer() { munmap(map_, map_size_); }
