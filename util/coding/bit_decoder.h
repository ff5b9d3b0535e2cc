// BitDecoder: reads a byte string as a stream of bits, least significant
// bit of each byte first, with fixed-width and Elias-gamma reads.
//
//   BitDecoder bd(data, size);
//   uint32_t v;
//   if (!bd.GetBits(5, &v)) return absl::DataLossError("truncated");
//   if (!bd.GetGamma(&v)) ...
//
// A failed read leaves the position unspecified.
#ifndef TOLVA_UTIL_CODING_BIT_DECODER_H_
#define TOLVA_UTIL_CODING_BIT_DECODER_H_

#include <array>
#include <cstddef>
#include <cstdint>

class BitDecoder {
 public:
  BitDecoder() = default;
  BitDecoder(const char* data, size_t n) { Reset(data, n); }
  void Reset(const char* data, size_t n);

  // The next n bits (n at most 32; 64 for GetBits64), first bit in bit 0.
  // False when fewer than n bits remain.
  bool GetBits(int n, uint32_t* out) {
    if (n <= nbits_ && n < 64) {
      *out = static_cast<uint32_t>(buf_ & ((uint64_t{1} << n) - 1));
      buf_ >>= n;
      nbits_ -= n;
      return true;
    }
    return GetBitsNoInline(n, out);
  }
  bool GetBits64(int n, uint64_t* out) { return GetBits64NoInline(n, out); }
  bool GetBitsNoInline(int n, uint32_t* out);
  bool GetBits64NoInline(int n, uint64_t* out);

  void SkipBits(size_t n) {
    if (n <= static_cast<size_t>(nbits_) && n < 64) {
      buf_ >>= n;
      nbits_ -= static_cast<int>(n);
      return;
    }
    SkipBitsNoInline(n);
  }
  void SkipBitsNoInline(size_t n);

  // One Elias-gamma code: n one bits, a zero bit, then the low n bits of
  // the value. False when the data ends inside the code or n exceeds 31.
  bool GetGamma(uint32_t* out);

  size_t bits_remaining() const { return nbits_ + 8 * (end_ - next_); }

  // Entry b: 1 + the number of consecutive one bits at the low end of b.
  static const std::array<uint8_t, 256> unary_decode_table;

 private:
  // Loads more bytes into the bit buffer; false when none are left.
  bool Refill();
  void Consume(int n) {
    buf_ = n >= 64 ? 0 : buf_ >> n;
    nbits_ -= n;
  }

  const uint8_t* start_ = nullptr;
  const uint8_t* next_ = nullptr;
  const uint8_t* end_ = nullptr;
  uint64_t buf_ = 0;  // unread bits, next one in bit 0; bits above nbits_ are 0
  int nbits_ = 0;
};

#endif  // TOLVA_UTIL_CODING_BIT_DECODER_H_
