/*
 * Loads and runs encoder graphs, drives a step graph through beam search, and compares the limits
 * of both graphs with the model settings. An encoder is loaded, verified and allocated once, then
 * reshaped only when a batch has new bounds. A decoder is first measured with one zeroed step,
 * which gives the vocabulary that CheckGraphsServe needs. Each search then shapes the graphs
 * through its caller's `prepare` and alternates between running the graph and advancing the beam,
 * with virtual hooks supplying what differs between decoders. Tensors are checked for type and
 * size before their raw memory is read or written.
 */
#include "translating/offline/translator/hybrid/graph_runner.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "absl/strings/str_cat.h"
#include "file/package_dir.h"
#include "tensorflow/lite/interpreter.h"
#include "tensorflow/lite/model_builder.h"
#include "translating/offline/translator/hybrid/delegates.h"
#include "translating/offline/translator/hybrid/graph_helpers.h"
#include "util/status/status_builder.h"
#include "vantor/device/mt/embedded/translation_model_spec_check.h"
#include "vantor/device/ops/beam_search.h"

namespace translating::offline::translator::hybrid {

using vantor::device::mt::embedded::Batch;
using vantor::device::mt::embedded::DecodedSequence;
using vantor::device::mt::embedded::FileHandle;
using vantor::device::mt::embedded::FileHandleMap;
using vantor::device::ops::BeamSearch;
using vantor::device::ops::BeamSearchParams;

// The steps depend on their order: the signature is verified before anything relies on its names,
// and the delegate is applied before allocation because it may replace parts of the graph. A
// failure to find the file is returned as it is, since there is no file to name yet.
absl::StatusOr<GraphEncoder::Loaded> GraphEncoder::Load(
    const FileHandleMap& files, const HybridModelParams& params,
    tflite::ExternalCpuBackendContext* context, const EncoderNames& names,
    const std::function<absl::Status(const tflite::Interpreter&)>& verify) {
  const InferenceParams& inference_params = params.inference_params();
  ASSIGN_OR_RETURN(
      const GraphFile file,
      FindGraphFile(files, params, names.method, "Could not find uri corresponding to file "));
  // Gathering the fallible steps in a lambda sends each of their early returns through the single
  // annotation below, which adds the file's name.
  const auto build = [&]() -> absl::StatusOr<Graph> {
    ASSIGN_OR_RETURN(Graph graph, CreateEncoderModelFromBuffer(
                                      inference_params, FileHandleBytes(*file.second), context));
    tflite::Interpreter* interpreter = graph.second.get();
    RETURN_IF_ERROR(verify(*interpreter));
    RETURN_IF_ERROR(ApplyDelegate(interpreter, inference_params));
    RET_CHECK(interpreter->AllocateTensors() == kTfLiteOk)
        << "Could not create allocations for the encoder.";
    return graph;
  };
  ASSIGN_OR_RETURN(Graph graph, file::AnnotatePackageFile(build(), file.first));
  // The file handle travels with the model built over its bytes, so that the constructor can take
  // a reference to it.
  return Loaded{file.first, file.second, std::move(graph.first), std::move(graph.second)};
}

// The name is copied rather than moved, because TakeOwnership still needs it in the body. The
// header declares files_, then model_, then interpreter_; destruction runs in reverse, so the
// interpreter goes before the model and the model before the file's bytes. Keep that order.
GraphEncoder::GraphEncoder(const EncoderNames& names, Loaded loaded)
    : names_(names),
      file_name_(loaded.file_name),
      model_(std::move(loaded.model)),
      interpreter_(std::move(loaded.interpreter)) {
  TakeOwnership(loaded.file_name, loaded.file);
  // Load checked that the signature has the ids input.
  lookup_tables_ = FindLookupTableRows(
      *interpreter_, interpreter_->signature_inputs(names_.method).at(names_.ids));
}

GraphEncoder::~GraphEncoder() = default;

void GraphEncoder::TakeOwnership(absl::string_view file_name,
                                 const std::shared_ptr<const FileHandle>& handle) {
  // A second handle under the same name replaces the first and drops this encoder's reference to
  // it.
  files_[std::string(file_name)] = handle;
}

absl::Status GraphEncoder::MaybeResizeAndAllocateTensors(int batch_size, int sequence_length) {
  const auto& input_map = interpreter_->signature_inputs(names_.method);
  const TfLiteTensor* paddings = interpreter_->tensor(input_map.at(names_.paddings));
  const int shape[] = {batch_size, sequence_length};
  // Paddings can stand for both inputs because they are resized together below to the same shape.
  // After a batch of {4, 20}, another of {4, 20} returns here, while {4, 24} or {2, 20} goes on to
  // resize. The comparison covers the rank as well, so a tensor that is not two-dimensional never
  // matches.
  if (paddings != nullptr && TfLiteIntArrayEqualsArray(paddings->dims, 2, shape)) {
    return absl::OkStatus();
  }
  RET_CHECK(interpreter_->ResizeInputTensor(input_map.at(names_.ids),
                                            {batch_size, sequence_length}) == kTfLiteOk);
  RET_CHECK(interpreter_->ResizeInputTensor(input_map.at(names_.paddings),
                                            {batch_size, sequence_length}) == kTfLiteOk);
  // Resizing leaves the tensors without usable memory for the new shape, so one allocation follows
  // both resizes.
  RET_CHECK(interpreter_->AllocateTensors() == kTfLiteOk);
  return absl::OkStatus();
}

absl::Status GraphEncoder::Invoke(const Batch& batch) {
  // Checked before any reshaping, so a refused batch leaves the graph as it was.
  if (batch.time_major()) {
    return util::InternalErrorBuilder()
           << "The batches should be batch major for " << names_.kind << " models";
  }
  // The batch's upper bounds set the shape, not the sequences it actually holds, so unused slots
  // and padding positions are part of the input too.
  RETURN_IF_ERROR(MaybeResizeAndAllocateTensors(batch.batch_size_ub(), batch.sequence_length_ub()));
  const auto& input_map = interpreter_->signature_inputs(names_.method);
  // The tensors' data is used only after the resize above, which may have moved it.
  TfLiteTensor* ids = interpreter_->tensor(input_map.at(names_.ids));
  TfLiteTensor* paddings = interpreter_->tensor(input_map.at(names_.paddings));
  // The copies below write through raw pointers without bounds of their own. For 2 slots of 17
  // positions, both tensors must have exactly 34 elements of the right type.
  RETURN_IF_ERROR(
      CheckTensor(ids, names_.ids, kTfLiteInt32, batch.ids().size(), TensorAccess::kWrite));
  RETURN_IF_ERROR(CheckTensor(paddings, names_.paddings, kTfLiteFloat32, batch.paddings().size(),
                              TensorAccess::kWrite));
  std::copy(batch.ids().begin(), batch.ids().end(), ids->data.i32);
  std::copy(batch.paddings().begin(), batch.paddings().end(), paddings->data.f);
  RET_CHECK(interpreter_->Invoke() == kTfLiteOk);
  return absl::OkStatus();
}

// Both `at` lookups per state rely on the signature having been verified by the derived decoder.
// The tensor pointers are kept for the decoder's lifetime, but their data pointers must be read
// afresh after each allocation.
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
  lookup_tables_ = FindLookupTableRows(*step_interpreter_, inputs.at(names_.ids));
}

