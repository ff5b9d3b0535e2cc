// ByteSource: an abstract supplier of contiguous byte fragments, with array
// and limiting implementations.
//
//   TOLVAx_strings::ArrayByteSource source("hello");
//   std::string out;
//   TOLVAx_strings::StringByteSink sink(&out);
//   source.CopyTo(&sink, source.Available());
#ifndef TOLVA_STRINGS_BYTES_BYTE_SOURCE_H_
#define TOLVA_STRINGS_BYTES_BYTE_SOURCE_H_

#include <cstddef>

#include "absl/strings/string_view.h"
#include "strings/bytes/byte_sink.h"

namespace TOLVAx_strings {

class ByteSource {
 public:
  ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  virtual ~ByteSource();

  // Bytes left to read.
  virtual size_t Available() const = 0;
  // The next contiguous fragment, not consumed; empty only at the end.
  virtual absl::string_view Peek() = 0;
  // Consumes n bytes (at most Available()).
  virtual void Skip(size_t n) = 0;
  // Moves n bytes to the sink. Running out first logs an error and moves
  // what there was.
  virtual void CopyTo(ByteSink* sink, size_t n);
};

// Reads a caller's bytes, which must outlive it.
class ArrayByteSource : public ByteSource {
 public:
  explicit ArrayByteSource(absl::string_view s) : input_(s) {}
  ArrayByteSource(const char* data, size_t n) : input_(data, n) {}
  size_t Available() const override { return input_.size(); }
  absl::string_view Peek() override { return input_; }
  void Skip(size_t n) override;

 private:
  absl::string_view input_;
};

// Lets at most `limit` bytes of another source through.
class LimitByteSource : public ByteSource {
 public:
  LimitByteSource(ByteSource* source, size_t limit)
      : source_(source), limit_(limit) {}
  size_t Available() const override;
  absl::string_view Peek() override;
  void Skip(size_t n) override;
  void CopyTo(ByteSink* sink, size_t n) override;

 private:
  ByteSource* source_;
  size_t limit_;
};

}  // namespace TOLVAx_strings

#endif  // TOLVA_STRINGS_BYTES_BYTE_SOURCE_H_
