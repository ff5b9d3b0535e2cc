// Polyphone word dictionary files from outside bytes. A dictionary loads only
// when its tables hold the counts of its metadata and every character's word
// range and token slots lie inside them; then look-ups of the characters,
// contexts and readings found in the input stay inside the tables, the
// dictionary writes itself in the size it reports, and the written file loads
// whole and answers the same.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/word_attributes/base_polyphone_word_dictionary.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::hmm::BasePolyphoneWordDictionary;

std::vector<int> PolyphoneFuzzInts(absl::string_view bytes, size_t limit) {
  std::vector<int> ints;
  for (size_t i = 0; i + 4 <= bytes.size() && ints.size() < limit; i += 4) {
    int32_t v;
    std::memcpy(&v, bytes.data() + i, 4);
    ints.push_back(v);
  }
  return ints;
}

void CheckPolyphoneLookups(const BasePolyphoneWordDictionary& dict,
                           const BasePolyphoneWordDictionary& reloaded, absl::string_view bytes) {
  const std::vector<int> ints = PolyphoneFuzzInts(bytes, 4096);
  std::vector<std::string> tokens = {"", "hang", "abcdefgh", "abcdefghi"};
  for (size_t i = 0; i + 8 <= bytes.size() && tokens.size() < 12; i += 8) {
    const absl::string_view slot = bytes.substr(i, 8);
    tokens.emplace_back(slot.substr(0, slot.find('\0')));
  }
  int characters = 0;
  for (size_t c = 0; c < ints.size() && characters < 16; ++c) {
    const bool polyphone = dict.IsPolyphoneCharacter(ints[c]);
    FUZZ_CHECK(polyphone == reloaded.IsPolyphoneCharacter(ints[c]));
    if (!polyphone) continue;
    ++characters;
    for (size_t k = 0; k + 3 <= ints.size() && k < 64; ++k) {
      const std::vector<int> context(ints.begin() + k, ints.begin() + k + 3);
      for (const std::string& token : tokens) {
        float score = 0, again = 0;
        const bool found = dict.GetGenerationScore(ints[c], token, 0, -3.0f, context, &score);
        FUZZ_CHECK(found == reloaded.GetGenerationScore(ints[c], token, 0, -3.0f, context, &again));
        if (!found) continue;
        FUZZ_CHECK(!std::isnan(score) && score != INFINITY) << score;
        FUZZ_CHECK(score == again);
      }
    }
  }
}

}  // namespace

TOLVA_FUZZ_TARGET(polyphone_word_dictionary_fuzzer) {
  tolva_fuzz::QuietLogs();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  BasePolyphoneWordDictionary dict;
  auto consumed = dict.LoadFromMemoryChunk(tolva_testing::ChunkOf(bytes), "");
  if (!consumed.ok()) return 0;
  FUZZ_CHECK(*consumed <= bytes.size() && *consumed % 8 == 0) << *consumed;

  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  FUZZ_CHECK(dict.Persist(&persister));
  FUZZ_CHECK(out.GetSize() == dict.GetSerializedSizeInBytes());
  BasePolyphoneWordDictionary reloaded;
  auto reconsumed = reloaded.LoadFromMemoryChunk(out, "");
  FUZZ_CHECK(reconsumed.ok()) << reconsumed.status();
  FUZZ_CHECK(*reconsumed == out.GetSize());
  CheckPolyphoneLookups(dict, reloaded, bytes);
  return 0;
}
