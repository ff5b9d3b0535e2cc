// Seeded 32- and 64-bit string hashes (multiplier block hashes combined with
// Jenkins' lookup2/lookup8 mixing), one-shot and streaming.
//
//   uint64_t h = TOLVAx_Hash64StringWithSeed(s.data(), s.size(), seed);
//
//   TOLVAx_Hasher32 hasher;
//   hasher.Reset(seed);
//   hasher.AddString(part1.data(), part1.size());
//   hasher.AddString(part2.data(), part2.size());
//   uint32_t same = hasher.Result();  // == TOLVAx_Hash32StringWithSeed(all)
//
// Model files store these values: they are fixed for every input and seed.
#ifndef TOLVA_UTIL_HASH_STRING_HASH_H_
#define TOLVA_UTIL_HASH_STRING_HASH_H_

#include <cstddef>
#include <cstdint>

// The empty input hashes to the seed.
uint32_t TOLVAx_Hash32StringWithSeed(const char* s, uint64_t len, uint32_t seed);
uint64_t TOLVAx_Hash64StringWithSeed(const char* s, uint64_t len, uint64_t seed);

// The plain multiplier block hash over the whole input, without mixing.
uint32_t TOLVAx_Hash32StringWithSeedReferenceImplementation(const char* s,
                                                            uint64_t len,
                                                            uint32_t seed);
uint64_t TOLVAx_Hash64StringWithSeedReferenceImplementation(const char* s,
                                                            uint64_t len,
                                                            uint64_t seed);

// Streaming form of TOLVAx_Hash32StringWithSeed: any division of the input
// into AddString calls gives the one-shot value.
class TOLVAx_Hasher32 {
 public:
  TOLVAx_Hasher32() { Reset(0); }
  void Reset(uint32_t seed);
  // Fatal after Result() until the next Reset().
  void AddString(const char* s, uint32_t len);
  uint32_t Result();
  // Result(), with 0xFFFFFFFF folded onto 0xFFFFFFFE.
  uint32_t ResultNonReserved();

 private:
  uint32_t a_, b_, c_;
  char buffer_[12];
  uint32_t buffered_;
  uint32_t total_;
  bool done_;
};

// Streaming form of TOLVAx_Hash64StringWithSeed.
class TOLVAx_Hasher64 {
 public:
  TOLVAx_Hasher64() { Reset(0); }
  void Reset(uint64_t seed);
  // Fatal after Result() until the next Reset().
  void AddString(const char* s, uint32_t len);
  uint64_t Result();

 private:
  uint64_t a_, b_, c_;
  char buffer_[24];
  uint32_t buffered_;
  bool done_;
  uint64_t total_;
};

#endif  // TOLVA_UTIL_HASH_STRING_HASH_H_
