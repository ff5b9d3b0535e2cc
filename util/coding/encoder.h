// Encoder: an output byte buffer with little-endian and varint writers. It
// either owns a buffer that grows on demand, or writes into caller memory
// that it must not grow (growing it is a fatal check).
//
//   Encoder e;
//   e.put32(0x7AF663FB);
//   e.put_varint64(n);
//   std::string bytes(e.base(), e.length());
#ifndef TOLVA_UTIL_CODING_ENCODER_H_
#define TOLVA_UTIL_CODING_ENCODER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "absl/numeric/bits.h"

class Encoder {
 public:
  // An empty encoder with a growable buffer of its own.
  Encoder() = default;
  // Writes into `maxn` bytes at `buf`, which stay the caller's.
  Encoder(void* buf, size_t maxn) { reset(buf, maxn); }
  ~Encoder();
  Encoder(Encoder&& other) noexcept;
  Encoder& operator=(Encoder&& other) noexcept;
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // Switches to writing into caller memory (an owned buffer is freed).
  void reset(void* buf, size_t maxn);
  // Forgets the written bytes, keeping the buffer.
  void clear() { buf_ = orig_; }

  // Makes room for n more bytes, growing an owned buffer.
  void Ensure(size_t n) {
    if (avail() < n) EnsureSlowPath(n);
  }
  void EnsureSlowPath(size_t N);
  bool ensure_allowed() const { return underlying_buffer_ == orig_; }

  // Truncates the written data to N bytes (N at most length()).
  void Resize(size_t N);

  size_t length() const { return buf_ - orig_; }
  size_t avail() const { return limit_ - buf_; }
  const char* base() const { return reinterpret_cast<const char*>(orig_); }

  // Writers; each makes room first.
  void put8(uint8_t v) {
    Ensure(1);
    *buf_++ = v;
  }
  void put16(uint16_t v) { PutLittleEndian(v, 2); }
  void put32(uint32_t v) { PutLittleEndian(v, 4); }
  void put64(uint64_t v) { PutLittleEndian(v, 8); }
  void putn(const void* src, size_t n) {
    Ensure(n);
    if (n > 0) std::memcpy(buf_, src, n);
    buf_ += n;
  }
  void put_varint32(uint32_t v);
  void put_varint64(uint64_t v);

  // Encoded varint lengths, without loops.
  static int varint32_length(uint32_t v) {
    return (352 - 9 * absl::countl_zero(v)) / 64;
  }
  static int varint64_length(uint64_t v) {
    return (640 - 9 * absl::countl_zero(v)) / 64;
  }

  static uint8_t* NewBuffer(size_t n);
  static void DeleteBuffer(uint8_t* p, size_t n);

 private:
  void PutLittleEndian(uint64_t v, int n) {
    Ensure(n);
    for (int i = 0; i < n; ++i) buf_[i] = static_cast<uint8_t>(v >> (8 * i));
    buf_ += n;
  }
  void FreeOwned();

  uint8_t* buf_ = nullptr;                // next write position
  uint8_t* limit_ = nullptr;              // end of the writable space
  uint8_t* underlying_buffer_ = nullptr;  // owned allocation, if any
  uint8_t* orig_ = nullptr;               // start of the data
};

#endif  // TOLVA_UTIL_CODING_ENCODER_H_
