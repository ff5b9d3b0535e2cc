/*
 * Turns a batch's encodings into scored target sequences by beam search. Loading fills three
 * sessions and refuses models whose edges or ids do not fit the search. A run writes encodings and
 * paddings into the initial pipeline, then loops: ids into the feed, recorded commands executed,
 * scores and attention read back, search advanced. The ids and parents the search returns drive
 * the next pass, so the order inside the loop is fixed. Sessions and recorded commands outlive a
 * run and are shared between runs under one mutex.
 */
#include "vantor/device/mt/embedded/decoder.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "absl/log/log.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/ir/command_encoder.h"
#include "vantor/device/inference/driver/device_executable_set.h"
#include "vantor/device/mt/embedded/translation_model_spec_check.h"
#include "vantor/device/ops/beam_search.h"

namespace vantor {
namespace device {
namespace mt {
namespace embedded {

using inference::CommandEncoder;
using inference::ExecutableStateEdge;
using inference::Shape;
using inference::Tensor;
using inference::TensorAttr;
using inference::TensorRef;
using ops::BeamSearch;

// Load runs before the caller sees the decoder, so one that is handed out has its sessions loaded
// and checked. On failure the caller gets the status alone and the object is destroyed here.
absl::StatusOr<std::unique_ptr<Decoder>> Decoder::Create(
    std::shared_ptr<inference::Scheduler> scheduler, TranslationModelSpec spec,
    absl::string_view base_dir) {
  std::unique_ptr<Decoder> decoder(new Decoder(std::move(scheduler), std::move(spec), base_dir));
  RETURN_IF_ERROR(decoder->Load());
  return decoder;
}

absl::StatusOr<std::unique_ptr<Decoder>> Decoder::Create(
    std::shared_ptr<inference::Scheduler> scheduler, TranslationModelSpec spec,
    const FileHandleMap& files) {
  std::unique_ptr<Decoder> decoder(
      new Decoder(std::move(scheduler), std::move(spec), files, "decoder_"));
  RETURN_IF_ERROR(decoder->Load());
  return decoder;
}

Decoder::~Decoder() = default;

// Multiplies as int. CheckPipelines forms the same product in 64 bits and refuses one beyond int,
// so Load calls this after that check.
int Decoder::num_hyps() const {
  const ops::BeamSearchParams& params = spec_.model_params().beam_search_params();
  return params.batch_size() * params.num_hyps_per_beam();
}

absl::Status Decoder::Load() {
  absl::MutexLock lock(&mutex_);
  if (!files_.empty()) LOG(INFO) << "Creating decoder";
  inference::PipelineSessionTargets targets = {{"decoder_init_0", &init_},
                                               {"decoder_step_embed_ids_0", &step_embedding_},
                                               {"decoder_step_0", &step_}};
  RETURN_IF_ERROR(LoadSessions(&targets));
  RETURN_IF_ERROR(CheckPipelines());
  ASSIGN_OR_RETURN(const inference::Tensor* log_probs, step_->LookupFetch("log_probs"));
  // The check above made sure the count divides evenly. With 2 beams of 4 hypotheses and 256000
  // values, 256000 / 8 gives 32000 target pieces.
  output_vocabulary_size_ = static_cast<int64_t>(log_probs->element_count()) / num_hyps();
  return absl::OkStatus();
}

absl::Status Decoder::CheckPipelines() const {
  const TranslationModelParams& params = spec_.model_params();
  const ops::BeamSearchParams& beam = params.beam_search_params();
  // The initial state has max_batch_size rows and the batch as many
  // lengths: the search must run that many beams.
  if (beam.batch_size() != params.max_batch_size()) {
    return util::InvalidArgumentErrorBuilder()
           << "The beam search's batch_size " << beam.batch_size()
           << " differs from max_batch_size " << params.max_batch_size();
  }
  if (beam.num_hyps_per_beam() < 1) {
    return util::InvalidArgumentErrorBuilder()
           << "The beam search needs num_hyps_per_beam of at least 1, not "
           << beam.num_hyps_per_beam();
  }
  // Widened before multiplying: 65536 beams of 65536 hypotheses are 4294967296, which an int
  // cannot hold. The cast to int for the shape of "step_ids" and num_hyps() rely on this bound.
  const int64_t h = static_cast<int64_t>(beam.batch_size()) * beam.num_hyps_per_beam();
  if (h > std::numeric_limits<int>::max()) {
    return util::InvalidArgumentErrorBuilder()
           << "The beam search tracks " << h << " hypotheses, more than an int counts";
  }
  // Kept in 64 bits so that the products with the batch size and with h are not formed as int.
  const int64_t positions = params.max_sequence_length();
  const int64_t rows = positions * params.max_batch_size();
  RETURN_IF_ERROR(CheckEdge(*step_embedding_, EdgeKind::kFeed, "step_ids",
                            inference::DataType::kInt32, Shape({static_cast<int>(h), 1})));
  // The embeddings move over whole, cast when the types differ.
  ASSIGN_OR_RETURN(const Tensor* embs, step_embedding_->LookupFetch("embs"));
  ASSIGN_OR_RETURN(const Tensor* step_embs, step_->LookupFeed("embs"));
  if (step_embs->attributes().shape != embs->attributes().shape) {
    return util::InvalidArgumentErrorBuilder()
           << "Pipeline '" << step_->name() << "' edge 'embs' must be "
           << embs->attributes().shape.DebugString() << " as '" << step_embedding_->name()
           << "' gives it, not " << step_embs->attributes().shape.DebugString();
  }
  // Has to come before the vocabulary is derived below: that division needs a whole number of
  // scores per hypothesis.
  RETURN_IF_ERROR(CheckEdgeValues(*step_, EdgeKind::kFetch, "log_probs", h));
  // Each hypothesis's row of log_probs is the output layer: one score per
  // target piece. The search feeds and ends on ids of that vocabulary.
  ASSIGN_OR_RETURN(const Tensor* log_probs, step_->LookupFetch("log_probs"));
  const int64_t vocabulary = static_cast<int64_t>(log_probs->element_count()) / h;
  RETURN_IF_ERROR(CheckBeamSearchIds(beam, vocabulary));
  // Each step embeds the ids the search chose: a piece the output layer
  // scores without a row there would fail the sentence that chose it.
  const std::optional<int64_t> step_rows =
      step_embedding_->executable_set()->InputTableRows("step_ids");
  // Without a known row count the check is skipped. A table of 31000 rows against 32000 scored
  // pieces is refused; a table with more rows than pieces passes.
  if (step_rows.has_value() && *step_rows < vocabulary) {
    return util::InvalidArgumentErrorBuilder()
           << "Pipeline '" << step_embedding_->name() << "' has " << *step_rows
           << " rows for target ids, fewer than the " << vocabulary
           << " pieces the output layer scores";
  }
  RETURN_IF_ERROR(CheckEdgeCount(*step_, EdgeKind::kFetch, "atten_probs", h * positions));
  RETURN_IF_ERROR(CheckEdgeValues(*init_, EdgeKind::kFeed, "src_enc", rows));
  RETURN_IF_ERROR(CheckEdgeCount(*init_, EdgeKind::kFeed, "src_enc_padding", rows));
  return absl::OkStatus();
}

absl::Status Decoder::Run(const Batch& batch, const Tensor& encodings,
                          std::vector<std::vector<DecodedSequence>>* results) {
  // Returns ahead of the clear below, so an empty batch keeps what an earlier run put into
  // `results`.
  if (batch.num_sequences() == 0 || batch.max_length() == 0) return absl::OkStatus();
  RETURN_IF_ERROR(CheckBatchSize(batch));
  const TranslationModelParams& params = spec_.model_params();
  // The search's attention rows are max_sequence_length wide.
  if (batch.sequence_length_ub() != params.max_sequence_length()) {
    return util::InvalidArgumentErrorBuilder()
           << "Sequence length bound does not match: " << batch.sequence_length_ub()
           << " in batch but " << params.max_sequence_length() << " in model.";
  }
  // From here `results` stays empty until the last loop: the lists are built aside, so an error in
  // the middle of the search leaves no partial output.
  results->clear();
  absl::MutexLock lock(&mutex_);
  const ops::BeamSearchParams& beam = params.beam_search_params();
  const int h = num_hyps();
  // Widened before multiplying, so that the range check below sees the real product. A longest
  // source of 20 positions and a ratio of 2 allow 40 steps.
  const int64_t steps =
      static_cast<int64_t>(batch.max_length()) * params.decoder_params().target_seq_len_ratio();
  if (steps > std::numeric_limits<int>::max()) {
    return util::InvalidArgumentErrorBuilder()
           << "target_seq_len_ratio " << params.decoder_params().target_seq_len_ratio()
           << " allows " << steps << " steps, more than an int counts";
  }
  const int max_steps = static_cast<int>(steps);
  BeamSearch search;
  RETURN_IF_ERROR(search.Initialize(params.max_sequence_length(), max_steps, beam));

  std::vector<int> step_ids(h, beam.start_id());
  std::vector<int> parents(h);
  // The initial state has one row per sequence, and hypothesis j starts from sequence j %
  // batch_size: 2 sequences with 3 hypotheses each give 0, 1, 0, 1, 0, 1. After the first step the
  // state has a row per hypothesis, and the parents index those rows instead.
  for (int j = 0; j < h; ++j) parents[j] = j % beam.batch_size();

  RETURN_IF_ERROR(init_->WriteFeedTensor("src_enc", encodings));
  ASSIGN_OR_RETURN(Tensor * padding, init_->LookupFeed("src_enc_padding"));
  RETURN_IF_ERROR(padding->WriteQuantized(batch.paddings()));

  ASSIGN_OR_RETURN(const Tensor* log_probs_fetch, step_->LookupFetch("log_probs"));
  ASSIGN_OR_RETURN(const Tensor* atten_probs_fetch, step_->LookupFetch("atten_probs"));
  // Each state row continues the hypothesis the search chose for it.
  const auto follow_parents = [&parents](CommandEncoder* e, const ExecutableStateEdge&,
                                         const Tensor& source,
                                         Tensor* destination) -> absl::Status {
    // The gather uses the values `parents` has while commands are being recorded: {1, 1} makes
    // both rows continue row 1. Capturing by reference lets one function serve all recordings of
    // this run, but commands already recorded do not see later changes.
    ASSIGN_OR_RETURN(TensorRef state, e->Load(source));
    ASSIGN_OR_RETURN(TensorRef rows, e->Gather(state, parents, 0));
    return e->Store(rows, *destination);
  };
  const std::vector<bool> terminal_mask(h, false);
  ASSIGN_OR_RETURN(const Tensor* step_ids_feed, step_embedding_->LookupFeed("step_ids"));
  std::vector<float> log_probs, atten_probs;
  for (int step = 0; step < max_steps; ++step) {
    // The ids are the step's only input that is not already in a feed or a
    // fetch: the recorded commands stay the same while the parents do.
    RETURN_IF_ERROR(step_ids_feed->buffer()->WriteData(0, step_ids.data(),
                                                       step_ids.size() * sizeof(int)));
    if (step == 0) {
      // The first step follows the initial state in one command buffer;
      // its parents are always the same.
      if (first_step_ == nullptr) {
        // The order matters: the initial pipeline must have run before its state is copied into
        // the step session, and the step then gathers from that copy. Later runs replay these
        // commands with new feed contents.
        auto encoder = std::make_unique<CommandEncoder>();
        RETURN_IF_ERROR(init_->EncodeRun(encoder.get()));
        RETURN_IF_ERROR(step_->EncodeBeginWithStateCopy(encoder.get(), *init_));
        RETURN_IF_ERROR(EncodeStep(encoder.get(), follow_parents));
        ASSIGN_OR_RETURN(first_step_, scheduler_->Prepare(std::move(encoder)));
      }
      RETURN_IF_ERROR(scheduler_->Execute(*first_step_));
    } else {
      // Parents that repeat from one step to the next, such as {0, 1} twice, replay the kept
      // commands; a change to {1, 1} needs a new recording, since the old one would continue the
      // wrong hypotheses.
      if (next_step_ == nullptr || next_step_parents_ != parents) {
        // Dropped before recording: if encoding or Prepare fails, the null pointer forces a new
        // recording next time, whatever `next_step_parents_` still holds.
        next_step_.reset();
        auto encoder = std::make_unique<CommandEncoder>();
        RETURN_IF_ERROR(EncodeStep(encoder.get(), follow_parents));
        ASSIGN_OR_RETURN(next_step_, scheduler_->Prepare(std::move(encoder)));
        next_step_parents_ = parents;
      }
      RETURN_IF_ERROR(scheduler_->Execute(*next_step_));
    }
    RETURN_IF_ERROR(log_probs_fetch->ReadDequantized(&log_probs, 0));
    RETURN_IF_ERROR(atten_probs_fetch->ReadDequantized(&atten_probs, 0));
    // Overwrites `step_ids` and `parents` in place. The next pass writes the ids into the feed and
    // compares the parents with those of the kept commands.
    ASSIGN_OR_RETURN(const bool done,
                     search.Step(step, batch.sequence_lengths(), terminal_mask, log_probs,
                                 atten_probs, &step_ids, &parents));
    if (done) break;
  }
  // Recorded apart from the steps and anew in each run, because the number of steps is not known
  // until the search stops.
  auto encoder = std::make_unique<CommandEncoder>();
  RETURN_IF_ERROR(step_->EncodeEnd(encoder.get()));
  RETURN_IF_ERROR(scheduler_->Execute(std::move(encoder)));

  const std::vector<std::vector<BeamSearch::Hypothesis>> top = search.GetTopHypotheses();
  // Sized by the sequences added, not by max_batch_size, so the beams of unused batch places give
  // no lists.
  std::vector<std::vector<DecodedSequence>> lists(batch.num_sequences());
  for (int j = 0; j < batch.num_sequences(); ++j) {
    for (const BeamSearch::Hypothesis& hypothesis : top[j]) {
      DecodedSequence& sequence = lists[j].emplace_back();
      sequence.score = hypothesis.normalized_score;
      sequence.ids = hypothesis.seq_ids;
      sequence.atten_probs = hypothesis.atten_probs;
      if (params.keep_source_order()) continue;
      // The batch holds the source reversed but for its last id.
      for (std::vector<float>& row : sequence.atten_probs) {
        // Puts the attention back into source order with the last entry left in place: [0.1, 0.2,
        // 0.3, 0.4] becomes [0.3, 0.2, 0.1, 0.4]. The size test also keeps end() - 1 from being
        // formed on an empty row.
        if (row.size() > 1) std::reverse(row.begin(), row.end() - 1);
      }
    }
  }
  for (std::vector<DecodedSequence>& list : lists) results->push_back(std::move(list));
  return absl::OkStatus();
}

// Only records; nothing runs here. The embeddings must be computed before they are copied into the
// step's feed, and copied before the step reads them. The ids are not part of the commands, so Run
// writes them before it executes.
absl::Status Decoder::EncodeStep(CommandEncoder* encoder,
                                 const inference::InferenceSessionEncoder::StateEdgeCopyFunction&
                                     follow_parents) {
  ASSIGN_OR_RETURN(const Tensor* embs, step_embedding_->LookupFetch("embs"));
  RETURN_IF_ERROR(step_embedding_->EncodeRun(encoder));
  RETURN_IF_ERROR(step_->EncodeWriteFeedTensor(encoder, "embs", *embs));
  return step_->EncodeStep(encoder, follow_parents);
}

absl::StatusOr<TensorAttr> Decoder::DescribeProjectedEncodingsTensor() {
  absl::MutexLock lock(&mutex_);
  ASSIGN_OR_RETURN(const Tensor* feed, init_->LookupFeed("src_enc"));
  return feed->attributes();
}

absl::StatusOr<std::unique_ptr<Tensor>> Decoder::CreateProjectedEncodingsTensor(
    absl::Span<const float> values) {
  absl::MutexLock lock(&mutex_);
  ASSIGN_OR_RETURN(const Tensor* feed, init_->LookupFeed("src_enc"));
  // Takes the attributes from the feed itself, so the tensor has the shape and type Run writes
  // into "src_enc"; the values are converted to that type on writing.
  ASSIGN_OR_RETURN(std::unique_ptr<Tensor> encodings, init_->AllocateTensor(feed->attributes()));
  RETURN_IF_ERROR(encodings->WriteQuantized(values));
  return encodings;
}

}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor
