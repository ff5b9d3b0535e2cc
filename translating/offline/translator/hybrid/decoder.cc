/*
 * Decodes encoded source text with two TensorFlow Lite graphs: one runs once per batch to set up,
 * the other advances the hypotheses step by step. Create loads both graphs, checks their
 * signatures and reads the model widths from their tensors. Run passes Prepare to Search as a
 * callback; Prepare sizes both graphs for the batch, runs the first and copies its results into
 * the step graph's inputs. AfterStep then carries the beam states from the step graph's outputs
 * back to its inputs, rearranged by parent. The interpreters and states are reused between calls,
 * so Run holds a lock for the whole search.
 */
#include "translating/offline/translator/hybrid/decoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#include "absl/log/log.h"
#include "absl/strings/match.h"
#include "file/package_dir.h"
#include "tensorflow/lite/interpreter.h"
#include "tensorflow/lite/model_builder.h"
#include "translating/offline/translator/hybrid/graph_helpers.h"
#include "util/status/ret_check.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace translating::offline::translator::hybrid {

using vantor::device::mt::embedded::Batch;
using vantor::device::mt::embedded::DecodedSequence;
using vantor::device::mt::embedded::FileHandleMap;

namespace {

// These strings are lookup keys into the signature maps of the model files and must match them
// exactly. Create checks the required ones up front, because the later lookups use at(), which has
// no way to report a missing name as a status.
constexpr char kInitMethod[] = "decoder_init_0";
constexpr char kInitEncodings[] = "feeds:src_encs:00";
constexpr char kInitPaddings[] = "feeds:src_enc_paddings:00";
constexpr char kInitNumHyps[] = "feeds:num_hyps:00";
constexpr char kStepMethod[] = "decoder_step_0";
constexpr char kSourceContext[] = "atten_init:source_contexts:00";
constexpr char kSourceVecs[] = "atten_init:source_vecs:00";
constexpr char kSourcePaddings[] = "atten_init:source_padding:00";
constexpr char kStepIds[] = "feeds:step_ids:00";
constexpr char kAttenContext[] = "beam_state:atten_context:00";
constexpr char kRnnCState0[] = "beam_state:rnn_state_0_c:00";
constexpr char kAttenProbs[] = "fetches:atten_probs:00";
constexpr char kLogProbs[] = "fetches:log_probs:00";
// Step inputs with this prefix are carried from one step to the next. The attention context and
// the first recurrent cell both match it, so they are handled as states too.
constexpr char kStatePrefix[] = "beam_state";
constexpr StepNames kDecoderStepNames = {kStepMethod, kStepIds, kLogProbs, "hypotheses"};

}  // namespace

