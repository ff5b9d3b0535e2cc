// MTRandom: the MT19937 Mersenne twister behind the RandomBase interface.
// Seeding from one 32-bit seed uses the multiplier 1664525, so a seed gives
// another stream than the published single-seed start; seeding from words
// is the published array initialisation. Not for concurrent use.
//
//   MTRandom rnd(5489);
//   uint32_t v = rnd.Rand32();  // 458668616
#ifndef UTIL_RANDOM_MT_RANDOM_H_
#define UTIL_RANDOM_MT_RANDOM_H_

#include <cstdint>

#include "absl/strings/string_view.h"
#include "util/random/random_base.h"

class MTRandom : public RandomBase {
 public:
  static constexpr int kMTNumWords = 624;

  struct MTContext {
    uint8_t bytes_left = 0;  // of byte_buffer not yet handed out (0 to 3)
    int32_t index = 0;       // next state word; 624: regenerate first
    uint32_t byte_buffer = 0;
    uint32_t state[kMTNumWords] = {};
  };

  MTRandom();  // weakly seeded
  explicit MTRandom(uint32_t seed);
  explicit MTRandom(absl::string_view seed);  // non-empty
  MTRandom(const uint32_t* words, int num_words);  // exactly 624 raw state words
  explicit MTRandom(const MTContext& context);
  ~MTRandom() override;

  void Reset(uint32_t seed);
  void Reset(absl::string_view seed);
  void Reset(const uint32_t* words, int num_words);

  MTRandom* Clone() const override;
  uint8_t Rand8() override;
  uint16_t Rand16() override;
  uint32_t Rand32() override {
    if (context_.index >= kMTNumWords) Cycle();
    uint32_t y = context_.state[context_.index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
  }
  uint64_t Rand64() override {
    const uint64_t high = Rand32();
    return high << 32 | Rand32();
  }

  void InitSeed(uint32_t seed);
  // The published array initialisation; num_words > 0.
  void InitArray(const uint32_t* words, int num_words);
  void InitRaw(const uint32_t* words, int num_words);
  void Cycle();

 private:
  void Clear();

  MTContext context_;
};

#endif  // UTIL_RANDOM_MT_RANDOM_H_
