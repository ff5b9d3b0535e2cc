/*
 * Builds the step graph's decoder and supplies the hooks through which the StepDecoder search
 * drives it. Creation checks the signature and reads the cache width before any tensor is resized.
 * Run then holds the mutex while Search works. Prepare sizes the graph and loads the encoder's
 * tensors, BeforeStep writes the position, and AfterStep carries the new cache slot over to the
 * inputs. The interpreter's tensors are the state these methods share, so their order matters:
 * resizing comes before filling, and a step's outputs are copied back before the next step
 * overwrites them.
 */
#include "translating/offline/translator/transformer/decoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "file/package_dir.h"
#include "tensorflow/lite/interpreter.h"
#include "tensorflow/lite/model_builder.h"
#include "translating/offline/translator/hybrid/graph_helpers.h"
#include "util/status/ret_check.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/mt/embedded/translation_model_spec_check.h"

namespace translating::offline::translator::transformer {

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
// This is kSelfKeyPrefix with index 0. The two must change together, or the width would be looked
// up under a name the graph does not use.
constexpr char kFirstKey[] = "k_0";

constexpr hybrid::StepNames kDecoderStepNames = {kStepMethod, kStepIds, kLogProbs, "rows"};

}  // namespace

using hybrid::CheckedElementCount;
using hybrid::CheckTensor;
using hybrid::TensorAccess;
using vantor::device::mt::embedded::Batch;
using vantor::device::mt::embedded::DecodedSequence;
using vantor::device::mt::embedded::FileHandleMap;

absl::StatusOr<std::unique_ptr<Decoder>> Decoder::Create(
    const FileHandleMap& files, const hybrid::HybridModelParams& params,
    tflite::ExternalCpuBackendContext* context) {
  // The step input "inputs" and the caches have one row per batch slot, and
  // rows are never reordered: a wider beam would overrun them.
  const int num_hyps_per_beam = params.decoder_params().beam_search_params().num_hyps_per_beam();
  if (num_hyps_per_beam != 1) {
    // A wrong beam width is a setting of the model spec, so the error names the spec file;
    // failures in the graph itself are annotated below with the graph's own file.
    return file::AnnotatePackageFile(
        util::InvalidArgumentErrorBuilder()
            << "Transformer models decode one hypothesis per batch row; num_hyps_per_beam is "
            << num_hyps_per_beam << ", not 1",
        vantor::device::mt::embedded::kTranslationModelSpecFile);
  }
  ASSIGN_OR_RETURN(const hybrid::GraphFile file,
                   hybrid::FindGraphFile(files, params, kStepMethod, "Could not find the uri of "));
  return file::AnnotatePackageFile(CreateFromFile(file, params, context), file.first);
}

absl::StatusOr<std::unique_ptr<Decoder>> Decoder::CreateFromFile(
    const hybrid::GraphFile& file, const hybrid::HybridModelParams& params,
    tflite::ExternalCpuBackendContext* context) {
  ASSIGN_OR_RETURN(hybrid::Graph graph,
                   hybrid::CreateModelFromBuffer(params.inference_params(),
                                                 hybrid::FileHandleBytes(*file.second), context));
  tflite::Interpreter* interpreter = graph.second.get();
  // Allocating with the sizes stored in the model makes a graph that cannot be prepared fail at
  // creation instead of in the first Run.
  RET_CHECK(interpreter->AllocateTensors() == kTfLiteOk)
      << "Could not allocate tensors for the tflite model.";

  // TFLite returns an empty map for an unknown signature, so reading the maps ahead of the
  // signature check is harmless. The references point into the interpreter, which moves into the
  // decoder below without changing its address.
  const auto& inputs = interpreter->signature_inputs(kStepMethod);
  const auto& outputs = interpreter->signature_outputs(kStepMethod);
  std::vector<std::string> cross_names =
      hybrid::PairedNames(inputs, kStepCrossKeyPrefix, kStepCrossValuePrefix);
  std::vector<std::string> state_names =
      hybrid::PairedNames(inputs, kSelfKeyPrefix, kSelfValuePrefix);

  RETURN_IF_ERROR(hybrid::HasSignatureOrError(*interpreter, kStepMethod));
  for (const char* name : {kStepIds, kTimeStep, kStepPaddings}) {
    RETURN_IF_ERROR(hybrid::ContainsOrError(inputs, name));
  }
  // CopyStates reads each cache from an output of the same name, so an input alone is not enough.
  // The cross-attention names need no such check because the graph only reads them.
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
  // The dimensions are {batch, slots, width}, so a stored shape of {1, 1, 3} gives 3.
  // ResizeAndAllocateTensors applies this one width to every cache and every cross-attention
  // input. It is read here, before the graph is moved into the decoder.
  const int model_dim = key->dims->data[2];

  // The constructor is private, which std::make_unique cannot reach.
  std::unique_ptr<Decoder> decoder(new Decoder(model_dim, std::move(state_names),
                                               std::move(cross_names), params.decoder_params(),
                                               std::move(graph.first), std::move(graph.second)));
  decoder->TakeStepGraphFile(file);
  return decoder;
}

Decoder::Decoder(int model_dim, std::vector<std::string> state_names,
                 std::vector<std::string> cross_names, const hybrid::DecoderParams& decoder_params,
                 std::unique_ptr<tflite::FlatBufferModel> model,
                 std::unique_ptr<tflite::Interpreter> step_interpreter)
    : StepDecoder(kDecoderStepNames, std::move(state_names), decoder_params, std::move(model),
                  std::move(step_interpreter)),
      model_dim_(model_dim),
      cross_names_(std::move(cross_names)) {}

Decoder::~Decoder() = default;

// Caches get one slot per target step and cross-attention inputs one per source position. With 2
// rows, a source length of 5, 4 steps and width 3, a cache holds 2 * 4 * 3 = 24 floats and a
// cross-attention input 2 * 5 * 3 = 30. The "time_step" input keeps its size, since all rows share
// one position. The at() lookups rely on the name checks made at creation.
absl::Status Decoder::ResizeAndAllocateTensors(int batch_size, int source_length,
                                               int max_steps) {
  const auto& inputs = step_interpreter()->signature_inputs(kStepMethod);
  for (const std::string& name : state_names()) {
    RET_CHECK(step_interpreter()->ResizeInputTensor(
                  inputs.at(name), {batch_size, max_steps, model_dim_}) == kTfLiteOk)
        << name;
  }
  for (const std::string& name : cross_names_) {
    RET_CHECK(step_interpreter()->ResizeInputTensor(
                  inputs.at(name), {batch_size, source_length, model_dim_}) == kTfLiteOk)
        << name;
  }
  RET_CHECK(step_interpreter()->ResizeInputTensor(inputs.at(kStepIds), {batch_size}) == kTfLiteOk);
  RET_CHECK(step_interpreter()->ResizeInputTensor(inputs.at(kStepPaddings),
                                                  {batch_size, source_length}) == kTfLiteOk);
  // Resized tensors have no usable memory until this call, and earlier contents cannot be counted
  // on afterwards, so callers fill the inputs only once it has succeeded.
  RET_CHECK(step_interpreter()->AllocateTensors() == kTfLiteOk);
  return absl::OkStatus();
}

// Rows lie one after another, each with all its slots, so a step's values are not contiguous
// across rows and need one copy per row. With 2 rows, 4 slots, width 3 and step 2, the offsets are
// (0 * 4 + 2) * 3 = 6 and (1 * 4 + 2) * 3 = 18, which copies floats 6 to 8 and 18 to 20.
absl::Status Decoder::CopyStates(int time_step) {
  for (const StateTensors& state : states_) {
    const TfLiteIntArray* dims = state.input->dims;
    RET_CHECK(dims != nullptr && dims->size == 3) << state.name;
    // The same offset and element count serve both tensors, so their shapes must agree exactly.
    RET_CHECK(state.output->dims != nullptr && TfLiteIntArrayEqual(dims, state.output->dims))
        << state.name << ": the output cache has another shape than the input";
    // The 64-bit type keeps the products below from overflowing int.
    const int64_t rows = dims->data[0];
    const int64_t slots = dims->data[1];
    const int64_t width = dims->data[2];
    // Slots count from 0, so a step equal to the slot count is already outside. For the last row
    // it would point past the end of the tensor.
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

// The check runs one way: each given tensor needs an input, but an input without a given tensor
// passes and Prepare leaves it unwritten. Two keys for a graph with one layer fail on "cross_k_1".
// Prepare depends on this check, because it looks the same names up with at().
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
  // Held until Search returns, because runs share one interpreter and its caches. absl::Mutex is
  // not reentrant, so the hooks must not lock it again.
  absl::MutexLock lock(&mutex_);
  RETURN_IF_ERROR(CheckCrossInputs(cross_keys.size(), cross_values.size()));
  // The callback captures the arguments by reference, so it may be used only while this call is
  // running.
  return Search(
      batch,
      [&](const SearchShape& shape) { return Prepare(shape, cross_keys, cross_values, paddings); },
      results);
}

absl::Status Decoder::Prepare(const SearchShape& shape,
                              const std::vector<const TfLiteTensor*>& cross_keys,
                              const std::vector<const TfLiteTensor*>& cross_values,
                              absl::Span<const float> paddings) {
  // Creation made sure of one hypothesis per row.
  RETURN_IF_ERROR(ResizeAndAllocateTensors(shape.batch_size, shape.source_length, shape.max_steps));
  // Zeroing keeps the previous batch's keys and values out of this one. It has to follow the
  // allocation, which may move or replace the cache memory.
  RETURN_IF_ERROR(ResetStates());

  const auto& inputs = step_interpreter()->signature_inputs(kStepMethod);
  for (const auto& [prefix, tensors] :
       {std::pair<const char*, const std::vector<const TfLiteTensor*>*>{kStepCrossKeyPrefix,
                                                                         &cross_keys},
        std::pair<const char*, const std::vector<const TfLiteTensor*>*>{kStepCrossValuePrefix,
                                                                         &cross_values}}) {
    // The position in the vector is the layer index in the name: element 1 of cross_values goes to
    // "cross_v_1". The vectors must therefore be in layer order.
    for (size_t i = 0; i < tensors->size(); ++i) {
      RET_CHECK((*tensors)[i] != nullptr) << prefix << i;
      RETURN_IF_ERROR(hybrid::CopyTensor(
          *(*tensors)[i], step_interpreter()->tensor(inputs.at(absl::StrCat(prefix, i)))));
    }
  }
  return hybrid::CopyFloats(paddings, step_interpreter()->tensor(inputs.at(kStepPaddings)),
                            kStepPaddings);
}

absl::Status Decoder::BeforeStep(int t) {
  TfLiteTensor* time_step =
      step_interpreter()->tensor(step_interpreter()->signature_inputs(kStepMethod).at(kTimeStep));
  // The type is checked before data.i32 is used, since writing an integer into a float tensor
  // would leave a meaningless position.
  ASSIGN_OR_RETURN(const int64_t time_step_count,
                   CheckedElementCount(time_step, kTimeStep, kTfLiteInt32, TensorAccess::kWrite));
  RET_CHECK(time_step_count >= 1) << "Tensor " << kTimeStep << " has no element";
  time_step->data.i32[0] = t;
  return absl::OkStatus();
}

absl::StatusOr<absl::Span<const float>> Decoder::AttentionProbs(int /*rows*/,
                                                                int /*source_length*/) {
  // The empty span stands for no attention, so both arguments are ignored.
  return absl::Span<const float>();
}

// The parents can be ignored because Create admits one hypothesis per row: a row can only continue
// itself, and its cache never has to move to another row.
absl::Status Decoder::AfterStep(int t, absl::Span<const int> /*parents*/) { return CopyStates(t); }

// One row, one source position and one cache slot are the smallest shape in which a step still has
// a slot to write, namely slot 0.
absl::Status Decoder::ShapeForOneStep() { return ResizeAndAllocateTensors(1, 1, 1); }

}  // namespace translating::offline::translator::transformer
