// PipelinePart: what the embedded model's encoder and decoder share. Each
// owns the inference sessions of some of the model's pipelines, loads them
// from the package directory or from the open files handed down by the
// translator, and executes its command encoders on the model's scheduler.
//
//   PipelineSessionTargets targets = {{"decoder_step_0", &step_}};
//   RETURN_IF_ERROR(LoadSessions(&targets));
//
// A part made from open files looks only among them: a pipeline missing
// there is NotFound, never looked for on disk.
#ifndef TOLVA_VANTOR_DEVICE_MT_EMBEDDED_PIPELINE_PART_H_
#define TOLVA_VANTOR_DEVICE_MT_EMBEDDED_PIPELINE_PART_H_

#include <cstdint>
#include <memory>
#include <string>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "vantor/device/inference/types/data_type.h"
#include "vantor/device/inference/session/inference_session_encoder.h"
#include "vantor/device/inference/session/inference_session_encoder_util.h"
#include "vantor/device/inference/scheduling/scheduler.h"
#include "vantor/device/inference/types/shape.h"
#include "vantor/device/mt/embedded/batch.h"
#include "vantor/device/mt/embedded/file_handle.h"
#include "vantor/device/mt/embedded/translation_model_spec.pb.h"

namespace vantor {
namespace device {
namespace mt {
namespace embedded {

class PipelinePart {
 public:
  PipelinePart(const PipelinePart&) = delete;
  PipelinePart& operator=(const PipelinePart&) = delete;

 protected:
  PipelinePart(std::shared_ptr<inference::Scheduler> scheduler, TranslationModelSpec spec,
               absl::string_view base_dir);
  // Keeps the entries of `files` under the paths of the refs whose names
  // begin with `prefix`.
  PipelinePart(std::shared_ptr<inference::Scheduler> scheduler, TranslationModelSpec spec,
               const FileHandleMap& files, absl::string_view prefix);
  ~PipelinePart();

  // Creates the targets' sessions from the kept files, or from the base
  // directory when the part was made from one.
  absl::Status LoadSessions(inference::PipelineSessionTargets* targets);

  // The model's pipelines are built for max_batch_size entries.
  int max_batch_size() const { return spec_.model_params().max_batch_size(); }
  // INVALID_ARGUMENT when the batch's bound differs from max_batch_size.
  absl::Status CheckBatchSize(const Batch& batch) const;

  std::shared_ptr<inference::Scheduler> scheduler_;
  TranslationModelSpec spec_;
  std::string base_dir_;
  FileHandleMap files_;
  bool from_files_;
};

// What a part expects of one edge it reads or writes: OK, or
// INVALID_ARGUMENT naming the pipeline and the edge. A missing edge is the
// session's NotFound.
enum class EdgeKind { kFeed, kFetch };
// Type `type` and exactly `shape`.
absl::Status CheckEdge(const inference::InferenceSessionEncoder& session, EdgeKind kind,
                       absl::string_view name, inference::DataType type,
                       const inference::Shape& shape);
// `multiple` times a positive count of values.
absl::Status CheckEdgeValues(const inference::InferenceSessionEncoder& session, EdgeKind kind,
                             absl::string_view name, int64_t multiple);
// Exactly `count` values.
absl::Status CheckEdgeCount(const inference::InferenceSessionEncoder& session, EdgeKind kind,
                            absl::string_view name, int64_t count);

}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_MT_EMBEDDED_PIPELINE_PART_H_
