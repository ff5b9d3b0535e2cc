/*
 * Puts an embedded model behind the base::MTModel interface: Create builds the embedded model and
 * wraps it, and later calls are forwarded to that one owned object.
 */
#include "translating/offline/translator/vnmtv2/model.h"

#include <utility>

#include "util/status/status_macros.h"

namespace translating {
namespace offline {
namespace translator {
namespace vnmtv2 {

namespace embedded = vantor::device::mt::embedded;

absl::StatusOr<std::unique_ptr<base::MTModel>> Model::Create(
    std::shared_ptr<vantor::device::inference::Scheduler> scheduler,
    embedded::TranslationModelSpec spec, const embedded::FileHandleMap& files) {
  // On failure this returns the status before any wrapper exists, so a Model from Create holds a
  // successfully created model. The methods below dereference model_ without a null check, so
  // direct users of the public constructor must pass a non-null pointer.
  ASSIGN_OR_RETURN(std::unique_ptr<embedded::Model> model,
                   embedded::Model::Create(std::move(scheduler), std::move(spec), files));
  return std::make_unique<Model>(std::move(model));
}

absl::StatusOr<std::unique_ptr<base::MTModel>> Model::Create(
    std::shared_ptr<vantor::device::inference::Scheduler> scheduler,
    embedded::TranslationModelSpec spec, absl::string_view directory) {
  ASSIGN_OR_RETURN(std::unique_ptr<embedded::Model> model,
                   embedded::Model::Create(std::move(scheduler), std::move(spec), directory));
  return std::make_unique<Model>(std::move(model));
}

Model::~Model() = default;

std::optional<int64_t> Model::OutputVocabularySize() const {
  return model_->output_vocabulary_size();
}

std::optional<int64_t> Model::InputVocabularySize() const {
  return model_->input_vocabulary_size();
}

// The status and whatever the embedded model leaves in results reach the caller unchanged.
absl::Status Model::Run(const embedded::Batch& batch,
                        std::vector<std::vector<embedded::DecodedSequence>>* results) {
  return model_->Run(batch, results);
}

}  // namespace vnmtv2
}  // namespace translator
}  // namespace offline
}  // namespace translating