absl::StatusOr<std::unique_ptr<Decoder>> Decoder::Create(
    const FileHandleMap& files, const HybridModelParams& params,
    tflite::ExternalCpuBackendContext* context) {
  const InferenceParams& inference_params = params.inference_params();
  const bool batch_major = inference_params.batch_major();

  // One of the two graphs over the file named for `method`, checked to have
  // that signature and by `check`; failures past finding the file name it.
  auto load = [&](const char* method, GraphFile* file,
                  const std::function<absl::Status(const tflite::Interpreter&)>& check)
      -> absl::StatusOr<Graph> {
    ASSIGN_OR_RETURN(*file, FindGraphFile(files, params, method, "Could not find the uri of "));
    const auto build = [&]() -> absl::StatusOr<Graph> {
      ASSIGN_OR_RETURN(Graph graph, CreateModelFromBuffer(
                                        inference_params, FileHandleBytes(*file->second), context));
      RETURN_IF_ERROR(HasSignatureOrError(*graph.second, method));
      // The check also stores what it learns in Create's locals, so the widths and state names are
      // set once load has succeeded.
      RETURN_IF_ERROR(check(*graph.second));
      return graph;
    };
    return file::AnnotatePackageFile(build(), file->first);
  };

  int encoder_model_dim = 0;
  GraphFile init_file;
  ASSIGN_OR_RETURN(Graph init_graph, load(kInitMethod, &init_file,
                                          [&](const tflite::Interpreter& init) -> absl::Status {
    const auto& init_inputs = init.signature_inputs(kInitMethod);
    const auto& init_outputs = init.signature_outputs(kInitMethod);
    RETURN_IF_ERROR(ContainsOrError(init_inputs, kInitEncodings));
    RETURN_IF_ERROR(ContainsOrError(init_inputs, kInitPaddings));
    RETURN_IF_ERROR(ContainsOrError(init_inputs, kInitNumHyps));
    // A batch-major decoder uses the encodings themselves as source contexts, so Prepare reads
    // this output only in the other layout.
    if (!batch_major) {
      RETURN_IF_ERROR(ContainsOrError(init_outputs, kSourceContext));
    }
    // This output is optional: Prepare falls back to the encodings when it is absent, so its
    // absence is logged and not treated as an error.
    if (init_outputs.count(kSourceVecs) == 0) {
      LOG(INFO) << "Using a hybridv2 decoder_init_0 model which does not contain " << kSourceVecs
                << "in its output.";
    }
    RETURN_IF_ERROR(ContainsOrError(init_outputs, kAttenContext));
    const TfLiteTensor* encodings = init.tensor(init_inputs.at(kInitEncodings));
    RET_CHECK(encodings != nullptr && encodings->dims != nullptr);
    {
      const TfLiteIntArray* dims = encodings->dims;
      RET_CHECK(dims->size == 3) << "Encoding output should have dimension of size 3";
    }
    // The width is the last dimension whether batch or source position comes first, so index 2
    // serves both layouts.
    encoder_model_dim = encodings->dims->data[2];
    return absl::OkStatus();
  }));

  std::vector<std::string> state_names;
  int decoder_model_dim = 0;
  GraphFile step_file;
  ASSIGN_OR_RETURN(Graph step_graph, load(kStepMethod, &step_file,
                                          [&](const tflite::Interpreter& step) -> absl::Status {
    const auto& step_inputs = step.signature_inputs(kStepMethod);
    const auto& step_outputs = step.signature_outputs(kStepMethod);
    // The states are gathered from the graph and not from a fixed list, so a model with further
    // recurrent states needs no change here.
    for (const auto& [name, index] : step_inputs) {
      if (absl::StartsWith(name, kStatePrefix)) state_names.push_back(name);
    }
    for (const char* name :
         {kAttenContext, kStepIds, kSourcePaddings, kSourceVecs, kSourceContext, kRnnCState0}) {
      RETURN_IF_ERROR(ContainsOrError(step_inputs, name));
    }
    RETURN_IF_ERROR(ContainsOrError(step_outputs, kAttenProbs));
    RETURN_IF_ERROR(ContainsOrError(step_outputs, kLogProbs));
    // A state must also be an output under the same name, since that is where its value for the
    // next step is read.
    for (const std::string& name : state_names) {
      RETURN_IF_ERROR(ContainsOrError(step_outputs, name));
    }
    const TfLiteTensor* cell = step.tensor(step_inputs.at(kRnnCState0));
    RET_CHECK(cell != nullptr && cell->dims != nullptr);
    {
      const TfLiteIntArray* dims = cell->dims;
      RET_CHECK(dims->size == 2);
    }
    // This one cell supplies the width for every state except the attention context, so the other
    // recurrent states must share it.
    decoder_model_dim = cell->dims->data[1];
    return absl::OkStatus();
  }));

  std::unique_ptr<Decoder> decoder(
      new Decoder(encoder_model_dim, decoder_model_dim, batch_major, std::move(state_names),
                  params.decoder_params(), std::move(init_graph.first), std::move(step_graph.first),
                  std::move(init_graph.second), std::move(step_graph.second)));
  // The graphs were built over the bytes of these file handles, so the handles go to the decoder
  // together with the graphs.
  decoder->TakeOwnership(init_file.first, init_file.second);
  decoder->TakeStepGraphFile(step_file);
  return decoder;
}

Decoder::Decoder(int encoder_model_dim, int decoder_model_dim, bool batch_major,
                 std::vector<std::string> state_names, const DecoderParams& decoder_params,
                 std::unique_ptr<tflite::FlatBufferModel> init_model,
                 std::unique_ptr<tflite::FlatBufferModel> step_model,
                 std::unique_ptr<tflite::Interpreter> init_interpreter,
                 std::unique_ptr<tflite::Interpreter> step_interpreter)
    : StepDecoder(kDecoderStepNames, std::move(state_names), decoder_params, std::move(step_model),
                  std::move(step_interpreter)),
      encoder_model_dim_(encoder_model_dim),
      decoder_model_dim_(decoder_model_dim),
      batch_major_(batch_major),
      init_model_(std::move(init_model)),
      init_interpreter_(std::move(init_interpreter)) {
  // CheckState multiplies this width by the row count. The choice must agree with the one in
  // ResizeAndAllocateTensors, or the element counts would not match the tensors.
  for (StateTensors& state : states_) {
    state.width = state.name == kAttenContext ? encoder_model_dim_ : decoder_model_dim_;
  }
}

Decoder::~Decoder() = default;

