// The search core of the phrase-based decoder. A hypothesis applies one
// phrase option of the chart to a predecessor search state; hypotheses that
// agree on the covered words and on the features' exposed states share a
// search state; states sit in stacks by the number of covered words.
//
//   class MyDriver : public kestrin_mt::DynPro { ... };   // see decoder.h
//
// The driver sets `chart_` and `num_words_`, calls Reset, expands each stack
// with Expand, prunes the later stacks and finalises the complete states.
// A search is used by one thread at a time. Broken invariants stop the
// process with the failed condition; faults of the sentence's data (a
// feature's fault, a score that is not finite) never do: the first one
// becomes sentence_status() and the driver gives the sentence up.
#ifndef TOLVA_NLP_KESTRIN_MT_DYN_PRO_H_
#define TOLVA_NLP_KESTRIN_MT_DYN_PRO_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "nlp/kestrin/base/timer.h"
#include "nlp/kestrin/mt/chart.h"
#include "nlp/kestrin/mt/decoder_spec.pb.h"
#include "nlp/kestrin/mt/feature_function.h"
#include "nlp/kestrin/mt/rest_cost.h"
#include "nlp/kestrin/mt/rift.h"
#include "nlp/kestrin/nlp/census.h"
#include "nlp/kestrin/nlp/config.h"

namespace kestrin_mt {

struct BackPtr;

// One step of a translation: a phrase option applied to the best
// hypothesis of a search state. Its feature values (this step's only) and
// the features' state words live in the same allocation, after the head;
// the state words start at a multiple of 8 bytes.
struct TransHyp {
  const ChartEdge* edge = nullptr;
  // The state this hypothesis extends; empty for the initial hypothesis.
  std::shared_ptr<BackPtr> backptr;
  float score = -3.4028235e38f;
  // The first uncovered word as tracked along the chain; it may lag.
  int32_t frontier = 0;

  // A hypothesis with `num_values` values, all 0, and `num_states` state
  // words, not initialised.
  static std::shared_ptr<TransHyp> Make(int num_values, int num_states);

  float* GetValues() { return reinterpret_cast<float*>(this + 1); }
  const float* GetValues() const { return reinterpret_cast<const float*>(this + 1); }
  uint64_t* GetStates(int num_values) {
    return reinterpret_cast<uint64_t*>(reinterpret_cast<char*>(this + 1) + ValueBytes(num_values));
  }
  const uint64_t* GetStates(int num_values) const {
    return reinterpret_cast<const uint64_t*>(reinterpret_cast<const char*>(this + 1) +
                                             ValueBytes(num_values));
  }

  // The values rounded up to whole 8-byte words.
  static size_t ValueBytes(int num_values) { return (4 * static_cast<size_t>(num_values) + 7) & ~size_t{7}; }

 private:
  TransHyp() = default;
};
static_assert(sizeof(TransHyp) % 8 == 0, "the values must follow the head 8-aligned");

using HypPtr = std::shared_ptr<TransHyp>;

// A search state: its hypotheses, the best at the front (of equal scores
// the earlier), with the coverage they share.
struct BackPtr {
  BackPtr(const std::vector<bool>& coverage, int cardinality)
      : coverage(coverage), cardinality(cardinality) {}

  std::vector<HypPtr> hyps;
  std::vector<bool> coverage;
  int cardinality = 0;
};

using BackPtrPtr = std::shared_ptr<BackPtr>;
// The states of one coverage, by state key.
using StateMap = std::map<uint64_t, BackPtrPtr>;
// One stack: its coverages. Ordered maps, so that every run visits states
// in the same order and one sentence always gives one translation.
using CoverageMap = std::map<std::vector<bool>, StateMap>;
using Stacks = std::map<int, CoverageMap>;
// Lowest score on top.
using ScoreHeap = std::priority_queue<float, std::vector<float>, std::greater<float>>;

class DynPro {
 public:
  // Creates the features of `spec`'s feature specification by alias (a
  // later entry of one alias replaces the earlier) and indexes its
  // configurations by label. Stops the process on a negative jump width,
  // a beam size below 1 or two configurations of one label.
  explicit DynPro(const DecoderSpec& spec);
  DynPro(const DynPro&) = delete;
  DynPro& operator=(const DynPro&) = delete;
  virtual ~DynPro();

  // OK when every feature could serve its specification; else the first
  // refusal, by alias order. A search must not run otherwise.
  absl::Status status() const;

