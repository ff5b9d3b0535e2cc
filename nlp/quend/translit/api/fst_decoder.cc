// OpenFst defines logging macros of its own: this file includes none of
// ours and logs through fst_decoder_log.h.
#include "nlp/quend/translit/api/fst_decoder.h"

#include <fst/arcsort.h>
#include <fst/connect.h>
#include <fst/fst.h>
#include <fst/invert.h>
#include <fst/properties.h>
#include <fst/string.h>
#include <fst/vector-fst.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <queue>
#include <sstream>
#include <tuple>

#include "absl/container/flat_hash_set.h"
#include "absl/strings/ascii.h"
#include "i18n/utf8/char_properties.h"
#include "nlp/grm2/paths/paths.h"
#include "nlp/quend/translit/api/checked_fst_reader.h"
#include "nlp/quend/translit/api/fst_decoder_log.h"
#include "nlp/quend/translit/api/fst_search.h"
#include "util/status/ret_check.h"
#include "util/status/status_macros.h"

namespace translit {
namespace api {
namespace {

using fst::StdArc;
using fst::StdFst;
using fst::StdVectorFst;
using Label = StdArc::Label;
using StateId = StdArc::StateId;
using Weight = StdArc::Weight;
using Stages = std::vector<const StdFst*>;

// The n-shortest-path search asks for this many paths per distinct string:
// paths that differ only in where their epsilons lie print the same.
constexpr int kPathsPerString = 150;

// A long text's top paths are searched in segments of about this many
// characters: the cheapest joins of their answers are the text's. A search
// for k strings in a lattice of n characters whose alternatives tie may
// take about k times n squared states; short segments find them.
constexpr int32_t kSegmentLength = 32;
// The work a long text's segments may do together in their searches for
// more than their best path: a text's alternatives cost no more than a
// short text's, whatever its length. All the call's work counts against
// it (AlternativeShare), every look at a character, state or arc, whether
// or not it took a step: where alternatives end does not move with what
// the allowance charges.
constexpr int64_t kAlternativeSteps = int64_t{1} << 18;
// The steps of every call, whatever its text: enough for a one-state map
// over a run of 4 million characters, or the tests' Devanagari map over a
// million (fst_decoder.h); its bytes are the searches' own. Each character
// of the text takes one, once, when the call first reads it, and each state
// and arc a search builds one; later reads of a run (a piece's window, where
// a piece starts) and passes over what was built take none.
constexpr int64_t kCallSteps = int64_t{1} << 23;
// An answer is held in the call's allowance at twice its bytes: a string
// that grows, and a set of the texts already given, keep up to as much again.
constexpr int64_t kAnswerBytesPerByte = 2;
// And each of a segment's answers with what holds it.
constexpr int64_t kAnswerEntryBytes = static_cast<int64_t>(sizeof(std::pair<std::string, float>));
// Where a piece of a long run may end is judged on the ways the model may
// go on over this many characters after it: a reading that the characters
// after it rule out takes no part.
constexpr int32_t kCutLookahead = 32;
// What a call holds for each label of a run it keeps (a window's, or a
// stage's answer in a vector that grows), and for each label of a window's
// acceptor (a vector FST's state and arc).
constexpr int64_t kLabelBytes = 2 * static_cast<int64_t>(sizeof(Label));
constexpr int64_t kAcceptorBytesPerLabel = 192;
// What the search for a place to cut holds for each state and arc of a
// window's lattice: the pair the state stands for, its place and marks, and
// the arcs reversed.
constexpr int64_t kTrackedStateBytes = 48;
constexpr int64_t kTrackedArcBytes = 8;

// The code point at `*offset` of `text`, moving `*offset` past it; a byte
// that starts no valid character is one of its own, read as a negative.
UChar32 NextCodePoint(absl::string_view text, size_t* offset) {
  if (*offset >= text.size()) return U_SENTINEL;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data() + *offset);
  const auto length = static_cast<int32_t>(std::min<size_t>(text.size() - *offset, 4));
  int32_t i = 0;
  UChar32 c;
  U8_NEXT(s, i, length, c);
  *offset += static_cast<size_t>(i);
  return c;
}

// A character's label: its code point, U+FFFD for a byte that is none.
Label CharacterLabel(UChar32 c) { return c < 0 ? 0xFFFD : c; }

// The characters of `text`. With `charge` each takes a step, the call's one
// read of them; without, the call takes their steps as it walks the text's
// runs, and the count stops where they would outrun the steps it has left.
absl::StatusOr<int64_t> CountCharacters(absl::string_view text, bool charge,
                                        FstSearchBudget* budget) {
  int64_t count = 0;
  for (size_t offset = 0; offset < text.size(); ++count) {
    if (charge ? !budget->Charge(1)
               : !budget->Look(1) || (count == budget->left() && !budget->Charge(count + 1))) {
      return budget->Spent("reading the text");
    }
    NextCodePoint(text, &offset);
  }
  return count;
}

// What is left of a long text's share of work for alternatives: the longer
// a text, the sooner its segments give their best paths alone.
int64_t AlternativeShare(const FstSearchBudget& budget) {
  return kAlternativeSteps - budget.work();
}

// The linear acceptor of the labels.
StdVectorFst Acceptor(const std::vector<Label>& labels) {
  StdVectorFst acceptor;
  acceptor.ReserveStates(static_cast<StateId>(labels.size() + 1));
  StateId state = acceptor.AddState();
  acceptor.SetStart(state);
  for (const Label label : labels) {
    const StateId next = acceptor.AddState();
    acceptor.AddArc(state, StdArc(label, label, Weight::One(), next));
    state = next;
  }
  acceptor.SetFinal(state, Weight::One());
  return acceptor;
}

// The labels of a text's characters.
std::vector<Label> Labels(absl::string_view text) {
  std::vector<Label> labels;
  for (size_t offset = 0; offset < text.size();) {
    labels.push_back(CharacterLabel(NextCodePoint(text, &offset)));
  }
  return labels;
}

// The linear acceptor of the text's characters.
StdVectorFst Compile(absl::string_view text) { return Acceptor(Labels(text)); }

// OpenFst's Concat(lattice, next), whose looking for the lattice's final
// states starts at `*finals_from`, before which none lies, and moves it past
// what was there: a text of many runs is joined in one pass over their
// lattices, not one pass over the whole for each run.
void Append(const StdVectorFst& next, StdVectorFst* lattice, StateId* finals_from) {
  const uint64_t props = lattice->Properties(fst::kFstProperties, false);
  const StateId before = lattice->NumStates();
  if (lattice->Start() == fst::kNoStateId) return;
  lattice->ReserveStates(before + next.NumStates());
  for (StateId s = 0; s < next.NumStates(); ++s) {
    const StateId copy = lattice->AddState();
    lattice->SetFinal(copy, next.Final(s));
    lattice->ReserveArcs(copy, next.NumArcs(s));
    for (fst::ArcIterator<StdVectorFst> it(next, s); !it.Done(); it.Next()) {
      StdArc arc = it.Value();
      arc.nextstate += before;
      lattice->AddArc(copy, arc);
    }
  }
  const StateId start = next.Start();
  for (StateId s = *finals_from; s < before; ++s) {
    const Weight weight = lattice->Final(s);
    if (weight == Weight::Zero()) continue;
    lattice->SetFinal(s, Weight::Zero());
    if (start != fst::kNoStateId) lattice->AddArc(s, StdArc(0, 0, weight, start + before));
  }
  *finals_from = before;
  if (start != fst::kNoStateId) {
    lattice->SetProperties(
        fst::ConcatProperties(props, next.Properties(fst::kFstProperties, false)),
        fst::kFstProperties);
  }
}

// Holds `bytes` of answer in the call's allowance.
absl::Status HoldAnswer(size_t bytes, FstSearchBudget* budget) {
  if (budget->Hold(kAnswerBytesPerByte * static_cast<int64_t>(bytes))) return absl::OkStatus();
  return budget->Spent("holding the answer");
}

// The labels of a run, read a window at a time: its characters, from its
// text, or an earlier stage's answer.
class RunLabels {
 public:
  RunLabels(absl::string_view text, int64_t count) : text_(text), count_(count) {}
  explicit RunLabels(std::vector<Label> labels)
      : labels_(std::move(labels)),
        count_(static_cast<int64_t>(labels_.size())),
        from_labels_(true) {}

