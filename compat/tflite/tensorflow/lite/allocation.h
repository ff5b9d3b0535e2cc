// The bytes a model is read from: caller memory, or a file mapped read-only.
#ifndef TENSORFLOW_LITE_ALLOCATION_H_
#define TENSORFLOW_LITE_ALLOCATION_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tensorflow/lite/core/api/error_reporter.h"

namespace tflite {

class Allocation {
 public:
  virtual ~Allocation() = default;
  virtual const void* base() const = 0;
  virtual size_t bytes() const = 0;
  virtual bool valid() const = 0;
};

// Bytes the caller owns and keeps alive as long as the model, read in place
// when they start on a kModelAlignment boundary. The flat-buffer readers
// load 8-byte scalars where they lie, so bytes that start elsewhere (a
// member read out of an archive at any offset) are copied once to aligned
// storage of the allocation's own.
class MemoryAllocation : public Allocation {
 public:
  static constexpr size_t kModelAlignment = 8;

  MemoryAllocation(const void* ptr, size_t num_bytes, ErrorReporter* error_reporter);
  const void* base() const override { return buffer_; }
  size_t bytes() const override { return bytes_; }
  bool valid() const override { return buffer_ != nullptr; }

 private:
  const void* buffer_;
  size_t bytes_;
  std::unique_ptr<uint64_t[]> copy_;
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
