// BeamSearch: turns the per-step log-probabilities of a decoder into ranked
// finished target sequences. It runs `batch_size` searches side by side (one
// per input sentence), each keeping `num_hyps_per_beam` live hypotheses; the
// caller owns the model and reorders its state by the parents it is given.
//
//   BeamSearch search;
//   RETURN_IF_ERROR(search.Initialize(source_length, max_steps, params));
//   for (int step = 0; step < max_steps; ++step) {
//     ... run the model on `ids`, read its log-probabilities and attention ...
//     ASSIGN_OR_RETURN(bool done, search.Step(step, source_lengths, mask,
//                                             log_probs, atten, &ids, &parents));
//     if (done) break;
//     ... reorder the model state by `parents` ...
//   }
//   std::vector<std::vector<BeamSearch::Hypothesis>> best = search.GetTopHypotheses();
//
// Hypotheses of one step are laid out search-minor: entry j belongs to search
// j mod batch_size. Log-probabilities are (hypotheses x vocabulary),
// attention probabilities (hypotheses x max source length).
#ifndef TOLVA_VANTOR_DEVICE_OPS_BEAM_SEARCH_H_
#define TOLVA_VANTOR_DEVICE_OPS_BEAM_SEARCH_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/types/span.h"
#include "vantor/device/ops/beam_search_params.pb.h"

namespace vantor {
namespace device {
namespace ops {

class BeamSearch {
 public:
  // A candidate or live hypothesis of one step.
  struct Hyp {
    int32_t beam_id = 0;
    // The hypothesis of the previous step that this one extends.
    int32_t hyp_id = 0;
    int32_t word_id = 0;
    // Log-probability of `word_id` given the parent.
    float local_score = 0;
    // The parent's global score plus `local_score`.
    float global_score = 0;

    // "beam hyp word local global", scores in their shortest exact form.
    std::string DebugString() const;
  };

  // A finished hypothesis.
  struct Hypothesis {
    int32_t beam_id = 0;
    // Every token up to and including the terminal one.
    std::vector<int32_t> seq_ids;
    std::vector<float> scores;
    // Length- and coverage-normalised score; higher ranks first.
    float normalized_score = 0;
    // One row per token with the search's source length of entries.
    std::vector<std::vector<float>> atten_probs;

    std::string DebugString() const;
  };

  // Orders: true when the first argument is better.
  struct HigherScore {
    bool operator()(const Hyp& a, const Hyp& b) const;
  };
  struct BetterTerminatedHyp {
    bool operator()(const Hypothesis& a, const Hypothesis& b) const;
  };
  struct ExtractGlobalScore {
    float operator()(const Hyp& h) const { return h.global_score; }
  };
  struct ExtractNormalizedScore {
    float operator()(const Hypothesis& h) const { return h.normalized_score; }
  };

  // Keeps the best k items by `Compare`: items gather unsorted and are cut
  // back to k by partial selection whenever 2k have gathered, so that a
  // running threshold can turn most candidates away unseen. Instantiated for
  // the two orders above only.
  template <class T, class Compare, class Extract>
  class TopK {
   public:
    explicit TopK(int k) : k_(k) {}

    // Takes `item` unless the list is full and it does not beat the k-th
    // best. Returns the k-th best score once the list is full, otherwise the
    // lowest finite float. A list of k < 1 takes nothing.
    float Add(T item);
    // Leaves exactly the best k items (unordered) and marks the list full;
    // only for a list of more than k items.
    void Shrink();
    // Cuts to k and sorts the items best first.
    std::vector<T>& SortBestFirst();

    int k() const { return k_; }
    bool full() const { return full_; }
    const std::vector<T>& items() const { return items_; }
    void Clear() {
      full_ = false;
      items_.clear();
    }

   private:
    int k_;
    bool full_ = false;
    std::vector<T> items_;
  };
  using HypTopK = TopK<Hyp, HigherScore, ExtractGlobalScore>;
  using HypothesisTopK = TopK<Hypothesis, BetterTerminatedHyp, ExtractNormalizedScore>;

