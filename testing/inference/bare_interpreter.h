// BareInterpreter: the TensorFlow Lite interpreter of a test pipeline's
// first graph, built with the builtin operators, its tensors allocated, on
// one thread: the baseline that benchmarks of the inference runtime set their
// dispatches beside.
//
//   tolva_testing::BareInterpreter bare(tolva_testing::AddPipeline("add", 4));
//   for (auto _ : state) CHECK(bare.interpreter()->Invoke() == kTfLiteOk);
//
// A graph that does not build stops the process.
#ifndef TESTING_BARE_INTERPRETER_H_
#define TESTING_BARE_INTERPRETER_H_

#include <memory>
#include <string>

#include "tensorflow/lite/interpreter.h"
#include "tensorflow/lite/model_builder.h"
#include "testing/inference/pipeline_file_writer.h"

namespace tolva_testing {

class BareInterpreter {
 public:
  explicit BareInterpreter(const PipelineFile& file);
  BareInterpreter(const BareInterpreter&) = delete;
  BareInterpreter& operator=(const BareInterpreter&) = delete;

  tflite::Interpreter* interpreter() { return interpreter_.get(); }

 private:
  // The model reads these bytes in place.
  std::string model_bytes_;
  std::unique_ptr<tflite::FlatBufferModel> model_;
  std::unique_ptr<tflite::Interpreter> interpreter_;
};

}  // namespace tolva_testing

#endif  // TESTING_BARE_INTERPRETER_H_
