// Helpers the TensorFlow Lite runners share: building a graph's interpreter
// over a model file's bytes, copying between tensors of one shape, reading a
// tensor as floats, and the checks that keep a runner from reading or
// writing a tensor of a package's graph out of range.
//
//   ASSIGN_OR_RETURN(auto graph, CreateModelFromBuffer(inference, bytes, &context));
//   auto& [model, interpreter] = graph;
//   RETURN_IF_ERROR(ContainsOrError(interpreter->signature_inputs("encode"), "inputs"));
//   RETURN_IF_ERROR(CheckTensor(ids, "inputs", kTfLiteInt32, batch * length,
//                               TensorAccess::kWrite));
#ifndef TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_GRAPH_HELPERS_H_
#define TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_GRAPH_HELPERS_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "google/protobuf/repeated_field.h"
#include "tensorflow/lite/c/common.h"
#include "vantor/device/inference/driver/tflite/lookup_table_rows.h"
#include "vantor/device/mt/embedded/decoded_sequence.h"
#include "vantor/device/mt/embedded/file_handle.h"
#include "vantor/device/mt/embedded/hybrid_model_params.pb.h"

namespace tflite {
class ExternalCpuBackendContext;
class FlatBufferModel;
class Interpreter;
}  // namespace tflite

namespace vantor {
namespace device {
namespace ops {
class BeamSearch;
}  // namespace ops
}  // namespace device
}  // namespace vantor

namespace translating::offline::translator::hybrid {

using GraphFile =
    std::pair<std::string, std::shared_ptr<const vantor::device::mt::embedded::FileHandle>>;
using Graph =
    std::pair<std::unique_ptr<tflite::FlatBufferModel>, std::unique_ptr<tflite::Interpreter>>;

// The file name that the parameters' `model_files` give `signature` and its
// handle in `files`. INTERNAL "Could not find the path to <signature>"
// without a name, `missing_file_message` and the name without a handle.
absl::StatusOr<GraphFile> FindGraphFile(const vantor::device::mt::embedded::FileHandleMap& files,
                                        const HybridModelParams& params,
                                        const std::string& signature,
                                        absl::string_view missing_file_message);

// A verified model over `bytes` (not copied: they must outlive both) and its
// interpreter with the built-in operators, sharing `context` when given
// (the context must outlive the interpreter). A delegate named by `params`
// fails the build with its error. Tensors are not allocated.
absl::StatusOr<Graph> CreateModelFromBuffer(const InferenceParams& params,
                                            absl::Span<const uint8_t> bytes,
                                            tflite::ExternalCpuBackendContext* context);

// The same for an encoder graph, which also takes the parameters' interpreter
// options and thread count; the caller then checks its signature, applies
// the delegate and allocates.
absl::StatusOr<Graph> CreateEncoderModelFromBuffer(const InferenceParams& params,
                                                   absl::Span<const uint8_t> bytes,
                                                   tflite::ExternalCpuBackendContext* context);

// A supported-size list of the inference parameters, ascending.
std::vector<int32_t> SortedSizes(const google::protobuf::RepeatedField<int32_t>& sizes);
// True when the ascending `sizes` are empty or hold `value` exactly.
bool IsSupportedSize(const std::vector<int32_t>& sizes, int value);

// Copies `source` into `destination` when both have one type and one shape
// (INVALID_ARGUMENT naming the difference otherwise); INTERNAL when either
// has no memory of that size or the destination is read-only model data.
absl::Status CopyTensor(const TfLiteTensor& source, TfLiteTensor* destination);

// The float data of a tensor (null when it is not float32) with the product
// of its dimensions as the length; empty for an index out of range. Check
// the tensor with CheckTensor before reading the span.
absl::Span<const float> AsSpan(const tflite::Interpreter& interpreter, int tensor_index);

// INTERNAL "Could not find <name>. in map: " and the map's entries when
// `name` is not a key of a signature's name-to-tensor map.
absl::Status ContainsOrError(const std::map<std::string, uint32_t>& name_map,
                             const std::string& name);

// The names `key_prefix` + j and `value_prefix` + j among the keys of
// `name_map`, in the order k, v for j = 0, 1, ..., up to the first that is
// absent.
std::vector<std::string> PairedNames(const std::map<std::string, uint32_t>& name_map,
                                     absl::string_view key_prefix, absl::string_view value_prefix);

// INTERNAL "The interpreter does not have a signature definition named: "
// and `key` when the graph has no such signature.
absl::Status HasSignatureOrError(const tflite::Interpreter& interpreter, const std::string& key);

// The rows of the tables a graph looks up at its token ids and positions.
using ::vantor::device::inference::driver::tflite::FindLookupTableRows;
using ::vantor::device::inference::driver::tflite::LookupTableRows;

// A model file's bytes.
absl::Span<const uint8_t> FileHandleBytes(const vantor::device::mt::embedded::FileHandle& file);

// The product of a tensor's dimensions (1 for a scalar, 0 without dims).
int64_t NumElements(const TfLiteTensor& tensor);

enum class TensorAccess { kRead, kWrite };

// The number of elements of `tensor` when it holds values of `type` with
// memory behind every one of them (and, for kWrite, memory the runner may
// write); otherwise INTERNAL naming `name`.
absl::StatusOr<int64_t> CheckedElementCount(const TfLiteTensor* tensor, absl::string_view name,
                                            TfLiteType type, TensorAccess access);
// The same, and the count must be `count`.
absl::Status CheckTensor(const TfLiteTensor* tensor, absl::string_view name, TfLiteType type,
                         int64_t count, TensorAccess access);

// Copies `values` into a float32 tensor of exactly that many elements that
// the runner may write; INTERNAL naming `name` otherwise.
absl::Status CopyFloats(absl::Span<const float> values, TfLiteTensor* tensor,
                        absl::string_view name);

// The most target steps a decoder runs for sources of `source_length`:
// `target_seq_len`, or `target_seq_len_ratio` times the length (a 32-bit
// product), or 0 when the parameters give neither.
int MaxTargetSteps(const DecoderParams& params, int source_length);

// Appends, for each of the first `num_sequences` searches, its finished
// hypotheses best first as decoded sequences.
void AppendTopHypotheses(
    const vantor::device::ops::BeamSearch& search, int num_sequences,
    std::vector<std::vector<vantor::device::mt::embedded::DecodedSequence>>* results);

}  // namespace translating::offline::translator::hybrid

#endif  // TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_GRAPH_HELPERS_H_