  // One feature of the sentence's configuration.
  struct FFPair {
    FeatureFunction* ptr = nullptr;
    std::vector<float> weights;
    int num_states = 0;
    int value_size = 0;
    int category = 0;
    bool batch_lookup = false;
  };

  // Starts the sentence of `chart_`, which the driver sets first, and
  // stores its initial hypothesis in `*initial`. The sentence starts
  // without a fault.
  void Reset(HypPtr* initial);
  // OK, or the first fault of the sentence's data since Reset.
  const absl::Status& sentence_status() const { return sentence_status_; }
  // Whether the chart's options can cover every word; without such a cover
  // no hypothesis can complete the sentence.
  bool CoversEveryWord() const;
  // Scores `next` as an extension of `prev` with the features `mode` asks.
  // A feature's fault, or a contribution that is not finite (left out of
  // the score), fails the sentence.
  void ApplyFeatures(FFSpec_Mode mode, const TransHyp& prev, TransHyp* next) const;
  // Adds `hyp` to the state in `*slot`, making the state when there is none.
  void Recombine(const HypPtr& hyp, const std::vector<bool>& coverage, int cardinality,
                 bool keep_best_only, BackPtrPtr* slot) const;
  // Extends the best hypothesis of `state` by the chart's options into
  // `stacks`; the number of hypotheses added. One whose open words have no
  // finite estimate is not added; one whose score is not finite is not
  // added and fails the sentence.
  int Expand(int cardinality, const std::vector<bool>& coverage, const BackPtrPtr& state,
             Stacks* stacks, std::vector<ScoreHeap>* heaps) const;
  // The key of the hypothesis' exposed feature states.
  uint64_t StateKey(const TransHyp& hyp) const;
  // The rest-cost estimate of what `coverage` leaves open after a phrase
  // ending at `end`.
  float RestCost(const std::vector<bool>& coverage, int end) const;

  // Pruning. The re-scoring pass over `target` after `expanded` was
  // expanded: deferred scores, beam, histogram, recombination again.
  void Expand(Stacks::iterator expanded, Stacks::iterator target, float* best) const;
  // Bounds the states of one coverage; the number removed.
  int PruneCoverage(float threshold, StateMap* states) const;
  // Bounds the states of the stack `target`, and takes the rest costs out
  // of `next`, the stack to be expanded next; the number removed.
  int PruneCardinality(Stacks::iterator next, Stacks::iterator target) const;
  // Cube mode: the best hypotheses of `next` by its heap; the number dropped.
  int PruneCube(Stacks::iterator next, std::vector<ScoreHeap>* heaps, bool* flag) const;
  // The final hypotheses of the complete states, into `final`.
  void Finalize(StateMap* states, const BackPtrPtr& final) const;

  const std::vector<FFPair>& ffs() const { return ffs_; }
  int jump_width() const { return jump_width_; }
  int value_size() const { return value_size_; }
  int state_size() const { return state_size_; }

 protected:
  // The census in use: the caller's or the search's own.
  kestrin_nlp::Census* census() const { return census_; }
  // Records `status` as the sentence's fault unless one is recorded.
  void Fail(absl::Status status) const;

  DecoderSpec spec_;
  std::map<kestrin_nlp::Config, const DecoderSpec_Config*> config_map_;
  const DecoderSpec_Config* config_ = nullptr;
  kestrin_nlp::Census* census_ = nullptr;
  kestrin_nlp::Census own_census_;
  const Chart* chart_ = nullptr;
  int value_size_ = 0;
  int state_size_ = 0;
  int num_words_ = 0;
  std::map<std::string, std::unique_ptr<FeatureFunction>> ff_by_name_;
  std::vector<FFPair> ffs_;
  kestrin_mt::RestCost cost_;
  Rift rift_;
  // (first state word, count) of the words that enter the state key.
  std::vector<std::pair<int32_t, int32_t>> exposed_spans_;
  kestrin_base::Timer timer_;
  kestrin_base::Timer::Cycle decode_cycle_;
  kestrin_base::Timer::Cycle leap_cycle_;
  int jump_width_ = 0;
  // The search's passes are const; a fault is the sentence's only news.
  mutable absl::Status sentence_status_;

 private:
  // Flush on every feature, then Wait on every feature.
  void FlushAndWait(bool* flag) const;
  void SubtractRestCosts(const std::vector<bool>& coverage, StateMap* states) const;
};

}  // namespace kestrin_mt

#endif  // TOLVA_NLP_KESTRIN_MT_DYN_PRO_H_
