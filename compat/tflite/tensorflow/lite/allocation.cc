/*
 * Gives a model's bytes a stable address, either in the caller's memory, in an aligned copy, or in
 * a read-only mapping of a file. A constructor that fails reports the reason and leaves a null
 * base and zero bytes, which is how valid() tells the outcome.
 */
#include "tensorflow/lite/allocation.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tflite {

MemoryAllocation::MemoryAllocation(const void* ptr, size_t num_bytes,
                                   ErrorReporter* error_reporter)
    : buffer_(ptr), bytes_(num_bytes) {
  if (ptr == nullptr) {
    TF_LITE_REPORT_ERROR(error_reporter, "The model buffer is null.");
    bytes_ = 0;
    return;
  }
  if (reinterpret_cast<uintptr_t>(ptr) % kModelAlignment != 0) {
    // The size is rounded up to whole 8-byte words, so 13 bytes take two. copy_ owns the storage
    // and buffer_ only points into it.
    copy_.reset(new uint64_t[(num_bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t)]);
    std::memcpy(copy_.get(), ptr, num_bytes);
    buffer_ = copy_.get();
  }
}

MMAPAllocation::MMAPAllocation(const char* filename, ErrorReporter* error_reporter) {
  const int fd = open(filename, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    TF_LITE_REPORT_ERROR(error_reporter, "Could not open '%s': %s", filename,
                         std::strerror(errno));
    return;
  }
  struct stat st;
  // An empty file is refused here because mmap does not accept a length of zero.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    TF_LITE_REPORT_ERROR(error_reporter, "'%s' is not a non-empty regular file.", filename);
    close(fd);
    return;
  }
  void* mapped = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  if (mapped == MAP_FAILED) {
    TF_LITE_REPORT_ERROR(error_reporter, "Could not map '%s': %s", filename,
                         std::strerror(errno));
    return;
  }
  mapped_ = mapped;
  bytes_ = static_cast<size_t>(st.st_size);
}

MMAPAllocation::~MMAPAllocation() {
  if (mapped_ != nullptr) munmap(const_cast<void*>(mapped_), bytes_);
}

}  // namespace tflite
