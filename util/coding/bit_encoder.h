// BitEncoder: writes a stream of bits, least significant bit of each byte
// first (the order BitDecoder reads), with fixed-width and Elias-gamma
// writes; and the tables behind them.
//
//   std::string out;
//   BitEncoder be(&out);
//   be.PutBits(5, 3);
//   be.PutGamma(300);
//   be.Flush();          // pads the last byte with zero bits
#ifndef TOLVA_UTIL_CODING_BIT_ENCODER_H_
#define TOLVA_UTIL_CODING_BIT_ENCODER_H_

#include <array>
#include <cstdint>
#include <string>

class BitEncoder {
 public:
  // The longest gamma code (for values below 2^32), and the widest varint
  // bit codes.
  static constexpr int kMaxGammaBits = 63;
  static constexpr int kMaxVarIntBits = 64;
  static constexpr int kMaxVarInt64Bits = 128;

  // Entry k: 2^k - 1.
  static const std::array<uint64_t, 65> mask_;
  // Entry b: floor(log2 b); entry 0 is 0.
  static const std::array<uint8_t, 256> log2_table_;
  // Entry v (1 to 255): the gamma code of v, its length in bits 24 to 31
  // and its bits, in stream order, in bits 0 to 23.
  static std::array<uint32_t, 256> gamma_;

  // Fills gamma_ and checks that every code reads back; runs at load time.
  static void Initialize();

  // The low n bits of v in reverse order (0 when n is 0); n at most 32.
  static uint32_t ReverseBits(int n, uint32_t v);
  // Writes "0"/"1" for bits 0 to n-1 of v, then a NUL.
  static void UnparseLSBFirst(char* buffer, uint64_t v, int n);

  // Appends the bits to `out`, which must outlive the encoder.
  explicit BitEncoder(std::string* out) : out_(out) {}
  ~BitEncoder() { Flush(); }
  BitEncoder(const BitEncoder&) = delete;
  BitEncoder& operator=(const BitEncoder&) = delete;

  // The low n bits of v (n at most 64), bit 0 first.
  void PutBits(uint64_t v, int n);
  // The Elias-gamma code of v (v at least 1).
  void PutGamma(uint32_t v);
  // Writes a pending partial byte, padded with zero bits.
  void Flush();

  uint64_t bits_written() const { return bits_written_; }

 private:
  std::string* out_;
  uint64_t pending_ = 0;
  int num_pending_ = 0;
  uint64_t bits_written_ = 0;
};

#endif  // TOLVA_UTIL_CODING_BIT_ENCODER_H_
