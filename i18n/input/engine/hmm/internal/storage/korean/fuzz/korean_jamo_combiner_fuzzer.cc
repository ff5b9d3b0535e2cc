// Korean jamo-combiner blocks from outside bytes. Input: a kind byte (lead,
// vowel or tail combiner), then the block. A loaded block answers every
// stored pair with a jamo of its kind (or none), keeps the syllable state's
// indexes inside their ranges, and persists to bytes that load the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/korean/korean_data_utils.h"
#include "i18n/input/engine/hmm/internal/storage/korean/korean_jamo_combiner.h"
#include "i18n/input/engine/hmm/internal/storage/korean/korean_token_data.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::hmm::KoreanDataUtils;
using i18n_input::engine::hmm::KoreanJamoCombiner;
using i18n_input::engine::hmm::KoreanTokenData;

// Bounds the per-entry work of one input: a block with more pairs is still loaded, persisted and
// reloaded whole, but pairs past this count are not looked up one by one.
constexpr size_t kMaxCheckedCombinerEntries = 512;

// Reads two bytes, low byte first, so 0x34 0x12 gives 0x1234. The casts to uint8_t keep a byte of
// 0x80 or more from sign-extending into the other half. The caller must ensure that offset + 1
// lies inside the string.
uint16_t CombinerFuzzWord(const std::string& bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) |
                               (static_cast<uint8_t>(bytes[offset + 1]) << 8));
}

// Types the pair into a fresh syllable state and checks the index the
// combiner gave stays one the state can spell.
void TypeCombinerPair(const KoreanJamoCombiner& combiner, uint16_t first, uint16_t second) {
  const KoreanDataUtils::JamoType type = combiner.type();
  // A tail combiner is of type OTHER_JAMO, which spells nearly any index as some code point.
  // Spelling the pair as TAIL_JAMO limits it to modern tails 1-27; a larger index comes back empty
  // and the pair is skipped below.
  const KoreanDataUtils::JamoType letters =
      type == KoreanDataUtils::OTHER_JAMO ? KoreanDataUtils::TAIL_JAMO : type;
  const std::string a = KoreanDataUtils::GetJamoString(first, letters, true);
  const std::string b = KoreanDataUtils::GetJamoString(second, letters, true);
  if (a.empty() || b.empty()) return;
  KoreanTokenData data(type == KoreanDataUtils::LEAD_JAMO ? &combiner : nullptr,
                       type == KoreanDataUtils::VOWEL_JAMO ? &combiner : nullptr,
                       type == KoreanDataUtils::OTHER_JAMO ? &combiner : nullptr, 0,
                       i18n_input::engine::hmm::proto::KoreanSMTokenDictionaryMetaData::GENERAL);
  KoreanTokenData::Input input;
  // A vowel pair needs a lead before it and a tail pair a whole open syllable, so the state is
  // brought to the point where the pair's own kind comes next. Leads start from nothing, and the
  // loop skips their empty prefix.
  const std::string prefix = type == KoreanDataUtils::LEAD_JAMO    ? ""
                             : type == KoreanDataUtils::VOWEL_JAMO ? "\u1100"
                                                                   : "\uAC00";
  for (const std::string& text : {prefix, a, b}) {
    if (text.empty()) continue;
    input.text = text;
    data.PushInput(input);
  }
  // The table sizes count the empty entry 0, hence "<" for lead and vowel, while kMaxTailIndex is
  // itself a valid index, hence "<=". A tail combiner may answer 28 (U+11C3), which must not end
  // up as the syllable's tail.
  FUZZ_CHECK(data.lead() < KoreanDataUtils::kCompatLeadJamosSize) << data.lead();
  FUZZ_CHECK(data.vowel() < KoreanDataUtils::kCompatVowelJamosSize) << data.vowel();
  FUZZ_CHECK(data.tail() <= KoreanDataUtils::kMaxTailIndex) << data.tail();
}

}  // namespace

TOLVA_FUZZ_TARGET(korean_jamo_combiner_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  static constexpr KoreanDataUtils::JamoType kKinds[] = {
      KoreanDataUtils::LEAD_JAMO, KoreanDataUtils::VOWEL_JAMO, KoreanDataUtils::OTHER_JAMO};
  // The order of kKinds fixes the meaning of the kind byte, and the seeds rely on it: 0 lead, 1
  // vowel, 2 tail. Other values wrap, so 5 also means tail.
  const KoreanDataUtils::JamoType type = kKinds[in.Byte() % 3];
  const std::string bytes(in.Rest());
  KoreanJamoCombiner combiner(type);
  const size_t used = combiner.Load(tolva_testing::ChunkOf(bytes));
  if (used == 0) {
    FUZZ_CHECK(combiner.size() == 0);
    return 0;
  }
  // A block is a 16-bit pair count followed by 6 bytes per pair, in units of 8 bytes: two pairs
  // need 2 + 12 = 14 bytes, so they occupy 16. Being non-zero here, used is at least 8, so the
  // count word can be read.
  FUZZ_CHECK(used <= bytes.size() && used % 8 == 0) << used;
  const size_t count = CombinerFuzzWord(bytes, 0);
  for (size_t i = 0; i < count && i < kMaxCheckedCombinerEntries; ++i) {
    const uint16_t first = CombinerFuzzWord(bytes, 2 + 6 * i);
    const uint16_t second = CombinerFuzzWord(bytes, 4 + 6 * i);
    uint16_t combined = 0;
    FUZZ_CHECK(combiner.CombineTwoJamos(first, second, &combined)) << "entry " << i;
    FUZZ_CHECK(combined == 0 || !KoreanDataUtils::GetJamoString(combined, type, true).empty())
        << "entry " << i << " combined " << combined;
    TypeCombinerPair(combiner, first, second);
  }
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  FUZZ_CHECK(combiner.Persist(&persister));
  FUZZ_CHECK(image.GetSize() == combiner.GetSerializedSizeInBytes());
  KoreanJamoCombiner reloaded(type);
  // The reload must consume the whole image, so padding written by Persist has to be counted by
  // Load as well.
  FUZZ_CHECK(reloaded.Load(image) == image.GetSize()) << "reload";
  FUZZ_CHECK(reloaded.size() == combiner.size());
  return 0;
}
