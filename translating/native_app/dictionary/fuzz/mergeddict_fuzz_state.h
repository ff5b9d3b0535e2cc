// Shared by the look-up and translate fuzzers: fuzzed files loaded into a
// dictionary state the way the prefix loader checks and assigns them.
#ifndef TRANSLATING_NATIVE_APP_DICTIONARY_FUZZ_MERGEDDICT_FUZZ_STATE_H_
#define TRANSLATING_NATIVE_APP_DICTIONARY_FUZZ_MERGEDDICT_FUZZ_STATE_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testing/fuzz/fuzz_support.h"
#include "testing/translator_data/merged_dict_writer.h"
#include "translating/native_app/dictionary/mergeddictsanity.h"
#include "translating/native_app/dictionary/mergeddictstate.h"

namespace mergeddict_fuzz {

// Takes one to three files (switches bits 2-3) from `in`, resealing their
// checksums first when bit 0 is set, into word-aligned `storage` as a
// loaded file holds them; true when they pass the file and segment checks
// and their segments are assigned to `state`'s roles for the direction of
// bit 1. `storage` must outlive the state's use of them.
inline bool LoadFuzzedMergedDict(tolva_fuzz::FuzzInput* in, uint8_t switches,
                                 std::vector<std::vector<uint32_t>>* storage,
                                 translating::native_app::mergeddict::MergedDictState* state) {
  namespace md = translating::native_app::mergeddict;
  const int file_count = 1 + (switches >> 2) % 3;
  for (int i = 0; i < file_count; ++i) {
    std::string bytes = in->Field();
    if (switches & 1) tolva_testing::ResealFileAndSegments(&bytes);
    storage->emplace_back((bytes.size() + 3) / 4 + 1, 0);
    std::memcpy(storage->back().data(), bytes.data(), bytes.size());
    state->memory_areas.push_back(md::MemoryArea{
        reinterpret_cast<const uint8_t*>(storage->back().data()),
        static_cast<uint32_t>(bytes.size())});
  }
  if (!md::SanityCheckFiles(state->memory_areas) ||
      !md::SanityCrossCheckFiles(state->memory_areas) ||
      !md::ExtractSegments(state->memory_areas, &state->segments) ||
      !md::SanityCheckSegments(state->segments) || !md::SanityCrossCheckSegments(state->segments)) {
    return false;
  }
  state->reverse_direction = (switches >> 1) & 1;
  return md::AssignSegments(state);
}

}  // namespace mergeddict_fuzz

#endif  // TRANSLATING_NATIVE_APP_DICTIONARY_FUZZ_MERGEDDICT_FUZZ_STATE_H_
