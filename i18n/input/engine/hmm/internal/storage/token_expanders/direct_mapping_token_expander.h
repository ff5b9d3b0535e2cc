// DirectMappingTokenExpander: a compact expansion table over token values
// (bits 0-20 of token ids). Each key id starts a run of consecutive values
// whose positions follow its start position; a position holds one expansion
// (a target id and a quantized score level) or, as a secondary index, the
// first position and number of several.
//
//   // keys {10, 20}, starts {0, 5}: value 12 is position 2, 20 position 5
//   DirectMappingTokenExpander expander(proto::INITIAL, kUnknownLanguage, -1, false,
//       new FlatVector<64>(keys), new FlatVector<32>(starts), new FlatVector<64>(targets),
//       scores, is_secondary);
//   size_t position; uint32_t count;
//   expander.FindByTokenId(12, &position, &count);  // true, 2, 1
//
// Body: the metadata (length-prefixed), the key ids, start positions and
// target ids (flat vectors), the score bytes behind a 64-bit length, each
// padded to 8, then a 32-bit flag count and one byte per flag. Tables that
// do not agree are refused: a key without a start, a start that falls or
// lies past the targets, a score or flag missing for a target, or a
// secondary index whose expansions run past the tables.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DIRECT_MAPPING_TOKEN_EXPANDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DIRECT_MAPPING_TOKEN_EXPANDER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "i18n/input/engine/hmm/internal/storage/base/quantizer.h"
#include "i18n/input/engine/hmm/internal/storage/token_expanders/token_expander_interface.h"
#include "i18n/input/engine/lib/flat_vector.h"
#include "i18n/input/engine/lib/memory_chunk.h"

namespace i18n_input::engine::hmm {

class DirectMappingTokenExpander : public TokenExpanderInterface {
 public:
  class ExpanderIterator;

  // Not loaded; the registry's factory makes this one.
  DirectMappingTokenExpander() = default;
  // Takes ownership of the three tables and copies the scores and flags;
  // loaded when the tables agree (an error is logged when they do not).
  DirectMappingTokenExpander(proto::TokenExpansionType type, int language, int category,
                             bool pass_through, FlatVector<64>* key_ids,
                             FlatVector<32>* start_positions, FlatVector<64>* target_ids,
                             MemoryChunk expansion_scores, std::vector<bool> is_secondary_index);

  // The load options are not used. A failure keeps the expander as it was.
  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;
  std::string GetClassName() const override { return "DirectMappingTokenExpander"; }
  bool Persist(StoragePersisterInterface* persister) const override;
  uint64_t GetSerializedSizeInBytes() const override;
  proto::TokenExpansionType GetExpansionType() const override {
    return loaded_ ? meta_data_.type() : proto::UNDEFINED;
  }
  Iterator* GetIterator() const override;

  // The position of the value in bits 0-20 of `token_id` and its number of
  // expansions (1, or a secondary index's count, when the position became
  // the index's first expansion).
  bool FindByTokenId(uint64_t token_id, size_t* position, uint32_t* count) const;
  bool GetExpansionByPosition(size_t position, uint64_t* target_id, uint32_t* score_level) const;

  const proto::TokenExpanderMetaData& meta_data() const { return meta_data_; }
  const Quantizer& quantizer() const { return quantizer_; }

 private:
  struct Tables {
    std::unique_ptr<FlatVector<64>> key_ids;
    std::unique_ptr<FlatVector<32>> start_positions;
    std::unique_ptr<FlatVector<64>> target_ids;
    MemoryChunk expansion_scores;
    std::vector<bool> is_secondary_index;
  };
  // OK when every position a look-up can reach lies inside the tables.
  static absl::Status CheckTables(const Tables& tables);
  void Adopt(Tables tables);

  bool loaded_ = false;
  proto::TokenExpanderMetaData meta_data_;
  std::unique_ptr<FlatVector<64>> key_ids_;
  std::unique_ptr<FlatVector<32>> start_positions_;
  std::unique_ptr<FlatVector<64>> target_ids_;
  MemoryChunk expansion_scores_;
  std::vector<bool> is_secondary_index_;
  Quantizer quantizer_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DIRECT_MAPPING_TOKEN_EXPANDER_H_
