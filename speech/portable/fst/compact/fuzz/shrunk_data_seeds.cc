// Seed inputs of shrunk_data_fuzzer: sections of each layout in both stream
// layouts, and values for the writer.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "speech/portable/fst/compact/shrunk_data_and_reader.h"
#include "testing/fuzz/seed_support.h"

namespace {

// Lays out the fuzzer's first three bytes: the mode, then the count with its low byte first, so
// 300 becomes 0x2C 0x01. Bits of n above the sixteenth are lost.
std::string ShrunkSeedPrefix(uint8_t mode, size_t n) {
  return std::string{static_cast<char>(mode), static_cast<char>(n & 0xFF),
                     static_cast<char>(n >> 8)};
}

std::vector<uint64_t> ShrunkSeedValues(size_t n, int kind) {
  std::vector<uint64_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    switch (kind) {
      case 0: v[i] = i; break;                                        // fixed
      case 1: v[i] = 5; break;                                        // one-value lexicon
      case 2: v[i] = i % 4 ? (i * 0x9E3779B97F4A7C15) >> 1 : i % 8;   // direct profiles
      // One value in seven has up to 44 bits, the remaining multiples of 5 give 1000 to 1002, and
      // the others are 0 or 1.
      default: v[i] = i % 7 == 3 ? (i * 0x9E3779B97F4A7C15) >> 20 : (i % 5 == 0 ? 1000 + i % 3 : i % 2);
    }
  }
  return v;
}

}  // namespace

TOLVA_FUZZ_SEEDS(ShrunkDataSeeds) {
  auto seed = [](const std::string& name, size_t n, int kind, int complexity) {
    const fst::ShrunkDataAndReader section(ShrunkSeedValues(n, kind), complexity);
    std::stringstream strm;
    section.Write(strm);
    tolva_fuzz::Seed("speech/portable/fst/compact", "shrunk_data_fuzzer", name,
                     ShrunkSeedPrefix(0, n) + strm.str());
  };
  seed("fixed", 100, 0, 1);
  seed("last_lexicon", 100, 1, 2);
  seed("profiled_direct", 200, 2, 2);
  seed("profiled_lexicons", 300, 3, 3);
  seed("cut_block", 70, 3, 3);
  seed("empty", 0, 0, 3);

  // The older layout, aligned: size, header words, words, each at 16.
  const fst::ShrunkDataAndReader old(ShrunkSeedValues(130, 3), 3);
  std::string bytes = ShrunkSeedPrefix(1, 130);
  auto le64 = [&bytes](uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes += static_cast<char>(v >> (8 * i));
  };
  le64(8 * old.size());
  // The size takes 8 bytes, so 8 zeros put the header words at 16 and the data words at 32.
  // Positions count from after the prefix, since the fuzzer opens a fresh stream on the rest.
  bytes += std::string(8, '\0');
  le64(old.header()[0]);
  le64(old.header()[1]);
  for (int64_t w = 0; w < old.size(); ++w) le64(old.data()[w]);
  tolva_fuzz::Seed("speech/portable/fst/compact", "shrunk_data_fuzzer", "older_aligned", bytes);

  // Bit 7 selects the writer, which ignores the count; mode 0x84 gives complexity 1 + 66 % 3 = 1.
  // Every ninth byte is 200 or more, which the fuzzer spreads to a wider value; the small ones
  // stand for themselves.
  std::string values = ShrunkSeedPrefix(0x80 | 4, 0);
  for (int i = 0; i < 400; ++i) values += static_cast<char>(i % 9 == 0 ? 200 + i % 50 : i % 3);
  tolva_fuzz::Seed("speech/portable/fst/compact", "shrunk_data_fuzzer", "writer_values", values);
}