// The failure texts name the calls as written here.
// clang-format off
absl::Status Decoder::ResizeAndAllocateTensors(int batch_size, int num_hyps_per_beam,
                                               int source_length) {
  // Each hypothesis of each sequence has its own row: 2 sequences with 4 hypotheses give 8 rows
  // here, in the step ids and in the states. Source tensors are sized per sequence instead, so
  // their batch dimension stays 2.
  const auto& init_input_map = init_interpreter_->signature_inputs(kInitMethod);
  RET_CHECK(init_interpreter_->ResizeInputTensor(init_input_map.at(kInitNumHyps),
                                                 {num_hyps_per_beam * batch_size}) == kTfLiteOk);
  if (batch_major_) {
    RET_CHECK(init_interpreter_->ResizeInputTensor(
                  init_input_map.at(kInitEncodings),
                  {batch_size, source_length, encoder_model_dim_}) == kTfLiteOk);
    RET_CHECK(init_interpreter_->ResizeInputTensor(init_input_map.at(kInitPaddings),
                                                   {batch_size, source_length}) == kTfLiteOk);
  } else {
    RET_CHECK(init_interpreter_->ResizeInputTensor(
                  init_input_map.at(kInitEncodings),
                  {source_length, batch_size, encoder_model_dim_}) == kTfLiteOk);
    RET_CHECK(init_interpreter_->ResizeInputTensor(init_input_map.at(kInitPaddings),
                                                   {source_length, batch_size}) == kTfLiteOk);
  }
  // Allocation must follow the resizes and come before any input is written, because resizing
  // leaves the old tensor buffers unusable.
  RET_CHECK(init_interpreter_->AllocateTensors() == kTfLiteOk);

  const auto& step_input_map = step_interpreter()->signature_inputs(kStepMethod);
  // The source contexts are batch-major in both layouts, unlike the paddings and source vectors
  // below, which follow batch_major_.
  RET_CHECK(step_interpreter()->ResizeInputTensor(
                step_input_map.at(kSourceContext),
                {batch_size, source_length, encoder_model_dim_}) == kTfLiteOk);
  RET_CHECK(step_interpreter()->ResizeInputTensor(step_input_map.at(kStepIds),
                                                 {num_hyps_per_beam * batch_size, 1}) == kTfLiteOk);
  if (batch_major_) {
    RET_CHECK(step_interpreter()->ResizeInputTensor(step_input_map.at(kSourcePaddings),
                                                   {batch_size, source_length}) == kTfLiteOk);
    RET_CHECK(step_interpreter()->ResizeInputTensor(
                  step_input_map.at(kSourceVecs),
                  {batch_size, source_length, decoder_model_dim_}) == kTfLiteOk);
  } else {
    RET_CHECK(step_interpreter()->ResizeInputTensor(step_input_map.at(kSourcePaddings),
                                                   {source_length, batch_size}) == kTfLiteOk);
    RET_CHECK(step_interpreter()->ResizeInputTensor(
                  step_input_map.at(kSourceVecs),
                  {source_length, batch_size, decoder_model_dim_}) == kTfLiteOk);
  }
  for (const std::string& state_name : step_state_names()) {
    const int model_dim = state_name == kAttenContext ? encoder_model_dim_ : decoder_model_dim_;
    RET_CHECK(step_interpreter()->ResizeInputTensor(
                  step_input_map.at(state_name),
                  {num_hyps_per_beam * batch_size, model_dim}) == kTfLiteOk);
  }
  RET_CHECK(step_interpreter()->AllocateTensors() == kTfLiteOk);
  return absl::OkStatus();
}
// clang-format on

absl::Status Decoder::CheckState(const StateTensors& state, size_t rows) const {
  // The product is taken in 64 bits. Input and output must both hold exactly this layout of rows,
  // as ShuffleAndCopyStates addresses them by raw offset.
  const int64_t count = static_cast<int64_t>(rows) * state.width;
  RETURN_IF_ERROR(
      CheckTensor(state.input, state.name, kTfLiteFloat32, count, TensorAccess::kWrite));
  return CheckTensor(state.output, state.name, kTfLiteFloat32, count, TensorAccess::kRead);
}

// Makes row k of each state input a copy of output row parents[k]. With parents {2, 0, 0} and
// width 4, row 0 takes floats 8 to 11, while rows 1 and 2 both take floats 0 to 3. A parent may
// thus be repeated or dropped.
absl::Status Decoder::ShuffleAndCopyStates(absl::Span<const int> parents) {
  const size_t rows = parents.size();
  // The parents are all checked before the first copy, so an index out of range fails without
  // changing any state.
  for (const int parent : parents) {
    RET_CHECK(parent >= 0 && static_cast<size_t>(parent) < rows) << "parent " << parent;
  }
  for (const StateTensors& state : states_) {
    RETURN_IF_ERROR(CheckState(state, rows));
    const size_t width = state.width;
    float* input = state.input->data.f;
    const float* output = state.output->data.f;
    for (size_t k = 0; k < rows; ++k) {
      std::memmove(input + k * width, output + parents[k] * width, width * sizeof(float));
    }
  }
  return absl::OkStatus();
}

