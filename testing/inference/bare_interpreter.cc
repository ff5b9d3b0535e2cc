/*
 * Builds a ready-to-invoke interpreter from the first variant of a pipeline's first executable.
 */
#include "testing/inference/bare_interpreter.h"

#include "absl/log/check.h"
#include "tensorflow/lite/interpreter_builder.h"
#include "tensorflow/lite/kernels/register.h"

namespace tolva_testing {

// The file must hold at least one executable whose first variant has binary data. The bytes are
// copied, so it may be a temporary.
BareInterpreter::BareInterpreter(const PipelineFile& file)
    : model_bytes_(*(*(*file.executables)[0].variants)[0].binary_blob->data) {
  model_ = tflite::FlatBufferModel::BuildFromBuffer(model_bytes_.data(), model_bytes_.size());
  CHECK(model_ != nullptr);
  tflite::ops::builtin::BuiltinOpResolverWithXNNPACK resolver(false);
  CHECK(tflite::InterpreterBuilder(*model_, resolver)(&interpreter_) == kTfLiteOk);
  CHECK(interpreter_->AllocateTensors() == kTfLiteOk);
  interpreter_->SetNumThreads(1);
}

}  // namespace tolva_testing
