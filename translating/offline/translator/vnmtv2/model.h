// vnmtv2::Model: the translator's runner for a model spec with
// model_params, the embedded pipeline model of the device runtime. All the
// work (encoder and decoder sessions, beam search) happens in the embedded
// model; this adds nothing to a run.
//
//   auto scheduler = std::make_shared<vantor::device::inference::Scheduler>();
//   ASSIGN_OR_RETURN(std::unique_ptr<base::MTModel> model,
//                    vnmtv2::Model::Create(scheduler, spec, file_handles));
//
// The pipelines' device driver ("tflite") must be registered first
// (RegisterTfliteDriver).
#ifndef TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_VNMTV2_MODEL_H_
#define TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_VNMTV2_MODEL_H_

#include <memory>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "translating/offline/translator/base/mt_model.h"
#include "vantor/device/inference/scheduling/scheduler.h"
#include "vantor/device/mt/embedded/file_handle.h"
#include "vantor/device/mt/embedded/model.h"
#include "vantor/device/mt/embedded/translation_model_spec.pb.h"

namespace translating {
namespace offline {
namespace translator {
namespace vnmtv2 {

class Model : public base::MTModel {
 public:
  static absl::StatusOr<std::unique_ptr<base::MTModel>> Create(
      std::shared_ptr<vantor::device::inference::Scheduler> scheduler,
      vantor::device::mt::embedded::TranslationModelSpec spec,
      const vantor::device::mt::embedded::FileHandleMap& files);
  static absl::StatusOr<std::unique_ptr<base::MTModel>> Create(
      std::shared_ptr<vantor::device::inference::Scheduler> scheduler,
      vantor::device::mt::embedded::TranslationModelSpec spec, absl::string_view directory);

  explicit Model(std::unique_ptr<vantor::device::mt::embedded::Model> model)
      : model_(std::move(model)) {}
  ~Model() override;

  absl::Status Run(const vantor::device::mt::embedded::Batch& batch,
                   std::vector<std::vector<vantor::device::mt::embedded::DecodedSequence>>*
                       results) override;
  std::optional<int64_t> OutputVocabularySize() const override;
  std::optional<int64_t> InputVocabularySize() const override;

 private:
  std::unique_ptr<vantor::device::mt::embedded::Model> model_;
};

}  // namespace vnmtv2
}  // namespace translator
}  // namespace offline
}  // namespace translating

#endif  // TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_VNMTV2_MODEL_H_
