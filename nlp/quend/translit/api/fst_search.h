// Searches over transducers whose shape comes from outside the program. A
// package's model files steer how far a composition, an epsilon removal or a
// shortest-path search goes, so each runs here on the allowance of the call
// that asked. A step is taken for each state and arc a search builds, once:
// a composition's matched arcs (each of its states but the start is the end
// of one) and its lookups that find nothing beyond one per state; an epsilon
// removal's states and arcs and each state it reads to make them; the
// n-shortest search's tree. A pass over what a search of the same call built
// (putting its states in order, the best path over it, reading a path back)
// takes none for reading each state once, its work being bounded by what was
// built, and a step for each state and arc it reads again. Every state and
// arc a search keeps takes bytes, and when either is spent the search stops
// and that call fails (nothing else does). The allowance is the same for
// every call, whatever the text and the model, and one call's searches all
// draw on it: a caller that searches a long text in pieces gives back each
// piece's search state when the piece is done, and holds what it keeps of
// the answer. Besides the steps, the budget counts the call's work: every
// state, arc and lookup looked at, each time, whether or not it took a step.
// A caller may share out work (which does not move with what takes steps),
// and a budget may be limited on it too.
//
//   FstSearchBudget budget;
//   ASSIGN_OR_RETURN(fst::StdVectorFst lattice, BoundedCompose(acceptor, model, &budget));
//   ASSIGN_OR_RETURN(fst::StdVectorFst best, BoundedShortestPath(lattice, &budget));
//
// The searches that only read an FST (the best and the n best paths, the
// shortest distance) take no step for their first read of a state: they are
// given what a search on the same budget built, or an FST whose size the
// caller's budget covers. No other code calls OpenFst's searches on such
// transducers (a test holds the tree to that). This header names OpenFst
// types: only C++17 sources include it.
#ifndef TOLVA_NLP_QUEND_TRANSLIT_API_FST_SEARCH_H_
#define TOLVA_NLP_QUEND_TRANSLIT_API_FST_SEARCH_H_

#include <fst/fst.h>
#include <fst/vector-fst.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"

namespace translit {
namespace api {

class FstSearchBudget {
 public:
  // The allowance of a call that searches one short text: far more than
  // any real model takes (a few thousand steps per character), and state
  // that fits a phone's memory many times over. A caller that searches
  // long texts gives its calls an allowance of its own, as constant: on
  // the decoder's 2^23 (fst_decoder.h) a one-state map's composition takes
  // one step per character and answers a run of about 4,128,000 characters
  // (4,064,000 for the top 5), the tests' Devanagari map's six and about
  // 1,360,000 characters of words (1,192,000), each call in 3 to 4.5
  // seconds (AMD EPYC, optimised).
  static constexpr int64_t kSteps = int64_t{1} << 22;
  static constexpr int64_t kBytes = int64_t{64} << 20;

  FstSearchBudget() : FstSearchBudget(kSteps, kBytes) {}
  FstSearchBudget(int64_t steps, int64_t bytes) : FstSearchBudget(steps, bytes, kNoLimit) {}
  // With at most `work` counted as well.
  FstSearchBudget(int64_t steps, int64_t bytes, int64_t work);
  FstSearchBudget(const FstSearchBudget&) = delete;
  FstSearchBudget& operator=(const FstSearchBudget&) = delete;

  // Takes `steps`, each counted as work too; false once the allowance is
  // spent, on this and every later call.
  bool Charge(int64_t steps);
  // Counts `work` that takes no steps (a look at what a search already
  // built, within a bounded number of passes); the same.
  bool Look(int64_t work);
  // Takes `bytes` of search state or answer (kept until given back or the
  // call ends); the same.
  bool Hold(int64_t bytes);
  // Whether `bytes` more could be held, taking nothing.
  bool Fits(int64_t bytes) const { return !spent() && bytes <= bytes_left_; }
  // Gives back what was held since held() was `mark`: state that is gone.
  // A spent allowance stays spent.
  void ReleaseTo(int64_t mark);
  bool spent() const { return limit_ != Limit::kNone; }
  // The steps left, and no more than the work left when that is limited.
  int64_t left() const { return spent() ? 0 : std::min(left_, total_work_ - work_); }
  int64_t bytes_left() const { return spent() ? 0 : bytes_left_; }
  int64_t steps_taken() const { return total_steps_ - left_; }
  int64_t work() const { return work_; }
  int64_t held() const { return total_bytes_ - bytes_left_; }
  // The most bytes held at once.
  int64_t peak_held() const { return peak_held_; }
  // The error of a call whose allowance `search` spent, naming the limit
  // that ran out first.
  absl::Status Spent(absl::string_view search) const;

