// KoreanJamoCombiner: which two jamo of one kind combine into one (two leads
// into a double lead, two vowels into a compound vowel, two tails into a
// compound tail), by jamo index in the combiner's index space.
//
//   KoreanJamoCombiner leads(KoreanDataUtils::LEAD_JAMO);
//   leads.Init({{{"\u1100", "\u1100"}, "\u1101"}});
//   uint16_t combined;
//   leads.CombineTwoJamos(1, 1, &combined);  // true, 2
//
// Stored form (little-endian): a 16-bit entry count n, then per entry the
// first, second and combined 16-bit indexes in (first, second) order, zero
// bytes up to a multiple of 8. Load refuses a block whose combined indexes
// are not jamo of the combiner's kind, so decoders never see them.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_KOREAN_JAMO_COMBINER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_KOREAN_JAMO_COMBINER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "i18n/input/engine/hmm/internal/storage/korean/korean_data_utils.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace i18n_input::engine::hmm {

class KoreanJamoCombiner {
 public:
  using Rules = std::map<std::pair<std::string, std::string>, std::string>;

  explicit KoreanJamoCombiner(KoreanDataUtils::JamoType type) : type_(type) {}

  // Adds the rules whose first jamo is of the combiner's kind; a jamo
  // without an index counts 0, and an existing pair keeps its first value.
  void Init(const Rules& rules);
  bool CombineTwoJamos(uint16_t first, uint16_t second, uint16_t* combined) const;

  // False when a persister write fails (or there are too many entries).
  bool Persist(StoragePersisterInterface* persister) const;
  uint64_t GetSerializedSizeInBytes() const;
  // Replaces the entries; the bytes used, 0 (and empty) for a short chunk or
  // a combined index that is no jamo of the combiner's kind.
  size_t Load(const MemoryChunk& chunk);

  KoreanDataUtils::JamoType type() const { return type_; }
  size_t size() const { return map_.size(); }

 private:
  // A combined index the state machine can take: none, or one naming a jamo
  // of this kind.
  bool IsValidCombinedIndex(uint16_t index) const;

  std::map<std::pair<uint16_t, uint16_t>, uint16_t> map_;
  KoreanDataUtils::JamoType type_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_KOREAN_JAMO_COMBINER_H_
