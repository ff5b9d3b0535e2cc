// BloomFilterBlacklist: sensitivity flags of words from four Bloom filters
// over their Fingerprint2011 values. A word outside the gate filter is not
// sensitive; inside it, the block filter marks it always sensitive, else the
// context filter sensitive in context, and the prediction-stop filter adds
// that it ends predictions. Filters give false positives, never negatives.
//
//   std::unique_ptr<DataModelInterface> model(
//       DataModelFactory::CreateByTypeName("BloomFilterBlacklist"));
//   auto* blacklist = static_cast<BloomFilterBlacklist*>(model.get());
//   if (blacklist->LoadFromMemoryChunk(chunk, "").ok() &&
//       blacklist->GetSensitiveFlag(word) & BloomFilterBlacklist::kStopsPrediction) ...
//
// File (little-endian): kMagicNumber and kFileVersion, each 32 bits padded to
// 8, then the gate, context, block and prediction-stop filters in
// ExistenceFilter's stored form, each padded to 8. Registered as
// "BloomFilterBlacklist" with the alias "PostprocesseTable".
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_BLOOM_FILTER_BLACKLIST_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_BLOOM_FILTER_BLACKLIST_H_

#include <cstdint>
#include <memory>
#include <string>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/public/data_model_interface.h"
#include "i18n/input/engine/lib/existence_filter.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace i18n_input::engine::hmm {

class BloomFilterBlacklist : public DataModelInterface {
 public:
  static constexpr int kSensitiveInContext = 1;
  static constexpr int kAlwaysSensitive = 2;
  static constexpr int kStopsPrediction = 4;
  static constexpr uint32_t kMagicNumber = 0xA9E26A4A;
  static constexpr uint32_t kFileVersion = 1;

  BloomFilterBlacklist();
  ~BloomFilterBlacklist() override;

  // 0 without a gate filter (nothing loaded yet).
  int GetSensitiveFlag(absl::string_view word) const;
  void InitializeWithFilters(std::unique_ptr<ExistenceFilter> gate,
                             std::unique_ptr<ExistenceFilter> context,
                             std::unique_ptr<ExistenceFilter> block,
                             std::unique_ptr<ExistenceFilter> stop);

  // On failure the filters loaded before stay in place.
  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;
  // False as soon as a write fails, or when a filter is missing.
  bool Persist(StoragePersisterInterface* persister) const;

 private:
  std::unique_ptr<ExistenceFilter> gate_;
  std::unique_ptr<ExistenceFilter> context_;
  std::unique_ptr<ExistenceFilter> block_;
  std::unique_ptr<ExistenceFilter> stop_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_BLOOM_FILTER_BLACKLIST_H_