 private:
  enum class Limit { kNone, kSteps, kWork, kBytes };
  static constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();

  int64_t total_steps_;
  int64_t total_bytes_;
  int64_t total_work_;
  int64_t left_;
  int64_t bytes_left_;
  int64_t work_ = 0;
  int64_t peak_held_ = 0;
  Limit limit_ = Limit::kNone;
};

// What a part of a call holds while it runs: the bytes held while the
// scope lives come back when it ends.
class HeldWhileInScope {
 public:
  explicit HeldWhileInScope(FstSearchBudget* budget) : budget_(budget), mark_(budget->held()) {}
  ~HeldWhileInScope() {
    if (!kept_) budget_->ReleaseTo(mark_);
  }
  HeldWhileInScope(const HeldWhileInScope&) = delete;
  HeldWhileInScope& operator=(const HeldWhileInScope&) = delete;

  // What was held stays held when the scope ends: the part's state lives on.
  void Keep() { kept_ = true; }

 private:
  FstSearchBudget* budget_;
  int64_t mark_;
  bool kept_ = false;
};

// Holds what a vector FST keeps, as the search that made it would have:
// false once the allowance is spent.
bool HoldLattice(const fst::StdVectorFst& f, FstSearchBudget* budget);

// The composition of `a` and `b`, trimmed, as OpenFst's Compose gives it.
absl::StatusOr<fst::StdVectorFst> BoundedCompose(const fst::StdFst& a, const fst::StdFst& b,
                                                 FstSearchBudget* budget);

// What a state of a composition stands for: a state of each side, and
// whether the composition's filter is where it starts (no move of one side
// alone is barred there), so that the state's ways on are those of a
// composition that starts from the two states.
struct ComposedPair {
  fst::StdArc::StateId a;
  fst::StdArc::StateId b;
  bool filter_at_start;
};

// The composition of `a` and `b` as BoundedCompose gives it but not
// trimmed (every state its start reaches), with the pair each state
// stands for in `pairs`, held in the budget.
absl::StatusOr<fst::StdVectorFst> BoundedComposePairs(const fst::StdFst& a, const fst::StdFst& b,
                                                      FstSearchBudget* budget,
                                                      std::vector<ComposedPair>* pairs);

// The single shortest path (no state when nothing is final). Its parents
// are walked back at most as many steps as the search reached states: float
// sums that round can close them in a loop, and then the path is read from
// the tree of the one-shortest-path search instead, whose states are each
// made once and cannot loop.
absl::StatusOr<fst::StdVectorFst> BoundedShortestPath(const fst::StdFst& f,
                                                      FstSearchBudget* budget);

// Up to n shortest paths (not unique), as OpenFst's ShortestPath gives them,
// for `strings` distinct strings: in at most a few times `strings` times the
// states of `f`, a part of the steps the budget has left and the bytes it
// has left, each state's arcs counted before they are followed. When those run
// out, the best paths found so far come back with `complete` false.
struct ShortestPaths {
  fst::StdVectorFst paths;
  bool complete = true;
};
absl::StatusOr<ShortestPaths> BoundedShortestPaths(const fst::StdFst& f, int32_t n,
                                                   int32_t strings, FstSearchBudget* budget);

// `f` without arcs whose labels are both epsilon, trimmed.
absl::StatusOr<fst::StdVectorFst> BoundedRmEpsilon(const fst::StdFst& f, FstSearchBudget* budget);

// The cost of the cheapest accepting path (infinity when there is none).
absl::StatusOr<fst::StdArc::Weight> BoundedShortestDistance(const fst::StdFst& f,
                                                            FstSearchBudget* budget);

}  // namespace api
}  // namespace translit

#endif  // TOLVA_NLP_QUEND_TRANSLIT_API_FST_SEARCH_H_
