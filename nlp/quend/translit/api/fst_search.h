// Searches over transducers whose shape comes from outside the program. A
// package's model files steer how far a composition, an epsilon removal or a
// shortest-path search goes, so each runs here on the budget of the call that
// asked: every state and arc a search looks at takes a step, and when the
// steps are spent the search stops and that call fails (nothing else does).
//
//   FstSearchBudget budget(FstSearchBudget::For(text_length, model_size));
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
  // The steps of one call: a few for each state and arc of the model (its
  // transducers' states and arcs added up), each path asked for and a few
  // hundred more, at each position of the input (`length` characters or
  // pieces, and the end).
  static int64_t For(int64_t length, int64_t model_size, int64_t paths = 1);

  explicit FstSearchBudget(int64_t steps) : total_(steps), left_(steps) {}
  FstSearchBudget(const FstSearchBudget&) = delete;
  FstSearchBudget& operator=(const FstSearchBudget&) = delete;

  // Takes `steps`; false once the budget is spent, on this and every later
  // call.
  bool Charge(int64_t steps);
  bool spent() const { return left_ < 0; }
  int64_t left() const { return left_ < 0 ? 0 : left_; }
  // The error of a call whose budget `search` spent.
  absl::Status Spent(absl::string_view search) const;

 private:
  int64_t total_;
  int64_t left_;
};

// The composition of `a` and `b`, trimmed, as OpenFst's Compose gives it.
absl::StatusOr<fst::StdVectorFst> BoundedCompose(const fst::StdFst& a, const fst::StdFst& b,
                                                 FstSearchBudget* budget);

// The single shortest path (no state when nothing is final).
absl::StatusOr<fst::StdVectorFst> BoundedShortestPath(const fst::StdFst& f,
                                                      FstSearchBudget* budget);

// Up to n shortest paths (not unique), as OpenFst's ShortestPath gives them,
// in at most half the steps the budget has left. When those run out, the
// best paths found so far come back with `complete` false.
struct ShortestPaths {
  fst::StdVectorFst paths;
  bool complete = true;
};
absl::StatusOr<ShortestPaths> BoundedShortestPaths(const fst::StdFst& f, int32_t n,
                                                   FstSearchBudget* budget);

// `f` without arcs whose labels are both epsilon, trimmed.
absl::StatusOr<fst::StdVectorFst> BoundedRmEpsilon(const fst::StdFst& f, FstSearchBudget* budget);

// The cost of the cheapest accepting path (infinity when there is none).
absl::StatusOr<fst::StdArc::Weight> BoundedShortestDistance(const fst::StdFst& f,
                                                            FstSearchBudget* budget);

}  // namespace api
}  // namespace translit

#endif  // TOLVA_NLP_QUEND_TRANSLIT_API_FST_SEARCH_H_
