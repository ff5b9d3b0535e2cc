/*
 * Reads bits through a 64-bit buffer that Refill() tops up from the byte range and the read
 * methods drain from bit 0 upwards. The out-of-line methods handle reads and skips that cross a
 * refill, and GetGamma() measures its run of ones up to eight bits at a time with a lookup table.
 * The input bytes are not copied, so they must outlive the decoder's use.
 */
#include "util/coding/bit_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "absl/base/config.h"

namespace {

constexpr std::array<uint8_t, 256> MakeUnaryTable() {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    int ones = 0;
    while (ones < 8 && ((b >> ones) & 1)) ++ones;
    table[b] = static_cast<uint8_t>(ones + 1);
  }
  return table;
}

inline uint64_t LowMask(int n) {
  return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
}

}  // namespace

const std::array<uint8_t, 256> BitDecoder::unary_decode_table =
    MakeUnaryTable();

void BitDecoder::Reset(const char* data, size_t n) {
  start_ = next_ = reinterpret_cast<const uint8_t*>(data);
  end_ = start_ + n;
  buf_ = 0;
  nbits_ = 0;
}

bool BitDecoder::Refill() {
  if (next_ == end_) return false;
  // The eight-byte load replaces buf_ outright, so it is taken just when no unread bits are left;
  // otherwise bytes are added one by one above them.
  if (nbits_ == 0 && end_ - next_ >= 8) {
    uint64_t word;
    std::memcpy(&word, next_, 8);
#ifdef ABSL_IS_BIG_ENDIAN
    word = __builtin_bswap64(word);
#endif
    buf_ = word;
    nbits_ = 64;
    next_ += 8;
    return true;
  }
  while (nbits_ <= 56 && next_ != end_) {
    buf_ |= uint64_t{*next_++} << nbits_;
    nbits_ += 8;
  }
  return true;
}

bool BitDecoder::GetBits64NoInline(int n, uint64_t* out) {
  if (bits_remaining() < static_cast<size_t>(n)) return false;
  uint64_t result = 0;
  int got = 0;
  while (got < n) {
    if (nbits_ == 0) Refill();
    const int take = std::min(n - got, nbits_);
    result |= (buf_ & LowMask(take)) << got;
    Consume(take);
    got += take;
  }
  *out = result;
  return true;
}

bool BitDecoder::GetBitsNoInline(int n, uint32_t* out) {
  uint64_t v;
  if (!GetBits64NoInline(n, &v)) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

void BitDecoder::SkipBitsNoInline(size_t n) {
  if (n <= static_cast<size_t>(nbits_)) {
    Consume(static_cast<int>(n));
    return;
  }
  n -= nbits_;
  Consume(nbits_);
  // Whole bytes are passed over without being loaded, and a skip beyond the data stops at its end.
  const size_t bytes = std::min<size_t>(n / 8, end_ - next_);
  next_ += bytes;
  n -= 8 * bytes;
  if (n > 0 && Refill()) Consume(static_cast<int>(std::min<size_t>(n, nbits_)));
}

bool BitDecoder::GetGamma(uint32_t* out) {
  int ones = 0;
  while (true) {
    if (nbits_ == 0 && !Refill()) return false;
    const int avail = std::min(8, nbits_);
    const int run = unary_decode_table[buf_ & 0xFF] - 1;
    // Bits above nbits_ are zero, so a run shorter than avail ends at a real zero bit. With five
    // bits left, all ones, run and avail are both 5 and the count goes on after a refill.
    if (run < avail) {
      ones += run;
      Consume(run + 1);
      break;
    }
    ones += avail;
    Consume(avail);
    if (ones > 31) return false;
  }
  // The final step can add up to seven ones after the check in the loop, for example 30 + 5, so
  // the limit is tested again before the shift.
  if (ones > 31) return false;
  uint32_t low = 0;
  if (ones > 0 && !GetBits(ones, &low)) return false;
  *out = (uint32_t{1} << ones) | low;
  return true;
}
