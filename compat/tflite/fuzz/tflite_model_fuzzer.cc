// TensorFlow Lite model files from outside, read, built into an interpreter
// with the built-in kernels and run once on zeroed inputs. Whatever the
// bytes, each step either succeeds or reports an error; nothing reads or
// writes outside a tensor's memory. A model may ask for tensors of any size
// the interpreter allows (2^31 elements) and for as much work, so the
// fuzzer runs in fork mode (tflite_model_fuzzer.options), where running out
// of memory or time ends one job and the run goes on.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tensorflow/lite/c/common.h"
#include "tensorflow/lite/core/api/error_reporter.h"
#include "tensorflow/lite/interpreter.h"
#include "tensorflow/lite/interpreter_builder.h"
#include "tensorflow/lite/kernels/register.h"
#include "tensorflow/lite/model_builder.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

// Models that declare more than this before running are only built: the
// interpreter gives every tensor the memory its shape asks for, and a model
// may ask for gigabytes, which is no fault of the reader.
constexpr int64_t kMaxDeclaredBytes = int64_t{64} << 20;

class SilentReporter : public tflite::ErrorReporter {
 public:
  int Report(const char*, va_list) override { return 0; }
};

// The bytes the tensors' shapes ask for, at four bytes an element (no type
// is wider but 64-bit ones, which the bound's margin covers); -1 past the
// bound.
int64_t DeclaredBytes(const tflite::Interpreter& interpreter) {
  int64_t total = 0;
  for (size_t i = 0; i < interpreter.tensors_size(); ++i) {
    const TfLiteTensor* t = interpreter.tensor(static_cast<int>(i));
    if (t == nullptr || t->dims == nullptr) continue;
    int64_t elements = 1;
    for (int d = 0; d < t->dims->size; ++d) {
      const int64_t dim = t->dims->data[d];
      if (dim <= 0) {
        elements = 0;
        break;
      }
      if (elements > kMaxDeclaredBytes / dim) return -1;
      elements *= dim;
    }
    total += elements * 8;
    if (total > kMaxDeclaredBytes) return -1;
  }
  return total;
}

}  // namespace

TOLVA_FUZZ_TARGET(tflite_model_fuzzer) {
  static SilentReporter* reporter = new SilentReporter;
  static const tflite::ops::builtin::BuiltinOpResolver* resolver =
      new tflite::ops::builtin::BuiltinOpResolver;
  // The buffer must outlive the model and stay 8-byte aligned, as a mapped
  // file is.
  std::vector<uint64_t> buffer((size + 7) / 8);
  if (size > 0) std::memcpy(buffer.data(), data, size);
  const char* bytes = reinterpret_cast<const char*>(buffer.data());

  std::unique_ptr<tflite::FlatBufferModel> model =
      tflite::FlatBufferModel::VerifyAndBuildFromBuffer(bytes, size, nullptr, reporter);
  if (model == nullptr) return 0;
  FUZZ_CHECK(model->initialized());
  std::unique_ptr<tflite::Interpreter> interpreter;
  if (tflite::InterpreterBuilder(*model, *resolver)(&interpreter, 1) != kTfLiteOk) {
    return 0;
  }
  FUZZ_CHECK(interpreter != nullptr);
  for (const std::string* key : interpreter->signature_keys()) {
    (void)interpreter->signature_inputs(key->c_str());
    (void)interpreter->signature_outputs(key->c_str());
  }
  if (DeclaredBytes(*interpreter) < 0) return 0;
  if (interpreter->AllocateTensors() != kTfLiteOk) return 0;
  for (int index : interpreter->inputs()) {
    TfLiteTensor* t = interpreter->tensor(index);
    if (t != nullptr && t->data.raw != nullptr &&
        (t->allocation_type == kTfLiteArenaRw || t->allocation_type == kTfLiteDynamic)) {
      std::memset(t->data.raw, 0, t->bytes);
    }
  }
  (void)interpreter->Invoke();
  return 0;
}
