// Base-128 variable-length integers: 7 bits per byte, least significant
// group first, bit 7 set on every byte but the last. A 32-bit value takes 1
// to 5 bytes, a 64-bit value 1 to 10.
//
//   std::string out;
//   Varint::Append32(&out, 300);                 // AC 02
//   uint32_t v;
//   const char* next = Varint::Parse32(out.data(), &v);
//
// Parsers return the position after the varint, or null on malformed input
// (leaving the output untouched).
#ifndef TOLVA_UTIL_CODING_VARINT_H_
#define TOLVA_UTIL_CODING_VARINT_H_

#include <cstdint>
#include <string>

class Varint {
 public:
  static constexpr int kMax32 = 5;
  static constexpr int kMax64 = 10;

  // Write the varint at dst (room for kMax32 / kMax64 bytes) and return the
  // position after it.
  static char* Encode32(char* dst, uint32_t v);
  static char* Encode64(char* dst, uint64_t v);

  static void Append32(std::string* s, uint32_t v) {
    if (v < 128) {
      s->push_back(static_cast<char>(v));
      return;
    }
    Append32Slow(s, v);
  }
  static void Append64(std::string* s, uint64_t v) {
    if (v < 128) {
      s->push_back(static_cast<char>(v));
      return;
    }
    Append64Slow(s, v);
  }
  static void Append32Slow(std::string* s, uint32_t v);
  static void Append64Slow(std::string* s, uint64_t v);

  // Unbounded parsers: the caller knows that the whole varint is readable.
  static const char* Parse32(const char* p, uint32_t* out) {
    const unsigned char byte = static_cast<unsigned char>(*p);
    if (byte < 128) {
      *out = byte;
      return p + 1;
    }
    return Parse32Fallback(p, out);
  }
  static const char* Parse64(const char* p, uint64_t* out) {
    const unsigned char byte = static_cast<unsigned char>(*p);
    if (byte < 128) {
      *out = byte;
      return p + 1;
    }
    return Parse64Fallback(p, out);
  }
  // For a first byte with its continuation bit set. The fifth (tenth) byte
  // may carry no bits beyond the value's width.
  static const char* Parse32Fallback(const char* p, uint32_t* out);
  static const char* Parse64Fallback(const char* p, uint64_t* out);

  // Never reads at or beyond `limit`.
  static const char* Parse64WithLimit(const char* p, const char* limit,
                                      uint64_t* out);

  // Parse (or skip) the varint that ends just before `end`, looking no
  // further back than `base`; return its start.
  static const char* Parse32BackwardSlow(const char* end, const char* base,
                                         uint32_t* out);
  static const char* Parse64BackwardSlow(const char* end, const char* base,
                                         uint64_t* out);
  static const char* Skip32BackwardSlow(const char* end, const char* base);
  static const char* Skip64BackwardSlow(const char* end, const char* base);

  // Appends the two-values varint of a and b (util::coding::TwoValuesVarint).
  static void EncodeTwo32Values(std::string* s, uint32_t a, uint32_t b);
};

#endif  // TOLVA_UTIL_CODING_VARINT_H_
