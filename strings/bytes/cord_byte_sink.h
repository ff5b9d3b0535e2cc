// TOLVAx_CordByteSink: a ByteSink that appends to an absl::Cord, taking large
// external pieces by reference instead of copying them.
//
//   absl::Cord cord;
//   TOLVAx_CordByteSink sink(&cord);
//   reader.CopyTo(&sink, n);   // shares the reader's cord nodes
#ifndef TOLVA_STRINGS_BYTES_CORD_BYTE_SINK_H_
#define TOLVA_STRINGS_BYTES_CORD_BYTE_SINK_H_

#include <cstddef>

#include "absl/strings/cord.h"
#include "strings/bytes/byte_sink.h"

class TOLVAx_CordByteSink : public TOLVAx_strings::ByteSink {
 public:
  using TOLVAx_strings::ByteSink::Append;
  // `dest` is not owned and must outlive the sink.
  explicit TOLVAx_CordByteSink(absl::Cord* dest) : dest_(dest) {}

  void Append(const char* bytes, size_t n) override;
  // Adds the memory to the cord without copying; the cord calls
  // releaser(arg) once it no longer needs it.
  void AppendExternalMemory(absl::string_view data, void* arg,
                            void (*releaser)(void*)) override;
  size_t MinAppendExternalMemoryLength() const override { return 512; }
  TOLVAx_strings::TypeId GetTypeId() const override;

  static TOLVAx_strings::TypeId ClassTypeId() {
    return TOLVAx_strings::TypeId::For<TOLVAx_CordByteSink>();
  }
  absl::Cord* cord() const { return dest_; }

 private:
  absl::Cord* dest_;
};

#endif  // TOLVA_STRINGS_BYTES_CORD_BYTE_SINK_H_
