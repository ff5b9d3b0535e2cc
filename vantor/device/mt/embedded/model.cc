/*
 * Builds an encoder and a decoder from one specification and passes each batch through the two in
 * turn. Both Create overloads store their inputs in a Model and leave the building to Load, so a
 * caller receives a model only when every step of Load succeeded.
 */
#include "vantor/device/mt/embedded/model.h"

#include <utility>

#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/mt/embedded/translation_model_spec_check.h"

namespace vantor {
namespace device {
namespace mt {
namespace embedded {

Model::Model(std::shared_ptr<inference::Scheduler> scheduler, TranslationModelSpec spec,
             std::string base_dir, FileHandleMap files, bool from_files)
    : scheduler_(std::move(scheduler)),
      spec_(std::move(spec)),
      base_dir_(std::move(base_dir)),
      files_(std::move(files)),
      from_files_(from_files) {}

absl::StatusOr<std::unique_ptr<Model>> Model::Create(
    std::shared_ptr<inference::Scheduler> scheduler, TranslationModelSpec spec,
    absl::string_view base_dir) {
  std::unique_ptr<Model> model(
      new Model(std::move(scheduler), std::move(spec), std::string(base_dir), {}, false));
  RETURN_IF_ERROR(model->Load());
  return model;
}

absl::StatusOr<std::unique_ptr<Model>> Model::Create(
    std::shared_ptr<inference::Scheduler> scheduler, TranslationModelSpec spec,
    const FileHandleMap& files) {
  std::unique_ptr<Model> model(new Model(std::move(scheduler), std::move(spec), "", files, true));
  RETURN_IF_ERROR(model->Load());
  return model;
}

// Releases the encoder before the decoder; without these lines the members would go in reverse
// order of declaration, the decoder first.
Model::~Model() {
  encoder_.reset();
  decoder_.reset();
}

absl::Status Model::Load() {
  RETURN_IF_ERROR(ValidateTranslationModelSpec(spec_));
  // The flag decides, not an empty map: a model made from a map lacking a file must fail rather
  // than look on disk.
  if (from_files_) {
    ASSIGN_OR_RETURN(encoder_, Encoder::Create(scheduler_, spec_, files_));
    ASSIGN_OR_RETURN(decoder_, Decoder::Create(scheduler_, spec_, files_));
  } else {
    ASSIGN_OR_RETURN(encoder_, Encoder::Create(scheduler_, spec_, base_dir_));
    ASSIGN_OR_RETURN(decoder_, Decoder::Create(scheduler_, spec_, base_dir_));
  }
  // The decoder takes the encodings whole.
  ASSIGN_OR_RETURN(const inference::TensorAttr src_enc,
                   decoder_->DescribeProjectedEncodingsTensor());
  const TranslationModelParams& params = spec_.model_params();
  // The cast on the first factor makes the whole product 64-bit. Three positions, batch size 1 and
  // width 1 give 3. Counts are compared, not shapes.
  const int64_t encodings = static_cast<int64_t>(params.max_sequence_length()) *
                            params.max_batch_size() * encoder_->encodings_width();
  if (src_enc.shape.element_count() != encodings) {
    return util::InvalidArgumentErrorBuilder()
           << "Pipeline 'decoder_init_0' edge 'src_enc' holds " << src_enc.shape.element_count()
           << " values, not the " << params.max_sequence_length() << " x "
           << params.max_batch_size() << " x " << encoder_->encodings_width()
           << " of the encodings";
  }
  return absl::OkStatus();
}

int64_t Model::output_vocabulary_size() const { return decoder_->output_vocabulary_size(); }

std::optional<int64_t> Model::input_vocabulary_size() const { return encoder_->input_rows(); }

// `encoded` shares ownership of the tensor until the decoder returns, so the encoder of a
// concurrent run does not write into it meanwhile. A failed encoding returns before `results` is
// touched.
absl::Status Model::Run(const Batch& batch, std::vector<std::vector<DecodedSequence>>* results) {
  EncodedBatch encoded;
  RETURN_IF_ERROR(encoder_->Run(batch, &encoded));
  // Nothing to decode: the batch holds no sequence.
  if (encoded.encodings == nullptr) return absl::OkStatus();
  RETURN_IF_ERROR(decoder_->Run(batch, *encoded.encodings, results));
  return absl::OkStatus();
}

}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor
