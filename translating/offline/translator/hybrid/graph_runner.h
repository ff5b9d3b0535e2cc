// What the two runners over TensorFlow Lite graphs (hybrid and transformer)
// share; each derives its encoder, decoder and model from these and keeps
// only what its graphs do differently.
//
// GraphEncoder: an encoder graph that takes a batch-major batch of source
// ids and paddings ({batch, length}); the derived encoder reads its outputs.
// StepDecoder: a step graph run once per target position under a beam
// search, its states kept in its input tensors between steps; the derived
// decoder puts the source side in place and carries the states over.
// GraphModel: the runner, an encoder and a decoder sharing one CPU context,
// one run at a time over batches of the supported sizes. It is created only
// when its graphs take what the parameters promise: start and end ids the
// output layer scores, and sources and target steps their position tables
// cover.
#ifndef TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_GRAPH_RUNNER_H_
#define TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_GRAPH_RUNNER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "absl/types/span.h"
#include "tensorflow/lite/c/common.h"
#include "tensorflow/lite/external_cpu_backend_context.h"
#include "translating/offline/translator/base/mt_model.h"
#include "translating/offline/translator/hybrid/graph_helpers.h"
#include "translating/offline/translator/hybrid/model_files.h"
#include "util/status/ret_check.h"
#include "util/status/status_macros.h"
#include "vantor/device/mt/embedded/batch.h"
#include "vantor/device/mt/embedded/decoded_sequence.h"
#include "vantor/device/mt/embedded/file_handle.h"
#include "vantor/device/mt/embedded/hybrid_model_params.pb.h"

namespace tflite {
class FlatBufferModel;
class Interpreter;
}  // namespace tflite

namespace translating::offline::translator::hybrid {

// The names of an encoder graph's signature and of the two inputs every
// encoder takes.
struct EncoderNames {
  const char* method;
  const char* ids;
  const char* paddings;
  // The kind of model, for the refusal of a time-major batch.
  const char* kind;
};

class GraphEncoder {
 public:
  ~GraphEncoder();
  GraphEncoder(const GraphEncoder&) = delete;
  GraphEncoder& operator=(const GraphEncoder&) = delete;

  // Reshapes the inputs to {batch_size, sequence_length} and allocates,
  // unless they already have that shape.
  absl::Status MaybeResizeAndAllocateTensors(int batch_size, int sequence_length);
  // Keeps `handle` alive as long as the encoder, under `file_name`.
  void TakeOwnership(absl::string_view file_name,
                     const std::shared_ptr<const vantor::device::mt::embedded::FileHandle>& handle);

  // The package file of the graph.
  const std::string& file_name() const { return file_name_; }
  // Its embedding (at the ids input) and position tables.
  const LookupTableRows& lookup_tables() const { return lookup_tables_; }

 protected:
  struct Loaded {
    std::string file_name;
    std::shared_ptr<const vantor::device::mt::embedded::FileHandle> file;
    std::unique_ptr<tflite::FlatBufferModel> model;
    std::unique_ptr<tflite::Interpreter> interpreter;
  };

  // Builds the graph from the file that `model_files` names for
  // `names.method`, with the inference parameters' thread count and
  // options, sharing `context` (may be null; it must outlive the encoder),
  // has `verify` check its signature, applies the delegate and allocates.
  // A failure past finding the file names the file.
  static absl::StatusOr<Loaded> Load(
      const vantor::device::mt::embedded::FileHandleMap& files, const HybridModelParams& params,
      tflite::ExternalCpuBackendContext* context, const EncoderNames& names,
      const std::function<absl::Status(const tflite::Interpreter&)>& verify);
  // Keeps its own reference to the loaded file.
  GraphEncoder(const EncoderNames& names, Loaded loaded);

  // Refuses a time-major batch (INTERNAL), shapes the inputs for `batch`,
  // copies its ids and paddings in and runs the graph.
  absl::Status Invoke(const vantor::device::mt::embedded::Batch& batch)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  tflite::Interpreter& interpreter() { return *interpreter_; }

  absl::Mutex mutex_;

 private:
  const EncoderNames names_;
  const std::string file_name_;
  vantor::device::mt::embedded::FileHandleMap files_;
  std::unique_ptr<tflite::FlatBufferModel> model_;
  std::unique_ptr<tflite::Interpreter> interpreter_;
  LookupTableRows lookup_tables_;
};

// The names of a step graph's signature and of the ids it takes and the
// log-probabilities it gives at every step.
struct StepNames {
  const char* method;
  const char* ids;
  const char* log_probs;
  // What one row of the step graph is, for the refusal of a vocabulary
  // that does not divide among them.
  const char* row;
};

class StepDecoder {
 public:
  virtual ~StepDecoder();
  StepDecoder(const StepDecoder&) = delete;
  StepDecoder& operator=(const StepDecoder&) = delete;

  // Zeroes every state input of the step graph.
  absl::Status ResetStates();
  // Keeps `handle` alive as long as the decoder, under `file_name`.
  void TakeOwnership(absl::string_view file_name,
                     const std::shared_ptr<const vantor::device::mt::embedded::FileHandle>& handle);

  // The step graph, for tests and benchmarks that drive single steps; valid
  // after the derived decoder's ResizeAndAllocateTensors.
  tflite::Interpreter* step_interpreter() { return step_interpreter_.get(); }

  // The package file of the step graph.
  const std::string& step_file_name() const { return step_file_name_; }
  // The step graph's embedding (at the ids input) and position tables.
  const LookupTableRows& lookup_tables() const { return lookup_tables_; }
  // The target pieces the output layer scores: the log-probabilities of one
  // step of one row over zeroed inputs, run here because the graph sizes
  // its outputs only as it runs. Failures name the step graph's file.
  absl::StatusOr<int64_t> MeasureOutputVocabulary();

 protected:
  // A state's tensors in the step graph and, where the derived decoder
  // needs it, its row width.
  struct StateTensors {
    std::string name;
    int width = 0;
    TfLiteTensor* input = nullptr;
    const TfLiteTensor* output = nullptr;
  };
  // The shape of one search, for putting the graphs' inputs in place.
  struct SearchShape {
    int batch_size;
    int num_hyps_per_beam;
    int source_length;
    int max_steps;
  };

  // Every name in `state_names` must be an input and an output of the step
  // signature.
  StepDecoder(const StepNames& names, std::vector<std::string> state_names,
              const DecoderParams& decoder_params,
              std::unique_ptr<tflite::FlatBufferModel> step_model,
              std::unique_ptr<tflite::Interpreter> step_interpreter);

  // Searches target sequences for every slot of `batch` and appends one
  // list of hypotheses (best first) per sequence added to the batch.
  // `prepare` shapes and allocates the graphs for the search and puts the
  // source side and the first states in place; each step then feeds the
  // ids, has BeforeStep add what else the step takes, runs the step graph
  // and, unless the search is done, has AfterStep carry the states over.
  absl::Status Search(
      const vantor::device::mt::embedded::Batch& batch,
      const std::function<absl::Status(const SearchShape&)>& prepare,
      std::vector<std::vector<vantor::device::mt::embedded::DecodedSequence>>* results)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  // Before step `t` runs, after its ids are in place.
  virtual absl::Status BeforeStep(int t) = 0;
  // After a step: the attention probabilities for the search, checked to
  // hold `rows` rows of the source, or none.
  virtual absl::StatusOr<absl::Span<const float>> AttentionProbs(int rows, int source_length) = 0;
  // After step `t`, when the search goes on; `parents` gives each row's
  // parent row.
  virtual absl::Status AfterStep(int t, absl::Span<const int> parents) = 0;
  // Shapes the graphs for one row, a source of one position and one step.
  virtual absl::Status ShapeForOneStep() = 0;

  // Keeps the step graph's file alive as long as the decoder and names it
  // in the decoder's messages.
  void TakeStepGraphFile(const GraphFile& file);
  // The pieces each of `rows` rows of the last step's log-probabilities
  // scores; INTERNAL when they do not divide among the rows.
  absl::StatusOr<int64_t> ScoredPieces(int64_t rows) const;

  const std::vector<std::string>& step_state_names() const { return state_names_; }

  absl::Mutex mutex_;
  // One entry per state name, in the same order.
  std::vector<StateTensors> states_;

