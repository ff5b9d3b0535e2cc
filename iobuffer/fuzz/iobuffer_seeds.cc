// Seed inputs of iobuffer_fuzzer: three shape bytes (block sizes, read
// chunk, split point), then the bytes read through the pipe.
#include <cstdint>
#include <string>

#include "testing/fuzz/seed_support.h"
#include "util/coding/varint.h"

TOLVA_FUZZ_SEEDS(IOBufferSeeds) {
  auto seed = [](const std::string& name, uint8_t shape, uint8_t chunk, uint8_t split,
                 const std::string& bytes) {
    std::string input;
    input.push_back(static_cast<char>(shape));
    input.push_back(static_cast<char>(chunk));
    input.push_back(static_cast<char>(split));
    tolva_fuzz::Seed("iobuffer", "iobuffer_fuzzer", name, input + bytes);
  };
  std::string varints;
  for (uint64_t v : {0ull, 1ull, 127ull, 128ull, 300ull, 16383ull, 4294967295ull,
                     4294967296ull, ~0ull}) {
    Varint::Append64(&varints, v);
  }
  // Shape 0x10 gives a largest block of 128 bytes and a prepend space of 1, and chunk 2 makes each
  // read ask for 3 bytes, so the longer encodings arrive in pieces.
  seed("varints", 0x10, 2, 7, varints);
  seed("max_varint32", 0x00, 0, 3, std::string("\xFF\xFF\xFF\xFF\x0F", 5));
  // The last byte puts 0x10 at bit 28, which makes 2^32 + 2^28 - 1: a valid varint64 that the
  // 32-bit read must refuse.
  seed("oversized_varint32", 0x00, 1, 2, std::string("\xFF\xFF\xFF\xFF\x10", 5));
  // 0x05 parses alone; 0x80 then promises a byte that never comes.
  seed("lone_continuation", 0x21, 0, 0, std::string("\x05\x80", 2));
  seed("blocks", 0x3f, 200, 99, std::string(3000, 'x') + varints);
}