StepDecoder::~StepDecoder() = default;

void StepDecoder::TakeOwnership(absl::string_view file_name,
                                const std::shared_ptr<const FileHandle>& handle) {
  files_[std::string(file_name)] = handle;
}

void StepDecoder::TakeStepGraphFile(const GraphFile& file) {
  // MeasureOutputVocabulary puts this name in its failures, so the file has to be taken before
  // measuring.
  step_file_name_ = file.first;
  TakeOwnership(file.first, file.second);
}

// Runs a real step, because the output's size is known only afterwards. It leaves the step graph
// shaped for that one step, so a search must shape it again, which Search does through `prepare`.
absl::StatusOr<int64_t> StepDecoder::MeasureOutputVocabulary() {
  absl::MutexLock lock(&mutex_);
  const auto measure = [this]() -> absl::StatusOr<int64_t> {
    // Shaping comes first, as the zeroing below needs the inputs' final memory and sizes.
    RETURN_IF_ERROR(ShapeForOneStep());
    // Zeros are an id every embedding has, a first step and empty states.
    for (const auto& [name, index] : step_interpreter_->signature_inputs(names_.method)) {
      TfLiteTensor* input = step_interpreter_->tensor(index);
      // Inputs without memory are passed over, and so are constants: these lie in the model's own
      // data, which must not be written.
      if (input != nullptr && input->data.raw != nullptr && input->bytes > 0 &&
          input->allocation_type != kTfLiteMmapRo) {
        // Clearing bytes works for integer and float inputs alike, since all-zero bits mean 0 in
        // both.
        std::memset(input->data.raw, 0, input->bytes);
      }
    }
    // Comes after the zeroing, so that whatever the hook writes for step 0 is kept.
    RETURN_IF_ERROR(BeforeStep(0));
    if (step_interpreter_->Invoke() != kTfLiteOk) {
      return util::InvalidArgumentErrorBuilder()
             << "The step graph fails one step of one row over zeroed inputs";
    }
    const auto& inputs = step_interpreter_->signature_inputs(names_.method);
    // The row count is read from the ids tensor as shaped, instead of being assumed to be 1.
    ASSIGN_OR_RETURN(const int64_t rows,
                     CheckedElementCount(step_interpreter_->tensor(inputs.at(names_.ids)),
                                         names_.ids, kTfLiteInt32, TensorAccess::kRead));
    return ScoredPieces(rows);
  };
  return file::AnnotatePackageFile(measure(), step_file_name_);
}