  int64_t size() const { return count_; }
  // Labels [from, from + n), held in the budget with the acceptor made of
  // them; `from` lies at or after the last call's. They take no steps: a
  // character's step was taken when the call read the text, a label of an
  // earlier stage's answer when its lattice was built, and a window that
  // the stage reads through takes a step for each arc its composition
  // matches (one that it does not ends the run).
  absl::StatusOr<std::vector<Label>> Window(int64_t from, int64_t n, FstSearchBudget* budget) {
    if (!budget->Look(n) || !budget->Hold((kLabelBytes + kAcceptorBytesPerLabel) * n)) {
      return budget->Spent("reading a window of a long run");
    }
    if (from_labels_) return std::vector<Label>(labels_.begin() + from, labels_.begin() + from + n);
    size_t offset = Offset(from);
    std::vector<Label> window(static_cast<size_t>(n));
    for (Label& label : window) label = CharacterLabel(NextCodePoint(text_, &offset));
    return window;
  }
  // Where label `index` of a run read from text begins; `index` lies at or
  // after the last call's.
  size_t Offset(int64_t index) {
    for (; index_ < index; ++index_) NextCodePoint(text_, &offset_);
    return offset_;
  }
  const std::vector<Label>& labels() const { return labels_; }

 private:
  absl::string_view text_;
  std::vector<Label> labels_;
  int64_t count_;
  bool from_labels_ = false;
  int64_t index_ = 0;
  size_t offset_ = 0;
};

// The lattice of the labels through the stages, trimmed; no state when a
// stage has no way through them.
absl::StatusOr<StdVectorFst> Lattice(const std::vector<Label>& labels, const Stages& stages,
                                     FstSearchBudget* budget) {
  StdVectorFst current = Acceptor(labels);
  for (const StdFst* stage : stages) {
    // Composition needs one side sorted on the labels it matches; a stage
    // kept as read may not be, so the lattice is.
    fst::ArcSort(&current, fst::OLabelCompare<StdArc>());
    ASSIGN_OR_RETURN(StdVectorFst composed, BoundedCompose(current, *stage, budget));
    current = std::move(composed);
    if (current.NumStates() == 0) break;
  }
  return current;
}

// A window's lattice through the stages with, for each state, how many of
// the window's labels lie before it and whether it restarts: every stage
// is at its start there, its composition's filter too, as in a lattice of
// what follows alone. Such a state is the only one of its place.
struct TrackedLattice {
  StdVectorFst fst;
  std::vector<int32_t> place;
  std::vector<char> restarts;
};

// What a pass over a tracked lattice's states and arcs holds, and the work
// of looking at each: a fixed number of passes over what the composition
// built, which took their steps.
bool HoldTracking(const StdVectorFst& f, FstSearchBudget* budget) {
  const auto arcs = static_cast<int64_t>(fst::CountArcs(f));
  const int64_t states = f.NumStates();
  return budget->Look(states + arcs) &&
         budget->Hold(kTrackedStateBytes * states + kTrackedArcBytes * arcs);
}

// Keeps the states of `t` on a way to its end: with `open`, any state after
// the window's `length` labels (the run goes on past them), else a final
// one.
absl::Status KeepLive(TrackedLattice* t, int32_t length, bool open, FstSearchBudget* budget) {
  StdVectorFst& f = t->fst;
  const StateId states = f.NumStates();
  if (!HoldTracking(f, budget)) {
    return budget->Spent("finding where a long run may be cut");
  }
  // The arcs reversed: the states before each.
  std::vector<int64_t> first(static_cast<size_t>(states) + 1, 0);
  for (StateId s = 0; s < states; ++s) {
    for (fst::ArcIterator<StdVectorFst> a(f, s); !a.Done(); a.Next()) {
      ++first[a.Value().nextstate + 1];
    }
  }
  for (StateId s = 0; s < states; ++s) first[s + 1] += first[s];
  std::vector<StateId> before(static_cast<size_t>(first.back()));
  std::vector<int64_t> filled(first.begin(), first.end() - 1);
  for (StateId s = 0; s < states; ++s) {
    for (fst::ArcIterator<StdVectorFst> a(f, s); !a.Done(); a.Next()) {
      before[filled[a.Value().nextstate]++] = s;
    }
  }
  std::vector<char> live(static_cast<size_t>(states), 0);
  std::vector<StateId> pending;
  for (StateId s = 0; s < states; ++s) {
    if (open ? t->place[s] == length : f.Final(s) != Weight::Zero()) {
      live[s] = 1;
      pending.push_back(s);
    }
  }
  while (!pending.empty()) {
    const StateId s = pending.back();
    pending.pop_back();
    for (int64_t i = first[s]; i < first[s + 1]; ++i) {
      if (!live[before[i]]) {
        live[before[i]] = 1;
        pending.push_back(before[i]);
      }
    }
  }
  std::vector<StateId> dead;
  size_t kept = 0;
  for (StateId s = 0; s < states; ++s) {
    if (!live[s]) {
      dead.push_back(s);
      continue;
    }
    t->place[kept] = t->place[s];
    t->restarts[kept] = t->restarts[s];
    ++kept;
  }
  if (dead.empty()) return absl::OkStatus();
  // States that reach the end and that the start reaches: the start reaches
  // every state before one that is kept.
  f.DeleteStates(dead);
  t->place.resize(kept);
  t->restarts.resize(kept);
  return absl::OkStatus();
}

// The lattice of a window's labels through the stages, its states tracked
// and kept only on a way to the window's end (`open`: the run goes on).
absl::StatusOr<TrackedLattice> Track(const std::vector<Label>& labels, const Stages& stages,
                                     bool open, FstSearchBudget* budget) {
  const auto length = static_cast<int32_t>(labels.size());
  TrackedLattice t{Acceptor(labels), std::vector<int32_t>(labels.size() + 1),
                   std::vector<char>(labels.size() + 1, 1)};
  for (int32_t i = 0; i <= length; ++i) t.place[i] = i;
  for (const StdFst* stage : stages) {
    fst::ArcSort(&t.fst, fst::OLabelCompare<StdArc>());
    std::vector<ComposedPair> pairs;
    ASSIGN_OR_RETURN(StdVectorFst composed, BoundedComposePairs(t.fst, *stage, budget, &pairs));
    TrackedLattice next{std::move(composed), std::vector<int32_t>(pairs.size()),
                        std::vector<char>(pairs.size())};
    for (size_t s = 0; s < pairs.size(); ++s) {
      const ComposedPair& pair = pairs[s];
      next.place[s] = t.place[pair.a];
      next.restarts[s] = t.restarts[pair.a] && pair.b == stage->Start() && pair.filter_at_start;
    }
    t = std::move(next);
    RETURN_IF_ERROR(KeepLive(&t, length, open, budget));
    if (t.fst.NumStates() == 0) break;
  }
  return t;
}

// The last place, from 1 to `reach` labels in, where every way of `t`
// passes its state that restarts there; 0 when there is none.
absl::StatusOr<int32_t> LastRestart(const TrackedLattice& t, int32_t reach,
                                    FstSearchBudget* budget) {
  const StdVectorFst& f = t.fst;
  const StateId states = f.NumStates();
  if (!HoldTracking(f, budget)) {
    return budget->Spent("finding where a long run may be cut");
  }
  // The states a way reaches at their place without passing the one that
  // restarts there: from the start and the arcs that enter the place,
  // along the epsilon arcs within it.
  std::vector<char> around(static_cast<size_t>(states), 0);
  std::vector<StateId> pending;
  auto reached = [&](StateId s) {
    if (!t.restarts[s] && !around[s]) {
      around[s] = 1;
      pending.push_back(s);
    }
  };
  if (states > 0) reached(f.Start());
  for (StateId s = 0; s < states; ++s) {
    for (fst::ArcIterator<StdVectorFst> a(f, s); !a.Done(); a.Next()) {
      if (t.place[a.Value().nextstate] != t.place[s]) reached(a.Value().nextstate);
    }
  }
  while (!pending.empty()) {
    const StateId s = pending.back();
    pending.pop_back();
    for (fst::ArcIterator<StdVectorFst> a(f, s); !a.Done(); a.Next()) {
      if (t.place[a.Value().nextstate] == t.place[s]) reached(a.Value().nextstate);
    }
  }
  // Places a way leaves from such a state, and places that have a state
  // that restarts.
  std::vector<char> passed_by(static_cast<size_t>(reach) + 1, 0);
  std::vector<char> restart(static_cast<size_t>(reach) + 1, 0);
  for (StateId s = 0; s < states; ++s) {
    const int32_t place = t.place[s];
    if (place > reach) continue;
    if (t.restarts[s]) restart[place] = 1;
    if (!around[s]) continue;
    for (fst::ArcIterator<StdVectorFst> a(f, s); !a.Done(); a.Next()) {
      if (t.place[a.Value().nextstate] != place) passed_by[place] = 1;
    }
  }
  for (int32_t place = reach; place > 0; --place) {
    if (restart[place] && !passed_by[place]) return place;
  }
  return 0;
}

// The ways of `t` from its start to its state that restarts at `cut`,
// which ends them there.
StdVectorFst WaysTo(TrackedLattice t, int32_t cut) {
  StdVectorFst& f = t.fst;
  std::vector<StateId> past;
  for (StateId s = 0; s < f.NumStates(); ++s) {
    if (t.place[s] > cut) {
      past.push_back(s);
      continue;
    }
    f.SetFinal(s, Weight::Zero());
    if (t.place[s] == cut && t.restarts[s]) {
      f.DeleteArcs(s);
      f.SetFinal(s, Weight::One());
    }
  }
  f.DeleteStates(past);
  fst::Connect(&f);
  return std::move(f);
}

// A piece of a run: where it ends, and the lattice of its ways.
struct Piece {
  int64_t end;
  StdVectorFst lattice;  // no state: the stages have no way through the run
};

// The piece of `run` from `start` through the stages: the rest of the run
// when it is at most `most` labels long; else up to the last place within
// `most` labels (within twice as many when there is none, and so on) where
// every way of the stages, having read the run so far and going on over
// what follows, passes the state that restarts there. Its ways end there:
// the run's ways are each one of its ways followed by one of the rest's,
// so that its answers joined to the rest's are the whole run's.
absl::StatusOr<Piece> NextPiece(RunLabels* run, int64_t start, int64_t most, const Stages& stages,
                                FstSearchBudget* budget) {
  for (int64_t reach = most;; reach *= 2) {
    const int64_t left = run->size() - start;
    if (left <= reach) {
      ASSIGN_OR_RETURN(const std::vector<Label> labels, run->Window(start, left, budget));
      ASSIGN_OR_RETURN(StdVectorFst lattice, Lattice(labels, stages, budget));
      return Piece{run->size(), std::move(lattice)};
    }
    StdVectorFst ways;
    int32_t cut = 0;
    {
      // An attempt's state is gone once its piece is made.
      HeldWhileInScope attempt(budget);
      const int64_t window = std::min(left, reach + kCutLookahead);
      ASSIGN_OR_RETURN(const std::vector<Label> labels, run->Window(start, window, budget));
      ASSIGN_OR_RETURN(TrackedLattice tracked, Track(labels, stages, window < left, budget));
      if (tracked.fst.NumStates() == 0) return Piece{run->size(), StdVectorFst()};
      ASSIGN_OR_RETURN(cut, LastRestart(tracked, static_cast<int32_t>(reach), budget));
      if (cut > 0) ways = WaysTo(std::move(tracked), cut);
    }
    if (cut > 0) {
      if (!HoldLattice(ways, budget)) return budget->Spent("holding a piece of a long run");
      return Piece{start + cut, std::move(ways)};
    }
  }
}

// The output labels of a single way, epsilons left out; false when the
// FST is no single way.
bool WayOutput(const StdVectorFst& way, std::vector<Label>* labels) {
  StateId s = way.Start();
  for (StateId walked = 0; s != fst::kNoStateId && walked <= way.NumStates(); ++walked) {
    if (way.NumArcs(s) == 0) return way.Final(s) != Weight::Zero();
    if (way.NumArcs(s) != 1) return false;
    const StdArc arc = fst::ArcIterator<StdVectorFst>(way, s).Value();
    if (arc.olabel != 0) labels->push_back(arc.olabel);
    s = arc.nextstate;
  }
  return false;
}

}  // namespace

struct FstDecoder::Cascade {
  std::vector<std::unique_ptr<const StdFst>> fsts;