absl::Status Decoder::Run(const Batch& batch, const TfLiteTensor& encodings,
                          absl::Span<const float> paddings,
                          std::vector<std::vector<DecodedSequence>>* results) {
  // Held until the search ends, since another call would resize the tensors and overwrite the
  // states in between. Calls on one decoder therefore run one after another.
  absl::MutexLock lock(&mutex_);
  return Search(
      batch, [&](const SearchShape& shape) { return Prepare(shape, encodings, paddings); },
      results);
}

// Brings both graphs to the point where the first step can run. The resize comes first because it
// settles the buffers that the later copies write to, and the init graph must run before its
// outputs are read.
absl::Status Decoder::Prepare(const SearchShape& shape, const TfLiteTensor& encodings,
                              absl::Span<const float> paddings) {
  RETURN_IF_ERROR(
      ResizeAndAllocateTensors(shape.batch_size, shape.num_hyps_per_beam, shape.source_length));

  const auto& init_inputs = init_interpreter_->signature_inputs(kInitMethod);
  const auto& init_outputs = init_interpreter_->signature_outputs(kInitMethod);
  RETURN_IF_ERROR(CopyTensor(encodings, init_interpreter_->tensor(init_inputs.at(kInitEncodings))));
  RETURN_IF_ERROR(CopyFloats(paddings, init_interpreter_->tensor(init_inputs.at(kInitPaddings)),
                             kInitPaddings));
  RET_CHECK(init_interpreter_->Invoke() == kTfLiteOk);

  // The attention context is itself one of the states, but starts from the init graph's output. It
  // is therefore copied in after the reset, not before.
  RETURN_IF_ERROR(ResetStates());
  const auto& step_inputs = step_interpreter()->signature_inputs(kStepMethod);
  auto init_output = [&](const char* name) -> const TfLiteTensor* {
    return init_interpreter_->tensor(init_outputs.at(name));
  };
  auto step_input = [&](const char* name) {
    return step_interpreter()->tensor(step_inputs.at(name));
  };
  const TfLiteTensor* contexts = batch_major_ ? &encodings : init_output(kSourceContext);
  // The fallback copies encodings of the encoder's width into a tensor sized with the decoder's
  // width, so the element counts agree only where the two widths are equal.
  const TfLiteTensor* vecs =
      init_outputs.count(kSourceVecs) > 0 ? init_output(kSourceVecs) : &encodings;
  RET_CHECK(contexts != nullptr && vecs != nullptr);
  RETURN_IF_ERROR(CopyTensor(*contexts, step_input(kSourceContext)));
  RETURN_IF_ERROR(CopyTensor(*vecs, step_input(kSourceVecs)));
  const TfLiteTensor* first_context = init_output(kAttenContext);
  RET_CHECK(first_context != nullptr);
  RETURN_IF_ERROR(CopyTensor(*first_context, step_input(kAttenContext)));
  // The step graph gets its own copy of the paddings, the same values in the same layout as the
  // init graph received.
  return CopyFloats(paddings, step_input(kSourcePaddings), kSourcePaddings);
}

// Nothing is left to do here: Prepare fills the states for the first step, and AfterStep for the
// later ones.
absl::Status Decoder::BeforeStep(int /*t*/) { return absl::OkStatus(); }

// Expects one probability per hypothesis row and source position, so 8 rows over 5 positions need
// 40 floats. The span refers to the step graph's output tensor and must be used before the next
// step overwrites it.
absl::StatusOr<absl::Span<const float>> Decoder::AttentionProbs(int rows, int source_length) {
  const int index = step_interpreter()->signature_outputs(kStepMethod).at(kAttenProbs);
  RETURN_IF_ERROR(CheckTensor(step_interpreter()->tensor(index), kAttenProbs, kTfLiteFloat32,
                              static_cast<int64_t>(rows) * source_length, TensorAccess::kRead));
  return AsSpan(*step_interpreter(), index);
}

// Must run before the next step, which would otherwise read the old states and then replace the
// outputs still to be copied.
absl::Status Decoder::AfterStep(int /*t*/, absl::Span<const int> parents) {
  return ShuffleAndCopyStates(parents);
}

// The smallest non-empty shape: one sequence, one hypothesis and one source position, applied to
// both graphs.
absl::Status Decoder::ShapeForOneStep() { return ResizeAndAllocateTensors(1, 1, 1); }

}  // namespace translating::offline::translator::hybrid
