/*
 * Holds the longer paths of varint coding, behind the one-byte cases that the inline functions
 * settle themselves. The appenders grow the string by the encoded length and let the raw encoders
 * fill the new bytes. The backward parsers find a start from the continuation bits, then run the
 * forward parser from there and require it to stop at the given end. Pairs of values go to
 * TwoValuesVarint, which in turn relies on Append64Slow.
 */
#include "util/coding/varint.h"

#include "util/coding/encoder.h"
#include "util/coding/two_values_varint.h"

namespace {

inline const unsigned char* U(const char* p) {
  return reinterpret_cast<const unsigned char*>(p);
}

// The start of the varint ending before `end`: the byte before `end` must
// end a varint, and at most `max_continuation` bytes may continue it.
const char* LocateBackward(const char* end, const char* base,
                           int max_continuation) {
  if (end == base) return nullptr;
  if (U(end)[-1] & 0x80) return nullptr;
  // Signed, because i reaches -1 when the varint starts at base. For the bytes 05 AC 02 it begins
  // at 1 (AC), stops at 0 (05), and the result is base + 1.
  ptrdiff_t i = (end - base) - 2;
  int continuation = 0;
  while (i >= 0 && (U(base)[i] & 0x80)) {
    if (++continuation > max_continuation) return nullptr;
    --i;
  }
  // A base inside a varint yields the part from base on as if it were whole, so base has to be a
  // varint boundary.
  return base + i + 1;
}

}  // namespace

char* Varint::Encode32(char* dst, uint32_t v) {
  unsigned char* p = reinterpret_cast<unsigned char*>(dst);
  // 300 becomes AC, its low seven bits plus the flag, and then 300 >> 7 = 2.
  while (v >= 128) {
    *p++ = static_cast<unsigned char>(v | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<unsigned char>(v);
  return reinterpret_cast<char*>(p);
}

char* Varint::Encode64(char* dst, uint64_t v) {
  // Values from 2^28 up need at least five bytes, so the first four below can set the flag without
  // a test.
  if (v < (uint64_t{1} << 28)) return Encode32(dst, static_cast<uint32_t>(v));
  unsigned char* p = reinterpret_cast<unsigned char*>(dst);
  p[0] = static_cast<unsigned char>(v | 0x80);
  p[1] = static_cast<unsigned char>((v >> 7) | 0x80);
  p[2] = static_cast<unsigned char>((v >> 14) | 0x80);
  p[3] = static_cast<unsigned char>((v >> 21) | 0x80);
  const uint64_t rest = v >> 35;
  if (rest == 0) {
    p[4] = static_cast<unsigned char>((v >> 28) & 0x7F);
    return reinterpret_cast<char*>(p + 5);
  }
  p[4] = static_cast<unsigned char>(((v >> 28) & 0x7F) | 0x80);
  // rest has at most 29 bits, so at most five more bytes follow, ten in all.
  return Encode32(reinterpret_cast<char*>(p + 5), static_cast<uint32_t>(rest));
}

void Varint::Append32Slow(std::string* s, uint32_t v) {
  // Kept as an offset, since resize may move the characters. The length added must match what
  // Encode32 writes.
  const size_t old = s->size();
  s->resize(old + Encoder::varint32_length(v));
  Encode32(s->data() + old, v);
}

void Varint::Append64Slow(std::string* s, uint64_t v) {
  const size_t old = s->size();
  s->resize(old + Encoder::varint64_length(v));
  Encode64(s->data() + old, v);
}

const char* Varint::Parse32Fallback(const char* p, uint32_t* out) {
  const unsigned char* ptr = U(p);
  // The first byte is not tested for an end, because Parse32 has already handled that case.
  uint32_t result = ptr[0] & 0x7F;
  for (int i = 1; i < 4; ++i) {
    const uint32_t byte = ptr[i];
    result |= (byte & 0x7F) << (7 * i);
    if (byte < 128) {
      *out = result;
      return p + i + 1;
    }
  }
  const uint32_t last = ptr[4];
  // The fifth byte supplies bits 28 to 31, so 15 is its maximum; a set continuation bit fails the
  // same test.
  if (last > 15) return nullptr;
  *out = result | (last << 28);
  return p + 5;
}

const char* Varint::Parse64Fallback(const char* p, uint64_t* out) {
  const unsigned char* ptr = U(p);
  uint64_t result = ptr[0] & 0x7F;
  for (int i = 1; i < 9; ++i) {
    const uint64_t byte = ptr[i];
    result |= (byte & 0x7F) << (7 * i);
    if (byte < 128) {
      *out = result;
      return p + i + 1;
    }
  }
  const uint64_t last = ptr[9];
  // Nine bytes gave 63 bits, which leaves only bit 63 for the tenth.
  if (last > 1) return nullptr;
  *out = result | (last << 63);
  return p + 10;
}

const char* Varint::Parse64WithLimit(const char* p, const char* limit,
                                     uint64_t* out) {
  // Ten readable bytes hold the longest varint, so the check per byte is needed only close to
  // limit.
  if (limit - p >= kMax64) return Parse64(p, out);
  uint64_t result = 0;
  for (int i = 0;; ++i) {
    // Catches an empty range as well as a varint cut off by limit.
    if (p + i >= limit) return nullptr;
    const uint64_t byte = U(p)[i];
    result |= (byte & 0x7F) << (7 * i);
    if (byte < 128) {
      *out = result;
      return p + i + 1;
    }
    // Fewer than ten bytes are left, so a ninth continuing byte cannot end.
    if (i == 8) return nullptr;
  }
}

const char* Varint::Skip32BackwardSlow(const char* end, const char* base) {
  // The last of five bytes ends the varint, so four may continue.
  return LocateBackward(end, base, kMax32 - 1);
}

const char* Varint::Skip64BackwardSlow(const char* end, const char* base) {
  return LocateBackward(end, base, kMax64 - 1);
}

const char* Varint::Parse32BackwardSlow(const char* end, const char* base,
                                        uint32_t* out) {
  const char* start = Skip32BackwardSlow(end, base);
  if (start == nullptr) return nullptr;
  uint32_t v;
  // A sequence carrying more than 32 bits is refused.
  if (Parse32(start, &v) != end) return nullptr;
  *out = v;
  return start;
}

const char* Varint::Parse64BackwardSlow(const char* end, const char* base,
                                        uint64_t* out) {
  const char* start = Skip64BackwardSlow(end, base);
  if (start == nullptr) return nullptr;
  uint64_t v;
  // Ten bytes can be located and still be refused here, when the tenth is above 1. Parsing into v
  // keeps *out unchanged on failure.
  if (Parse64(start, &v) != end) return nullptr;
  *out = v;
  return start;
}

void Varint::EncodeTwo32Values(std::string* s, uint32_t a, uint32_t b) {
  util::coding::TwoValuesVarint::Encode32(s, a, b);
}
