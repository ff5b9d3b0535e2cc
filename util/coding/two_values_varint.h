// A varint that carries two integers: a and b are interleaved by 4-bit
// nibbles (byte k holds nibble k of a low and nibble k of b high) and the
// result is written as one varint. Small pairs take a single byte.
//
//   std::string out;
//   util::coding::TwoValuesVarint::Encode32(&out, 0x12, 0x34);   // C2 62
//   uint32_t a, b;
//   util::coding::TwoValuesVarint::Decode32(out.data(), &a, &b);
#ifndef TOLVA_UTIL_CODING_TWO_VALUES_VARINT_H_
#define TOLVA_UTIL_CODING_TWO_VALUES_VARINT_H_

#include <cstdint>
#include <string>

namespace util::coding {

class TwoValuesVarint {
 public:
  // At most 10 bytes for two 32-bit values, 19 for two 64-bit values.
  static constexpr int kMax32 = 10;
  static constexpr int kMax64 = 19;

  static void Encode32(std::string* s, uint32_t a, uint32_t b);
  static void Encode64(std::string* s, uint64_t a, uint64_t b);

  // Return the position after the varint, or null when it is malformed.
  static const char* Decode32(const char* p, uint32_t* a, uint32_t* b) {
    const unsigned char byte = static_cast<unsigned char>(*p);
    if (byte < 128) {
      *a = byte & 15;
      *b = byte >> 4;
      return p + 1;
    }
    return Decode32Slow(p, a, b);
  }
  static const char* Decode32Slow(const char* p, uint32_t* a, uint32_t* b);
  static const char* Decode64Slow(const char* p, uint64_t* a, uint64_t* b);
  static const char* Decode64(const char* p, uint64_t* a, uint64_t* b) {
    return Decode64Slow(p, a, b);
  }
  // Never read at or beyond `limit`.
  static const char* Decode32WithLimit(const char* p, const char* limit,
                                       uint32_t* a, uint32_t* b);
  static const char* Decode64WithLimit(const char* p, const char* limit,
                                       uint64_t* a, uint64_t* b);
};

}  // namespace util::coding

#endif  // TOLVA_UTIL_CODING_TWO_VALUES_VARINT_H_