 private:
  const StepNames names_;
  const std::vector<std::string> state_names_;
  const DecoderParams decoder_params_;
  std::string step_file_name_;
  vantor::device::mt::embedded::FileHandleMap files_;
  std::unique_ptr<tflite::FlatBufferModel> step_model_;
  std::unique_ptr<tflite::Interpreter> step_interpreter_;
  LookupTableRows lookup_tables_;
};

// OK when graphs of these limits take what `params` promise: the beam
// search's ids are pieces of an output layer of `vocabulary`, the longest
// source fits the encoder's position tables and the most target steps for
// it fit the step graph's. Otherwise INVALID_ARGUMENT naming the graph's
// file, the model settings' file and the values.
absl::Status CheckGraphsServe(const HybridModelParams& params, const GraphEncoder& encoder,
                              const StepDecoder& decoder, int64_t vocabulary);

// `Derived` gives `Encoder`'s output to `Decoder` in
//   static absl::Status Decode(Decoder& decoder, const Batch& batch,
//                              const EncoderOutput& encoded, Results* results);
// and makes this class a friend, which builds it.
template <typename Derived, typename Encoder, typename Decoder>
class GraphModel : public base::MTModel {
 public:
  // From files the caller opened, keyed by the names in `model_files`; the
  // runner keeps its own references, so the map may go afterwards.
  static absl::StatusOr<std::unique_ptr<base::MTModel>> Create(
      const vantor::device::mt::embedded::FileHandleMap& files, const HybridModelParams& params) {
    auto context = std::make_unique<tflite::ExternalCpuBackendContext>();
    ASSIGN_OR_RETURN(std::unique_ptr<Encoder> encoder,
                     Encoder::Create(files, params, context.get()));
    ASSIGN_OR_RETURN(std::unique_ptr<Decoder> decoder,
                     Decoder::Create(files, params, context.get()));
    ASSIGN_OR_RETURN(const int64_t vocabulary, decoder->MeasureOutputVocabulary());
    RETURN_IF_ERROR(CheckGraphsServe(params, *encoder, *decoder, vocabulary));
    const InferenceParams& inference = params.inference_params();
    std::unique_ptr<GraphModel> model(
        new Derived(SortedSizes(inference.batch_sizes()), SortedSizes(inference.sequence_lengths()),
                    std::move(context), std::move(encoder), std::move(decoder)));
    model->output_vocabulary_ = vocabulary;
    return std::unique_ptr<base::MTModel>(std::move(model));
  }
  // From an unpacked package directory (see OpenModelFiles).
  static absl::StatusOr<std::unique_ptr<base::MTModel>> Create(absl::string_view directory,
                                                               const HybridModelParams& params) {
    ASSIGN_OR_RETURN(vantor::device::mt::embedded::FileHandleMap files,
                     OpenModelFiles(directory, params));
    return Create(files, params);
  }

  // True when each supported-size list is empty or holds the value exactly.
  bool IsSupportedBatchAndSeqLen(int batch_size, int sequence_length) const {
    return IsSupportedSize(batch_sizes_, batch_size) &&
           IsSupportedSize(sequence_lengths_, sequence_length);
  }

  // One run at a time; INTERNAL for a batch of unsupported bounds.
  absl::Status Run(
      const vantor::device::mt::embedded::Batch& batch,
      std::vector<std::vector<vantor::device::mt::embedded::DecodedSequence>>* results) override {
    absl::MutexLock lock(&mutex_);
    const int batch_size = batch.batch_size_ub();
    const int sequence_length = batch.sequence_length_ub();
    RET_CHECK(IsSupportedBatchAndSeqLen(batch_size, sequence_length))
        << "Batch size of " << batch_size << " and sequence length of " << sequence_length
        << "is not supported by this model.";
    auto encoded = encoder_->Run(batch);
    if (!encoded.ok()) return encoded.status();
    return Derived::Decode(*decoder_, batch, *encoded, results);
  }

  std::optional<int64_t> InputVocabularySize() const override {
    return encoder_->lookup_tables().ids;
  }
  std::optional<int64_t> OutputVocabularySize() const override { return output_vocabulary_; }

 protected:
  GraphModel(std::vector<int32_t> batch_sizes, std::vector<int32_t> sequence_lengths,
             std::unique_ptr<tflite::ExternalCpuBackendContext> context,
             std::unique_ptr<Encoder> encoder, std::unique_ptr<Decoder> decoder)
      : batch_sizes_(std::move(batch_sizes)),
        sequence_lengths_(std::move(sequence_lengths)),
        context_(std::move(context)),
        encoder_(std::move(encoder)),
        decoder_(std::move(decoder)) {}

 private:
  // Ascending.
  const std::vector<int32_t> batch_sizes_;
  const std::vector<int32_t> sequence_lengths_;
  // Shared by the encoder's and decoder's interpreters, which go first.
  std::unique_ptr<tflite::ExternalCpuBackendContext> context_;
  std::unique_ptr<Encoder> encoder_;
  std::unique_ptr<Decoder> decoder_;
  int64_t output_vocabulary_ = 0;  // set once by Create
  absl::Mutex mutex_;
};

}  // namespace translating::offline::translator::hybrid

#endif  // TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_GRAPH_RUNNER_H_
