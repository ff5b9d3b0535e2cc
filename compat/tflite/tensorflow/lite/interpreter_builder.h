// Builds an interpreter for the first graph of a model:
//
//   std::unique_ptr<tflite::Interpreter> interpreter;
//   if (tflite::InterpreterBuilder(*model, resolver)(&interpreter) != kTfLiteOk) ...
//
// Every index the model holds (tensor, buffer, operator code, signature) and
// each constant buffer's size against its tensor are checked before use; a
// model that fails a check, or names an operator the resolver lacks, is
// refused with a message to the model's error reporter and a null
// interpreter.
#ifndef TENSORFLOW_LITE_INTERPRETER_BUILDER_H_
#define TENSORFLOW_LITE_INTERPRETER_BUILDER_H_

#include <memory>

#include "tensorflow/lite/core/api/op_resolver.h"
#include "tensorflow/lite/interpreter.h"
#include "tensorflow/lite/interpreter_options.h"
#include "tensorflow/lite/model_builder.h"

namespace tflite {

class InterpreterBuilder {
 public:
  // `model` and `op_resolver` must outlive the interpreters built.
  InterpreterBuilder(const FlatBufferModel& model, const OpResolver& op_resolver,
                     const InterpreterOptions* options = nullptr);

  TfLiteStatus operator()(std::unique_ptr<Interpreter>* interpreter);
  TfLiteStatus operator()(std::unique_ptr<Interpreter>* interpreter, int num_threads);
  TfLiteStatus SetNumThreads(int num_threads);

 private:
  TfLiteStatus Build(Interpreter* interpreter);

  const FlatBufferModel& model_;
  const OpResolver& op_resolver_;
  ErrorReporter* error_reporter_;
  InterpreterOptions options_;
  bool has_options_ = false;
  int num_threads_ = -1;
};

}  // namespace tflite

#endif  // TENSORFLOW_LITE_INTERPRETER_BUILDER_H_
