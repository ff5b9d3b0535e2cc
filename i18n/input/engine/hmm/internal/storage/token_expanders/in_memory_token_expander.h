// InMemoryTokenExpander: an expansion table built from entries (or loaded
// from its own format) that maps whole source token ids to runs of target
// ids with their scores, used as they are.
//
//   std::vector<TokenExpanderBuilderInterface::Entry> entries = {{7, {70, 71}, {-1, -2}}};
//   InMemoryTokenExpander expander(proto::FUZZY, kUnknownLanguage, -1, false, entries);
//   scoped_destroyable_ptr<TokenExpanderInterface::Iterator> it(expander.GetIterator());
//   it->Reset(TokenValue("", 7));  // yields 70 (score -1), then 71 (-2)
//
// Body: the metadata (length-prefixed), a 32-bit key count, the ascending
// source ids and their expansion counts (flat vectors), each padded to 8,
// the target ids (a flat vector, padded), then one little-endian f32 score
// per target. Counts summing past the targets are refused.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_IN_MEMORY_TOKEN_EXPANDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_IN_MEMORY_TOKEN_EXPANDER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/types/span.h"
#include "i18n/input/engine/hmm/internal/storage/token_expanders/token_expander_interface.h"
#include "i18n/input/engine/lib/flat_vector.h"
#include "i18n/input/engine/lib/memory_chunk.h"

namespace i18n_input::engine::hmm {

class InMemoryTokenExpander : public TokenExpanderInterface {
 public:
  class ExpanderIterator;
  // First and last position of a source id's run; last = first - 1 when
  // the run is empty.
  using Range = std::pair<int32_t, int32_t>;
  using RangeMap = std::map<uint64_t, Range>;

  // Empty; the registry's factory makes this one.
  InMemoryTokenExpander();
  // Entries are taken in source-id order (stable); an entry whose target
  // and score counts differ is skipped with a warning, and a repeated
  // source id keeps its first entry's run.
  InMemoryTokenExpander(proto::TokenExpansionType type, int language, int category,
                        bool pass_through,
                        absl::Span<const TokenExpanderBuilderInterface::Entry> entries);

  // The load options are not used. A failure keeps the expander as it was.
  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;
  std::string GetClassName() const override { return "InMemoryTokenExpander"; }
  bool Persist(StoragePersisterInterface* persister) const override;
  uint64_t GetSerializedSizeInBytes() const override;
  proto::TokenExpansionType GetExpansionType() const override { return meta_data_.type(); }
  Iterator* GetIterator() const override;

  const proto::TokenExpanderMetaData& meta_data() const { return meta_data_; }
  const RangeMap& ranges() const { return ranges_; }
  uint64_t target_id(int32_t position) const { return target_ids_->at(position); }
  float score(int32_t position) const { return scores_[position]; }

 private:
  proto::TokenExpanderMetaData meta_data_;
  RangeMap ranges_;
  std::unique_ptr<FlatVector<64>> target_ids_;
  std::vector<float> scores_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_IN_MEMORY_TOKEN_EXPANDER_H_
