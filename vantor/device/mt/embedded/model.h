// Model: the embedded translation model of a language pair whose
// "translation_model.pb" holds model_params: the Encoder turns a batch of
// source ids into encodings and the Decoder searches target sequences over
// them, all on inference pipelines executed by the scheduler.
//
//   ASSIGN_OR_RETURN(std::unique_ptr<Model> model,
//                    Model::Create(std::make_shared<Scheduler>(), spec, files));
//   std::vector<std::vector<DecodedSequence>> results;
//   RETURN_IF_ERROR(model->Run(batch, &results));   // one list per sequence
//
// A model exists only loaded. Run takes no lock of its own: the encoder and
// the decoder each hold theirs for their part of a run.
#ifndef TOLVA_VANTOR_DEVICE_MT_EMBEDDED_MODEL_H_
#define TOLVA_VANTOR_DEVICE_MT_EMBEDDED_MODEL_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "vantor/device/inference/scheduling/scheduler.h"
#include "vantor/device/mt/embedded/batch.h"
#include "vantor/device/mt/embedded/decoded_sequence.h"
#include "vantor/device/mt/embedded/decoder.h"
#include "vantor/device/mt/embedded/encoder.h"
#include "vantor/device/mt/embedded/file_handle.h"
#include "vantor/device/mt/embedded/translation_model_spec.pb.h"

namespace vantor {
namespace device {
namespace mt {
namespace embedded {

class Model {
 public:
  // Pipeline files below `base_dir`.
  static absl::StatusOr<std::unique_ptr<Model>> Create(
      std::shared_ptr<inference::Scheduler> scheduler, TranslationModelSpec spec,
      absl::string_view base_dir);
  // Pipeline files among `files` only, by the refs' paths.
  static absl::StatusOr<std::unique_ptr<Model>> Create(
      std::shared_ptr<inference::Scheduler> scheduler, TranslationModelSpec spec,
      const FileHandleMap& files);
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;
  ~Model();

  // Appends one list per added sequence, in slot order, best first. A
  // batch without sequences leaves `results` alone.
  absl::Status Run(const Batch& batch, std::vector<std::vector<DecodedSequence>>* results);

  // The target pieces the decoder's output layer scores.
  int64_t output_vocabulary_size() const;
  // The source ids the encoder's embedding has rows for, where its
  // pipeline says.
  std::optional<int64_t> input_vocabulary_size() const;

 private:
  Model(std::shared_ptr<inference::Scheduler> scheduler, TranslationModelSpec spec,
        std::string base_dir, FileHandleMap files, bool from_files);
  absl::Status Load();

  std::shared_ptr<inference::Scheduler> scheduler_;
  TranslationModelSpec spec_;
  std::string base_dir_;
  FileHandleMap files_;
  bool from_files_;
  std::unique_ptr<Encoder> encoder_;
  std::unique_ptr<Decoder> decoder_;
};

}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_MT_EMBEDDED_MODEL_H_
