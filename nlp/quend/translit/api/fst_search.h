// Searches over transducers whose shape comes from outside the program. A
// package's model files steer how far a composition, an epsilon removal or a
// shortest-path search goes, so each runs here on the budget of the call that
// asked: every state and arc a search looks at takes a step, every state and
// arc it keeps takes bytes of search state, and when either is spent the
// search stops and that call fails (nothing else does). The budget is the
// same for every call, whatever the text and the model: callers search long
// texts in pieces of bounded length, each on a budget of its own.
//
//   FstSearchBudget budget;
//   ASSIGN_OR_RETURN(fst::StdVectorFst lattice, BoundedCompose(acceptor, model, &budget));
//   ASSIGN_OR_RETURN(fst::StdVectorFst best, BoundedShortestPath(lattice, &budget));
//
// No other code calls OpenFst's searches on such transducers (a test holds
// the tree to that). This header names OpenFst types: only C++17 sources
// include it.
#ifndef TOLVA_NLP_QUEND_TRANSLIT_API_FST_SEARCH_H_
#define TOLVA_NLP_QUEND_TRANSLIT_API_FST_SEARCH_H_

#include <fst/fst.h>
#include <fst/vector-fst.h>

#include <cstdint>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"

namespace translit {
namespace api {

class FstSearchBudget {
 public:
  // The ceiling of every call: far more than the pieces of text callers
  // search take through any real model (a few thousand steps per
  // character), and state that fits a phone's memory many times over.
  static constexpr int64_t kSteps = int64_t{1} << 22;
  static constexpr int64_t kBytes = int64_t{64} << 20;

  FstSearchBudget() : FstSearchBudget(kSteps, kBytes) {}
  FstSearchBudget(int64_t steps, int64_t bytes)
      : total_steps_(steps), total_bytes_(bytes), left_(steps), bytes_left_(bytes) {}
  FstSearchBudget(const FstSearchBudget&) = delete;
  FstSearchBudget& operator=(const FstSearchBudget&) = delete;

  // Takes `steps`; false once the budget is spent, on this and every later
  // call.
  bool Charge(int64_t steps);
  // Takes `bytes` of search state (kept until the call ends); the same.
  bool Hold(int64_t bytes);
  bool spent() const { return left_ < 0 || bytes_left_ < 0; }
  int64_t left() const { return spent() ? 0 : left_; }
  int64_t bytes_left() const { return spent() ? 0 : bytes_left_; }
  // The error of a call whose budget `search` spent.
  absl::Status Spent(absl::string_view search) const;

 private:
  int64_t total_steps_;
  int64_t total_bytes_;
  int64_t left_;
  int64_t bytes_left_;
};

// The composition of `a` and `b`, trimmed, as OpenFst's Compose gives it.
absl::StatusOr<fst::StdVectorFst> BoundedCompose(const fst::StdFst& a, const fst::StdFst& b,
                                                 FstSearchBudget* budget);

// The single shortest path (no state when nothing is final). Its parents
// are walked back at most as many steps as the search reached states: float
// sums that round can close them in a loop, which fails the call.
absl::StatusOr<fst::StdVectorFst> BoundedShortestPath(const fst::StdFst& f,
                                                      FstSearchBudget* budget);

// Up to n shortest paths (not unique), as OpenFst's ShortestPath gives them,
// for `strings` distinct strings: in at most a few times `strings` times the
// states of `f`, half the steps the budget has left and the bytes it has
// left. When those run out, the best paths found so far come back with
// `complete` false.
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