absl::StatusOr<int64_t> StepDecoder::ScoredPieces(int64_t rows) const {
  const int index = step_interpreter_->signature_outputs(names_.method).at(names_.log_probs);
  ASSIGN_OR_RETURN(const int64_t count,
                   CheckedElementCount(step_interpreter_->tensor(index), names_.log_probs,
                                       kTfLiteFloat32, TensorAccess::kRead));
  // The order of the tests matters: rows below 1 are refused before the remainder could divide by
  // zero. With 4 rows, 128 elements give 32 pieces each, while 130 leave a remainder of 2 and are
  // refused.
  if (rows < 1 || count == 0 || count % rows != 0) {
    return util::InternalErrorBuilder()
           << "Tensor " << names_.log_probs << " has " << count
           << " elements, no whole vocabulary for each of " << rows << " " << names_.row;
  }
  return count / rows;
}

absl::Status StepDecoder::ResetStates() {
  for (const StateTensors& state : states_) {
    ASSIGN_OR_RETURN(
        const int64_t count,
        CheckedElementCount(state.input, state.name, kTfLiteFloat32, TensorAccess::kWrite));
    // An empty state may have no memory at all, and memset must not be given a null pointer even
    // for zero bytes.
    if (count > 0) std::memset(state.input->data.raw, 0, count * sizeof(float));
  }
  return absl::OkStatus();
}

// Hypotheses are appended only after the loop, so an error in any step returns with `results`
// untouched.
absl::Status StepDecoder::Search(const Batch& batch,
                                 const std::function<absl::Status(const SearchShape&)>& prepare,
                                 std::vector<std::vector<DecodedSequence>>* results) {
  const int source_length = batch.sequence_length_ub();
  const int batch_size = batch.batch_size_ub();
  const int max_steps = MaxTargetSteps(decoder_params_, source_length);
  // A copy, because the batch size changes from search to search while the decoder's own
  // parameters stay fixed.
  BeamSearchParams beam_params = decoder_params_.beam_search_params();
  beam_params.set_batch_size(batch_size);
  const int num_hyps_per_beam = beam_params.num_hyps_per_beam();
  BeamSearch search;
  RETURN_IF_ERROR(search.Initialize(source_length, max_steps, beam_params));
  // Initialize has checked that this product fits.
  const int rows = num_hyps_per_beam * batch_size;
  // Must precede the loop, as it gives the step graph's tensors the shape and memory that the
  // steps write to.
  RETURN_IF_ERROR(prepare({batch_size, num_hyps_per_beam, source_length, max_steps}));

  const auto& inputs = step_interpreter_->signature_inputs(names_.method);
  const auto& outputs = step_interpreter_->signature_outputs(names_.method);
  // Every row begins with the start id; from then on search.Step overwrites the ids with those to
  // feed next.
  std::vector<int> ids(rows, beam_params.start_id());
  std::vector<int> parents(rows, 0);
  const std::vector<bool> terminal_mask(rows, false);
  TfLiteTensor* step_ids = step_interpreter_->tensor(inputs.at(names_.ids));
  const int log_probs_index = outputs.at(names_.log_probs);
  for (int t = 0; t < max_steps; ++t) {
    // Repeated at each step, because the copy below trusts the tensor to have room for exactly
    // `rows` ids.
    RETURN_IF_ERROR(CheckTensor(step_ids, names_.ids, kTfLiteInt32, rows, TensorAccess::kWrite));
    std::copy(ids.begin(), ids.end(), step_ids->data.i32);
    RETURN_IF_ERROR(BeforeStep(t));
    RET_CHECK(step_interpreter_->Invoke() == kTfLiteOk);

    // The step graph's outputs are sized as it runs: check them every time.
    ASSIGN_OR_RETURN(const absl::Span<const float> atten_probs,
                     AttentionProbs(rows, source_length));
    // Only the status matters here. The guard is needed because ScoredPieces refuses zero rows,
    // which would turn an empty batch into an error.
    if (rows > 0) RETURN_IF_ERROR(ScoredPieces(rows).status());
    const absl::Span<const float> log_probs = AsSpan(*step_interpreter_, log_probs_index);

    // Updates `ids` and `parents` in place: the first is fed to the next step, the second tells
    // AfterStep which row each row continues.
    ASSIGN_OR_RETURN(const bool done, search.Step(t, batch.sequence_lengths(), terminal_mask,
                                                  log_probs, atten_probs, &ids, &parents));
    // Leaves before AfterStep, since no further step will read the states.
    if (done) break;
    // Rows can share a parent: with parents {0, 0}, both rows continue row 0, so the state of row
    // 1 is dropped and that of row 0 is used twice.
    RETURN_IF_ERROR(AfterStep(t, parents));
  }

  // Counts the sequences added, not the slots, so unused slots of the batch produce no result.
  AppendTopHypotheses(search, batch.num_sequences(), results);
  return absl::OkStatus();
}

