/*
 * Builds TensorFlow Lite interpreters over model bytes and guards the tensor memory that runners
 * read and write. A caller resolves a signature to a file, views its bytes, builds the graph, and
 * checks signature and tensor names before using them. Both builders return before allocation, so
 * the memory checks can pass for ordinary input tensors only after the caller has allocated. Those
 * checks stack: CopyFloats relies on CheckTensor, which relies on CheckedElementCount, which
 * counts with NumElements. The functions keep no state between calls and report failures as
 * statuses.
 */
#include "translating/offline/translator/hybrid/graph_helpers.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "tensorflow/lite/external_cpu_backend_context.h"
#include "tensorflow/lite/interpreter.h"
#include "tensorflow/lite/interpreter_builder.h"
#include "tensorflow/lite/interpreter_options.h"
#include "tensorflow/lite/kernels/register.h"
#include "tensorflow/lite/model_builder.h"
#include "translating/offline/translator/hybrid/delegates.h"
#include "util/status/ret_check.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/ops/beam_search.h"

namespace translating::offline::translator::hybrid {

namespace {

std::string DimsText(const TfLiteIntArray* dims) {
  if (dims == nullptr) return "";
  return absl::StrJoin(dims->data, dims->data + dims->size, ", ");
}

// Missing dims count as rank 0, so CopyTensor treats a tensor without dims and a scalar as having
// the same shape.
int DimsSize(const TfLiteIntArray* dims) { return dims == nullptr ? 0 : dims->size; }

// The first kind is constant data inside the model's own buffer, the second is data a kernel
// computes once while preparing. Writing to either would corrupt later runs, or crash if the
// buffer is mapped read-only.
bool IsReadOnly(const TfLiteTensor& tensor) {
  return tensor.allocation_type == kTfLiteMmapRo || tensor.allocation_type == kTfLitePersistentRo;
}

}  // namespace

// The lookup takes two steps, signature to file name and file name to handle, with a separate
// error for each, so a gap in the parameters can be told from a file that was not opened. A null
// handle counts as not opened. The result shares ownership of the handle, which keeps the bytes
// alive for a model built over them.
absl::StatusOr<GraphFile> FindGraphFile(const vantor::device::mt::embedded::FileHandleMap& files,
                                        const HybridModelParams& params,
                                        const std::string& signature,
                                        absl::string_view missing_file_message) {
  const auto path = params.model_files().find(signature);
  if (path == params.model_files().end()) {
    return util::InternalErrorBuilder() << "Could not find the path to " << signature;
  }
  const auto file = files.find(path->second);
  if (file == files.end() || file->second == nullptr) {
    return util::InternalErrorBuilder() << missing_file_message << path->second;
  }
  return GraphFile(path->second, file->second);
}

absl::StatusOr<Graph> CreateModelFromBuffer(const InferenceParams& params,
                                            absl::Span<const uint8_t> bytes,
                                            tflite::ExternalCpuBackendContext* context) {
  // The verifying builder checks the flatbuffer's structure before anything follows its offsets,
  // and gives null for malformed bytes.
  std::unique_ptr<tflite::FlatBufferModel> model_fb =
      tflite::FlatBufferModel::VerifyAndBuildFromBuffer(reinterpret_cast<const char*>(bytes.data()),
                                                        bytes.size());
  RET_CHECK(model_fb != nullptr) << "Could not read the FlatBufferModel from buffer";
  tflite::ops::builtin::BuiltinOpResolver resolver;
  std::unique_ptr<tflite::Interpreter> interpreter;
  if (tflite::InterpreterBuilder(*model_fb, resolver)(&interpreter) != kTfLiteOk ||
      interpreter == nullptr) {
    return util::InternalErrorBuilder() << "Could not build the interpreter for the tflite model";
  }
  // With no context given, the interpreter falls back on a CPU backend context of its own.
  if (context != nullptr) interpreter->SetExternalContext(kTfLiteCpuBackendContext, context);
  RETURN_IF_ERROR(ApplyDelegate(interpreter.get(), params));
  // The order of the pair matters: members are destroyed in reverse, so the interpreter goes
  // before the model it still points into.
  return std::make_pair(std::move(model_fb), std::move(interpreter));
}

// Unlike CreateModelFromBuffer, this never looks at the delegate setting, so a graph that asks for
// one still builds here and is refused only when the caller applies the delegate.
absl::StatusOr<Graph> CreateEncoderModelFromBuffer(const InferenceParams& inference_params,
                                                   absl::Span<const uint8_t> bytes,
                                                   tflite::ExternalCpuBackendContext* context) {
  std::unique_ptr<tflite::FlatBufferModel> enc_model =
      tflite::FlatBufferModel::VerifyAndBuildFromBuffer(reinterpret_cast<const char*>(bytes.data()),
                                                        bytes.size());
  RET_CHECK(enc_model != nullptr) << "Could not read the FlatBufferModel from buffer.";
  tflite::ops::builtin::BuiltinOpResolver resolver;
  std::unique_ptr<tflite::Interpreter> interpreter;
  if (tflite::InterpreterBuilder(*enc_model, resolver)(&interpreter) != kTfLiteOk ||
      interpreter == nullptr) {
    return util::InternalErrorBuilder() << "Could not build the interpreter for the tflite model";
  }
  // The option has to be in place before the caller allocates. It frees dynamic tensors once they
  // are no longer needed, trading repeated allocation for a lower memory peak.
  if (inference_params.release_dynamic_tensors()) {
    tflite::InterpreterOptions options;
    options.SetEnsureDynamicTensorsAreReleased();
    RET_CHECK(interpreter->ApplyOptions(&options) == kTfLiteOk);
  }
  if (context != nullptr) interpreter->SetExternalContext(kTfLiteCpuBackendContext, context);
  // Follows SetExternalContext because setting the thread count also refreshes the registered
  // contexts, which lets the shared one pick it up. A count of -1 leaves the choice to the
  // runtime, and anything lower is rejected and fails the build.
  RET_CHECK(interpreter->SetNumThreads(inference_params.num_threads()) == kTfLiteOk);
  return std::make_pair(std::move(enc_model), std::move(interpreter));
}

// IsSupportedSize searches by bisection and needs this order. Duplicates are kept and do no harm
// there.
std::vector<int32_t> SortedSizes(const google::protobuf::RepeatedField<int32_t>& sizes) {
  std::vector<int32_t> sorted(sizes.begin(), sizes.end());
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

bool IsSupportedSize(const std::vector<int32_t>& sizes, int value) {
  if (sizes.empty()) return true;
  // With sizes {1, 4, 8}, the value 5 lands on 8 and is refused, 4 lands on itself and is
  // accepted, and 9 reaches the end, which must be tested before the dereference.
  const auto it = std::lower_bound(sizes.begin(), sizes.end(), value);
  return it != sizes.end() && *it == value;
}

absl::Status CopyTensor(const TfLiteTensor& source, TfLiteTensor* destination) {
  RET_CHECK(destination != nullptr);
  if (source.type != destination->type) {
    return util::InvalidArgumentErrorBuilder()
           << "The src and dest tensor have difference shapes. Source type: "
           << static_cast<int>(source.type)
           << " Dest type: " << static_cast<int>(destination->type);
  }
  if (DimsSize(source.dims) != DimsSize(destination->dims)) {
    return util::InvalidArgumentErrorBuilder()
           << "The src and dest tensor have different dimensions";
  }
  // The ranks are equal by now, so one index is valid for both shapes, and missing dims give no
  // iterations.
  for (int i = 0; i < DimsSize(source.dims); ++i) {
    if (source.dims->data[i] != destination->dims->data[i]) {
      return util::InvalidArgumentErrorBuilder()
             << "The src and dest tensor have different dimensions.\n"
             << "src_tensor dim: [" << DimsText(source.dims) << "]\n"
             << "dest_tensor dim: [" << DimsText(destination->dims) << "]";
    }
  }
  // One type and one shape should mean one size; memory that does not
  // match it (or model data the copy would write) is never touched.
  if (source.bytes != destination->bytes || IsReadOnly(*destination) ||
      (source.bytes > 0 &&
       (source.data.raw_const == nullptr || destination->data.raw == nullptr))) {
    return util::InternalErrorBuilder()
           << "Cannot copy tensor " << (source.name != nullptr ? source.name : "") << " ("
           << source.bytes << " bytes) into tensor "
           << (destination->name != nullptr ? destination->name : "") << " (" << destination->bytes
           << " bytes" << (IsReadOnly(*destination) ? ", read-only" : "") << ")";
  }
  // Empty tensors may have null data, which must not reach memmove even for zero bytes. Tensors
  // sharing one buffer already hold the result, and memmove copes with buffers that overlap in
  // part.
  if (source.bytes > 0 && source.data.raw_const != destination->data.raw) {
    std::memmove(destination->data.raw, source.data.raw_const, source.bytes);
  }
  return absl::OkStatus();
}

absl::Span<const float> AsSpan(const tflite::Interpreter& interpreter, int tensor_index) {
  const TfLiteTensor* tensor = interpreter.tensor(tensor_index);
  if (tensor == nullptr) return {};
  // The length comes from the dims whatever the type: an int32 tensor of shape {2, 3} gives a null
  // span of length 6, so a nonzero length does not mean there is data to read.
  const float* data = tensor->type == kTfLiteFloat32 ? tensor->data.f : nullptr;
  return absl::Span<const float>(data, NumElements(*tensor));
}

absl::Status ContainsOrError(const std::map<std::string, uint32_t>& name_map,
                             const std::string& name) {
  if (name_map.count(name) > 0) return absl::OkStatus();
  return util::InternalErrorBuilder()
         << "Could not find " << name
         << ". in map: " << absl::StrJoin(name_map, "\n", absl::PairFormatter("="));
}

// The list can end on a key without its value: with k0, v0 and k1 present but no v1, the result is
// k0, v0, k1, so callers must not assume an even count. A gap ends the search, so k2 is not found
// when k1 is absent.
std::vector<std::string> PairedNames(const std::map<std::string, uint32_t>& name_map,
                                     absl::string_view key_prefix, absl::string_view value_prefix) {
  std::vector<std::string> names;
  for (int j = 0;; ++j) {
    std::string key = absl::StrCat(key_prefix, j);
    if (name_map.count(key) == 0) break;
    names.push_back(std::move(key));
    std::string value = absl::StrCat(value_prefix, j);
    if (name_map.count(value) == 0) break;
    names.push_back(std::move(value));
  }
  return names;
}

absl::Status HasSignatureOrError(const tflite::Interpreter& interpreter, const std::string& key) {
  for (const std::string* name : interpreter.signature_keys()) {
    if (*name == key) return absl::OkStatus();
  }
  return util::InternalErrorBuilder()
         << "The interpreter does not have a signature definition named: " << key;
}

// The span borrows the handle's memory, so the handle must outlive the span and any model built
// over it.
absl::Span<const uint8_t> FileHandleBytes(const vantor::device::mt::embedded::FileHandle& file) {
  return absl::Span<const uint8_t>(static_cast<const uint8_t*>(file.data()), file.length());
}

// Besides missing dims, a negative dimension or a product beyond int64 gives 0. Shape {2, 3, 4}
// gives 24, while three dimensions of 2147483647 stop at the third step and give 0.
int64_t NumElements(const TfLiteTensor& tensor) {
  if (tensor.dims == nullptr) return 0;
  int64_t count = 1;
  for (int i = 0; i < tensor.dims->size; ++i) {
    const int d = tensor.dims->data[i];
    if (d < 0) return 0;
    // Dividing the limit finds the overflow before the multiplication, where signed overflow would
    // be undefined. The d > 0 test keeps a zero dimension out of the division.
    if (d > 0 && count > std::numeric_limits<int64_t>::max() / d) return 0;
    count *= d;
  }
  return count;
}

absl::StatusOr<int64_t> CheckedElementCount(const TfLiteTensor* tensor, absl::string_view name,
                                            TfLiteType type, TensorAccess access) {
  if (tensor == nullptr) {
    return util::InternalErrorBuilder() << "The graph has no tensor " << name;
  }
  if (tensor->type != type) {
    return util::InternalErrorBuilder()
           << "Tensor " << name << " holds " << TfLiteTypeGetName(tensor->type) << " values, not "
           << TfLiteTypeGetName(type);
  }
  const int64_t count = NumElements(*tensor);
  const uint64_t needed = static_cast<uint64_t>(count) * TfLiteTypeGetSize(type);
  // A float32 tensor of shape {2, 3} needs 6 * 4 = 24 bytes. A larger buffer passes, and a tensor
  // without elements may have no memory at all.
  if (tensor->bytes < needed || (needed > 0 && tensor->data.raw_const == nullptr)) {
    // The byte size can be set before memory is assigned, so a null pointer is reported as 0
    // bytes, which is how an unallocated tensor shows up here.
    return util::InternalErrorBuilder()
           << "Tensor " << name << " of shape [" << DimsText(tensor->dims) << "] has "
           << (tensor->data.raw_const == nullptr ? 0 : tensor->bytes) << " bytes of memory";
  }
  // Checked only for writes, so constant tensors can still be read.
  if (access == TensorAccess::kWrite && IsReadOnly(*tensor)) {
    return util::InternalErrorBuilder() << "Tensor " << name << " is read-only model data";
  }
  return count;
}

absl::Status CheckTensor(const TfLiteTensor* tensor, absl::string_view name, TfLiteType type,
                         int64_t count, TensorAccess access) {
  ASSIGN_OR_RETURN(const int64_t actual, CheckedElementCount(tensor, name, type, access));
  // The match is exact: a tensor with more elements than the caller expects is refused too, since
  // its shape is not the one the caller planned for.
  if (actual != count) {
    return util::InternalErrorBuilder()
           << "Tensor " << name << " of shape [" << DimsText(tensor->dims) << "] has " << actual
           << " elements where " << count << " are needed";
  }
  return absl::OkStatus();
}

absl::Status CopyFloats(absl::Span<const float> values, TfLiteTensor* tensor,
                        absl::string_view name) {
  RETURN_IF_ERROR(CheckTensor(tensor, name, kTfLiteFloat32, values.size(), TensorAccess::kWrite));
  // An empty span may have a null pointer, which memcpy must not get. The values must not overlap
  // the tensor's own memory, as memcpy does not allow that.
  if (!values.empty()) std::memcpy(tensor->data.f, values.data(), values.size() * sizeof(float));
  return absl::OkStatus();
}

int MaxTargetSteps(const DecoderParams& params, int source_length) {
  switch (params.target_seq_len_param_case()) {
    case DecoderParams::kTargetSeqLen:
      // The source length plays no part here, and the setting is passed on unclamped, so a
      // negative one reaches the caller as it is.
      return params.target_seq_len();
    // A ratio of 2 with 30 source tokens gives 60 steps. Multiplying in 64 bits avoids undefined
    // signed overflow; the cast then keeps the low 32 bits, so 65536 times 65536 gives 0.
    case DecoderParams::kTargetSeqLenRatio:
      // A 32-bit product, wrapping as such.
      return static_cast<int32_t>(static_cast<int64_t>(params.target_seq_len_ratio()) *
                                  source_length);
    case DecoderParams::TARGET_SEQ_LEN_PARAM_NOT_SET:
      break;
  }
  return 0;
}

void AppendTopHypotheses(
    const vantor::device::ops::BeamSearch& search, int num_sequences,
    std::vector<std::vector<vantor::device::mt::embedded::DecodedSequence>>* results) {
  std::vector<std::vector<vantor::device::ops::BeamSearch::Hypothesis>> top =
      search.GetTopHypotheses();
  // The smaller count wins: with 4 searches and num_sequences 2, two lists are appended after
  // whatever results already holds. A search without hypotheses still adds an empty list, which
  // keeps positions in step with the sequences.
  for (int i = 0; i < num_sequences && i < static_cast<int>(top.size()); ++i) {
    std::vector<vantor::device::mt::embedded::DecodedSequence>& list = results->emplace_back();
    list.reserve(top[i].size());
    for (vantor::device::ops::BeamSearch::Hypothesis& hypothesis : top[i]) {
      vantor::device::mt::embedded::DecodedSequence& sequence = list.emplace_back();
      sequence.score = hypothesis.normalized_score;
      // Moving is fine because top is a local that nothing reads afterwards, and it saves copying
      // the ids and attention values.
      sequence.ids = std::move(hypothesis.seq_ids);
      sequence.atten_probs = std::move(hypothesis.atten_probs);
    }
  }
}

}  // namespace translating::offline::translator::hybrid
