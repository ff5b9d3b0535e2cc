/*
 * Runs a batched beam search over scores the caller computes, one decoder step at a time.
 * Initialize sets sizes and weights, Step is then called with step 0, 1, 2 and so on, and
 * GetTopHypotheses reads what has ended. In each step ComputeTopK picks the next live rows, Step
 * records them with their attention in per-step tables, and AssembleHypothesis rebuilds ended
 * sequences by walking those tables backwards. Beams are interleaved: row j belongs to beam j %
 * batch_size, so with 2 beams of 3 hypotheses row 5 is beam 1's third.
 */
#include "vantor/device/ops/beam_search.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "strings/numbers/numbers.h"
#include "util/status/ret_check.h"
#include "util/status/status_builder.h"

namespace vantor {
namespace device {
namespace ops {

// Words scanned per block of the candidate search.
constexpr size_t kScanBlock = 16;

// The largest of kScanBlock scores. Float addition is monotonic, so when
// this plus a parent's score stays below the threshold every word of the
// block does; a NaN at worst sends the block down the word-by-word path.
inline float BlockMax(const float* scores) {
#if defined(__SSE2__)
  __m128 m = _mm_max_ps(_mm_max_ps(_mm_loadu_ps(scores), _mm_loadu_ps(scores + 4)),
                        _mm_max_ps(_mm_loadu_ps(scores + 8), _mm_loadu_ps(scores + 12)));
  // Four partial maxima are left in m. Folding the upper two lanes onto the lower two, then lane 1
  // onto lane 0, brings the overall maximum to lane 0.
  m = _mm_max_ps(m, _mm_movehl_ps(m, m));
  m = _mm_max_ss(m, _mm_shuffle_ps(m, m, 1));
  return _mm_cvtss_f32(m);
#else
  float m = scores[0];
  for (size_t i = 1; i < kScanBlock; ++i) m = std::max(m, scores[i]);
  return m;
#endif
}

// The float nearest to -1.0e36: below every real score, yet finite so that
// the margin arithmetic stays finite.
constexpr float kNoFinishedScore = -1.0e36f;

std::string BeamSearch::Hyp::DebugString() const {
  return absl::StrCat(beam_id, " ", hyp_id, " ", word_id, " ",
                      TOLVAx_strings::RoundTripFtoa(local_score), " ",
                      TOLVAx_strings::RoundTripFtoa(global_score));
}

std::string BeamSearch::Hypothesis::DebugString() const {
  return absl::StrCat("beam_id = ", beam_id, ", seq_ids = [", absl::StrJoin(seq_ids, ","),
                      "], scores = [", absl::StrJoin(scores, ","),
                      "], normalized_score = ", TOLVAx_strings::RoundTripFtoa(normalized_score));
}

// Ties go to the lower word id, then to the lower parent row. Without them the outcome of
// nth_element, which is not stable, could depend on the order of insertion.
bool BeamSearch::HigherScore::operator()(const Hyp& a, const Hyp& b) const {
  if (a.global_score != b.global_score) return a.global_score > b.global_score;
  if (a.word_id != b.word_id) return a.word_id < b.word_id;
  return a.hyp_id < b.hyp_id;
}

// Of two equally scored hypotheses the shorter one ranks first.
bool BeamSearch::BetterTerminatedHyp::operator()(const Hypothesis& a, const Hypothesis& b) const {
  if (a.normalized_score != b.normalized_score) return a.normalized_score > b.normalized_score;
  return a.seq_ids.size() < b.seq_ids.size();
}

// Keeps up to 2k - 1 items between calls and cuts back to the best k when the buffer reaches 2k,
// so most additions cost one comparison. With k = 3 the sixth item triggers the first cut. From
// then on items_[k_ - 1] is the k-th best as of the last cut, and the returned score is a bar that
// later items must reach; before that the lowest float lets any finite score in.
template <class T, class Compare, class Extract>
float BeamSearch::TopK<T, Compare, Extract>::Add(T item) {
  if (k_ < 1) return std::numeric_limits<float>::lowest();
  if (!full_ || Compare()(item, items_[k_ - 1])) {
    items_.push_back(std::move(item));
    if (items_.size() >= 2 * static_cast<size_t>(k_)) Shrink();
  }
  return full_ ? Extract()(items_[k_ - 1]) : std::numeric_limits<float>::lowest();
}

template <class T, class Compare, class Extract>
void BeamSearch::TopK<T, Compare, Extract>::Shrink() {
  // Needs k_ of at least 1 and at least k_ items, which both callers ensure. nth_element puts the
  // k-th best exactly at k_ - 1, the slot Add compares with.
  std::nth_element(items_.begin(), items_.begin() + (k_ - 1), items_.end(), Compare());
  items_.erase(items_.begin() + k_, items_.end());
  full_ = true;
}

template <class T, class Compare, class Extract>
std::vector<T>& BeamSearch::TopK<T, Compare, Extract>::SortBestFirst() {
  // Fewer than k items are simply sorted, so callers must use the size of the result rather than
  // assume k.
  if (k_ >= 1 && items_.size() > static_cast<size_t>(k_)) Shrink();
  std::sort(items_.begin(), items_.end(), Compare());
  return items_;
}

// The member templates are defined in this source file, so the kinds used elsewhere have to be
// instantiated here.
template class BeamSearch::TopK<BeamSearch::Hyp, BeamSearch::HigherScore,
                                BeamSearch::ExtractGlobalScore>;
template class BeamSearch::TopK<BeamSearch::Hypothesis, BeamSearch::BetterTerminatedHyp,
                                BeamSearch::ExtractNormalizedScore>;

absl::Status BeamSearch::Initialize(int max_source_length, int max_steps,
                                    const BeamSearchParams& params) {
  // Multiplied in 64 bits so that the limit can be tested: 65536 beams of 32768 hypotheses make
  // 2147483648 rows, one more than an int holds.
  const int64_t num_hyps = static_cast<int64_t>(params.batch_size()) * params.num_hyps_per_beam();
  if (max_source_length < 0 || params.batch_size() < 0 || params.num_hyps_per_beam() < 0 ||
      num_hyps > std::numeric_limits<int>::max()) {
    return util::InvalidArgumentErrorBuilder()
           << "Beam search sizes out of range: source length " << max_source_length
           << ", batch size " << params.batch_size() << ", hypotheses per beam "
           << params.num_hyps_per_beam();
  }
  // Must be computed before the members below are overwritten with the new sizes.
  const bool same_tables = num_hyps == num_hyps_ && max_source_length == max_source_length_;
  max_source_length_ = max_source_length;
  max_steps_ = max_steps;
  params_ = params;
  num_hyps_ = static_cast<int>(num_hyps);
  length_penalty_exponent_ = params.length_penalty_exponent();
  coverage_weight_ = params.coverage_weight();
  coverage_normalizer_ = 1.0f;
  // Tables of earlier searches of the same sizes are reused: each step
  // overwrites its table before anything reads it.
  if (!same_tables) {
    step_hyps_.clear();
    step_atten_probs_.clear();
  }
  // Results of an earlier search are dropped even when its tables are kept.
  best_finished_scores_.assign(params.batch_size(), kNoFinishedScore);
  finished_.assign(params.batch_size(), HypothesisTopK(params.num_hyps_per_beam()));
  return absl::OkStatus();
}

// Grows both tables together, so they have the same number of steps. References into them must be
// taken after this call, since growing may move the elements.
void BeamSearch::EnsureStepTables(int step) {
  const size_t atten_size = static_cast<size_t>(num_hyps_) * max_source_length_;
  while (step_hyps_.size() <= static_cast<size_t>(step)) {
    step_hyps_.emplace_back(num_hyps_);
    step_atten_probs_.emplace_back(atten_size);
  }
}

absl::StatusOr<bool> BeamSearch::Step(int step, absl::Span<const int> source_lengths,
                                      const std::vector<bool>& terminal_mask,
                                      absl::Span<const float> log_probs,
                                      absl::Span<const float> atten_probs,
                                      std::vector<int>* next_ids, std::vector<int>* parent_ids) {
  // Tested before anything is written, so the outputs and tables stay as the previous step left
  // them.
  if (step >= max_steps_) {
    return util::ResourceExhaustedErrorBuilder() << "Reached maximum number of steps";
  }
  // What the caller hands over must cover the search, or it would be read
  // out of range below.
  const int num_beams = params_.batch_size();
  const size_t num_hyps = num_hyps_;
  const size_t atten_rows = num_hyps * max_source_length_;
  RET_CHECK_GE(step, 0);
  RET_CHECK_GE(source_lengths.size(), static_cast<size_t>(num_beams));
  RET_CHECK_GE(terminal_mask.size(), num_hyps);
  RET_CHECK(num_hyps == 0 || log_probs.size() >= num_hyps)
      << "no log-probabilities for " << num_hyps << " hypotheses";
  RET_CHECK(atten_probs.empty() || atten_probs.size() >= atten_rows)
      << atten_probs.size() << " attention values for " << num_hyps << " rows of "
      << max_source_length_;
  for (int b = 0; b < num_beams; ++b) {
    // Each attention row holds max_source_length_ values, and AssembleHypothesis reads the first
    // source_length of them; a longer source would run into the next row.
    RET_CHECK_LE(source_lengths[b], max_source_length_) << "source length of beam " << b;
  }

  next_ids->assign(num_hyps, 0);
  if (parent_ids != nullptr) parent_ids->assign(num_hyps, 0);
  EnsureStepTables(step);

  // The live hypotheses that this step extends.
  seeded_.resize(num_hyps);
  // hyp_id is set to the row itself, so a candidate made from this row carries its parent's index.
  // Scores continue from the previous step's table, which is why steps must be taken in order.
  for (size_t j = 0; j < num_hyps; ++j) {
    Hyp& h = seeded_[j];
    h = Hyp();
    h.beam_id = num_beams > 0 ? static_cast<int32_t>(j % num_beams) : 0;
    h.hyp_id = static_cast<int32_t>(j);
    h.global_score = step == 0 ? 0.0f : step_hyps_[step - 1][j].global_score;
  }
  // lm_scores is empty here, so the RescoreWithLM pass in ComputeTopK does not run for this call.
  ComputeTopK(terminal_mask, log_probs, {}, step == 0, seeded_, &next_, &terminated_);

  std::vector<Hyp>& table = step_hyps_[step];
  std::vector<float>& atten_table = step_atten_probs_[step];
  const size_t row_size = max_source_length_;
  // j counts new rows in next_ but parent rows in terminated_. Sharing the loop works because
  // AssembleHypothesis reads only the tables of earlier steps and takes this step's attention from
  // atten_probs.
  for (size_t j = 0; j < num_hyps; ++j) {
    const Hyp& next = next_[j];
    (*next_ids)[j] = next.word_id;
    table[j] = next;
    if (!atten_probs.empty()) {
      // Attention was computed for the parent row, so it is stored under the parent's index, where
      // AssembleHypothesis looks it up. Two children of one parent copy the same row twice.
      const size_t row = static_cast<size_t>(next.hyp_id) * row_size;
      std::copy_n(atten_probs.begin() + row, row_size, atten_table.begin() + row);
    }
    const auto& [ended, has_ended] = terminated_[j];
    if (has_ended && source_lengths[ended.beam_id] > 0) {
      float& best = best_finished_scores_[ended.beam_id];
      best = std::max(best, ended.global_score);
      Hypothesis hypothesis;
      AssembleHypothesis(step, source_lengths[ended.beam_id], ended, atten_probs, &hypothesis);
      finished_[ended.beam_id].Add(std::move(hypothesis));
    }
  }
  if (parent_ids != nullptr) {
    for (size_t j = 0; j < num_hyps; ++j) (*parent_ids)[j] = table[j].hyp_id;
  }

  // The search goes on while a live row could still matter. With a best finished score of -4 and a
  // margin of 1, a live row at -4.5 continues the search and one at -5 does not. Raw sums are
  // compared here, not normalized scores, and beams with an empty source have no say.
  const float margin = params_.termination_margin();
  for (size_t j = 0; j < num_hyps; ++j) {
    const Hyp& h = table[j];
    if (source_lengths[h.beam_id] > 0 &&
        h.global_score > best_finished_scores_[h.beam_id] - margin) {
      return false;
    }
  }
  return true;
}

// Works in two stages: each parent row yields a short list of its best words, then each beam
// merges the lists of its rows. `next` is indexed by new row, `terminated` by parent row.
void BeamSearch::ComputeTopK(const std::vector<bool>& terminal_mask,
                             absl::Span<const float> log_probs, absl::Span<const float> lm_scores,
                             bool first_step, absl::Span<const Hyp> hyps, std::vector<Hyp>* next,
                             std::vector<std::pair<Hyp, bool>>* terminated) {
  const int num_beams = params_.batch_size();
  const int k = params_.num_hyps_per_beam();
  const int num_hyps = num_hyps_;
  next->assign(num_hyps, Hyp());
  terminated->assign(num_hyps, {Hyp(), false});
  if (num_hyps == 0) return;
  if (search_candidates_.size() == static_cast<size_t>(num_beams) &&
      (num_beams == 0 || search_candidates_[0].k() == k)) {
    for (HypTopK& list : search_candidates_) list.Clear();
  } else {
    search_candidates_.assign(num_beams, HypTopK(k));
  }

  // log_probs holds one row of word scores per hypothesis: 240 scores for 6 rows mean 40 words
  // each.
  const size_t vocab = log_probs.size() / num_hyps;
  const int eos_id = params_.eos_id();
  const int secondary_eos_id = params_.secondary_eos_id();
  const float eos_margin = params_.eos_margin();
  // At the start all copies of a search are equal; expand only the first.
  const int expanded = first_step ? std::min(num_hyps, num_beams) : num_hyps;
  // The extra places are for end words, which do not continue a hypothesis. With k = 4 and a
  // secondary end id the list holds 6, so 4 continuations remain even if both end words are in it.
  HypTopK candidates(k + 1 + (secondary_eos_id >= 0 ? 1 : 0));
  for (int i = 0; i < expanded; ++i) {
    const Hyp& parent = hyps[i];
    const float* row = log_probs.data() + i * vocab;
    candidates.Clear();
    float threshold = -std::numeric_limits<float>::infinity();
    size_t w = 0;
    while (w < vocab) {
      // Once the list is full almost no word reaches the threshold: a block
      // whose best score cannot reach it is passed over whole. Nor can a
      // word that only equals it: it comes after the list's k-th of this
      // row, which then ranks first.
      if (w + kScanBlock <= vocab) {
        const float best = BlockMax(row + w) + parent.global_score;
        if (best < threshold || (best == threshold && candidates.full())) {
          w += kScanBlock;
          continue;
        }
      }
      // A remainder shorter than a block is scanned without the BlockMax test: of 40 words, 32 to
      // 39 are taken one by one.
      const size_t end = std::min(vocab, w + kScanBlock);
      for (; w < end; ++w) {
        const float score = row[w];
        const float global = score + parent.global_score;
        // A NaN total fails this comparison and never becomes a candidate.
        if (global >= threshold) {
          threshold = candidates.Add(
              Hyp{parent.beam_id, parent.hyp_id, static_cast<int32_t>(w), score, global});
        }
      }
    }
    const std::vector<Hyp>& sorted = candidates.SortBestFirst();
    // Without a candidate there is no front() to read; the row then contributes nothing.
    if (sorted.empty()) continue;
    const float best = sorted.front().global_score;
    // `best` may itself be an end word. With best -2 and eos_margin 1, an end word at -2.7 ends
    // the hypothesis, while one at -3.5 is dropped and does not continue it either. The secondary
    // id counts as an end only where terminal_mask allows it; elsewhere it is an ordinary word.
    for (const Hyp& c : sorted) {
      const bool terminal =
          c.word_id == eos_id ||
          (secondary_eos_id >= 0 && c.word_id == secondary_eos_id && terminal_mask[i]);
      if (terminal) {
        if (c.global_score > best - eos_margin) (*terminated)[i] = {c, true};
      } else {
        search_candidates_[c.beam_id].Add(c);
      }
    }
  }

  for (int b = 0; b < num_beams; ++b) {
    const std::vector<Hyp>& ranked = search_candidates_[b].SortBestFirst();
    const int count = std::min<int>(k, ranked.size());
    // Rank o of beam b goes to row o * num_beams + b, the interleaving that Step relies on for j %
    // num_beams. Rows beyond `count` keep their default Hyp.
    for (int o = 0; o < count; ++o) (*next)[o * num_beams + b] = ranked[o];
  }

  // Runs after the rows are chosen, so it changes their scores but not which words were picked or
  // their order.
  if (params_.lm_weight() > 0 && !lm_scores.empty()) {
    for (int b = 0; b < num_beams; ++b) {
      const int count = std::min<int>(k, search_candidates_[b].items().size());
      for (int o = 0; o < count; ++o) {
        RescoreWithLM(lm_scores, params_.lm_weight(), &(*next)[o * num_beams + b]);
      }
    }
    for (auto& [hyp, ended] : *terminated) {
      if (ended) RescoreWithLM(lm_scores, params_.lm_weight(), &hyp);
    }
  }
}

void BeamSearch::RescoreWithLM(absl::Span<const float> lm_scores, float weight, Hyp* hyp) const {
  if (weight <= 0) return;
  const size_t index = static_cast<size_t>(hyp->hyp_id) * num_hyps_ + hyp->word_id;
  // Covers ids that are unset or beyond lm_scores; such a hypothesis keeps its scores.
  if (hyp->hyp_id < 0 || hyp->word_id < 0 || index >= lm_scores.size()) return;
  const float old_local = hyp->local_score;
  const float local = std::fma(weight, lm_scores[index], old_local);
  hyp->local_score = local;
  // Replaces the local part of the total and keeps the history. With weight 0.5 and an lm score of
  // -2, a local score of -1 becomes -2 and a total of -5 becomes -6.
  hyp->global_score = local + (hyp->global_score - old_local);
}

// Fills in the ended sequence from its last word backwards, summing word scores and attention on
// the way, then computes the score that finished hypotheses are ranked by.
void BeamSearch::AssembleHypothesis(int step, int source_length, const Hyp& hyp,
                                    absl::Span<const float> atten_probs, Hypothesis* out) const {
  const size_t length = std::max(source_length, 0);
  const size_t row_size = max_source_length_;
  out->beam_id = hyp.beam_id;
  out->seq_ids.resize(step + 1);
  out->scores.resize(step + 1);
  out->atten_probs.resize(step + 1);
  std::vector<float> coverage(length, 0.0f);
  float sum = 0;
  int parent = hyp.hyp_id;
  // hyp_id names a row of the step before, so each entry leads to its predecessor. For step 2,
  // hyp.hyp_id selects a row of table 1, and that row's hyp_id selects one of table 0.
  for (int t = step - 1; t >= 0; --t) {
    const Hyp& a = step_hyps_[t][parent];
    out->seq_ids[t] = a.word_id;
    out->scores[t] = a.local_score;
    const float* row = step_atten_probs_[t].data() + a.hyp_id * row_size;
    out->atten_probs[t].assign(row, row + length);
    for (size_t s = 0; s < length; ++s) coverage[s] += row[s];
    sum += a.local_score;
    parent = a.hyp_id;
  }
  out->seq_ids[step] = hyp.word_id;
  out->scores[step] = hyp.local_score;
  std::vector<float>& last = out->atten_probs[step];
  if (atten_probs.empty()) {
    last.assign(length, 0.0f);
  } else {
    const float* row = atten_probs.data() + hyp.hyp_id * row_size;
    last.assign(row, row + length);
    for (size_t s = 0; s < length; ++s) coverage[s] += row[s];
  }

  // Positions attended too little are penalised; beyond half the credit
  // stops growing.
  float coverage_penalty = 0;
  // The floor of 0.001 keeps the logarithm finite for a position that got no attention. A position
  // at 0.1 adds log 0.1, about -2.3; one at 0.5 or more adds about -0.69.
  for (float c : coverage) {
    coverage_penalty += std::log(std::min(std::max(c / coverage_normalizer_, 0.001f), 0.5f));
  }
  // Scores are sums of logarithms, so longer sequences would lose without this. At step 4 with
  // exponent 1 the divisor is 10 / 5 = 2, turning a sum of -6 into -3; exponent 0 gives 1 and
  // leaves the sum as it is.
  const float length_penalty =
      std::pow(static_cast<float>(step + 1 + 5), length_penalty_exponent_) /
      std::pow(5.0f, length_penalty_exponent_);
  out->normalized_score = std::fma(coverage_normalizer_ * coverage_weight_, coverage_penalty,
                                   (sum + hyp.local_score) / length_penalty);
}

std::vector<std::vector<BeamSearch::Hypothesis>> BeamSearch::GetTopHypotheses() const {
  std::vector<std::vector<Hypothesis>> top;
  top.reserve(finished_.size());
  for (const HypothesisTopK& list : finished_) {
    // Sorting may cut and reorder the list, so it is done on a copy; finished_ is unchanged and
    // the search can go on after a call. A beam in which nothing ended yields an empty list.
    HypothesisTopK copy = list;
    top.push_back(std::move(copy.SortBestFirst()));
  }
  return top;
}

}  // namespace ops
}  // namespace device
}  // namespace vantor
