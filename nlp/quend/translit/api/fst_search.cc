// OpenFst defines logging macros of its own: this file includes none of ours.
#include "nlp/quend/translit/api/fst_search.h"

#include <fst/arcfilter.h>
#include <fst/compose.h>
#include <fst/connect.h>
#include <fst/matcher.h>
#include <fst/queue.h>
#include <fst/reverse.h>
#include <fst/rmepsilon.h>
#include <fst/shortest-distance.h>
#include <fst/shortest-path.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "util/status/status_macros.h"

namespace translit {
namespace api {
namespace {

using fst::StdArc;
using fst::StdFst;
using fst::StdVectorFst;
using StateId = StdArc::StateId;
using Weight = StdArc::Weight;

// OpenFst's own convergence delta for its searches.
constexpr float kDelta = 1e-6f;

// Bytes of search state held for each state and arc a search keeps: a
// vector FST's state and arc with its allocator's overhead and the slack of
// growing vectors, and what the delayed FST or search behind it keeps of
// the state (its tuple, distance and parent).
constexpr int64_t kStateBytes = 160;
constexpr int64_t kArcBytes = 32;
// The n-shortest search keeps a state, an arc, a pair and a heap entry for
// each state of its result.
constexpr int64_t kPathStateBytes = kStateBytes + kArcBytes + 16;
// The n-shortest search keeps at most this many times the lattice's states
// for each distinct string asked for (a path's string differs from the
// best one's in a few places, each a detour through a few states), or the
// floor, which short lattices' searches never need more than.
constexpr int64_t kPathStatesPerString = 4;
constexpr int64_t kPathStatesFloor = int64_t{1} << 13;

// What stays true of an FST when some of its states lose their arcs, as the
// states of a ChargedFst do once the budget is spent. Nothing else is
// claimed: in particular it is not an expanded FST.
constexpr uint64_t kKeptProperties = fst::kError | fst::kAcceptor | fst::kIDeterministic |
                                     fst::kODeterministic | fst::kNoEpsilons | fst::kNoIEpsilons |
                                     fst::kNoOEpsilons | fst::kILabelSorted | fst::kOLabelSorted |
                                     fst::kUnweighted | fst::kUnweightedCycles | fst::kAcyclic |
                                     fst::kInitialAcyclic | fst::kTopSorted;

// The arcs of a state looked at after the budget was spent: none. An
// algorithm that seeks into them anyway (a path's backtrace) reads an arc
// of no path; its result is thrown away with the spent budget.
class NoArcs : public fst::ArcIteratorBase<StdArc> {
 public:
  bool Done() const override { return true; }
  const StdArc& Value() const override { return arc_; }
  void Next() override {}
  size_t Position() const override { return position_; }
  void Reset() override { position_ = 0; }
  void Seek(size_t position) override { position_ = position; }
  uint8_t Flags() const override { return 0; }
  void SetFlags(uint8_t, uint8_t) override {}

 private:
  StdArc arc_{0, 0, Weight::Zero(), 0};
  size_t position_ = 0;
};

// Which of a search's looks at a state's arcs take steps.
enum class Reads {
  kEach,        // every one: a search that reads a state once for each of
                // many others (epsilon removal, for each closure it is in)
  kAfterFirst,  // only a state's second and later ones: a search over what
                // the call built, which goes back over a state only on a
                // cycle
  kNone,        // none: a pass over what the call built, a fixed number of
                // times
};

// An FST read through the budget: looking at a state's arcs counts as work
// for the state and each arc, and takes as many steps when `reads` says so;
// once the budget is spent every state has none, so whatever search reads
// it runs dry.
class ChargedFst : public StdFst {
 public:
  ChargedFst(const StdFst& fst, FstSearchBudget* budget, Reads reads = Reads::kEach)
      : fst_(fst.Copy()), budget_(budget), reads_(reads) {}

