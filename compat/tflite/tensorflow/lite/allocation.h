// The bytes a model is read from: caller memory, or a file mapped read-only.
#ifndef TENSORFLOW_LITE_ALLOCATION_H_
#define TENSORFLOW_LITE_ALLOCATION_H_

#include <cstddef>

#include "tensorflow/lite/core/api/error_reporter.h"

namespace tflite {

class Allocation {
 public:
  virtual ~Allocation() = default;
  virtual const void* base() const = 0;
  virtual size_t bytes() const = 0;
  virtual bool valid() const = 0;
};

// Bytes the caller owns and keeps alive as long as the model; never copied.
class MemoryAllocation : public Allocation {
 public:
  MemoryAllocation(const void* ptr, size_t num_bytes, ErrorReporter* error_reporter);
  const void* base() const override { return buffer_; }
  size_t bytes() const override { return bytes_; }
  bool valid() const override { return buffer_ != nullptr; }

 private:
  const void* buffer_;
  size_t bytes_;
};

// A whole file, mapped read-only for the life of the object.
class MMAPAllocation : public Allocation {
 public:
  MMAPAllocation(const char* filename, ErrorReporter* error_reporter);
  ~MMAPAllocation() override;
  MMAPAllocation(const MMAPAllocation&) = delete;
  MMAPAllocation& operator=(const MMAPAllocation&) = delete;

  const void* base() const override { return mapped_; }
  size_t bytes() const override { return bytes_; }
  bool valid() const override { return mapped_ != nullptr; }

 private:
  const void* mapped_ = nullptr;
  size_t bytes_ = 0;
};

}  // namespace tflite

#endif  // TENSORFLOW_LITE_ALLOCATION_H_
