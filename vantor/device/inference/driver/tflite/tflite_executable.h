// TfliteExecutable: a pipeline executable whose variants are TensorFlow Lite
// models, each with its own interpreter. Weights the variants share stay in
// the pipeline file and are bound read-only into every interpreter; a run
// points the graph's inputs and outputs at the dispatch's mapped buffers, so
// no tensor data is copied.
//
//   ASSIGN_OR_RETURN(auto executable,
//                    TfliteExecutable::Create(driver, std::move(file), resolver, 1));
//   RETURN_IF_ERROR(executable->Run(request, &profiler));
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_TFLITE_TFLITE_EXECUTABLE_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_TFLITE_TFLITE_EXECUTABLE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "tensorflow/lite/core/api/op_resolver.h"
#include "tensorflow/lite/interpreter.h"
#include "tensorflow/lite/model_builder.h"
#include "tensorflow/lite/profiling/noop_profiler.h"
#include "tensorflow/lite/profiling/profile_buffer.h"
#include "vantor/device/inference/driver/device_executable.h"
#include "vantor/device/inference/driver/device_queue.h"
#include "vantor/device/inference/types/shape.h"

namespace vantor {
namespace device {
namespace inference {
namespace driver {
namespace tflite {

// What a variant's model and interpreter report, kept for the status of
// the load or run that failed.
class ReportedMessages;

class TfliteExecutable : public DeviceExecutable {
 public:
  struct LoadedVariant {
    // Declared first, destroyed last: the model and the interpreter report
    // to it, and the interpreter reads the model.
    std::shared_ptr<ReportedMessages> messages;
    std::unique_ptr<::tflite::FlatBufferModel> model;
    std::unique_ptr<::tflite::Interpreter> interpreter;
  };
  using MappedViews = std::vector<MappedMemory<uint8_t>>;

  // Loads every variant; nothing is left behind on failure.
  static absl::StatusOr<std::unique_ptr<TfliteExecutable>> Create(
      DeviceDriver* driver, FlatBufferFile<ExecutableDef>::Ptr file,
      const ::tflite::OpResolver& op_resolver, int num_threads);

  ~TfliteExecutable() override;

  // Runs the request's variant over its buffers; runs of one executable
  // are serialised. A failed run is INTERNAL with what the graph's kernels
  // reported (such as an index past a table's rows).
  absl::Status Run(const DeviceQueue::DispatchRequest& request,
                   ::tflite::profiling::NoopProfiler* profiler);

  // From the GATHER lookups of each variant's graph at the edge's tensor.
  std::optional<int64_t> InputTableRows(absl::string_view input) const override;

 private:
  using DeviceExecutable::DeviceExecutable;

  absl::Status LoadModel(const ::tflite::OpResolver& op_resolver, int num_threads);
  absl::StatusOr<LoadedVariant> LoadModelVariant(int index, const ::tflite::OpResolver& op_resolver,
                                                 int num_threads);
  absl::Status BindInputs(const LoadedVariant& variant, const DeviceQueue::DispatchRequest& request,
                          MappedViews* views);
  absl::Status BindOutputs(const LoadedVariant& variant,
                           const DeviceQueue::DispatchRequest& request, MappedViews* views);
  void ProcessProfilerEvents(const LoadedVariant& variant,
                             const std::vector<const ::tflite::profiling::ProfileEvent*>& events);

  absl::Mutex mutex_;
  std::vector<LoadedVariant> loaded_variants_ ABSL_GUARDED_BY(mutex_);
  // By input edge name; written while loading only.
  std::map<std::string, int64_t, std::less<>> input_table_rows_;
};

// A rank-0 shape equals only empty dims; a free dimension (-1) on either
// side never matches. False for null dims.
bool AreTfLiteShapesEqual(const Shape& shape, const TfLiteIntArray* dims);
// False for types without a counterpart.
bool ConvertDataType(TfLiteType source, DataType* target);
bool ConvertDataType(DataType source, TfLiteType* target);
// Always true.
bool ConvertShape(const TfLiteIntArray* dims, Shape* shape);

}  // namespace tflite
}  // namespace driver
}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_TFLITE_TFLITE_EXECUTABLE_H_
