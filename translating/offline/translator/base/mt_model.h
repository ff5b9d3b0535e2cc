// MTModel: what the offline translator asks of a neural model runner, so that
// it can hold replicas of any kind and run a batch on any of them.
//
//   std::vector<std::vector<DecodedSequence>> results;
//   RETURN_IF_ERROR(replicas[i]->Run(batch, &results));
//   // results.size() grew by batch.num_sequences(), in slot order.
#ifndef TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_BASE_MT_MODEL_H_
#define TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_BASE_MT_MODEL_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "absl/status/status.h"
#include "vantor/device/mt/embedded/batch.h"
#include "vantor/device/mt/embedded/decoded_sequence.h"

namespace translating {
namespace offline {
namespace translator {
namespace base {

class MTModel {
 public:
  virtual ~MTModel();

  // Appends to `results` one list per sequence added to `batch` (not per
  // slot), in slot order; each list holds that sequence's finished
  // hypotheses best first and may be empty. Runners may be called
  // concurrently on different replicas.
  virtual absl::Status Run(
      const vantor::device::mt::embedded::Batch& batch,
      std::vector<std::vector<vantor::device::mt::embedded::DecodedSequence>>* results) = 0;

  // The target pieces the model's output layer scores, where the runner
  // knows them: every one must have a piece in the target vocabulary.
  virtual std::optional<int64_t> OutputVocabularySize() const { return std::nullopt; }
  // The source ids the model's input embedding has rows for, where the
  // runner knows them: every id of the source vocabulary must be one.
  virtual std::optional<int64_t> InputVocabularySize() const { return std::nullopt; }
};

}  // namespace base
}  // namespace translator
}  // namespace offline
}  // namespace translating

#endif  // TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_BASE_MT_MODEL_H_