  StateId Start() const override { return fst_->Start(); }
  Weight Final(StateId s) const override { return fst_->Final(s); }
  size_t NumArcs(StateId s) const override { return budget_->spent() ? 0 : fst_->NumArcs(s); }
  size_t NumInputEpsilons(StateId s) const override {
    return budget_->spent() ? 0 : fst_->NumInputEpsilons(s);
  }
  size_t NumOutputEpsilons(StateId s) const override {
    return budget_->spent() ? 0 : fst_->NumOutputEpsilons(s);
  }
  uint64_t Properties(uint64_t mask, bool test) const override {
    return fst_->Properties(mask & kKeptProperties, test) & kKeptProperties;
  }
  const std::string& Type() const override {
    static const std::string* const type = new std::string("charged");
    return *type;
  }
  ChargedFst* Copy(bool safe = false) const override {
    return new ChargedFst(std::unique_ptr<StdFst>(fst_->Copy(safe)), budget_, reads_);
  }
  const fst::SymbolTable* InputSymbols() const override { return fst_->InputSymbols(); }
  const fst::SymbolTable* OutputSymbols() const override { return fst_->OutputSymbols(); }
  void InitStateIterator(fst::StateIteratorData<StdArc>* data) const override {
    fst_->InitStateIterator(data);
  }
  void InitArcIterator(StateId s, fst::ArcIteratorData<StdArc>* data) const override {
    bool charge = reads_ == Reads::kEach;
    if (reads_ == Reads::kAfterFirst && s >= 0) {
      if (static_cast<size_t>(s) >= read_.size()) read_.resize(static_cast<size_t>(s) + 1);
      charge = read_[s];
      read_[s] = true;
    }
    const int64_t looked_at = 1 + static_cast<int64_t>(fst_->NumArcs(s));
    if (charge ? budget_->Charge(looked_at) : budget_->Look(looked_at)) {
      fst_->InitArcIterator(s, data);
      return;
    }
    data->base = new NoArcs;
    data->arcs = nullptr;
    data->narcs = 0;
    data->ref_count = nullptr;
  }

 private:
  ChargedFst(std::unique_ptr<StdFst> fst, FstSearchBudget* budget, Reads reads)
      : fst_(std::move(fst)), budget_(budget), reads_(reads) {}

  std::unique_ptr<const StdFst> fst_;
  FstSearchBudget* budget_;
  Reads reads_;
  mutable std::vector<bool> read_;  // with kAfterFirst: the states read before
};

// OpenFst's matcher for composition, each arc matched taking a step: a
// composition's work (even one state's, whose arcs may be the product of two
// states' arcs) stops with the budget. Every state but the start is reached
// by an arc matched before, and a lookup that finds something goes on to
// match an arc; a lookup that finds nothing takes a step of its own, but for
// the first of each state (its look for moves of one side alone, which every
// state makes and most find none of).
class ChargedMatcher {
 public:
  using FST = StdFst;
  using Arc = StdArc;
  using Label = Arc::Label;
  using StateId = Arc::StateId;
  using Weight = Arc::Weight;

  ChargedMatcher(const FST& fst, fst::MatchType type, FstSearchBudget* budget)
      : matcher_(fst, type), budget_(budget) {}
  // What a composition filter makes when it is given no matchers (ours always
  // are): one on a spent budget, which matches nothing.
  ChargedMatcher(const FST& fst, fst::MatchType type) : ChargedMatcher(fst, type, Spent()) {}
  ChargedMatcher(const ChargedMatcher& other, bool safe = false)
      : matcher_(other.matcher_, safe), budget_(other.budget_) {}

  ChargedMatcher* Copy(bool safe = false) const { return new ChargedMatcher(*this, safe); }
  fst::MatchType Type(bool test) const { return matcher_.Type(test); }
  void SetState(StateId s) {
    matcher_.SetState(s);
    missed_ = false;
  }
  bool Find(Label label) {
    if (budget_->spent()) return false;
    const bool found = matcher_.Find(label);
    const bool free = found || !std::exchange(missed_, true);
    return (free ? budget_->Look(1) : budget_->Charge(1)) && found;
  }
  bool Done() const { return budget_->spent() || matcher_.Done(); }
  const Arc& Value() const { return matcher_.Value(); }
  // A composition keeps each arc matched (in its cache) until the state's
  // copy is made.
  void Next() {
    budget_->Charge(1);
    budget_->Hold(kArcBytes);
    matcher_.Next();
  }
  const FST& GetFst() const { return matcher_.GetFst(); }
  uint64_t Properties(uint64_t props) const { return matcher_.Properties(props); }
  Weight Final(StateId s) const { return matcher_.Final(s); }
  uint32_t Flags() const { return matcher_.Flags(); }
  ssize_t Priority(StateId s) { return matcher_.Priority(s); }

 private:
  static FstSearchBudget* Spent() {
    static FstSearchBudget* const spent = new FstSearchBudget(-1, -1);
    return spent;
  }

  fst::Matcher<FST> matcher_;
  FstSearchBudget* budget_;
  bool missed_ = false;  // a lookup since SetState found nothing
};

// OpenFst's shortest-path and shortest-distance searches over an FST the
// call built, read through the budget, with the queue OpenFst picks for it.
// The queue puts the states in order in a few passes over them before the
// search, and the search reads each state's arcs once unless a cycle lowers
// a distance it has read from: neither takes steps but for such a read
// again, which takes a step for the state and each arc.
struct ChargedSearch {
  using Queue = fst::AutoQueue<StateId>;
  using Filter = fst::AnyArcFilter<StdArc>;

  ChargedSearch(const StdFst& f, FstSearchBudget* budget)
      : charged(f, budget, Reads::kAfterFirst),
        queue(ChargedFst(f, budget, Reads::kNone), &distance, filter) {}

  fst::ShortestPathOptions<StdArc, Queue, Filter> Options(int32_t n, bool has_distance = false,
                                                          StateId most_states = fst::kNoStateId) {
    return fst::ShortestPathOptions<StdArc, Queue, Filter>(
        &queue, filter, n, /*unique=*/false, has_distance, kDelta, /*first_path=*/false,
        Weight::Zero(), most_states);
  }

  const ChargedFst charged;
  std::vector<Weight> distance;
  const Filter filter{};
  Queue queue;
};

// The states of a delayed FST that its start reaches, copied in the order
// found (OpenFst's own order when it numbers states as it finds them). With
// `charge`, each state and arc copied takes a step besides what expanding it
// took; without, each arc took its step as the expansion made it (a
// composition's, matched) and each state but the start is the end of one.
// With `found`, f's state of each of out's.
absl::StatusOr<StdVectorFst> Expand(const StdFst& f, bool charge, FstSearchBudget* budget,
                                    absl::string_view search,
                                    std::vector<StateId>* found = nullptr) {
  StdVectorFst out;
  const StateId start = f.Start();
  if (start == fst::kNoStateId) return out;
  std::vector<StateId> ids;  // f's states to out's
  std::deque<StateId> pending;
  auto id = [&](StateId s) {
    if (static_cast<size_t>(s) >= ids.size()) ids.resize(s + 1, fst::kNoStateId);
    if (ids[s] == fst::kNoStateId) {
      budget->Hold(kStateBytes);
      ids[s] = out.AddState();
      pending.push_back(s);
      if (found != nullptr) found->push_back(s);
    }
    return ids[s];
  };
  out.SetStart(id(start));
  auto take = [&] { return charge ? budget->Charge(1) : budget->Look(1); };
  while (!pending.empty() && take()) {
    const StateId s = pending.front();
    pending.pop_front();
    const StateId copy = ids[s];
    out.SetFinal(copy, f.Final(s));
    for (fst::ArcIterator<StdFst> it(f, s); !it.Done() && take() && budget->Hold(kArcBytes);
         it.Next()) {
      StdArc arc = it.Value();
      arc.nextstate = id(arc.nextstate);
      out.AddArc(copy, arc);
    }
  }
  if (budget->spent()) return budget->Spent(search);
  if (f.Properties(fst::kError, false) != 0) {
    return absl::InternalError(absl::StrCat("OpenFst could not compute ", search));
  }
  return out;
}

}  // namespace

FstSearchBudget::FstSearchBudget(int64_t steps, int64_t bytes, int64_t work)
    : total_steps_(steps),
      total_bytes_(bytes),
      total_work_(work),
      left_(steps),
      bytes_left_(bytes) {
  if (steps < 0) limit_ = Limit::kSteps;
  if (work < 0 && limit_ == Limit::kNone) limit_ = Limit::kWork;
  if (bytes < 0 && limit_ == Limit::kNone) limit_ = Limit::kBytes;
}

bool FstSearchBudget::Charge(int64_t steps) {
  if (!Look(steps)) return false;
  left_ -= steps;
  if (left_ < 0) limit_ = Limit::kSteps;
  return !spent();
}

bool FstSearchBudget::Look(int64_t work) {
  if (spent()) return false;
  work_ += work;
  if (work_ > total_work_) limit_ = Limit::kWork;
  return !spent();
}

bool FstSearchBudget::Hold(int64_t bytes) {
  if (spent()) return false;
  bytes_left_ -= bytes;
  if (bytes_left_ < 0) {
    limit_ = Limit::kBytes;
  } else {
    peak_held_ = std::max(peak_held_, held());
  }
  return !spent();
}

void FstSearchBudget::ReleaseTo(int64_t mark) {
  if (spent() || mark >= held()) return;
  bytes_left_ = total_bytes_ - mark;
}

absl::Status FstSearchBudget::Spent(absl::string_view search) const {
  const std::string what =
      limit_ == Limit::kBytes  ? absl::StrCat(total_bytes_, " bytes of search state and answer")
      : limit_ == Limit::kWork ? absl::StrCat(total_work_, " steps of work")
                               : absl::StrCat(total_steps_, " steps");
  return absl::ResourceExhaustedError(
      absl::StrCat("The transducer search (", search, ") ran out of the call's allowance of ",
                   what, "; the model is too costly to search for this input"));
}

namespace {

// The composition of `a` and `b`, every state its start reaches, with the
// pair each state stands for when `pairs` is given.
absl::StatusOr<StdVectorFst> ExpandedCompose(const StdFst& a, const StdFst& b,
                                             FstSearchBudget* budget,
                                             std::vector<ComposedPair>* pairs) {
  // OpenFst's own filter and state table, named so that the table can be
  // read.
  using Filter = fst::SequenceComposeFilter<ChargedMatcher>;
  using Table = fst::GenericComposeStateTable<StdArc, Filter::FilterState>;
  fst::CacheOptions cache;
  cache.gc_limit = 0;  // each state is copied once, as soon as it is expanded
  auto* table = new Table(a, b);  // the composition's, which it deletes
  const fst::ComposeFstOptions<StdArc, ChargedMatcher, Filter, Table> options(
      cache, new ChargedMatcher(a, fst::MATCH_OUTPUT, budget),
      new ChargedMatcher(b, fst::MATCH_INPUT, budget), /*filter=*/nullptr, table);
  const fst::ComposeFst<StdArc> composed(a, b, options);
  std::vector<StateId> found;
  ASSIGN_OR_RETURN(StdVectorFst out,
                   Expand(composed, /*charge=*/false, budget, "composition",
                          pairs != nullptr ? &found : nullptr));
  if (pairs == nullptr) return out;
  // The found states' ids and their pairs.
  if (!budget->Hold(static_cast<int64_t>(found.size()) *
                    static_cast<int64_t>(sizeof(StateId) + sizeof(ComposedPair)))) {
    return budget->Spent("composition");
  }
  pairs->clear();
  pairs->reserve(found.size());
  if (found.empty()) return out;
  const Filter::FilterState start_filter = table->Tuple(found.front()).GetFilterState();
  for (const StateId s : found) {
    const auto& tuple = table->Tuple(s);
    pairs->push_back({tuple.StateId1(), tuple.StateId2(), tuple.GetFilterState() == start_filter});
  }
  return out;
}

}  // namespace

absl::StatusOr<StdVectorFst> BoundedCompose(const StdFst& a, const StdFst& b,
                                            FstSearchBudget* budget) {
  ASSIGN_OR_RETURN(StdVectorFst out, ExpandedCompose(a, b, budget, nullptr));
  fst::Connect(&out);
  return out;
}

bool HoldLattice(const StdVectorFst& f, FstSearchBudget* budget) {
  return budget->Hold(kStateBytes * f.NumStates() +
                      kArcBytes * static_cast<int64_t>(fst::CountArcs(f)));
}

absl::StatusOr<StdVectorFst> BoundedComposePairs(const StdFst& a, const StdFst& b,
                                                 FstSearchBudget* budget,
                                                 std::vector<ComposedPair>* pairs) {
  return ExpandedCompose(a, b, budget, pairs);
}

namespace {

// What a search keeps for each state of an expanded FST it searches.
bool HoldSearchOf(const StdFst& f, FstSearchBudget* budget) {
  if (f.Properties(fst::kExpanded, false) == 0) return !budget->spent();
  return budget->Hold(kStateBytes * fst::CountStates(f));
}

// Whether the parents lead back from `final_parent` round a loop rather
// than to the start, looked at in at most as many steps as the search
// reached states: float sums that round can make a state improve through a
// cycle of its own.
bool ParentsLoop(const std::vector<std::pair<StateId, size_t>>& parent, StateId final_parent) {
  int64_t reached = 1;  // the start
  for (const auto& [from, arc] : parent) reached += from != fst::kNoStateId ? 1 : 0;
  int64_t walked = 0;
  for (StateId s = final_parent; s != fst::kNoStateId; s = parent[s].first) {
    if (static_cast<size_t>(s) >= parent.size()) return false;  // Backtrace's to refuse
    if (++walked > reached) return true;
  }
  return false;
}

// The path the parents lead back along from `final_parent` (which do not
// loop), as OpenFst's backtrace builds it.
absl::StatusOr<StdVectorFst> Backtrace(const StdFst& f,
                                       const std::vector<std::pair<StateId, size_t>>& parent,
                                       StateId final_parent, FstSearchBudget* budget) {
  StdVectorFst path;
  if (final_parent == fst::kNoStateId) return path;
  // The path's states from the final one back to the start, numbered in
  // that order as OpenFst numbers them.
  std::vector<StateId> states;
  for (StateId s = final_parent; s != fst::kNoStateId; s = parent[s].first) {
    // At most as many as the search reached (ParentsLoop): no steps.
    if (static_cast<size_t>(s) >= parent.size() || !budget->Look(1) ||
        !budget->Hold(kStateBytes)) {
      return budget->spent() ? budget->Spent("reading the best path")
                             : absl::InternalError("The best path leads to no searched state");
    }
    states.push_back(s);
  }
  for (size_t i = 0; i < states.size(); ++i) path.AddState();
  path.SetFinal(0, f.Final(final_parent));
  for (size_t i = 1; i < states.size(); ++i) {
    fst::ArcIterator<StdFst> it(f, states[i]);
    it.Seek(parent[states[i - 1]].second);
    if (it.Done()) return absl::InternalError("The best path names an arc its state does not have");
    StdArc arc = it.Value();
    arc.nextstate = static_cast<StateId>(i - 1);
    path.AddArc(static_cast<StateId>(i), arc);
  }
  path.SetStart(static_cast<StateId>(states.size() - 1));
  path.SetProperties(
      fst::ShortestPathProperties(path.Properties(fst::kFstProperties, false), true),
      fst::kFstProperties);
  return path;
}

using RevArc = fst::ReverseArc<StdArc>;

// OpenFst's n-shortest-path tree (not unique, no weight threshold), built
// reversed from the reverse of an FST and the distances to its final
// states, into `out`: ours, so that a state's arcs are counted before they
// are followed (a state of many arcs grows the tree by as many states at
// once) and so that it stops short of `most_states`. Each state of the
// tree is made once, pointing at one made before: the tree cannot loop.
// False when it stopped before the n-th path.
bool NShortestTree(const fst::Fst<RevArc>& reversed, const std::vector<Weight>& distance,
                   int32_t n, int64_t most_states, FstSearchBudget* budget, StdVectorFst* out) {
  using Pair = std::pair<StateId, Weight>;
  std::vector<Pair> pairs;
  const fst::internal::ShortestPathCompare<StateId, Weight> compare(pairs, distance,
                                                                    fst::kNoStateId, kDelta);
  const StateId start = reversed.Start();
  if (start == fst::kNoStateId || distance.size() <= static_cast<size_t>(start) ||
      distance[start] == Weight::Zero()) {
    return true;
  }
  out->SetStart(out->AddState());
  const StateId final_state = out->AddState();
  out->SetFinal(final_state);
  pairs.resize(final_state + 1, Pair(fst::kNoStateId, Weight::Zero()));
  pairs[final_state] = Pair(start, Weight::One());
  std::vector<StateId> heap = {final_state};
  // paths[s + 1]: how many of the tree's states stand for state s (the
  // superfinal state at 0), that is how many paths to it were found.
  std::vector<int32_t> paths;
  bool complete = true;
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), compare);
    const StateId state = heap.back();
    const Pair p = pairs[state];
    heap.pop_back();
    const size_t index = static_cast<size_t>(p.first + 1);
    if (paths.size() <= index) paths.resize(index + 1, 0);
    const int32_t found = ++paths[index];
    if (p.first == fst::kNoStateId) {
      out->AddArc(out->Start(), StdArc(0, 0, Weight::One(), state));
      if (found == n) break;
      continue;
    }
    if (found > n) continue;
    const Weight final_weight = reversed.Final(p.first).Reverse();
    const int64_t grows = static_cast<int64_t>(reversed.NumArcs(p.first)) +
                          (final_weight != Weight::Zero() ? 1 : 0);
    // Each state popped was made, and took its step, once.
    if (out->NumStates() + grows > most_states || !budget->Look(1) || !budget->Charge(grows) ||
        !budget->Hold(grows * kPathStateBytes)) {
      complete = false;
      break;
    }
    for (fst::ArcIterator<fst::Fst<RevArc>> it(reversed, p.first); !it.Done(); it.Next()) {
      const RevArc& reversed_arc = it.Value();
      StdArc arc(reversed_arc.ilabel, reversed_arc.olabel, reversed_arc.weight.Reverse(), state);
      const StateId next = out->AddState();
      pairs.emplace_back(reversed_arc.nextstate, Times(p.second, arc.weight));
      out->AddArc(next, arc);
      heap.push_back(next);
      std::push_heap(heap.begin(), heap.end(), compare);
    }
    if (final_weight != Weight::Zero()) {
      const StateId next = out->AddState();
      pairs.emplace_back(fst::kNoStateId, Times(p.second, final_weight));
      out->AddArc(next, StdArc(0, 0, final_weight, state));
      heap.push_back(next);
      std::push_heap(heap.begin(), heap.end(), compare);
    }
  }
  fst::Connect(out);
  out->SetProperties(fst::ShortestPathProperties(out->Properties(fst::kFstProperties, false)),
                     fst::kFstProperties);
  return complete;
}

// What the n-shortest search keeps of an expanded FST besides its tree: the
// distances, and a reversed copy of its states and arcs.
int64_t NShortestSearchBytes(const StdFst& f) {
  if (f.Properties(fst::kExpanded, false) == 0) return 0;
  int64_t states = 0;
  int64_t arcs = 0;
  for (fst::StateIterator<StdFst> s(f); !s.Done(); s.Next()) {
    ++states;
    arcs += static_cast<int64_t>(f.NumArcs(s.Value()));
  }
  return 2 * kStateBytes * (states + 1) + kArcBytes * arcs;
}

// The n shortest paths as OpenFst's ShortestPath gives them, in at most a
// few times `strings` times the states of `f`, half the steps the budget
// has left and the bytes it has left. When the search's own state would
// not fit, nothing is searched and nothing found: the best path alone costs
// less.
absl::StatusOr<ShortestPaths> NShortestPaths(const StdFst& f, int32_t n, int32_t strings,
                                             FstSearchBudget* budget) {
  ShortestPaths result;
  const int64_t kept = NShortestSearchBytes(f);
  if (!budget->Fits(kept)) {
    result.complete = false;
    return result;
  }
  budget->Hold(kept);
  // The distances first, which the paths' order rests on: a search cut
  // short there has nothing to give.
  ChargedSearch search(f, budget);
  fst::ShortestDistance(search.charged, &search.distance, search.Options(n));
  if (budget->spent()) return budget->Spent("shortest paths");
  // A copy, read once.
  fst::VectorFst<RevArc> reversed;
  fst::Reverse(ChargedFst(f, budget, Reads::kNone), &reversed);
  if (budget->spent()) return budget->Spent("shortest paths");
  if (search.charged.Properties(fst::kError, false) != 0 ||
      (search.distance.size() == 1 && !search.distance[0].Member())) {
    return absl::InternalError("OpenFst could not find the shortest paths");
  }
  // The distance of the reversed FST's superinitial state, as OpenFst puts
  // it first.
  std::vector<Weight> distance = {Weight::Zero()};
  for (fst::ArcIterator<fst::VectorFst<RevArc>> it(reversed, 0); !it.Done(); it.Next()) {
    const StateId state = it.Value().nextstate - 1;
    if (static_cast<size_t>(state) < search.distance.size()) {
      distance[0] = Plus(distance[0], Times(it.Value().weight.Reverse(), search.distance[state]));
    }
  }
  distance.insert(distance.end(), search.distance.begin(), search.distance.end());
  // Then the paths, best first, in no more states than a few for each
  // state of f and string asked for, a third of the steps the budget has
  // left (making a state and popping it take one each; the rest is for
  // reading them) and the bytes it has left; the paths complete when it
  // stops are the best ones.
  const int64_t states = static_cast<int64_t>(search.distance.size()) + 1;
  const int64_t most_states =
      std::min({std::max(kPathStatesFloor,
                         kPathStatesPerString * std::max<int64_t>(strings, 1) * states),
                budget->left() / 3, budget->bytes_left() / kPathStateBytes,
                static_cast<int64_t>(std::numeric_limits<StateId>::max())});
  result.complete = NShortestTree(reversed, distance, n, most_states, budget, &result.paths);
  if (budget->spent()) return budget->Spent("shortest paths");
  return result;
}

}  // namespace

absl::StatusOr<StdVectorFst> BoundedShortestPath(const StdFst& f, FstSearchBudget* budget) {
  // OpenFst's ShortestPath with n = 1 in its two steps, the second ours: a
  // search cut short, or one whose sums rounded, may leave the parents in a
  // cycle, which OpenFst's backtrace would follow for ever.
  if (!HoldSearchOf(f, budget)) return budget->Spent("best path");
  ChargedSearch search(f, budget);
  StateId final_parent = fst::kNoStateId;
  std::vector<std::pair<StateId, size_t>> parent;
  const bool searched = fst::internal::SingleShortestPath(
      search.charged, &search.distance, search.Options(1), &final_parent, &parent);
  if (budget->spent()) return budget->Spent("best path");
  if (!searched) return absl::InternalError("OpenFst could not find the best path");
  if (!ParentsLoop(parent, final_parent)) return Backtrace(f, parent, final_parent, budget);
  // The best path exists (the file check refuses cycles below zero): the
  // tree of one path finds it where the parents cannot.
  ASSIGN_OR_RETURN(ShortestPaths tree, NShortestPaths(f, 1, 1, budget));
  if (!tree.complete || tree.paths.NumStates() == 0) {
    return absl::InternalError(
        "The best path's parents lead round a loop (the search's float sums rounded on a cycle "
        "whose weights add up to zero), and the tree of paths found no path");
  }
  return std::move(tree.paths);
}

