// A model read from the public flat-buffer format, over the caller's bytes
// (copied only when they are not 8-byte aligned):
//
//   std::unique_ptr<tflite::FlatBufferModel> model =
//       tflite::FlatBufferModel::VerifyAndBuildFromBuffer(bytes, size);
//   if (model == nullptr) ...  // the reporter has been told why
//
// Every form checks the buffer's structure with the flat-buffer verifier
// before anything reads it, so bytes from a package can never be read out
// of range here; the indexes inside the model are checked by
// InterpreterBuilder.
#ifndef TENSORFLOW_LITE_MODEL_BUILDER_H_
#define TENSORFLOW_LITE_MODEL_BUILDER_H_

#include <cstddef>
#include <memory>

#include "tensorflow/lite/allocation.h"
#include "tensorflow/lite/core/api/error_reporter.h"
#include "tensorflow/lite/schema/schema_generated.h"

namespace tflite {

// An extra check the caller runs over the bytes before the model is built.
class TfLiteVerifier {
 public:
  virtual ~TfLiteVerifier() = default;
  virtual bool Verify(const char* data, int length, ErrorReporter* reporter) = 0;
};

class FlatBufferModel {
 public:
  // The file is mapped read-only for the life of the model.
  static std::unique_ptr<FlatBufferModel> BuildFromFile(
      const char* filename, ErrorReporter* error_reporter = DefaultErrorReporter());
  static std::unique_ptr<FlatBufferModel> VerifyAndBuildFromFile(
      const char* filename, TfLiteVerifier* extra_verifier = nullptr,
      ErrorReporter* error_reporter = DefaultErrorReporter());
  // The caller keeps `caller_owned_buffer` alive and unchanged as long as the
  // model and every interpreter built from it.
  static std::unique_ptr<FlatBufferModel> BuildFromBuffer(
      const char* caller_owned_buffer, size_t buffer_size,
      ErrorReporter* error_reporter = DefaultErrorReporter());
  static std::unique_ptr<FlatBufferModel> VerifyAndBuildFromBuffer(
      const char* caller_owned_buffer, size_t buffer_size,
      TfLiteVerifier* extra_verifier = nullptr,
      ErrorReporter* error_reporter = DefaultErrorReporter());

  FlatBufferModel(const FlatBufferModel&) = delete;
  FlatBufferModel& operator=(const FlatBufferModel&) = delete;

  const tflite::Model* GetModel() const { return model_; }
  const tflite::Model* operator->() const { return model_; }
  ErrorReporter* error_reporter() const { return error_reporter_; }
  const Allocation* allocation() const { return allocation_.get(); }
  bool initialized() const { return model_ != nullptr; }

 private:
  FlatBufferModel(std::unique_ptr<Allocation> allocation, ErrorReporter* error_reporter);
  static std::unique_ptr<FlatBufferModel> VerifyAndBuild(std::unique_ptr<Allocation> allocation,
                                                         TfLiteVerifier* extra_verifier,
                                                         ErrorReporter* error_reporter);

  const tflite::Model* model_ = nullptr;
  ErrorReporter* error_reporter_;
  std::unique_ptr<Allocation> allocation_;
};

}  // namespace tflite

#endif  // TENSORFLOW_LITE_MODEL_BUILDER_H_
