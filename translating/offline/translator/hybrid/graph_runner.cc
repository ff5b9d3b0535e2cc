#include "translating/offline/translator/hybrid/graph_runner.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "tensorflow/lite/interpreter.h"
#include "tensorflow/lite/model_builder.h"
#include "translating/offline/translator/hybrid/delegates.h"
#include "translating/offline/translator/hybrid/graph_helpers.h"
#include "util/status/status_builder.h"
#include "vantor/device/ops/beam_search.h"

namespace translating::offline::translator::hybrid {

using vantor::device::mt::embedded::Batch;
using vantor::device::mt::embedded::DecodedSequence;
using vantor::device::mt::embedded::FileHandle;
using vantor::device::mt::embedded::FileHandleMap;
using vantor::device::ops::BeamSearch;
using vantor::device::ops::BeamSearchParams;

absl::StatusOr<GraphEncoder::Loaded> GraphEncoder::Load(
    const FileHandleMap& files, const HybridModelParams& params,
    tflite::ExternalCpuBackendContext* context, const EncoderNames& names,
    const std::function<absl::Status(const tflite::Interpreter&)>& verify) {
  const InferenceParams& inference_params = params.inference_params();
  ASSIGN_OR_RETURN(
      const GraphFile file,
      FindGraphFile(files, params, names.method, "Could not find uri corresponding to file "));
  ASSIGN_OR_RETURN(Graph graph, CreateEncoderModelFromBuffer(
                                    inference_params, FileHandleBytes(*file.second), context));
  std::unique_ptr<tflite::Interpreter>& interpreter = graph.second;
  RETURN_IF_ERROR(verify(*interpreter));
  RETURN_IF_ERROR(ApplyDelegate(interpreter.get(), inference_params));
  RET_CHECK(interpreter->AllocateTensors() == kTfLiteOk)
      << "Could not create allocations for the encoder.";
  return Loaded{file.first, file.second, std::move(graph.first), std::move(interpreter)};
}

GraphEncoder::GraphEncoder(const EncoderNames& names, Loaded loaded)
    : names_(names), model_(std::move(loaded.model)), interpreter_(std::move(loaded.interpreter)) {
  TakeOwnership(loaded.file_name, loaded.file);
}

GraphEncoder::~GraphEncoder() = default;

void GraphEncoder::TakeOwnership(absl::string_view file_name,
                                 const std::shared_ptr<const FileHandle>& handle) {
  files_[std::string(file_name)] = handle;
}

absl::Status GraphEncoder::MaybeResizeAndAllocateTensors(int batch_size, int sequence_length) {
  const auto& input_map = interpreter_->signature_inputs(names_.method);
  const TfLiteTensor* paddings = interpreter_->tensor(input_map.at(names_.paddings));
  const int shape[] = {batch_size, sequence_length};
  if (paddings != nullptr && TfLiteIntArrayEqualsArray(paddings->dims, 2, shape)) {
    return absl::OkStatus();
  }
  RET_CHECK(interpreter_->ResizeInputTensor(input_map.at(names_.ids),
                                            {batch_size, sequence_length}) == kTfLiteOk);
  RET_CHECK(interpreter_->ResizeInputTensor(input_map.at(names_.paddings),
                                            {batch_size, sequence_length}) == kTfLiteOk);
  RET_CHECK(interpreter_->AllocateTensors() == kTfLiteOk);
  return absl::OkStatus();
}

absl::Status GraphEncoder::Invoke(const Batch& batch) {
  if (batch.time_major()) {
    return util::InternalErrorBuilder()
           << "The batches should be batch major for " << names_.kind << " models";
  }
  RETURN_IF_ERROR(MaybeResizeAndAllocateTensors(batch.batch_size_ub(), batch.sequence_length_ub()));
  const auto& input_map = interpreter_->signature_inputs(names_.method);
  TfLiteTensor* ids = interpreter_->tensor(input_map.at(names_.ids));
  TfLiteTensor* paddings = interpreter_->tensor(input_map.at(names_.paddings));
  RETURN_IF_ERROR(
      CheckTensor(ids, names_.ids, kTfLiteInt32, batch.ids().size(), TensorAccess::kWrite));
  RETURN_IF_ERROR(CheckTensor(paddings, names_.paddings, kTfLiteFloat32, batch.paddings().size(),
                              TensorAccess::kWrite));
  std::copy(batch.ids().begin(), batch.ids().end(), ids->data.i32);
  std::copy(batch.paddings().begin(), batch.paddings().end(), paddings->data.f);
  RET_CHECK(interpreter_->Invoke() == kTfLiteOk);
  return absl::OkStatus();
}

StepDecoder::StepDecoder(const StepNames& names, std::vector<std::string> state_names,
                         const DecoderParams& decoder_params,
                         std::unique_ptr<tflite::FlatBufferModel> step_model,
                         std::unique_ptr<tflite::Interpreter> step_interpreter)
    : names_(names),
      state_names_(std::move(state_names)),
      decoder_params_(decoder_params),
      step_model_(std::move(step_model)),
      step_interpreter_(std::move(step_interpreter)) {
  // Tensors keep their places in the interpreter; only their memory moves.
  const auto& inputs = step_interpreter_->signature_inputs(names_.method);
  const auto& outputs = step_interpreter_->signature_outputs(names_.method);
  for (const std::string& name : state_names_) {
    StateTensors& state = states_.emplace_back();
    state.name = name;
    state.input = step_interpreter_->tensor(inputs.at(name));
    state.output = step_interpreter_->tensor(outputs.at(name));
  }
}

StepDecoder::~StepDecoder() = default;

void StepDecoder::TakeOwnership(absl::string_view file_name,
                                const std::shared_ptr<const FileHandle>& handle) {
  files_[std::string(file_name)] = handle;
}

absl::Status StepDecoder::ResetStates() {
  for (const StateTensors& state : states_) {
    ASSIGN_OR_RETURN(
        const int64_t count,
        CheckedElementCount(state.input, state.name, kTfLiteFloat32, TensorAccess::kWrite));
    if (count > 0) std::memset(state.input->data.raw, 0, count * sizeof(float));
  }
  return absl::OkStatus();
}

absl::Status StepDecoder::Search(const Batch& batch,
                                 const std::function<absl::Status(const SearchShape&)>& prepare,
                                 std::vector<std::vector<DecodedSequence>>* results) {
  const int source_length = batch.sequence_length_ub();
  const int batch_size = batch.batch_size_ub();
  const int max_steps = MaxTargetSteps(decoder_params_, source_length);
  BeamSearchParams beam_params = decoder_params_.beam_search_params();
  beam_params.set_batch_size(batch_size);
  const int num_hyps_per_beam = beam_params.num_hyps_per_beam();
  BeamSearch search;
  RETURN_IF_ERROR(search.Initialize(source_length, max_steps, beam_params));
  // Initialize has checked that this product fits.
  const int rows = num_hyps_per_beam * batch_size;
  RETURN_IF_ERROR(prepare({batch_size, num_hyps_per_beam, source_length, max_steps}));

  const auto& inputs = step_interpreter_->signature_inputs(names_.method);
  const auto& outputs = step_interpreter_->signature_outputs(names_.method);
  std::vector<int> ids(rows, beam_params.start_id());
  std::vector<int> parents(rows, 0);
  const std::vector<bool> terminal_mask(rows, false);
  TfLiteTensor* step_ids = step_interpreter_->tensor(inputs.at(names_.ids));
  const int log_probs_index = outputs.at(names_.log_probs);
  for (int t = 0; t < max_steps; ++t) {
    RETURN_IF_ERROR(CheckTensor(step_ids, names_.ids, kTfLiteInt32, rows, TensorAccess::kWrite));
    std::copy(ids.begin(), ids.end(), step_ids->data.i32);
    RETURN_IF_ERROR(BeforeStep(t));
    RET_CHECK(step_interpreter_->Invoke() == kTfLiteOk);

    // The step graph's outputs are sized as it runs: check them every time.
    ASSIGN_OR_RETURN(const absl::Span<const float> atten_probs,
                     AttentionProbs(rows, source_length));
    ASSIGN_OR_RETURN(const int64_t log_prob_count,
                     CheckedElementCount(step_interpreter_->tensor(log_probs_index),
                                         names_.log_probs, kTfLiteFloat32, TensorAccess::kRead));
    if (rows > 0 && (log_prob_count == 0 || log_prob_count % rows != 0)) {
      return util::InternalErrorBuilder()
             << "Tensor " << names_.log_probs << " has " << log_prob_count
             << " elements, no whole vocabulary for each of " << rows << " " << names_.row;
    }
    const absl::Span<const float> log_probs = AsSpan(*step_interpreter_, log_probs_index);

    ASSIGN_OR_RETURN(const bool done, search.Step(t, batch.sequence_lengths(), terminal_mask,
                                                  log_probs, atten_probs, &ids, &parents));
    if (done) break;
    RETURN_IF_ERROR(AfterStep(t, parents));
  }

  AppendTopHypotheses(search, batch.num_sequences(), results);
  return absl::OkStatus();
}

}  // namespace translating::offline::translator::hybrid