  absl::Status Add(std::unique_ptr<StdFst> read, bool inverted) {
    const int index = static_cast<int>(fsts.size());
    if (!inverted) {
      internal::LogLoadedFst(index, fst::CountStates(*read), inverted);
      fsts.push_back(std::move(read));
      return absl::OkStatus();
    }
    auto mutable_fst = std::make_unique<StdVectorFst>(*read);
    read.reset();
    RET_CHECK(mutable_fst->NumStates() >= 1) << "Could not load empty FST.";
    fst::Invert(mutable_fst.get());
    fst::ArcSort(mutable_fst.get(), fst::ILabelCompare<StdArc>());
    internal::LogLoadedFst(index, mutable_fst->NumStates(), inverted);
    fsts.push_back(std::move(mutable_fst));
    return absl::OkStatus();
  }

  Stages All() const {
    Stages stages;
    for (const auto& stage : fsts) stages.push_back(stage.get());
    return stages;
  }

  // All transliterations of a run of at most max_token_length characters;
  // its acceptor when verbatim or when a stage has no way through it.
  absl::StatusOr<StdVectorFst> TokenLattice(absl::string_view token, bool verbatim,
                                            FstSearchBudget* budget) const {
    if (verbatim || token.empty()) return Compile(token);
    ASSIGN_OR_RETURN(StdVectorFst lattice, Lattice(Labels(token), All(), budget));
    if (lattice.NumStates() == 0) return Compile(token);
    return lattice;
  }

