// The vocabulary-fingerprint specification from a language model's
// metadata. An accepted one gives ids within 5 .. 2^bits - 1; a refused one
// leaves the map's ids as they were.
#include <cstddef>
#include <cstdint>
#include <string>

#include "nlp/common/word_id_map.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(word_id_map_fuzzer) {
  tolva_fuzz::QuietLogs();
  const std::string spec(reinterpret_cast<const char*>(data), size);
  // Words with and without digit runs, and the input itself.
  const std::string words[] = {"", "abc", "7", "2024", "a1b2c3", spec.substr(0, 64)};

  WordIdSimpleFingerprintMap map;
  uint32_t before[6];
  for (int i = 0; i < 6; ++i) before[i] = map.WordToId(words[i]);
  if (!map.Initialize(spec)) {
    FUZZ_CHECK(map.num_bits() == 31 && map.map_digits()) << "a refused spec changed the map";
    for (int i = 0; i < 6; ++i) FUZZ_CHECK(map.WordToId(words[i]) == before[i]) << words[i];
    return 0;
  }
  FUZZ_CHECK(map.num_bits() >= 3 && map.num_bits() <= 32) << map.num_bits();
  const uint64_t last = (uint64_t{1} << map.num_bits()) - 1;
  for (const std::string& word : words) {
    const uint32_t id = map.WordToId(word);
    FUZZ_CHECK(id >= 5 && id <= last) << word << " -> " << id;
    const std::string mapped = map.MapDigits(word);
    FUZZ_CHECK(mapped.size() == word.size()) << word;
    if (map.map_digits()) FUZZ_CHECK(map.WordToId(mapped) == id) << word;
  }
  return 0;
}