absl::Status CheckGraphsServe(const HybridModelParams& params, const GraphEncoder& encoder,
                              const StepDecoder& decoder, int64_t vocabulary) {
  const DecoderParams& decoding = params.decoder_params();
  RETURN_IF_ERROR(
      vantor::device::mt::embedded::CheckBeamSearchIds(decoding.beam_search_params(), vocabulary));
  const InferenceParams& inference = params.inference_params();
  // A list of sequence lengths takes precedence over the maximum. With lengths {16, 64, 32} and a
  // maximum of 128, the longest source is 64.
  int64_t longest = inference.max_sequence_length();
  if (!inference.sequence_lengths().empty()) {
    longest = *std::max_element(inference.sequence_lengths().begin(),
                                inference.sequence_lengths().end());
  }
  const std::optional<int64_t> source_positions = encoder.lookup_tables().positions;
  // A graph without position tables sets no limit here. The bound is inclusive: with 64 positions,
  // 64 pieces pass and 65 are refused.
  if (source_positions.has_value() && longest > *source_positions) {
    // The message names the graph whose table is too short, while the annotation names the
    // settings file that asks for more.
    return file::AnnotatePackageFile(
        util::InvalidArgumentErrorBuilder()
            << "The model settings allow sources of " << longest
            << " pieces, more than the " << *source_positions << " positions of the graph "
            << file::QuotePackageName(encoder.file_name()),
        vantor::device::mt::embedded::kTranslationModelSpecFile);
  }
  // A fixed length bounds the steps of every source; a ratio, those of the
  // longest.
  int64_t steps = 0;
  // Stays empty for a fixed target length, so the message mentions source lengths only when the
  // steps were derived from them.
  std::string of_sources;
  if (decoding.has_target_seq_len()) {
    steps = decoding.target_seq_len();
  } else if (decoding.has_target_seq_len_ratio() && longest > 0) {
    // Widened to 64 bits before multiplying, so a large ratio and length do not overflow an int. A
    // ratio of 2 with sources of 50 pieces gives 100 steps, too many for a table of 64 positions.
    steps = static_cast<int64_t>(decoding.target_seq_len_ratio()) * longest;
    of_sources = absl::StrCat(" for sources of ", longest, " pieces");
  }
  const std::optional<int64_t> step_positions = decoder.lookup_tables().positions;
  // When the settings give neither a length nor a ratio with a known longest source, `steps` is
  // still 0 and nothing is refused here.
  if (step_positions.has_value() && steps > *step_positions) {
    return file::AnnotatePackageFile(
        util::InvalidArgumentErrorBuilder()
            << "The model settings allow " << steps << " decoder steps" << of_sources
            << ", more than the " << *step_positions << " positions of the graph "
            << file::QuotePackageName(decoder.step_file_name()),
        vantor::device::mt::embedded::kTranslationModelSpecFile);
  }
  return absl::OkStatus();
}

}  // namespace translating::offline::translator::hybrid
