#include "translating/offline/translator/transformer/decoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "tensorflow/lite/external_cpu_backend_context.h"
#include "tensorflow/lite/interpreter.h"
#include "tensorflow/lite/model_builder.h"
#include "translating/offline/translator/hybrid/graph_helpers.h"
#include "util/status/ret_check.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/ops/beam_search.h"

namespace translating {
namespace offline {
namespace translator {
namespace transformer {

using hybrid::CheckedElementCount;
using hybrid::CheckTensor;
using hybrid::TensorAccess;
using vantor::device::mt::embedded::Batch;
using vantor::device::mt::embedded::DecodedSequence;
using vantor::device::mt::embedded::FileHandle;
using vantor::device::mt::embedded::FileHandleMap;
using vantor::device::ops::BeamSearch;
using vantor::device::ops::BeamSearchParams;

namespace {

constexpr char kStepMethod[] = "decode_step";
constexpr char kStepIds[] = "inputs";
constexpr char kStepPaddings[] = "input_paddings";
constexpr char kTimeStep[] = "time_step";
constexpr char kLogProbs[] = "log_probs";
constexpr char kStepCrossKeyPrefix[] = "cross_k_";
constexpr char kStepCrossValuePrefix[] = "cross_v_";
constexpr char kSelfKeyPrefix[] = "k_";
constexpr char kSelfValuePrefix[] = "v_";
constexpr char kFirstKey[] = "k_0";

// Names `key_prefix` + j and `value_prefix` + j among `inputs`, in the order
// k, v for j = 0, 1, ..., up to the first that is absent.
std::vector<std::string> FindPairedInputs(const std::map<std::string, uint32_t>& inputs,
                                          const char* key_prefix, const char* value_prefix) {
  std::vector<std::string> names;
  for (int j = 0;; ++j) {
    std::string key = absl::StrCat(key_prefix, j);
    if (inputs.count(key) == 0) break;
    names.push_back(std::move(key));
    std::string value = absl::StrCat(value_prefix, j);
    if (inputs.count(value) == 0) break;
    names.push_back(std::move(value));
  }
  return names;
}

}  // namespace

absl::StatusOr<std::unique_ptr<Decoder>> Decoder::Create(
    const FileHandleMap& files, const hybrid::HybridModelParams& params,
    tflite::ExternalCpuBackendContext* context) {
  // The step input "inputs" and the caches have one row per batch slot, and
  // rows are never reordered: a wider beam would overrun them.
  const int num_hyps_per_beam = params.decoder_params().beam_search_params().num_hyps_per_beam();
  if (num_hyps_per_beam != 1) {
    return util::InvalidArgumentErrorBuilder()
           << "Transformer models decode one hypothesis per batch row; num_hyps_per_beam is "
           << num_hyps_per_beam << ", not 1";
  }
  ASSIGN_OR_RETURN(const hybrid::GraphFile file,
                   hybrid::FindGraphFile(files, params, kStepMethod, "Could not find the uri of "));
  ASSIGN_OR_RETURN(hybrid::Graph graph,
                   hybrid::CreateModelFromBuffer(params.inference_params(),
                                                 hybrid::FileHandleBytes(*file.second), context));
  tflite::Interpreter* interpreter = graph.second.get();
  RET_CHECK(interpreter->AllocateTensors() == kTfLiteOk)
      << "Could not allocate tensors for the tflite model.";

  const auto& inputs = interpreter->signature_inputs(kStepMethod);
  const auto& outputs = interpreter->signature_outputs(kStepMethod);
  std::vector<std::string> cross_names =
      FindPairedInputs(inputs, kStepCrossKeyPrefix, kStepCrossValuePrefix);
  std::vector<std::string> state_names = FindPairedInputs(inputs, kSelfKeyPrefix, kSelfValuePrefix);

  RETURN_IF_ERROR(hybrid::HasSignatureOrError(*interpreter, kStepMethod));
  for (const char* name : {kStepIds, kTimeStep, kStepPaddings}) {
    RETURN_IF_ERROR(hybrid::ContainsOrError(inputs, name));
  }
  for (const std::string& name : state_names) {
    RETURN_IF_ERROR(hybrid::ContainsOrError(outputs, name));
  }
  RETURN_IF_ERROR(hybrid::ContainsOrError(outputs, kLogProbs));

  // The caches' width comes from the first key: a graph without one has
  // nothing to read it from.
  RETURN_IF_ERROR(hybrid::ContainsOrError(inputs, kFirstKey));
  const TfLiteTensor* key = interpreter->tensor(inputs.at(kFirstKey));
  RET_CHECK(key != nullptr && key->dims != nullptr);
  {
    const TfLiteIntArray* dims = key->dims;
    RET_CHECK(dims->size == 3) << "Key vector should have dimension of size 3";
  }
  const int model_dim = key->dims->data[2];

  std::unique_ptr<Decoder> decoder(new Decoder(model_dim, std::move(state_names),
                                               std::move(cross_names), params.decoder_params(),
                                               std::move(graph.first), std::move(graph.second)));
  decoder->TakeOwnership(file.first, file.second);
  return decoder;
}

Decoder::Decoder(int model_dim, std::vector<std::string> state_names,
                 std::vector<std::string> cross_names, const hybrid::DecoderParams& decoder_params,
                 std::unique_ptr<tflite::FlatBufferModel> model,
                 std::unique_ptr<tflite::Interpreter> step_interpreter)
    : model_dim_(model_dim),
      state_names_(std::move(state_names)),
      cross_names_(std::move(cross_names)),
      decoder_params_(decoder_params),
      model_(std::move(model)),
      step_interpreter_(std::move(step_interpreter)) {
  // Tensors keep their places in the interpreter; only their memory moves.
  const auto& inputs = step_interpreter_->signature_inputs(kStepMethod);
  const auto& outputs = step_interpreter_->signature_outputs(kStepMethod);
  for (const std::string& name : state_names_) {
    StateTensors& state = states_.emplace_back();
    state.name = name;
    state.input = step_interpreter_->tensor(inputs.at(name));
    state.output = step_interpreter_->tensor(outputs.at(name));
  }
}

Decoder::~Decoder() = default;

void Decoder::TakeOwnership(absl::string_view file_name,
                            const std::shared_ptr<const FileHandle>& handle) {
  files_[std::string(file_name)] = handle;
}

absl::Status Decoder::ResizeAndAllocateTensors(int batch_size, int source_length,
                                               int max_steps) {
  const auto& inputs = step_interpreter_->signature_inputs(kStepMethod);
  for (const std::string& name : state_names_) {
    RET_CHECK(step_interpreter_->ResizeInputTensor(inputs.at(name),
                                                   {batch_size, max_steps, model_dim_}) == kTfLiteOk)
        << name;
  }
  for (const std::string& name : cross_names_) {
    RET_CHECK(step_interpreter_->ResizeInputTensor(
                  inputs.at(name), {batch_size, source_length, model_dim_}) == kTfLiteOk)
        << name;
  }
  RET_CHECK(step_interpreter_->ResizeInputTensor(inputs.at(kStepIds), {batch_size}) == kTfLiteOk);
  RET_CHECK(step_interpreter_->ResizeInputTensor(inputs.at(kStepPaddings),
                                                 {batch_size, source_length}) == kTfLiteOk);
  RET_CHECK(step_interpreter_->AllocateTensors() == kTfLiteOk);
  return absl::OkStatus();
}

absl::Status Decoder::ResetStates() {
  for (const StateTensors& state : states_) {
    ASSIGN_OR_RETURN(
        const int64_t count,
        CheckedElementCount(state.input, state.name, kTfLiteFloat32, TensorAccess::kWrite));
    if (count > 0) std::memset(state.input->data.raw, 0, count * sizeof(float));
  }
  return absl::OkStatus();
}

absl::Status Decoder::CopyStates(int time_step) {
  for (const StateTensors& state : states_) {
    const TfLiteIntArray* dims = state.input->dims;
    RET_CHECK(dims != nullptr && dims->size == 3) << state.name;
    RET_CHECK(state.output->dims != nullptr && TfLiteIntArrayEqual(dims, state.output->dims))
        << state.name << ": the output cache has another shape than the input";
    const int64_t rows = dims->data[0];
    const int64_t slots = dims->data[1];
    const int64_t width = dims->data[2];
    RET_CHECK(time_step >= 0 && time_step < slots) << state.name << " time step " << time_step;
    const int64_t count = rows * slots * width;
    RETURN_IF_ERROR(CheckTensor(state.input, state.name, kTfLiteFloat32, count,
                                TensorAccess::kWrite));
    RETURN_IF_ERROR(CheckTensor(state.output, state.name, kTfLiteFloat32, count,
                                TensorAccess::kRead));
    float* input = state.input->data.f;
    const float* output = state.output->data.f;
    for (int64_t r = 0; r < rows; ++r) {
      const int64_t offset = (r * slots + time_step) * width;
      std::memcpy(input + offset, output + offset, width * sizeof(float));
    }
  }
  return absl::OkStatus();
}

absl::Status Decoder::CheckCrossInputs(size_t num_keys, size_t num_values) const {
  for (const auto& [prefix, count] :
       {std::pair<const char*, size_t>{kStepCrossKeyPrefix, num_keys},
        std::pair<const char*, size_t>{kStepCrossValuePrefix, num_values}}) {
    for (size_t i = 0; i < count; ++i) {
      const std::string name = absl::StrCat(prefix, i);
      if (std::find(cross_names_.begin(), cross_names_.end(), name) == cross_names_.end()) {
        return util::InternalErrorBuilder()
               << "The encoder output " << name << " has no " << kStepMethod
               << " input of that name";
      }
    }
  }
  return absl::OkStatus();
}

absl::Status Decoder::Run(const Batch& batch, const std::vector<const TfLiteTensor*>& cross_keys,
                          const std::vector<const TfLiteTensor*>& cross_values,
                          absl::Span<const float> paddings,
                          std::vector<std::vector<DecodedSequence>>* results) {
  absl::MutexLock lock(&mutex_);
  return RunLocked(batch, cross_keys, cross_values, paddings, results);
}

absl::Status Decoder::RunLocked(const Batch& batch,
                                const std::vector<const TfLiteTensor*>& cross_keys,
                                const std::vector<const TfLiteTensor*>& cross_values,
                                absl::Span<const float> paddings,
                                std::vector<std::vector<DecodedSequence>>* results) {
  RETURN_IF_ERROR(CheckCrossInputs(cross_keys.size(), cross_values.size()));
  const int source_length = batch.sequence_length_ub();
  const int batch_size = batch.batch_size_ub();
  const int max_steps = hybrid::MaxTargetSteps(decoder_params_, source_length);
  BeamSearchParams beam_params = decoder_params_.beam_search_params();
  beam_params.set_batch_size(batch_size);
  BeamSearch search;
  RETURN_IF_ERROR(search.Initialize(source_length, max_steps, beam_params));
  // Creation made sure of one hypothesis per row.
  const int rows = batch_size;
  RETURN_IF_ERROR(ResizeAndAllocateTensors(batch_size, source_length, max_steps));
  RETURN_IF_ERROR(ResetStates());

  const auto& inputs = step_interpreter_->signature_inputs(kStepMethod);
  const auto& outputs = step_interpreter_->signature_outputs(kStepMethod);
  for (const auto& [prefix, tensors] :
       {std::pair<const char*, const std::vector<const TfLiteTensor*>*>{kStepCrossKeyPrefix,
                                                                         &cross_keys},
        std::pair<const char*, const std::vector<const TfLiteTensor*>*>{kStepCrossValuePrefix,
                                                                         &cross_values}}) {
    for (size_t i = 0; i < tensors->size(); ++i) {
      RET_CHECK((*tensors)[i] != nullptr) << prefix << i;
      RETURN_IF_ERROR(hybrid::CopyTensor(
          *(*tensors)[i], step_interpreter_->tensor(inputs.at(absl::StrCat(prefix, i)))));
    }
  }
  RETURN_IF_ERROR(hybrid::CopyFloats(paddings, step_interpreter_->tensor(inputs.at(kStepPaddings)),
                                     kStepPaddings));

  std::vector<int> ids(rows, beam_params.start_id());
  std::vector<int> parents(rows, 0);
  const std::vector<bool> terminal_mask(rows, false);
  TfLiteTensor* step_ids = step_interpreter_->tensor(inputs.at(kStepIds));
  TfLiteTensor* time_step = step_interpreter_->tensor(inputs.at(kTimeStep));
  const int log_probs_index = outputs.at(kLogProbs);
  for (int t = 0; t < max_steps; ++t) {
    RETURN_IF_ERROR(CheckTensor(step_ids, kStepIds, kTfLiteInt32, rows, TensorAccess::kWrite));
    std::copy(ids.begin(), ids.end(), step_ids->data.i32);
    ASSIGN_OR_RETURN(const int64_t time_step_count,
                     CheckedElementCount(time_step, kTimeStep, kTfLiteInt32, TensorAccess::kWrite));
    RET_CHECK(time_step_count >= 1) << "Tensor " << kTimeStep << " has no element";
    time_step->data.i32[0] = t;
    RET_CHECK(step_interpreter_->Invoke() == kTfLiteOk);

    // The step graph's outputs are sized as it runs: check them every time.
    ASSIGN_OR_RETURN(const int64_t log_prob_count,
                     CheckedElementCount(step_interpreter_->tensor(log_probs_index), kLogProbs,
                                         kTfLiteFloat32, TensorAccess::kRead));
    if (rows > 0 && (log_prob_count == 0 || log_prob_count % rows != 0)) {
      return util::InternalErrorBuilder()
             << "Tensor " << kLogProbs << " has " << log_prob_count
             << " elements, no whole vocabulary for each of " << rows << " rows";
    }
    const absl::Span<const float> log_probs = hybrid::AsSpan(*step_interpreter_, log_probs_index);

    ASSIGN_OR_RETURN(const bool done, search.Step(t, batch.sequence_lengths(), terminal_mask,
                                                  log_probs, {}, &ids, &parents));
    if (done) break;
    RETURN_IF_ERROR(CopyStates(t));
  }

  hybrid::AppendTopHypotheses(search, batch.num_sequences(), results);
  return absl::OkStatus();
}

}  // namespace transformer
}  // namespace translator
}  // namespace offline
}  // namespace translating
