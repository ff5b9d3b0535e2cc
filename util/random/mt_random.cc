/*
 * Turns seeds of several forms into the generator's 624-word state and refills that state as
 * numbers are drawn. Constructors that take a seed go through Reset, which clears the context and
 * then calls an Init method. Those methods set the index to 624, so the next Rand32 runs Cycle
 * before it hands out a word.
 */
#include "util/random/mt_random.h"

#include <cstring>
#include <vector>

#include "absl/log/check.h"

MTRandom::MTRandom() {
  uint8_t buffer[128] = {};
  const int n = WeakSeed(buffer, sizeof(buffer));
  uint32_t words[32];
  // Rounds up to whole words: n = 5 gives 2, the second made of byte 4 and three zero bytes of the
  // buffer.
  const int num_words = (n + 3) / 4;
  for (int k = 0; k < num_words; ++k) {
    words[k] = uint32_t{buffer[4 * k]} | uint32_t{buffer[4 * k + 1]} << 8 |
               uint32_t{buffer[4 * k + 2]} << 16 | uint32_t{buffer[4 * k + 3]} << 24;
  }
  Clear();
  InitArray(words, num_words > 0 ? num_words : 1);
}

MTRandom::MTRandom(uint32_t seed) { Reset(seed); }
MTRandom::MTRandom(absl::string_view seed) { Reset(seed); }
MTRandom::MTRandom(const uint32_t* words, int num_words) { Reset(words, num_words); }
MTRandom::MTRandom(const MTContext& context) : context_(context) {}

MTRandom::~MTRandom() { Clear(); }

// Also drops bytes left over from Rand8. A zeroed state yields only zeros, so an Init method must
// follow.
void MTRandom::Clear() { std::memset(&context_, 0, sizeof(context_)); }

void MTRandom::Reset(uint32_t seed) {
  Clear();
  InitSeed(seed);
}

void MTRandom::Reset(absl::string_view seed) {
  CHECK_GT(seed.length(), 0u) << ": MTRandom can not be initialized with an empty string";
  Clear();
  std::vector<uint32_t> words((seed.size() + 3) / 4, 0);
  for (size_t i = 0; i < seed.size(); ++i) {
    // Lowest byte first: "abcde" becomes 0x64636261 and 0x00000065. Without the uint8_t cast a
    // negative char would sign-extend over its neighbours.
    words[i / 4] |= uint32_t{static_cast<uint8_t>(seed[i])} << (8 * (i % 4));
  }
  InitArray(words.data(), static_cast<int>(words.size()));
}

void MTRandom::Reset(const uint32_t* words, int num_words) {
  CHECK_EQ(num_words, kMTNumWords) << ": MTRandom must be initialized with a buffer of size "
                                   << kMTNumWords;
  Clear();
  InitRaw(words, num_words);
}

MTRandom* MTRandom::Clone() const { return new MTRandom(context_); }

// Hands out one Rand32 result from its lowest byte up: 0x44332211 gives 0x11, 0x22, 0x33, 0x44,
// and the fifth call draws again.
uint8_t MTRandom::Rand8() {
  if (context_.bytes_left == 0) {
    context_.byte_buffer = Rand32();
    context_.bytes_left = 3;
    return static_cast<uint8_t>(context_.byte_buffer);
  }
  context_.byte_buffer >>= 8;
  --context_.bytes_left;
  return static_cast<uint8_t>(context_.byte_buffer);
}

uint16_t MTRandom::Rand16() {
  // Drawn in its own statement because the operands of | have no fixed evaluation order, and the
  // first byte must be the high one.
  const uint16_t high = Rand8();
  return static_cast<uint16_t>(high << 8 | Rand8());
}

void MTRandom::InitSeed(uint32_t seed) {
  uint32_t* s = context_.state;
  s[0] = seed;
  for (uint32_t k = 1; k < kMTNumWords; ++k) s[k] = 1664525u * (s[k - 1] ^ (s[k - 1] >> 30)) + k;
  context_.index = kMTNumWords;
}

void MTRandom::InitArray(const uint32_t* words, int num_words) {
  CHECK_GT(num_words, 0) << "seed_length > 0";
  uint32_t* s = context_.state;
  s[0] = 19650218u;
  for (uint32_t k = 1; k < kMTNumWords; ++k) {
    s[k] = 1812433253u * (s[k - 1] ^ (s[k - 1] >> 30)) + k;
  }
  int i = 1;
  int j = 0;
  // Runs for the larger of the two lengths, so each seed word is used and each state word from 1
  // up is mixed. Two seed words alternate over 624 rounds.
  for (int k = num_words > kMTNumWords ? num_words : kMTNumWords; k > 0; --k) {
    s[i] = (s[i] ^ ((s[i - 1] ^ (s[i - 1] >> 30)) * 1664525u)) + words[j] + static_cast<uint32_t>(j);
    if (++i >= kMTNumWords) {
      // Index 1 reads its predecessor s[0], so the last word is carried there before i wraps.
      s[0] = s[kMTNumWords - 1];
      i = 1;
    }
    if (++j >= num_words) j = 0;
  }
  for (int k = kMTNumWords - 1; k > 0; --k) {
    s[i] = (s[i] ^ ((s[i - 1] ^ (s[i - 1] >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
    if (++i >= kMTNumWords) {
      s[0] = s[kMTNumWords - 1];
      i = 1;
    }
  }
  // Keeps the state from being all zero, which Cycle could never leave.
  s[0] = 0x80000000u;
  context_.index = kMTNumWords;
}

void MTRandom::InitRaw(const uint32_t* words, int num_words) {
  CHECK_EQ(num_words, kMTNumWords) << ": InitRaw num_words mismatch.";
  // Copies the full state size whatever num_words says, so the check above also guards the read.
  std::memcpy(context_.state, words, sizeof(context_.state));
  context_.index = kMTNumWords;
}

void MTRandom::Cycle() {
  uint32_t* s = context_.state;
  for (int k = 0; k < kMTNumWords; ++k) {
    const uint32_t y = (s[k] & 0x80000000u) | (s[(k + 1) % kMTNumWords] & 0x7FFFFFFFu);
    // Works in place, so order matters: from k = 227 on, (k + 397) % 624 picks words already
    // renewed in this pass.
    s[k] = s[(k + 397) % kMTNumWords] ^ (y >> 1) ^ ((y & 1) ? 0x9908B0DFu : 0u);
  }
  context_.index = 0;
}