  BeamSearch() = default;
  BeamSearch(const BeamSearch&) = delete;
  BeamSearch& operator=(const BeamSearch&) = delete;

  // Starts a search; may be called again to reuse the object. A negative
  // bound or batch_size x num_hyps_per_beam beyond an int is
  // INVALID_ARGUMENT. Step tables are allocated as steps first reach them,
  // so a generous `max_steps` costs nothing until used.
  absl::Status Initialize(int max_source_length, int max_steps, const BeamSearchParams& params);

  // Performs step `step` (0, 1, 2 ... in order) and answers whether every
  // search is done. `source_lengths` has one entry per search (0 for an
  // empty batch slot, which never finishes or keeps the search running),
  // `terminal_mask` one flag per hypothesis of the previous step,
  // `log_probs` hypotheses x V values, `atten_probs` none or hypotheses x
  // max source length. `next_ids` gets the next token of every hypothesis,
  // `parent_ids` (may be null) the hypothesis each continues.
  // RESOURCE_EXHAUSTED "Reached maximum number of steps" at `max_steps`;
  // INTERNAL, with nothing changed, for spans too short for the search.
  absl::StatusOr<bool> Step(int step, absl::Span<const int> source_lengths,
                            const std::vector<bool>& terminal_mask,
                            absl::Span<const float> log_probs, absl::Span<const float> atten_probs,
                            std::vector<int>* next_ids, std::vector<int>* parent_ids);

  // For each search its finished hypotheses, best first, at most
  // num_hyps_per_beam.
  std::vector<std::vector<Hypothesis>> GetTopHypotheses() const;

  // The expansion of one step: the best num_hyps_per_beam continuations of
  // each search into `next` (rank o of search b at o x batch_size + b; a
  // search with fewer leaves zero entries) and, per previous hypothesis, the
  // terminal candidate that ended it. `hyps` holds exactly one entry per
  // hypothesis and the spans are as Step checks them; on the first step
  // only the first hypothesis of each search is expanded.
  void ComputeTopK(const std::vector<bool>& terminal_mask, absl::Span<const float> log_probs,
                   absl::Span<const float> lm_scores, bool first_step, absl::Span<const Hyp> hyps,
                   std::vector<Hyp>* next, std::vector<std::pair<Hyp, bool>>* terminated);

  // Builds the finished hypothesis that `hyp`, chosen at `step`, ends, over
  // the first `source_length` attention values of each step.
  void AssembleHypothesis(int step, int source_length, const Hyp& hyp,
                          absl::Span<const float> atten_probs, Hypothesis* out) const;

  // Adds weight x lm_scores[hyp_id x hypotheses + word_id] to the local and
  // global scores; nothing for weight <= 0 or an index outside the span.
  void RescoreWithLM(absl::Span<const float> lm_scores, float weight, Hyp* hyp) const;

 private:
  // Makes the tables of steps up to `step` exist at the current sizes.
  void EnsureStepTables(int step);

  int max_source_length_ = 0;
  int max_steps_ = 0;
  BeamSearchParams params_;
  int num_hyps_ = 0;
  float length_penalty_exponent_ = 0;
  float coverage_weight_ = 0;
  float coverage_normalizer_ = 1.0f;
  // The hypotheses chosen at each step, num_hyps_ per step.
  std::vector<std::vector<Hyp>> step_hyps_;
  // Best global score of a finished hypothesis, per search.
  std::vector<float> best_finished_scores_;
  // Attention rows of the parents of each step, num_hyps_ x max source
  // length per step.
  std::vector<std::vector<float>> step_atten_probs_;
  std::vector<HypothesisTopK> finished_;

  // Scratch of Step and ComputeTopK, kept to avoid allocating per step.
  std::vector<Hyp> seeded_;
  std::vector<Hyp> next_;
  std::vector<std::pair<Hyp, bool>> terminated_;
  std::vector<HypTopK> search_candidates_;
};

}  // namespace ops
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_OPS_BEAM_SEARCH_H_
