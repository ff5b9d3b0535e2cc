/*
 * Hashes a byte string by folding alternate 32-bit words into two lanes, then mixing the lanes
 * into one 64-bit value.
 */
#include "nlp/common/hash.h"

#include <cstddef>
#include <cstdint>

#include "absl/strings/string_view.h"

namespace kestrin_base {
namespace {

constexpr uint32_t kMul = 0x5bd1e995;

uint32_t LoadLittleEndian32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Folds one word into a lane.
void Mix(uint32_t k, uint32_t* h) {
  k *= kMul;
  k ^= k >> 24;
  k *= kMul;
  *h = (*h * kMul) ^ k;
}

}  // namespace

uint64_t Thumbprint(absl::string_view bytes) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t length = bytes.size();
  // Seeding with the length separates inputs that differ only in trailing zero bytes.
  uint32_t h1 = static_cast<uint32_t>(length);
  uint32_t h2 = 0;
  while (length >= 8) {
    Mix(LoadLittleEndian32(p), &h1);
    Mix(LoadLittleEndian32(p + 4), &h2);
    p += 8;
    length -= 8;
  }
  // A 15-byte text takes one 8-byte round, this word into h1, and its last 3 bytes into h2.
  if (length >= 4) {
    Mix(LoadLittleEndian32(p), &h1);
    p += 4;
    length -= 4;
  }
  // Longer tails fall through to case 1, so the multiplication happens once, and not at all
  // without a tail.
  switch (length) {
    case 3:
      h2 ^= static_cast<uint32_t>(p[2]) << 16;
      [[fallthrough]];
    case 2:
      h2 ^= static_cast<uint32_t>(p[1]) << 8;
      [[fallthrough]];
    case 1:
      h2 ^= p[0];
      h2 *= kMul;
  }
  h1 ^= h2 >> 18;
  h1 *= kMul;
  h2 ^= h1 >> 22;
  h2 *= kMul;
  h1 ^= h2 >> 17;
  h1 *= kMul;
  return static_cast<uint64_t>(h1) << 32 | h2;
}

}  // namespace kestrin_base
