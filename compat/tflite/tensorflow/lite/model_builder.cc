/*
 * Turns a file or a caller's buffer into a FlatBufferModel, or returns null. The public builders
 * differ only in the Allocation they create; all of them end in VerifyAndBuild, which checks the
 * size, then the caller's verifier, then the flat-buffer structure, then the alignment of 8-byte
 * vectors. Only after that does the constructor take the allocation over and point the model into
 * it.
 */
#include "tensorflow/lite/model_builder.h"

#include <climits>
#include <cstdint>
#include <utility>

#include "flatbuffers/flatbuffers.h"

namespace tflite {
namespace {

// The flat-buffer verifier checks a vector's length field for 4-byte
// alignment only; the 8-byte elements of the format's one vector of longs
// must lie on their own boundary, as every writer puts them, or reading one
// is undefined. The allocation's base is 8-byte aligned.
bool WideVectorsAligned(const Model& model) {
  // Absent fields read as null and are legal in a flat buffer, so each level is tested before it
  // is followed; a model without them has nothing to misalign.
  if (model.subgraphs() == nullptr) return true;
  for (const SubGraph* graph : *model.subgraphs()) {
    if (graph == nullptr || graph->tensors() == nullptr) continue;
    for (const Tensor* tensor : *graph->tensors()) {
      if (tensor == nullptr || tensor->quantization() == nullptr) continue;
      const auto* zero_point = tensor->quantization()->zero_point();
      if (zero_point != nullptr &&
          reinterpret_cast<uintptr_t>(zero_point->data()) % alignof(int64_t) != 0) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

FlatBufferModel::FlatBufferModel(std::unique_ptr<Allocation> allocation,
                                 ErrorReporter* error_reporter)
    : error_reporter_(error_reporter != nullptr ? error_reporter : DefaultErrorReporter()),
      allocation_(std::move(allocation)) {
  // Reads the base through the member, since the parameter has been moved from. model_ points into
  // allocation_ and is valid only as long as it.
  model_ = tflite::GetModel(allocation_->base());
}

std::unique_ptr<FlatBufferModel> FlatBufferModel::VerifyAndBuild(
    std::unique_ptr<Allocation> allocation, TfLiteVerifier* extra_verifier,
    ErrorReporter* error_reporter) {
  if (error_reporter == nullptr) error_reporter = DefaultErrorReporter();
  // Nothing is reported here; the builders hand the reporter to the allocation's constructor as
  // well.
  if (!allocation->valid()) return nullptr;
  const auto* data = static_cast<const uint8_t*>(allocation->base());
  const size_t size = allocation->bytes();
  // Eight bytes hold just the root offset and the file identifier. The upper limit also keeps the
  // cast of size to int below in range.
  if (size < 8 || size >= FLATBUFFERS_MAX_BUFFER_SIZE) {
    TF_LITE_REPORT_ERROR(error_reporter, "The model is %zu bytes, not a model file.", size);
    return nullptr;
  }
  if (extra_verifier != nullptr &&
      !extra_verifier->Verify(reinterpret_cast<const char*>(data), static_cast<int>(size),
                              error_reporter)) {
    TF_LITE_REPORT_ERROR(error_reporter, "The model was refused by the caller's verifier.");
    return nullptr;
  }
  flatbuffers::Verifier verifier(data, size);
  if (!tflite::VerifyModelBuffer(verifier)) {
    TF_LITE_REPORT_ERROR(error_reporter, "The model is not a valid flatbuffer model.");
    return nullptr;
  }
  // Must follow the structural check, because it walks offsets that are only known to stay inside
  // the buffer once that has passed.
  if (!WideVectorsAligned(*tflite::GetModel(data))) {
    TF_LITE_REPORT_ERROR(error_reporter,
                         "The model is not a valid flatbuffer model: a vector of 8-byte "
                         "values is not 8-byte aligned.");
    return nullptr;
  }
  // The constructor is private, so make_unique cannot call it. On every earlier return the
  // allocation is released with the parameter.
  return std::unique_ptr<FlatBufferModel>(
      new FlatBufferModel(std::move(allocation), error_reporter));
}

std::unique_ptr<FlatBufferModel> FlatBufferModel::BuildFromFile(const char* filename,
                                                                ErrorReporter* error_reporter) {
  return VerifyAndBuildFromFile(filename, nullptr, error_reporter);
}

std::unique_ptr<FlatBufferModel> FlatBufferModel::VerifyAndBuildFromFile(
    const char* filename, TfLiteVerifier* extra_verifier, ErrorReporter* error_reporter) {
  // Replaced here although VerifyAndBuild does the same, because the allocation receives the
  // reporter before that call.
  if (error_reporter == nullptr) error_reporter = DefaultErrorReporter();
  return VerifyAndBuild(std::make_unique<MMAPAllocation>(filename, error_reporter),
                        extra_verifier, error_reporter);
}

std::unique_ptr<FlatBufferModel> FlatBufferModel::BuildFromBuffer(
    const char* caller_owned_buffer, size_t buffer_size, ErrorReporter* error_reporter) {
  // Model bytes come from downloaded packages: the structure is always
  // verified before it is read.
  return VerifyAndBuildFromBuffer(caller_owned_buffer, buffer_size, nullptr, error_reporter);
}

std::unique_ptr<FlatBufferModel> FlatBufferModel::VerifyAndBuildFromBuffer(
    const char* caller_owned_buffer, size_t buffer_size, TfLiteVerifier* extra_verifier,
    ErrorReporter* error_reporter) {
  if (error_reporter == nullptr) error_reporter = DefaultErrorReporter();
  return VerifyAndBuild(
      std::make_unique<MemoryAllocation>(caller_owned_buffer, buffer_size, error_reporter),
      extra_verifier, error_reporter);
}

}  // namespace tflite