  // The best way of a run of `count` characters through the stages, one
  // stage after another, in pieces of at most `most` characters where they
  // may end; false when a stage has no way through it or writes a label
  // that is no character.
  absl::StatusOr<bool> Best(absl::string_view token, int64_t count, int64_t most,
                            FstSearchBudget* budget, std::string* out) const {
    RunLabels input(token, count);
    for (const auto& stage : fsts) {
      std::vector<Label> answer;
      int64_t start = 0;
      do {
        std::vector<Label> piece_answer;
        int64_t end;
        {
          // The piece's search state is gone once its answer is read.
          HeldWhileInScope search(budget);
          ASSIGN_OR_RETURN(const Piece piece,
                           NextPiece(&input, start, most, {stage.get()}, budget));
          if (piece.lattice.NumStates() == 0) return false;
          ASSIGN_OR_RETURN(const StdVectorFst best, BoundedShortestPath(piece.lattice, budget));
          if (best.NumStates() == 0 || !WayOutput(best, &piece_answer)) return false;
          end = piece.end;
        }
        if (!budget->Hold(kLabelBytes * static_cast<int64_t>(piece_answer.size()))) {
          return budget->Spent("holding the answer");
        }
        answer.insert(answer.end(), piece_answer.begin(), piece_answer.end());
        start = end;
      } while (start < input.size());
      input = RunLabels(std::move(answer));
    }
    // Output labels without text would print as bytes that are no UTF-8.
    for (const Label label : input.labels()) {
      if (!nlp_fst::IsCodePointLabel(label)) return false;
    }
    return fst::LabelsToUTF8String(input.labels(), out);
  }
};

FstDecoder::FstDecoder() = default;
FstDecoder::~FstDecoder() = default;

absl::Status FstDecoder::Load(absl::string_view path, bool inverted) {
  return Load(std::vector<std::string>{std::string(path)}, inverted);
}

absl::Status FstDecoder::LoadEach(
    size_t count, const std::function<std::unique_ptr<std::istream>(size_t)>& open,
    const std::function<const std::string&(size_t)>& name, bool inverted) {
  if (count == 0) return absl::InvalidArgumentError("No FST files to load");
  auto cascade = std::make_unique<Cascade>();
  for (size_t i = 0; i < count; ++i) {
    const std::unique_ptr<std::istream> in = open(i);
    std::string problem = "it cannot be opened";
    std::unique_ptr<StdFst> read =
        in != nullptr && *in ? ReadCheckedFst(*in, name(i), &problem) : nullptr;
    RET_CHECK(read != nullptr) << "Could not read FST file: " << name(i) << " (" << problem
                               << ")";
    RETURN_IF_ERROR(cascade->Add(std::move(read), inverted));
  }
  Install(std::move(cascade), inverted);
  return absl::OkStatus();
}

absl::Status FstDecoder::Load(const std::vector<std::string>& paths, bool inverted) {
  return LoadEach(
      paths.size(),
      [&](size_t i) { return std::make_unique<std::ifstream>(paths[i], std::ios::binary); },
      [&](size_t i) -> const std::string& { return paths[i]; }, inverted);
}

absl::Status FstDecoder::LoadContents(
    const std::vector<std::pair<std::string, std::string>>& files, bool inverted) {
  return LoadEach(
      files.size(), [&](size_t i) { return std::make_unique<std::istringstream>(files[i].second); },
      [&](size_t i) -> const std::string& { return files[i].first; }, inverted);
}

absl::Status FstDecoder::Load(std::istream& stream, bool inverted) {
  auto cascade = std::make_unique<Cascade>();
  std::string problem;
  std::unique_ptr<StdFst> read = ReadCheckedFst(stream, "<unspecified>", &problem);
  RET_CHECK(read != nullptr) << "Could not read FST input stream. (" << problem << ")";
  RETURN_IF_ERROR(cascade->Add(std::move(read), inverted));
  Install(std::move(cascade), inverted);
  return absl::OkStatus();
}

void FstDecoder::Install(std::unique_ptr<Cascade> cascade, bool inverted) {
  if (inverted) std::reverse(cascade->fsts.begin(), cascade->fsts.end());
  cascade_ = std::move(cascade);
  alphabet_.clear();
  const StdFst& first = *cascade_->fsts.front();
  for (fst::StateIterator<StdFst> s(first); !s.Done(); s.Next()) {
    for (fst::ArcIterator<StdFst> a(first, s.Value()); !a.Done(); a.Next()) {
      const StdArc::Label label = a.Value().ilabel;
      std::string text;
      if (nlp_fst::IsCodePointLabel(label) &&
          fst::LabelsToUTF8String(std::vector<StdArc::Label>{label}, &text)) {
        alphabet_.insert(std::move(text));
      }
    }
  }
}

absl::StatusOr<std::string> FstDecoder::TransduceToken(absl::string_view token) const {
  return TransduceToken(token, /*length=*/0);  // 0: in one piece, however long
}

namespace {

// Calls flush(run, count, known) for each run of characters whose membership
// in the alphabet is the same, until it fails; the first run counts as
// known. Each character takes a step: the call's one read of its text.
template <typename Flush>
absl::Status WalkRuns(absl::string_view text, const absl::flat_hash_set<std::string>& alphabet,
                      FstSearchBudget* budget, Flush flush) {
  bool known = true;
  size_t run_start = 0;
  int64_t count = 0;
  for (size_t offset = 0; offset < text.size();) {
    if (!budget->Charge(1)) return budget->Spent("reading the text");
    const size_t start = offset;
    NextCodePoint(text, &offset);
    if (alphabet.contains(text.substr(start, offset - start)) != known) {
      RETURN_IF_ERROR(flush(text.substr(run_start, start - run_start), count, known));
      run_start = start;
      count = 0;
      known = !known;
    }
    ++count;
  }
  return flush(text.substr(run_start), count, known);
}

}  // namespace

absl::StatusOr<std::string> FstDecoder::TransduceToken(absl::string_view token,
                                                       int32_t length) const {
  FstSearchBudget budget(kCallSteps, FstSearchBudget::kBytes);
  ASSIGN_OR_RETURN(const int64_t count, CountCharacters(token, /*charge=*/true, &budget));
  return TokenBest(token, count, /*in_pieces=*/length > max_token_length_, &budget);
}

absl::StatusOr<std::string> FstDecoder::TokenBest(absl::string_view token, int64_t count,
                                                  bool in_pieces, FstSearchBudget* budget) const {
  if (token.empty()) return std::string();
  if (cascade_ == nullptr) return std::string(token);
  const int64_t most = in_pieces ? max_token_length_ : std::numeric_limits<int64_t>::max();
  std::string out;
  bool transliterated;
  {
    // What the stages keep of the run is gone once its answer is written.
    HeldWhileInScope run(budget);
    ASSIGN_OR_RETURN(transliterated, cascade_->Best(token, count, most, budget, &out));
  }
  if (!transliterated) out = std::string(token);
  RETURN_IF_ERROR(HoldAnswer(out.size(), budget));
  return out;
}

void FstDecoder::StrAppendWithWhitespace(std::string* output, absl::string_view piece) const {
  if (piece.empty()) return;
  if (space_after_digits_ && !output->empty() && absl::ascii_isdigit(output->back())) {
    size_t offset = 0;
    const UChar32 first = NextCodePoint(piece, &offset);
    if (!is_punctuation(first) && first != ' ') output->push_back(' ');
  }
  output->append(piece.data(), piece.size());
}

absl::StatusOr<std::string> FstDecoder::Transduce(absl::string_view text) const {
  FstSearchBudget budget(kCallSteps, FstSearchBudget::kBytes);  // the whole call's
  std::string output;
  auto each_run = [&](absl::string_view run, int64_t count, bool known) -> absl::Status {
    if (known) {
      ASSIGN_OR_RETURN(const std::string piece,
                       TokenBest(run, count, count > max_token_length_, &budget));
      StrAppendWithWhitespace(&output, piece);
      return absl::OkStatus();
    }
    // It passes through as it stands.
    RETURN_IF_ERROR(HoldAnswer(run.size() + 1, &budget));
    StrAppendWithWhitespace(&output, run);
    return absl::OkStatus();
  };
  RETURN_IF_ERROR(WalkRuns(text, alphabet_, &budget, each_run));
  return output;
}

namespace {

using TopK = std::vector<std::pair<std::string, float>>;

// Up to k distinct output strings of the paths (a search's, trimmed), with
// the plain sum of their weights, in walk order; fewer when the budget runs
// out while they are read.
TopK DistinctPathStrings(const StdFst& paths_fst, int k, FstSearchBudget* budget) {
  TopK result;
  absl::flat_hash_set<std::string> kept;
  nlp_fst::StringPathIterator<StdArc> paths(paths_fst, fst::TokenType::UTF8,
                                            fst::TokenType::UTF8);
  for (bool first = true; !paths.Done() && static_cast<int>(result.size()) < k;
       paths.Next(), first = false) {
    // The walk to a path and back costs about its length. The first path
    // passes each state at most once, a state the search built; the paths
    // after it share states with those before, and take steps.
    const int64_t walked = 1 + static_cast<int64_t>(paths.OLabels().size());
    if (!(first ? budget->Look(walked) : budget->Charge(walked))) break;
    std::string text = paths.OString();
    if (paths.Error()) break;
    if (!kept.insert(text).second) continue;
    if (!budget->Hold(kAnswerBytesPerByte * static_cast<int64_t>(text.size()))) break;
    float cost = 0;
    for (const Weight& w : paths.Weights()) cost += w.Value();
    result.emplace_back(std::move(text), cost);
  }
  return result;
}

// The distinct strings of the lattice's shortest paths. When the search for
// them runs out of room before it completes a path, the best path alone
// (which costs far less to find), the first search's state given back.
absl::StatusOr<TopK> UniquePathStrings(const StdFst& lattice, int k, FstSearchBudget* budget) {
  {
    HeldWhileInScope search(budget);
    ASSIGN_OR_RETURN(const ShortestPaths shortest,
                     BoundedShortestPaths(lattice, k < 2 ? 1 : kPathsPerString * k, k, budget));
    TopK result = DistinctPathStrings(shortest.paths, k, budget);
    if (!result.empty() || shortest.complete) {
      search.Keep();
      return result;
    }
  }
  ASSIGN_OR_RETURN(const StdVectorFst best, BoundedShortestPath(lattice, budget));
  TopK result = DistinctPathStrings(best, k, budget);
  if (result.empty() && budget->spent()) return budget->Spent("reading the best path");
  return result;
}

// A hash of a text (two polynomial hashes modulo 2^61 - 1) and its length,
// which tell texts apart without holding them: the hash of a join is made
// from the hashes of its parts.
class TextHash {
 public:
  explicit TextHash(absl::string_view text = "") {
    for (const char c : text) {
      for (int i = 0; i < 2; ++i) {
        hash_[i] = Add(MultiplyMod(hash_[i], kBases[i]), static_cast<uint8_t>(c) + uint64_t{1});
        power_[i] = MultiplyMod(power_[i], kBases[i]);
      }
    }
    length_ = text.size();
  }
  // The hash of this text followed by `next`'s.
  TextHash Then(const TextHash& next) const {
    TextHash joined;
    for (int i = 0; i < 2; ++i) {
      joined.hash_[i] = Add(MultiplyMod(hash_[i], next.power_[i]), next.hash_[i]);
      joined.power_[i] = MultiplyMod(power_[i], next.power_[i]);
    }
    joined.length_ = length_ + next.length_;
    return joined;
  }
  size_t length() const { return length_; }
  std::tuple<uint64_t, uint64_t, size_t> key() const { return {hash_[0], hash_[1], length_}; }

