/*
 * Manages the memory behind an output buffer that either owns its storage or borrows the caller's.
 * An owned buffer has underlying_buffer_ equal to orig_, and both growth and freeing depend on
 * that test. Writers reserve room first, then store at buf_ and advance it, so orig_ <= buf_ <=
 * limit_ holds throughout.
 */
#include "util/coding/encoder.h"

#include <algorithm>
#include <new>

#include "absl/log/check.h"
#include "util/coding/varint.h"

uint8_t* Encoder::NewBuffer(size_t n) {
  return static_cast<uint8_t*>(::operator new(n));
}

void Encoder::DeleteBuffer(uint8_t* p, size_t n) { ::operator delete(p, n); }

Encoder::~Encoder() {
  CHECK(buf_ <= limit_);
  FreeOwned();
}

Encoder::Encoder(Encoder&& other) noexcept
    : buf_(other.buf_),
      limit_(other.limit_),
      underlying_buffer_(other.underlying_buffer_),
      orig_(other.orig_) {
  // With all four pointers null, the source is again an empty encoder that may grow.
  other.buf_ = other.limit_ = other.underlying_buffer_ = other.orig_ = nullptr;
}

Encoder& Encoder::operator=(Encoder&& other) noexcept {
  if (this == &other) return *this;
  FreeOwned();
  buf_ = other.buf_;
  limit_ = other.limit_;
  underlying_buffer_ = other.underlying_buffer_;
  orig_ = other.orig_;
  other.buf_ = other.limit_ = other.underlying_buffer_ = other.orig_ = nullptr;
  return *this;
}

void Encoder::FreeOwned() {
  if (ensure_allowed() && underlying_buffer_ != nullptr) {
    // The size comes from limit_, so this must run before limit_ is changed.
    DeleteBuffer(underlying_buffer_, limit_ - underlying_buffer_);
  }
  underlying_buffer_ = nullptr;
}

void Encoder::reset(void* buf, size_t maxn) {
  FreeOwned();
  orig_ = buf_ = static_cast<uint8_t*>(buf);
  limit_ = orig_ + maxn;
  // Caller memory is never ours to grow or free.
  underlying_buffer_ = nullptr;
}

void Encoder::EnsureSlowPath(size_t N) {
  CHECK(ensure_allowed());
  const size_t written = length();
  // Doubling keeps repeated small writes cheap, and the second term covers one large request: 10
  // written and 30 wanted gives 40.
  const size_t capacity = std::max(2 * written, written + N);
  uint8_t* bigger = NewBuffer(capacity);
  // Copy before FreeOwned, since orig_ points into the block it frees.
  if (written > 0) std::memcpy(bigger, orig_, written);
  FreeOwned();
  underlying_buffer_ = orig_ = bigger;
  buf_ = bigger + written;
  limit_ = bigger + capacity;
  CHECK(avail() >= N);
}

void Encoder::Resize(size_t N) {
  // Only shrinking is allowed; bytes past the written length hold no data.
  CHECK(length() >= N);
  buf_ = orig_ + N;
}

void Encoder::put_varint32(uint32_t v) {
  // Reserves the longest varint, whatever v needs. On caller memory this is fatal when less than
  // that is left, even if v itself would fit.
  Ensure(Varint::kMax32);
  buf_ = reinterpret_cast<uint8_t*>(
      Varint::Encode32(reinterpret_cast<char*>(buf_), v));
}

void Encoder::put_varint64(uint64_t v) {
  Ensure(Varint::kMax64);
  buf_ = reinterpret_cast<uint8_t*>(
      Varint::Encode64(reinterpret_cast<char*>(buf_), v));
}
