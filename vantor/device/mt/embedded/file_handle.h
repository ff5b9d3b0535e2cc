// FileHandle: a shared, read-only view of one model file's bytes. Every
// holder of a std::shared_ptr<const FileHandle> keeps the bytes valid and
// unchanged; components that keep structures over the bytes keep a copy of
// the pointer for as long as those structures live.
//
// MemoryFileHandle: a copy of some bytes held in memory aligned to 8 bytes,
// as a mapped file's are; for model files made in memory.
//
// FileHandleMap: open model files keyed by their file name as the model
// parameters write it (relative to the package directory). One map is
// handed from the front end through the translator to the runners.
//
//   const FileHandle& file = *files.at("encoder.tflite");
//   BuildModel(file.data(), file.length());
#ifndef TOLVA_VANTOR_DEVICE_MT_EMBEDDED_FILE_HANDLE_H_
#define TOLVA_VANTOR_DEVICE_MT_EMBEDDED_FILE_HANDLE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/string_view.h"

namespace vantor {
namespace device {
namespace mt {
namespace embedded {

class FileHandle : public std::enable_shared_from_this<FileHandle> {
 public:
  virtual ~FileHandle();

  // The first byte of the file.
  virtual const void* data() const = 0;
  // The number of bytes.
  virtual uint64_t length() const = 0;
};

class MemoryFileHandle : public FileHandle {
 public:
  explicit MemoryFileHandle(absl::string_view bytes);

  const void* data() const override { return words_.data(); }
  uint64_t length() const override { return length_; }

 private:
  std::vector<uint64_t> words_;
  uint64_t length_;
};

using FileHandleMap = absl::flat_hash_map<std::string, std::shared_ptr<const FileHandle>>;

}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_MT_EMBEDDED_FILE_HANDLE_H_