 private:
  static constexpr uint64_t kModulus = (uint64_t{1} << 61) - 1;
  static constexpr uint64_t kBases[2] = {0x5bd1e9955bd1e995 % kModulus,
                                         0x27d4eb2f165667c5 % kModulus};

  static uint64_t Reduce(uint64_t x) {
    while (x >= kModulus) x -= kModulus;
    return x;
  }
  static uint64_t Add(uint64_t a, uint64_t b) { return Reduce(a + b); }
  static uint64_t MultiplyMod(uint64_t a, uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return Reduce(static_cast<uint64_t>(product & kModulus) + static_cast<uint64_t>(product >> 61));
  }

  uint64_t hash_[2] = {0, 0};
  uint64_t power_[2] = {1, 1};
  size_t length_ = 0;
};

// A join of one answer of each segment so far: its cost, the join of the
// segments before it that it extends, its own segment's answer and the hash
// of its text. The texts are built once, at the end.
struct Join {
  float cost;
  size_t before;  // in the previous segment's joins
  size_t answer;  // in this segment's answers
  TextHash hash;
};
// What a join keeps, besides its text's bytes, in the call's allowance.
constexpr int64_t kJoinBytes = static_cast<int64_t>(sizeof(Join)) + 64;

// The k cheapest distinct joins of one of `before` with one of `part` (each
// cheapest first), cheapest first: only the joins the search reaches are
// made.
std::vector<Join> CheapestJoins(const std::vector<Join>& before, const TopK& part,
                                const std::vector<TextHash>& part_hashes, int k) {
  std::vector<Join> joined;
  absl::flat_hash_set<std::tuple<uint64_t, uint64_t, size_t>> kept;
  using Next = std::tuple<float, size_t, size_t>;
  std::priority_queue<Next, std::vector<Next>, std::greater<Next>> next;
  absl::flat_hash_set<std::pair<size_t, size_t>> queued;
  auto push = [&](size_t i, size_t j) {
    if (i < before.size() && j < part.size() && queued.insert({i, j}).second) {
      next.emplace(before[i].cost + part[j].second, i, j);
    }
  };
  push(0, 0);
  while (!next.empty() && static_cast<int>(joined.size()) < k) {
    const auto [cost, i, j] = next.top();
    next.pop();
    const TextHash hash = before[i].hash.Then(part_hashes[j]);
    if (kept.insert(hash.key()).second) joined.push_back({cost, i, j, hash});
    push(i + 1, j);
    push(i, j + 1);
  }
  return joined;
}

// The texts of the last segment's joins, each built once from the answers
// its joins chose.
absl::StatusOr<TopK> JoinTexts(const std::vector<std::vector<Join>>& joins,
                               const std::vector<TopK>& parts, FstSearchBudget* budget) {
  TopK texts;
  std::vector<size_t> chosen(parts.size());
  for (const Join& last : joins.back()) {
    if (!budget->Hold(static_cast<int64_t>(last.hash.length()))) {
      return budget->Spent("holding the answer");
    }
    // joins[0] is the empty join the first segment's extend.
    const Join* join = &last;
    for (size_t segment = parts.size(); segment-- > 0;) {
      chosen[segment] = join->answer;
      join = &joins[segment][join->before];
    }
    std::string text;
    text.reserve(last.hash.length());
    for (size_t segment = 0; segment < parts.size(); ++segment) {
      text += parts[segment][chosen[segment]].first;
    }
    texts.emplace_back(std::move(text), last.cost);
  }
  return texts;
}

// What a segment's answers hold in the call's allowance; nothing more is
// held once the allowance is spent (a search that spent it answers with
// what it found, and the call's next search fails).
absl::Status HoldAnswers(const TopK& answers, FstSearchBudget* budget) {
  int64_t bytes = 0;
  for (const auto& [answer, cost] : answers) {
    bytes += kAnswerBytesPerByte * static_cast<int64_t>(answer.size()) + kAnswerEntryBytes;
  }
  if (budget->spent() || budget->Hold(bytes)) return absl::OkStatus();
  return budget->Spent("holding the answer");
}

// The top k of a segment's lattice; `text` is the segment's. When fewer
// are found, a search after epsilons are gone may take `retry_steps`.
absl::StatusOr<TopK> SearchLattice(const StdVectorFst& lattice, absl::string_view text, int k,
                                   int64_t retry_steps, FstSearchBudget* budget) {
  FstSearchBudget& call = *budget;
  ASSIGN_OR_RETURN(TopK result, UniquePathStrings(lattice, k, &call));
  if (static_cast<int>(result.size()) == k) return result;
  if (call.spent()) {
    if (result.empty()) return call.Spent("reading the shortest paths");
    return result;
  }
  // Another search after epsilons are gone, on a trial of the steps given
  // and the bytes the call has left: when the trial runs out, what the
  // first found stands and the call goes on.
  // The trial's work is limited too, as the share of alternatives that
  // gives it is counted.
  const int64_t trial_steps = std::min(retry_steps, call.left() / 2);
  if (trial_steps <= 0) return result.empty() ? TopK{{std::string(text), 0.0f}} : result;
  FstSearchBudget trial(trial_steps, call.bytes_left(), /*work=*/trial_steps);
  absl::StatusOr<StdVectorFst> removed = BoundedRmEpsilon(lattice, &trial);
  absl::StatusOr<TopK> again =
      removed.ok() ? UniquePathStrings(*removed, k, &trial) : removed.status();
  const int64_t trial_work = std::min(trial.work(), trial_steps);
  const int64_t steps = std::min(trial.steps_taken(), trial_work);
  call.Charge(steps);
  call.Look(trial_work - steps);
  if (trial.spent()) {
    if (!again.ok()) again = TopK();
    if (again->size() < result.size()) return result;
  }
  if (!again.ok()) return result.empty() ? again.status() : absl::StatusOr<TopK>(result);
  // No path with text (its labels name no characters): the text itself.
  if (again->empty() && k > 0) again->emplace_back(std::string(text), 0.0f);
  return *std::move(again);
}

}  // namespace

struct FstDecoder::Run {
  absl::string_view text;
  int64_t count;  // characters
  bool known;
};

// A long text's segments' answers, each cheapest first, and the k cheapest
// joins of the answers of the segments so far.
class FstDecoder::Joins {
 public:
  explicit Joins(int k) : k_(k), joins_{{{0.0f, 0, 0, TextHash()}}} {}