absl::StatusOr<ShortestPaths> BoundedShortestPaths(const StdFst& f, int32_t n, int32_t strings,
                                                   FstSearchBudget* budget) {
  if (n <= 1) {
    ShortestPaths result;
    ASSIGN_OR_RETURN(result.paths, BoundedShortestPath(f, budget));
    return result;
  }
  return NShortestPaths(f, n, strings, budget);
}

absl::StatusOr<StdVectorFst> BoundedRmEpsilon(const StdFst& f, FstSearchBudget* budget) {
  const ChargedFst charged(f, budget);
  fst::CacheOptions cache;
  cache.gc_limit = 0;
  const fst::RmEpsilonFst<StdArc> removed(charged, fst::RmEpsilonFstOptions(cache, kDelta));
  ASSIGN_OR_RETURN(StdVectorFst out, Expand(removed, /*charge=*/true, budget, "epsilon removal"));
  fst::Connect(&out);
  return out;
}

absl::StatusOr<Weight> BoundedShortestDistance(const StdFst& f, FstSearchBudget* budget) {
  // OpenFst's ShortestDistance of the whole FST, its distances summed at
  // the final states.
  ChargedSearch search(f, budget);
  fst::ShortestDistance(search.charged, &search.distance, search.Options(1));
  if (budget->spent()) return budget->Spent("shortest distance");
  if (search.distance.size() == 1 && !search.distance[0].Member()) {
    return absl::InternalError("OpenFst could not find the shortest distance");
  }
  fst::Adder<Weight> cost;
  for (StateId s = 0; s < static_cast<StateId>(search.distance.size()); ++s) {
    cost.Add(Times(search.distance[s], f.Final(s)));
  }
  if (!cost.Sum().Member()) {
    return absl::InternalError("OpenFst could not find the shortest distance");
  }
  return cost.Sum();
}

}  // namespace api
}  // namespace translit
