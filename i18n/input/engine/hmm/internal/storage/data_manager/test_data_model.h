// A data model for the data manager's tests, registered as "TestModel" with
// the alias "Tested". It reads 8 bytes and keeps a copy of what it read; a
// chunk shorter than that, or starting with 'X', fails to load. Live models
// are counted, to see when one is freed.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TEST_DATA_MODEL_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TEST_DATA_MODEL_H_

#include <atomic>
#include <cstdint>
#include <string>

#include "absl/status/statusor.h"
#include "i18n/input/engine/hmm/public/data_model_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"

namespace i18n_input::engine::hmm {

class TestModel : public DataModelInterface {
 public:
  static constexpr size_t kSize = 8;

  TestModel() { live.fetch_add(1); }
  ~TestModel() override { live.fetch_sub(1); }

  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;

  std::string bytes;
  std::string load_options;

  static inline std::atomic<int> live{0};
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TEST_DATA_MODEL_H_