  // Joins the next segment's answers to the joins so far.
  absl::Status Add(TopK part, FstSearchBudget* budget) {
    std::stable_sort(part.begin(), part.end(),
                     [](const auto& x, const auto& y) { return x.second < y.second; });
    std::vector<TextHash> hashes;
    for (const auto& answer : part) hashes.emplace_back(answer.first);
    if (!budget->Charge(static_cast<int64_t>(k_) * k_) ||
        !budget->Hold(kJoinBytes * static_cast<int64_t>(k_) +
                      static_cast<int64_t>(sizeof(TopK) + sizeof(std::vector<Join>)))) {
      return budget->Spent("joining the answers of a long text's segments");
    }
    joins_.push_back(CheapestJoins(joins_.back(), part, hashes, k_));
    parts_.push_back(std::move(part));
    return absl::OkStatus();
  }
  // The texts of the k cheapest joins of every segment's answers.
  absl::StatusOr<TopK> Texts(FstSearchBudget* budget) const {
    return JoinTexts(joins_, parts_, budget);
  }

 private:
  int k_;
  std::vector<TopK> parts_;
  std::vector<std::vector<Join>> joins_;  // [0]: the empty join the first segment's extend
};

absl::StatusOr<std::vector<std::pair<std::string, float>>> FstDecoder::SegmentTopK(
    const std::vector<Run>& runs, int k, int64_t retry_steps, FstSearchBudget* budget) const {
  const char* begin = runs.front().text.data();
  const char* end = runs.back().text.data() + runs.back().text.size();
  const absl::string_view text(begin, static_cast<size_t>(end - begin));
  TopK result;
  {
    // The segment's search state is gone once its answers are read.
    HeldWhileInScope search(budget);
    StdVectorFst lattice = Compile("");
    StateId finals_from = 0;
    for (const Run& run : runs) {
      ASSIGN_OR_RETURN(const StdVectorFst run_lattice,
                       cascade_ == nullptr
                           ? Compile(run.text)
                           : cascade_->TokenLattice(run.text, /*verbatim=*/!run.known, budget));
      Append(run_lattice, &lattice, &finals_from);
    }
    ASSIGN_OR_RETURN(result, SearchLattice(lattice, text, k, retry_steps, budget));
  }
  RETURN_IF_ERROR(HoldAnswers(result, budget));
  return result;
}

absl::Status FstDecoder::LongRunTopK(const Run& run, int k, Joins* joins,
                                     FstSearchBudget* budget) const {
  if (run.known && cascade_ != nullptr) {
    // Its pieces' answers are joined once every piece has a way through.
    RunLabels labels(run.text, run.count);
    std::vector<TopK> parts;
    bool through = true;
    for (int64_t start = 0; through && start < run.count;) {
      const int64_t share = AlternativeShare(*budget);
      TopK part;
      int64_t end = 0;
      {
        // The piece's search state is gone once its answers are read.
        HeldWhileInScope search(budget);
        ASSIGN_OR_RETURN(const Piece piece,
                         NextPiece(&labels, start, max_token_length_, cascade_->All(), budget));
        through = piece.lattice.NumStates() > 0;
        if (through) {
          const size_t from = labels.Offset(start);
          const absl::string_view text = run.text.substr(from, labels.Offset(piece.end) - from);
          ASSIGN_OR_RETURN(part, SearchLattice(piece.lattice, text, share > 0 ? k : 1,
                                               std::max<int64_t>(share, 0), budget));
          end = piece.end;
        }
      }
      if (!through) break;
      RETURN_IF_ERROR(HoldAnswers(part, budget));
      if (budget->spent()) return budget->Spent("the segments of a long text");
      parts.push_back(std::move(part));
      start = end;
    }
    if (through) {
      for (TopK& part : parts) RETURN_IF_ERROR(joins->Add(std::move(part), budget));
      return absl::OkStatus();
    }
  }
  // The run as it stands, in pieces of at most max_token_length characters.
  RunLabels labels(run.text, run.count);
  for (int64_t start = 0; start < run.count; start += max_token_length_) {
    const int64_t end = std::min(run.count, start + max_token_length_);
    const size_t from = labels.Offset(start);
    const absl::string_view text = run.text.substr(from, labels.Offset(end) - from);
    ASSIGN_OR_RETURN(TopK part,
                     SegmentTopK({{text, end - start, /*known=*/false}}, 1, 0, budget));
    RETURN_IF_ERROR(joins->Add(std::move(part), budget));
  }
  return absl::OkStatus();
}

absl::StatusOr<std::vector<std::pair<std::string, float>>> FstDecoder::TransduceTopK(
    absl::string_view text, int k) const {
  if (k <= 0) return TopK();
  FstSearchBudget budget(kCallSteps, FstSearchBudget::kBytes);  // the whole call's
  // Its characters take their steps as its runs are walked.
  ASSIGN_OR_RETURN(const int64_t count, CountCharacters(text, /*charge=*/false, &budget));
  if (count <= max_token_length_) {
    // The text's runs in one segment.
    std::vector<Run> runs;
    RETURN_IF_ERROR(
        WalkRuns(text, alphabet_, &budget, [&](absl::string_view run, int64_t length, bool known) {
          runs.push_back({run, length, known});
          return absl::OkStatus();
        }));
    return SegmentTopK(runs, k, budget.left() / 2, &budget);
  }
  // A long text's runs in segments of whole runs of at most kSegmentLength
  // characters, a longer run alone, a run longer than max_token_length in
  // its pieces, one segment each. Each segment's answers are kept and
  // joined by reference; the texts of the k cheapest joins are built at
  // the end.
  Joins joins(k);
  std::vector<Run> segment;
  int64_t filled = 0;
  auto search_segment = [&]() -> absl::Status {
    if (segment.empty()) return absl::OkStatus();
    const int64_t share = AlternativeShare(budget);
    ASSIGN_OR_RETURN(TopK part, SegmentTopK(segment, share > 0 ? k : 1,
                                            std::max<int64_t>(share, 0), &budget));
    if (budget.spent()) return budget.Spent("the segments of a long text");
    segment.clear();
    filled = 0;
    return joins.Add(std::move(part), &budget);
  };
  auto each_run = [&](absl::string_view run, int64_t length, bool known) -> absl::Status {
    if (length > max_token_length_) {
      RETURN_IF_ERROR(search_segment());
      return LongRunTopK({run, length, known}, k, &joins, &budget);
    }
    if (filled > 0 && filled + length > kSegmentLength) RETURN_IF_ERROR(search_segment());
    segment.push_back({run, length, known});
    filled += length;
    return absl::OkStatus();
  };
  RETURN_IF_ERROR(WalkRuns(text, alphabet_, &budget, each_run));
  RETURN_IF_ERROR(search_segment());
  return joins.Texts(&budget);
}

}  // namespace api
}  // namespace translit
