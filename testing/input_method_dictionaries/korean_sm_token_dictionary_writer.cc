/*
 * Derives the jamo combination rules from the engine's own tables and builds Korean token
 * dictionaries over them, either as objects or as bytes. The two byte functions differ in what
 * they write: the body takes an existing dictionary and persists it alone, while the image builds
 * one and puts the name header in front. Both write into a local chunk and return a copy of its
 * bytes.
 */
#include "testing/input_method_dictionaries/korean_sm_token_dictionary_writer.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/storage.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "i18n/input/engine/lib/storage_utils.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace tolva_testing {
namespace {

namespace hmm = ::i18n_input::engine::hmm;
using KDU = hmm::KoreanDataUtils;

// Each entry of `parts` spelled as two jamo combines into the entry of
// `combined` at the same index.
void AddKoreanSMTableRules(const char* const* parts, const char* const* combined, int size,
                           hmm::KoreanJamoCombiner::Rules* rules) {
  // Entry 0 is skipped in each table. The two arrays run in parallel, so both need at least `size`
  // entries.
  for (int i = 1; i < size; ++i) {
    std::vector<std::string> halves;
    // Entries that are a single jamo, or more than two, yield no rule. A double lead spelled as
    // two equal jamo does: (first, second) maps to the double one.
    if (i18n_input::engine::string_utils::SplitToUTF8Chars(parts[i], &halves) != 2) continue;
    rules->emplace(std::make_pair(halves[0], halves[1]), combined[i]);
  }
}

}  // namespace

hmm::KoreanJamoCombiner::Rules KoreanSMRules() {
  hmm::KoreanJamoCombiner::Rules rules;
  // All three tables go into one map. Conjoining leads and tails have separate code points, so the
  // same consonant pair can have one rule as a lead and another as a tail.
  AddKoreanSMTableRules(KDU::kLeadJamos, KDU::kCombinedLeadJamos, KDU::kCompatLeadJamosSize,
                        &rules);
  AddKoreanSMTableRules(KDU::kVowelJamos, KDU::kCombinedVowelJamos, KDU::kCompatVowelJamosSize,
                        &rules);
  AddKoreanSMTableRules(KDU::kTailJamos, KDU::kCombinedTailJamos, KDU::kCompatTailJamosSize,
                        &rules);
  return rules;
}

std::unique_ptr<hmm::KoreanSMTokenDictionary> BuildKoreanSMTokenDictionary(
    int category, int language, hmm::KoreanSMTokenDictionary::InputMode input_mode) {
  return std::make_unique<hmm::KoreanSMTokenDictionary>(category, language, input_mode,
                                                        KoreanSMRules());
}

std::string KoreanSMTokenDictionaryBody(const hmm::KoreanSMTokenDictionary& dictionary) {
  i18n_input::engine::MemoryChunk out;
  // The persister writes through a pointer to `out`, so the chunk must be declared before it and
  // outlive it.
  i18n_input::engine::MemoryChunkStoragePersister persister(&out);
  if (!dictionary.Persist(&persister)) abort();
  return ChunkBytes(out);
}

std::string KoreanSMTokenDictionaryImage(int category, int language,
                                         hmm::KoreanSMTokenDictionary::InputMode input_mode) {
  i18n_input::engine::MemoryChunk out;
  i18n_input::engine::MemoryChunkStoragePersister persister(&out);
  // The dictionary is a temporary that lives until the end of this full expression, which covers
  // the whole write.
  if (!i18n_input::engine::storage_utils::PersistModelWithNameHeader8BytesAligned(
          *BuildKoreanSMTokenDictionary(category, language, input_mode), &persister)) {
    abort();
  }
  return ChunkBytes(out);
}

}  // namespace tolva_testing
