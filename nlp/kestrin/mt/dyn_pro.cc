/*
 * Runs the passes of a stack search over partial translations, where a higher score is better.
 * Reset lays out the feature values and state words for one sentence, and the other passes rely on
 * those offsets. Expansion scores each new hypothesis with the immediate features and adds a
 * rest-cost estimate, so that hypotheses with different open words can be compared. The pruning
 * passes add the deferred feature scores, regroup hypotheses by state key and cut the stacks. The
 * estimate must come out again before a stack is itself expanded, and Finalize closes the complete
 * states with the end edge.
 */
#include "nlp/kestrin/mt/dyn_pro.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "nlp/kestrin/mt/leap.h"

namespace kestrin_mt {
namespace {

// A beam_threshold of this value means that there is no beam; PruneCoverage tests for it.
constexpr float kNoBeam = 1e20f;
constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();

// The 64-bit MurmurHash2 mix over whole words.
uint64_t HashWords(const uint64_t* words, size_t count) {
  constexpr uint64_t m = 0xc6a4a7935bd1e995ull;
  // Seeding with the count makes the length part of the hash; no words at all hash to 0.
  uint64_t h = count;
  for (size_t i = 0; i < count; ++i) {
    uint64_t t = words[i] * m;
    t ^= t >> 47;
    t *= m;
    h ^= t;
    h *= m;
  }
  h ^= h >> 47;
  h *= m;
  h ^= h >> 47;
  return h;
}

// Number of maximal runs of set flags.
int CountRuns(const std::vector<bool>& coverage) {
  int runs = 0;
  for (size_t i = 0; i < coverage.size(); ++i) {
    // A run is counted at its first flag: 1,1,0,1 gives 2.
    if (coverage[i] && (i == 0 || !coverage[i - 1])) ++runs;
  }
  return runs;
}

// Swaps the better of front and back to the front: the earlier wins ties.
void KeepBestInFront(std::vector<HypPtr>* hyps) {
  // Only the two ends are compared, so the front is the best of the whole vector only when this
  // runs after every push.
  if (hyps->size() >= 2 && hyps->front()->score < hyps->back()->score) {
    std::swap(hyps->front(), hyps->back());
  }
}

}  // namespace

// Head, values and state words share one block. With 3 values and 2 states, the 12 value bytes are
// padded to 16 and another 16 bytes of state words follow.
std::shared_ptr<TransHyp> TransHyp::Make(int num_values, int num_states) {
  CHECK_GE(num_values, 0);
  CHECK_GE(num_states, 0);
  const size_t bytes = sizeof(TransHyp) + ValueBytes(num_values) + 8 * static_cast<size_t>(num_states);
  void* memory = ::operator new(bytes);
  TransHyp* hyp = new (memory) TransHyp();
  std::fill_n(hyp->GetValues(), num_values, 0.0f);
  // The block comes from raw operator new with a placement new inside, so the deleter must run the
  // destructor and free the memory by hand; a plain delete would not match.
  return std::shared_ptr<TransHyp>(hyp, [](TransHyp* p) {
    p->~TransHyp();
    ::operator delete(p);
  });
}

DynPro::DynPro(const DecoderSpec& spec) : spec_(spec), census_(&own_census_) {
  for (const FFSpec_FF& ff : spec_.ff_spec().ff()) {
    ff_by_name_[ff.name()] = FeatureFunctionRegisterer::CreateByAlias(ff.name(), ff);
  }
  for (const DecoderSpec_Config& config : spec_.config()) {
    CHECK(0 <= config.max_jump_width()) << "0 <= config.max_jump_width()";
    // Sizes of at least 1 matter later: a histogram heap never shrinks to nothing, and PruneCube
    // can index its k-1.
    CHECK(0 < config.beamsize_cardinality()) << "0 < config.beamsize_cardinality()";
    CHECK(0 < config.beamsize_coverage()) << "0 < config.beamsize_coverage()";
    // The map keeps pointers into spec_, so spec_ must not change once the search is constructed.
    CHECK(config_map_.emplace(kestrin_nlp::Config(config.label()), &config).second)
        << "config_map_.emplace(Config(config.label()), &config).second";
  }
}

DynPro::~DynPro() = default;

absl::Status DynPro::status() const {
  for (const auto& [alias, ff] : ff_by_name_) {
    absl::Status status = ff->status();
    if (!status.ok()) return status;
  }
  return absl::OkStatus();
}

void DynPro::Fail(absl::Status status) const {
  if (sentence_status_.ok()) sentence_status_ = std::move(status);
}

// Jump limits, zones and features are ignored, so true is necessary for a translation but no
// promise of one. Options 0-1 and 2-3 over three words reach position 1 but never 2, which gives
// false.
bool DynPro::CoversEveryWord() const {
  // Any cover is a left-to-right path of options.
  const std::vector<const Chart::Node*>& nodes = chart_->Backbone();
  std::vector<bool> reached(nodes.size(), false);
  reached[0] = true;
  for (size_t p = 0; p + 1 < nodes.size(); ++p) {
    if (!reached[p]) continue;
    for (const Chart::Edge* edge : nodes[p]->OutEdges()) reached[edge->GetItem().span.end] = true;
  }
  return reached.back();
}

// The order of the steps matters: the configuration picks the features, their sizes fix the layout
// of the initial hypothesis, and the rest costs need what the features put into proxy.
void DynPro::Reset(HypPtr* initial) {
  sentence_status_ = absl::OkStatus();
  CHECK(chart_ != nullptr) << "chart_ != nullptr";
  CHECK(chart_->pt() != nullptr) << "chart_->pt() != nullptr";
  const kestrin_nlp::Config& config = chart_->pt()->config();
  const auto found = config_map_.find(config);
  CHECK(found != config_map_.end()) << "Map key not found: " << config;
  config_ = found->second;

  // This must come before Leap::Reset, whose callback asks rift_ whether a jump is valid.
  rift_.Reset(chart_->rift(), chart_->wall());

  if (!timer_.IsRunning()) timer_.Restart();
  timer_.Restart(&leap_cycle_);
  jump_width_ = Leap::Reset(*chart_, *config_,
                            [this](int from, int to) { return rift_.IsValidJump(from, to); });
  timer_.Get(&leap_cycle_);
  rift_.jump_width = jump_width_;
  kestrin_nlp::Add("Decoder/Leap", leap_cycle_, census_);
  census_->Get<int32_t>("Decoder/JumpWidth").Add(jump_width_);

  value_size_ = 0;
  state_size_ = 0;
  ffs_.clear();
  exposed_spans_.clear();
  int offset = 0;
  for (const FF& ff_pb : config_->ffs()) {
    const auto named = ff_by_name_.find(ff_pb.name());
    CHECK(named != ff_by_name_.end()) << "Map key not found: " << ff_pb.name();
    FFPair ff;
    ff.ptr = named->second.get();
    ff.ptr->ClearFault();
    ff.ptr->Preset(chart_);
    ff.ptr->set_value_offset(offset);
    ff.num_states = ff.ptr->GetNumStates();
    ff.value_size = ff.ptr->GetValueSize();
    ff.category = ff.ptr->GetCategory();
    ff.batch_lookup = ff.ptr->HasBatchLookup();
    const int exposed = ff.ptr->GetNumExposedStates();
    if (exposed_spans_.empty() || exposed < ff.num_states) {
      exposed_spans_.emplace_back(state_size_, 0);
    }
    exposed_spans_.back().second += exposed;
    // ApplyFeatures indexes the weights by value number, so the two counts must agree.
    CHECK(ff_pb.weights_size() == ff.value_size) << "ff_pb.weights_size() == ff.value_size";
    ff.weights.assign(ff_pb.weights().begin(), ff_pb.weights().end());
    value_size_ += ff.value_size;
    state_size_ += ff.num_states;
    offset += ff.value_size;
    ffs_.push_back(std::move(ff));
  }

  // The root of every chain: it has no backptr, a score of 0, and its state words are filled by
  // each feature in turn below.
  HypPtr hyp = TransHyp::Make(value_size_, state_size_);
  hyp->edge = &chart_->initial();
  hyp->score = 0;
  hyp->frontier = 0;
  std::map<const ChartEdge*, float> proxy;
  uint64_t* states = hyp->GetStates(value_size_);
  for (const FFPair& ff : ffs_) {
    ff.ptr->Reset(chart_, states);
    ff.ptr->Proxy(ff.weights, chart_, &proxy);
    states += ff.num_states;
  }

  // The chart must carry the same features in the same order and with the same value counts as
  // this configuration.
  const std::vector<FF>& chart_ffs = chart_->FFs();
  CHECK(chart_ffs.size() == ffs_.size()) << "chart_->FFs().size() == ffs_.size()";
  for (size_t i = 0; i < ffs_.size(); ++i) {
    CHECK(chart_ffs[i].name() == ffs_[i].ptr->GetFFName())
        << "chart_->FFs()[i].name() == ffs_[i].ptr->GetFFName()";
    CHECK(chart_ffs[i].weights_size() == ffs_[i].ptr->GetValueSize())
        << "chart_->FFs()[i].weights_size() == ffs_[i].ptr->GetValueSize()";
  }

  // This comes last because proxy is complete only after every feature has added its estimates.
  cost_.Reset(*config_, *chart_, proxy);
  *initial = std::move(hyp);
}

// A hypothesis may pass through here several times, in NORMAL mode and later in QUEUE or BATCH
// mode, and each pass adds to its score and values. Running the same pass twice would therefore
// count its features twice.
void DynPro::ApplyFeatures(FFSpec_Mode mode, const TransHyp& prev, TransHyp* next) const {
  const uint64_t* old_states = prev.GetStates(value_size_);
  uint64_t* new_states = next->GetStates(value_size_);
  float* values = next->GetValues();
  for (const FFPair& ff : ffs_) {
    // Outside NORMAL mode only the features with batch lookup run; the others were already scored
    // in full.
    const bool skip = (mode != FFSpec::NORMAL && !ff.batch_lookup) ||
                      (ff.category != FeatureFunction::kEdge &&
                       ff.category != FeatureFunction::kEdgePair);
    if (!skip) {
      const ChartEdge* edges[2] = {prev.edge, next->edge};
      // An edge feature sees just the new phrase, an edge-pair feature sees the previous phrase
      // and the new one.
      const void* context = ff.category == FeatureFunction::kEdge
                                ? static_cast<const void*>(next->edge)
                                : static_cast<const void*>(edges);
      const FFScores scores = ff.ptr->GetFFScores(old_states, context, mode, new_states);
      CHECK_EQ(static_cast<int>(scores.size()), ff.value_size);
      if (!ff.ptr->fault().ok()) Fail(ff.ptr->fault());
      // The sum is built in a local, so a contribution that is not finite is left out as a whole.
      // With a score of -2, a value of -4 and a weight of 0.5, the result is -4.
      float score = next->score;
      for (int i = 0; i < ff.value_size; ++i) score = std::fmaf(scores[i], ff.weights[i], score);
      if (std::isfinite(score)) {
        next->score = score;
        for (int i = 0; i < ff.value_size; ++i) values[i] += scores[i];
      } else {
        Fail(absl::DataLossError(absl::StrCat("the feature ", ff.ptr->GetFFName(),
                                              " gives a score that is not finite")));
      }
    }
    // The cursors advance for skipped features too; otherwise the next feature would use its
    // neighbour's words and values.
    old_states += ff.num_states;
    new_states += ff.num_states;
    values += ff.value_size;
  }
}

uint64_t DynPro::StateKey(const TransHyp& hyp) const {
  const uint64_t* states = hyp.GetStates(value_size_);
  uint64_t key = 0;
  for (const auto& [first, count] : exposed_spans_) {
    const uint64_t pair[2] = {HashWords(states + first, count), key};
    // The previous key is hashed in with each span, so the order of the spans counts.
    key = HashWords(pair, 2);
  }
  return key;
}

void DynPro::Recombine(const HypPtr& hyp, const std::vector<bool>& coverage, int cardinality,
                       bool keep_best_only, BackPtrPtr* slot) const {
  if (*slot == nullptr) {
    *slot = std::make_shared<BackPtr>(coverage, cardinality);
    (*slot)->hyps.push_back(hyp);
    return;
  }
  std::vector<HypPtr>& hyps = (*slot)->hyps;
  hyps.push_back(hyp);
  KeepBestInFront(&hyps);
  // Without single-best decoding the losers stay, since the lattice is built from them.
  if (keep_best_only && config_->single_best_decoding_only()) hyps.pop_back();
}

// Walks the open gaps from left to right, charging the jump to each gap and the cost of each of
// its words. With coverage 0,1,1,0,0 and end 3, the jumps are |0-3| = 3 and |3-1| = 2, so 5 times
// the weight is added to r[0]+r[3]+r[4] and the constant r[5].
float DynPro::RestCost(const std::vector<bool>& coverage, int end) const {
  const std::vector<float>& r = cost_.costs;
  const int n = static_cast<int>(coverage.size());
  float rest = r[n];
  int p = end;
  for (int a = 0; a < n;) {
    if (coverage[a]) {
      ++a;
      continue;
    }
    int b = a;
    while (b < n && !coverage[b]) ++b;
    rest = std::fmaf(cost_.monotonicity_weight, static_cast<float>(std::abs(a - p)), rest);
    for (int k = a; k < b; ++k) rest += r[k];
    p = b;
    a = b;
  }
  return rest;
}

// Only the front hypothesis of the state is extended, so its score must already be free of rest
// costs. Each heap in heaps must hold at least one score beforehand, because its top is read as
// the admission threshold.
int DynPro::Expand(int cardinality, const std::vector<bool>& coverage, const BackPtrPtr& state,
                   Stacks* stacks, std::vector<ScoreHeap>* heaps) const {
  CHECK(!state->hyps.empty()) << "!backptr->empty()";
  const TransHyp& prev = *state->hyps.front();
  const int n = num_words_;
  // No jump reaches past the sentence; a wider width would overflow below.
  const int jw = chart_->reordering_lock() >= 1 ? 0 : std::min(jump_width_, n);
  const int f = prev.frontier;
  const int e = prev.edge->span.end;
  const int l = e - 1;
  const int m = std::min(e, f);
  const int limit = rift_.jump_width;
  const int* zone = rift_.rift;
  const int* wall = rift_.wall;
  auto stride = [&](int p) { return rift_.stride[p + 1]; };
  const int runs = CountRuns(coverage);
  const int max_runs = config_->max_covered_runs();
  const bool cube = config_->search_mode() > 2;
  const size_t heap_bound = static_cast<size_t>(config_->cardinality_factor()) *
                            static_cast<size_t>(config_->beamsize_cardinality());
  const std::vector<int>& max_len_at = chart_->max_len_at();

  std::vector<bool> w = coverage;
  int added = 0;
  // With e = 5, f = 2 and jw = 4, m is 2 and phrases may start at words 2 to 6. With jw = 0 and e
  // = f, only word f is left.
  for (int i = std::max(m, e - jw), last = std::min(n, m + jw + 1); i < last; ++i) {
    if (w[i]) continue;
    const bool same_zone = zone[i] == zone[l];
    // The following zone opens only once the remaining count of the current one is down to zero or
    // below.
    const bool next_zone = zone[i] == zone[l] + 1 && rift_.remaining[zone[l]] <= 0;
    if (!same_zone && !next_zone) continue;
    // A start beyond the frontier leaves a gap, whose width plus the stride into another zone must
    // stay below the limit.
    if (i > f && (zone[i] == zone[f] ? 0 : stride(i)) + (i - f) >= limit) continue;
    if (i - l > wall[l] + 1) continue;
    if (max_len_at[i] < 1) continue;
    // The longest phrase that fits at i. It ends at the sentence end, at a covered word or at the
    // wall, and beyond the frontier also at a zone border or the jump limit: with limit 4, f = 2
    // and i = 4, at most 2 words fit.
    int bound = 0;
    while (bound < max_len_at[i]) {
      const int t = bound;
      if (i + t >= n || w[i + t] || t > wall[i]) break;
      if (i > f && (zone[i + t] != zone[i] || (i - f) + t >= limit)) break;
      ++bound;
    }
    if (bound == 0) continue;

    for (const Chart::Edge* option : chart_->Backbone()[i]->OutEdges()) {
      const ChartEdge& edge = option->GetItem();
      const int len = edge.span.end - edge.span.begin;
      if (len > bound) continue;
      // w is shared by all options, so the marks set here must be cleared on every way out of this
      // iteration.
      for (int k = i; k < i + len; ++k) w[k] = true;
      const int left = i >= 1 && w[i - 1] ? 1 : 0;
      const int right = i + len < n && w[i + len] ? 1 : 0;
      // The change in the number of covered runs: 1 for an isolated phrase, 0 when it touches one
      // run, -1 when it joins two.
      const int delta = 1 - left - right;
      if (runs + delta > max_runs) {
        for (int k = i; k < i + len; ++k) w[k] = false;
        continue;
      }
      HypPtr hyp = TransHyp::Make(value_size_, state_size_);
      hyp->score = prev.score;
      hyp->edge = &edge;
      hyp->backptr = state;
      // The frontier moves only when the phrase starts right at it; a phrase placed further on
      // leaves it where it was.
      hyp->frontier = i == f ? edge.span.end : f;
      ApplyFeatures(FFSpec::NORMAL, prev, hyp.get());
      // Words left open from inside a phrase have no estimate (their
      // stretch starts where no option does): such a hypothesis is dropped.
      const float rest = RestCost(w, edge.span.end);
      bool keep = std::isfinite(rest);
      if (keep) {
        hyp->score += rest;
        keep = std::isfinite(hyp->score);
        if (!keep) Fail(absl::DataLossError("a hypothesis' score is not finite"));
      }
      const int c2 = cardinality + len;
      ScoreHeap& heap = (*heaps)[c2];
      // Written as a negated less-than so that a score equal to the threshold gets in.
      if (keep && !(hyp->score < heap.top())) {
        if (cube) {
          // The heap holds the best heap_bound scores with the lowest on top, so the threshold
          // rises as it fills. A factor of 2 and a beam of 100 keep 200 candidates for the
          // deferred scoring.
          heap.push(hyp->score);
          if (heap.size() > heap_bound) heap.pop();
        }
        if (jw >= 1) {
          // Covered words are skipped for at most jw steps, which keeps the walk short.
          for (int steps = 0; steps < jw && hyp->frontier < n && w[hyp->frontier]; ++steps) {
            ++hyp->frontier;
          }
        }
        BackPtrPtr* slot = &(*stacks)[c2][w][StateKey(*hyp)];
        // Nothing is dropped yet, even in single-best decoding, because the deferred features can
        // still change the ranking.
        Recombine(hyp, w, c2, false, slot);
        ++added;
      }
      for (int k = i; k < i + len; ++k) w[k] = false;
    }
  }
  return added;
}

// Rebuilds each coverage of the target stack from the hypotheses that survive. The threshold
// tightens while the pass runs, so one visited early may stay with a score that would fail later
// on.
void DynPro::Expand(Stacks::iterator expanded, Stacks::iterator target, float* best) const {
  ScoreHeap heap;
  heap.push(*best);
  float e = *best;
  const float b = config_->beam_threshold();
  const int level = config_->search_mode();
  const size_t histogram = static_cast<size_t>(config_->beamsize_cardinality());
  for (auto& [coverage, states] : target->second) {
    StateMap recombined;
    for (auto& [key, state] : states) {
      for (const HypPtr& h : state->hyps) {
        // Only hypotheses that came from the stack just expanded still lack their deferred scores;
        // the older ones got theirs in an earlier pass.
        if (h->backptr->cardinality >= expanded->first) {
          ApplyFeatures(FFSpec::BATCH, *h->backptr->hyps.front(), h.get());
        }
        if (level >= 1) {
          heap.push(h->score);
          if (heap.size() > histogram) heap.pop();
        }
        // The stricter of two limits: the distance to the best score so far, and the lowest score
        // in the heap. At level 0 the heap holds just the incoming *best.
        const float threshold = std::max(e - b, heap.top());
        if (h->score >= threshold) {
          // The key is computed anew because the deferred pass also receives the state words.
          Recombine(h, coverage, target->first, true, &recombined[StateKey(*h)]);
          e = std::max(e, h->score);
        }
      }
    }
    states = std::move(recombined);
  }
  // From level 2 on, the final threshold goes back to the caller.
  if (level >= 2) *best = std::max(heap.top(), e - b);
}

int DynPro::PruneCoverage(float threshold, StateMap* states) const {
  const size_t histogram = static_cast<size_t>(config_->beamsize_coverage());
  // With no beam and few enough states the threshold is not applied at all.
  if (std::fabs(config_->beam_threshold() - kNoBeam) <= 3.814697265625e-06f &&
      states->size() <= histogram) {
    return 0;
  }
  int removed = 0;
  // The comparison is reversed, so the worst state is on top and is the first to be evicted.
  auto hyp_less = [](StateMap::iterator a, StateMap::iterator b) {
    return a->second->hyps.front()->score > b->second->hyps.front()->score;
  };
  std::priority_queue<StateMap::iterator, std::vector<StateMap::iterator>, decltype(hyp_less)>
      heap(hyp_less);
  for (auto it = states->begin(); it != states->end();) {
    if (it->second->hyps.front()->score < threshold) {
      it = states->erase(it);
      ++removed;
    } else {
      // The iterator moves on before the next erase; erasing a map entry leaves iterators to other
      // entries valid.
      heap.push(it++);
    }
  }
  while (heap.size() > histogram) {
    states->erase(heap.top());
    heap.pop();
    ++removed;
  }
  return removed;
}

// Undoes exactly what expansion added, as it uses the same coverage and phrase end. It must run
// once per stack, before that stack is expanded.
void DynPro::SubtractRestCosts(const std::vector<bool>& coverage, StateMap* states) const {
  for (auto& [key, state] : *states) {
    for (const HypPtr& h : state->hyps) h->score -= RestCost(coverage, h->edge->span.end);
  }
}

// One limit holds across all coverages of the stack, so a coverage can lose every state. Each heap
// entry carries its owning map for the erase.
int DynPro::PruneCardinality(Stacks::iterator next, Stacks::iterator target) const {
  using Entry = std::pair<StateMap*, StateMap::iterator>;
  auto cov_less = [](const Entry& a, const Entry& b) {
    return a.second->second->hyps.front()->score > b.second->second->hyps.front()->score;
  };
  std::priority_queue<Entry, std::vector<Entry>, decltype(cov_less)> heap(cov_less);
  for (auto& [coverage, states] : target->second) {
    for (auto it = states.begin(); it != states.end(); ++it) heap.emplace(&states, it);
  }
  int removed = 0;
  const size_t histogram = static_cast<size_t>(config_->beamsize_cardinality());
  while (heap.size() > histogram) {
    heap.top().first->erase(heap.top().second);
    heap.pop();
    ++removed;
  }
  for (auto it = target->second.begin(); it != target->second.end();) {
    if (it->second.empty()) {
      it = target->second.erase(it);
      continue;
    }
    // Later stacks keep their estimates, since they will take in more hypotheses and be pruned
    // again.
    if (target == next) SubtractRestCosts(it->first, &it->second);
    ++it;
  }
  return removed;
}

void DynPro::FlushAndWait(bool* flag) const {
  for (const FFPair& ff : ffs_) ff.ptr->Flush(flag);
  for (const FFPair& ff : ffs_) ff.ptr->Wait(flag);
}

// Scoring goes in three steps: QUEUE for all candidates, then flush and wait, then BATCH. After
// that come the histogram, the beam and the limit per coverage.
int DynPro::PruneCube(Stacks::iterator next, std::vector<ScoreHeap>* heaps, bool* flag) const {
  // This threshold was still rising during expansion, so hypotheses admitted early may now fall
  // below it.
  const float k_threshold = (*heaps)[next->first].top();
  std::vector<std::pair<const std::vector<bool>*, HypPtr>> kbest;
  int dropped = 0;
  for (auto& [coverage, states] : next->second) {
    for (auto& [key, state] : states) {
      for (const HypPtr& h : state->hyps) {
        if (h->score >= k_threshold) {
          kbest.emplace_back(&coverage, h);
        } else {
          ++dropped;
        }
      }
    }
  }
  for (auto& [coverage, h] : kbest) {
    ApplyFeatures(FFSpec::QUEUE, *h->backptr->hyps.front(), h.get());
  }
  FlushAndWait(flag);
  for (auto& [coverage, h] : kbest) {
    ApplyFeatures(FFSpec::BATCH, *h->backptr->hyps.front(), h.get());
  }
  // An empty stack must not be passed in: k would be 0 and k - 1 would wrap around.
  CHECK(!kbest.empty()) << "!kbest.empty()";

  const size_t k = std::min(static_cast<size_t>(config_->beamsize_cardinality()), kbest.size());
  // This only moves the k best to the front without sorting them, hence the separate scan for the
  // best score.
  std::nth_element(kbest.begin(), kbest.begin() + (k - 1), kbest.end(),
                   [](const auto& a, const auto& b) { return a.second->score > b.second->score; });
  dropped += static_cast<int>(kbest.size() - k);
  kbest.resize(k);
  float best = kMinusInfinity;
  for (const auto& [coverage, h] : kbest) best = std::max(best, h->score);
  const float b = config_->beam_threshold();

  CoverageMap fresh;
  for (const auto& [coverage, h] : kbest) {
    if (h->score >= best - b) {
      Recombine(h, *coverage, next->first, true, &fresh[*coverage][StateKey(*h)]);
    } else {
      ++dropped;
    }
  }
  // The candidates point into the old contents; done with them now.
  kbest.clear();
  const size_t histogram = static_cast<size_t>(config_->beamsize_coverage());
  auto hyp_less = [](StateMap::iterator a, StateMap::iterator b) {
    return a->second->hyps.front()->score > b->second->hyps.front()->score;
  };
  for (auto entry = fresh.begin(); entry != fresh.end();) {
    StateMap& states = entry->second;
    std::priority_queue<StateMap::iterator, std::vector<StateMap::iterator>, decltype(hyp_less)>
        heap(hyp_less);
    for (auto it = states.begin(); it != states.end();) {
      if (it->second->hyps.empty() || it->second->hyps.front()->score < best - b) {
        dropped += static_cast<int>(it->second->hyps.size());
        it = states.erase(it);
      } else {
        heap.push(it++);
      }
    }
    while (heap.size() > histogram) {
      // The count is of hypotheses, not states, so a state evicted with three of them adds 3.
      dropped += static_cast<int>(heap.top()->second->hyps.size());
      states.erase(heap.top());
      heap.pop();
    }
    if (states.empty()) {
      entry = fresh.erase(entry);
    } else {
      SubtractRestCosts(entry->first, &states);
      ++entry;
    }
  }
  next->second = std::move(fresh);
  return dropped;
}

// Empties states while filling final; every complete state gives one hypothesis on the end edge.
void DynPro::Finalize(StateMap* states, const BackPtrPtr& final) const {
  for (auto it = states->begin(); it != states->end();) {
    const TransHyp& h = *it->second->hyps.front();
    HypPtr hyp = TransHyp::Make(value_size_, state_size_);
    hyp->score = h.score;
    hyp->edge = &chart_->final();
    // The shared pointer keeps the state alive after its map entry is erased below, and a
    // traceback can follow it.
    hyp->backptr = it->second;
    ApplyFeatures(FFSpec::NORMAL, h, hyp.get());
    final->hyps.push_back(std::move(hyp));
    it = states->erase(it);
  }
  // Only cube mode has a queue pass; the batch pass below runs in every mode.
  if (config_->search_mode() >= 3) {
    for (const HypPtr& f : final->hyps) {
      ApplyFeatures(FFSpec::QUEUE, *f->backptr->hyps.front(), f.get());
    }
  }
  bool flag = false;
  FlushAndWait(&flag);
  for (const HypPtr& f : final->hyps) {
    ApplyFeatures(FFSpec::BATCH, *f->backptr->hyps.front(), f.get());
  }
  if (config_->single_best_decoding_only()) {
    // Each round drops the worse of the two ends, so the best one remains. Without single-best
    // decoding the hypotheses stay in state key order, not in score order.
    while (final->hyps.size() > 1) {
      KeepBestInFront(&final->hyps);
      final->hyps.pop_back();
    }
  }
  for (const FFPair& ff : ffs_) ff.ptr->Finish(census_);
}

}  // namespace kestrin_mt
