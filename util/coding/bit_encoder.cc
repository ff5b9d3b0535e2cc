/*
 * Packs values into bytes through a 64-bit pending word, and builds the lookup tables that make
 * short gamma codes a single write. PutGamma() and the fixed-width writes all go through
 * PutBits(), which emits full bytes and leaves at most seven bits for Flush(). At load time
 * Initialize() refills the gamma table and decodes every entry again with BitDecoder; the tables
 * it relies on come from constexpr functions and are ready before any dynamic initialisation.
 */
#include "util/coding/bit_encoder.h"

#include <algorithm>

#include "absl/log/check.h"
#include "absl/numeric/bits.h"
#include "util/coding/bit_decoder.h"

namespace {

constexpr std::array<uint64_t, 65> MakeMasks() {
  std::array<uint64_t, 65> masks{};
  for (int k = 0; k < 64; ++k) masks[k] = (uint64_t{1} << k) - 1;
  // Shifting a 64-bit value by 64 is undefined, so the full mask is set apart from the loop.
  masks[64] = ~uint64_t{0};
  return masks;
}

constexpr std::array<uint8_t, 256> MakeLog2Table() {
  std::array<uint8_t, 256> table{};
  for (int b = 2; b < 256; ++b) table[b] = static_cast<uint8_t>(table[b / 2] + 1);
  return table;
}

// n one bits, a zero bit, then the low n bits of v, as an LSB-first value.
constexpr uint64_t GammaBits(uint32_t v, int n) {
  // For v 5 and n 2, ones is 3 and the low bits 01 move up by 3 to give 8, so the result is 11, or
  // 1011 in binary, and is written in 5 bits.
  const uint64_t ones = (uint64_t{1} << n) - 1;
  return ones | ((uint64_t{v} & ones) << (n + 1));
}

constexpr std::array<uint32_t, 256> MakeGammaTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 1; i < 256; ++i) {
    int n = 0;
    while ((i >> (n + 1)) != 0) ++n;
    table[i] = (static_cast<uint32_t>(2 * n + 1) << 24) |
               static_cast<uint32_t>(GammaBits(i, n));
  }
  return table;
}

// Runs the table's self-check when the program is loaded.
const bool kGammaTableChecked = (BitEncoder::Initialize(), true);

}  // namespace

const std::array<uint64_t, 65> BitEncoder::mask_ = MakeMasks();
const std::array<uint8_t, 256> BitEncoder::log2_table_ = MakeLog2Table();
// Constant-initialised, so that users running before Initialize() see it.
std::array<uint32_t, 256> BitEncoder::gamma_ = MakeGammaTable();

void BitEncoder::Initialize() {
  for (uint32_t i = 1; i < 256; ++i) {
    const int n = log2_table_[i];
    const uint64_t value = GammaBits(i, n);
    CHECK((value & 0xffffff) == value);
    gamma_[i] = (static_cast<uint32_t>(2 * n + 1) << 24) |
                static_cast<uint32_t>(value);
  }
  std::string buffer;
  buffer.reserve(2048);
  {
    BitEncoder be(&buffer);
    for (uint32_t i = 1; i < 256; ++i) be.PutGamma(i);
  }
  // The codes of 1 to 255 take 3331 bits, or 417 bytes, so the reserved space is enough.
  CHECK(buffer.size() <= 2048);
  BitDecoder bd(buffer.data(), buffer.size());
  for (uint32_t i = 1; i < 256; ++i) {
    uint32_t v = 0;
    CHECK(bd.GetGamma(&v));
    CHECK(v == i);
  }
}

uint32_t BitEncoder::ReverseBits(int n, uint32_t v) {
  if (n == 0) return 0;
  uint32_t r = 0;
  for (int i = 0; i < n; ++i) r |= ((v >> i) & 1) << (n - 1 - i);
  return r;
}

void BitEncoder::UnparseLSBFirst(char* buffer, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) buffer[i] = ((v >> i) & 1) ? '1' : '0';
  buffer[n] = '\0';
}

void BitEncoder::PutBits(uint64_t v, int n) {
  v &= mask_[n];
  bits_written_ += n;
  while (n > 0) {
    // At most seven bits are pending on entry, so two rounds suffice. With 3 pending, a 64-bit
    // write takes 61 bits, drains eight bytes and then takes the last 3.
    const int take = std::min(n, 64 - num_pending_);
    pending_ |= (v & mask_[take]) << num_pending_;
    num_pending_ += take;
    v = take >= 64 ? 0 : v >> take;
    n -= take;
    while (num_pending_ >= 8) {
      out_->push_back(static_cast<char>(pending_ & 0xFF));
      pending_ >>= 8;
      num_pending_ -= 8;
    }
  }
}

void BitEncoder::PutGamma(uint32_t v) {
  DCHECK(v >= 1);
  if (v < 256) {
    const uint32_t code = gamma_[v];
    PutBits(code & 0xFFFFFF, static_cast<int>(code >> 24));
    return;
  }
  // For 300, n is 8: eight ones, a zero, then 300 - 256 = 44 in eight bits, 17 bits in all.
  const int n = 31 - absl::countl_zero(v);
  PutBits(mask_[n], n);
  PutBits(0, 1);
  PutBits(v & mask_[n], n);
}

// The padding is not counted in bits_written_, and bits put after a flush start on a new byte. A
// second call, such as the destructor's, adds nothing.
void BitEncoder::Flush() {
  if (num_pending_ > 0) {
    out_->push_back(static_cast<char>(pending_ & 0xFF));
    pending_ = 0;
    num_pending_ = 0;
  }
}
