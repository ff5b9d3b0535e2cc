// TOLVAx_CordReader: a ByteSource over an absl::Cord that reads it fragment
// by fragment and passes large pieces on by reference.
//
//   TOLVAx_CordReader reader(cord);
//   absl::string_view fragment;
//   while (reader.ReadFragment(&fragment)) Consume(fragment);
//
// The cord must outlive the reader and must not change while it is read.
#ifndef TOLVA_STRINGS_BYTES_CORD_READER_H_
#define TOLVA_STRINGS_BYTES_CORD_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "absl/flags/declare.h"
#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"
#include "strings/bytes/byte_source.h"

// absl::Cord keeps up to this many bytes inline, without a node to share.
inline constexpr size_t kCordMaxInlineBytes = 15;

// Pieces of at least this many bytes are shared rather than copied by
// TOLVAx_CordReader::CopyTo.
ABSL_DECLARE_FLAG(int64_t, copy_sharing_threshold);

class TOLVAx_CordReader : public TOLVAx_strings::ByteSource {
 public:
  // Reads nothing until ResetInternal().
  TOLVAx_CordReader() = default;
  explicit TOLVAx_CordReader(const absl::Cord& cord) { ResetInternal(&cord); }

  // Starts reading `cord` from its first byte.
  void ResetInternal(const absl::Cord* cord);

  size_t Available() const override { return size_ - consumed_; }
  absl::string_view Peek() override;
  void Skip(size_t n) override;
  // Below the sharing threshold a plain copy; into a TOLVAx_CordByteSink by
  // appending shared cord pieces; otherwise large fragments are lent to the
  // sink's AppendExternalMemory with a reference held until released.
  void CopyTo(TOLVAx_strings::ByteSink* sink, size_t n) override;

  // Bytes consumed so far.
  size_t Position() const { return consumed_; }

  // The rest of the current fragment, consumed whole; false at the end.
  bool ReadFragment(absl::string_view* fragment);

  // Copies the next n bytes to dst; the caller has made sure that n bytes
  // are available.
  void ReadN(size_t n, char* dst);

  // The next 4 (8) bytes in little-endian order; false, consuming nothing,
  // when fewer are available.
  bool Read32(uint32_t* out);
  bool Read64(uint64_t* out);

  // The next n bytes as a cord that shares storage where it can. Asking for
  // more than is available logs an error and reads what is left.
  absl::Cord ReadCord(size_t n);

 private:
  void ReadNSlowPath(size_t n, char* dst);
  bool Read32SlowPath(uint32_t* out);
  void CopyToCord(absl::Cord* dest, size_t n);
  void CopyToWithSharing(TOLVAx_strings::ByteSink* sink, size_t n);

  const absl::Cord* cord_ = nullptr;
  size_t size_ = 0;
  size_t consumed_ = 0;
  absl::Cord::CharIterator it_;
};

#endif  // TOLVA_STRINGS_BYTES_CORD_READER_H_
