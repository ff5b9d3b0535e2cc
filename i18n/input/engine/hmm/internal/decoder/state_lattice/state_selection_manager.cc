/*
 * Keeps the chosen states as edges of a second lattice and answers questions about them by
 * reachability in it. The selecting methods share one course: check the range, cut the selection
 * back to just after the range's begin, add edges, and report the first end vertex that gained
 * one. A refused range leaves the selection as it was, but a failure after the cut leaves it
 * shortened. The readers count a state as selected when its end vertex still connects to the
 * selection's last vertex, so edges on dead ends stay hidden.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_selection_manager.h"

#include <stddef.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace i18n_input::engine::hmm {
namespace {

// Reachability for vertices given as ints: false for anything that is not a
// vertex index.
template <typename LatticeT>
bool SelectionVertexReachable(const LatticeT& lattice, int from, int to) {
  // The bounds are tested before the casts, since an int such as 65536 would turn into vertex 0 as
  // an int16_t.
  if (from < 0 || from > to || to > lib::lattice::kMaxVertexIndex) return false;
  return lattice.bitmaps().IsReachable(static_cast<int16_t>(from), static_cast<int16_t>(to));
}

// Numbers of text bytes recorded per vertex by the text selection's passes.
using SelectionTextOffsets = std::map<int, std::set<size_t>>;

// A vertex without an entry counts as having no offsets; find() keeps the lookup from adding one.
bool SelectionTextOffsetsHold(const SelectionTextOffsets& offsets, int vertex, size_t n) {
  auto it = offsets.find(vertex);
  return it != offsets.end() && it->second.count(n) > 0;
}

}  // namespace

void StateSelectionManager::ResetMaxInEdgeNum(int n) {
  selection_lattice_.ResetFrom(0);
  selection_lattice_.set_max_in_edge_num(n);
}

void StateSelectionManager::ResetFrom(int vertex) { CutBackTo(vertex); }

// Drops the edges that end at `vertex` or later. Callers pass begin + 1 so that states ending at
// begin survive: with begin 1, "a" over (0, 1) stays and whatever ends at 2 or 3 goes. Negative
// values clear everything, and a vertex past the end changes nothing.
void StateSelectionManager::CutBackTo(int vertex) {
  vertex = std::max(vertex, 0);
  if (static_cast<size_t>(vertex) >= selection_lattice_.vertex_size()) return;
  selection_lattice_.ResetFrom(static_cast<int16_t>(vertex));
}

// Adding does not mean keeping: at a full vertex the comparator prefers edges that start later.
void StateSelectionManager::AddSelectedState(const DecodingState* state) {
  selection_lattice_.AddEdge(SelectedLatticeEdge<DecodingState>(state));
}

// Start 0 passes without a reachability test, because an empty selection has no edges to prove it.
// The answer depends on the edges added so far, so callers must add states in rising order of end
// vertex.
bool StateSelectionManager::AdmitsSelectionStart(int begin, int start) const {
  return start >= begin && static_cast<size_t>(start) <= selection_lattice_.vertex_size() &&
         (start == 0 || SelectionVertexReachable(selection_lattice_, begin, start));
}

StateSelectionManager::Range StateSelectionManager::GetSelectedRange() const {
  return Range(0, selection_lattice_.last_vertex());
}

// Joins three connections: 0 to begin in the selection, begin to end in the state lattice, and end
// to the last vertex there. With only "a" over (0, 1) selected, (1, 3) passes, while (2, 3) fails
// because the selection does not reach 2. The tests for 0 let the range (0, 0) pass on an empty
// lattice.
bool StateSelectionManager::IsRangeCompatible(const Range& range) const {
  const int b = range.begin;
  const int e = range.end;
  const int last = state_lattice_.last_vertex();
  if (b < 0 || static_cast<size_t>(b) > selection_lattice_.vertex_size()) return false;
  if (b != 0 && !SelectionVertexReachable(selection_lattice_, 0, b)) return false;
  if (e < b || static_cast<size_t>(e) > state_lattice_.vertex_size()) return false;
  if (e != 0 && !SelectionVertexReachable(state_lattice_, b, e)) return false;
  return last == 0 || SelectionVertexReachable(state_lattice_, e, last);
}

StateSelectionManager::Range StateSelectionManager::GetStatePathVectorRange(
    const std::vector<StatePath>& paths) const {
  if (paths.empty() || paths.front().empty()) return Range(0, 0);
  return Range(paths.front().front()->start_vertex, paths.front().back()->end_vertex);
}

bool StateSelectionManager::Select(const std::vector<StatePath>& paths, int* next) {
  // Without a first state there is nothing to select and no vertex to
  // decode again from.
  if (paths.empty() || paths.front().empty()) return false;
  const Range range = GetStatePathVectorRange(paths);
  if (!IsRangeCompatible(range)) return false;
  // The first path's range alone decides acceptance and this cut, whereas first_end below is taken
  // over all paths. For "ab"+"c" and "a"+"bc" it is min(2, 1) = 1.
  CutBackTo(range.begin + 1);
  int first_end = lib::lattice::kMaxVertexIndex;
  for (const StatePath& path : paths) {
    if (path.empty()) continue;
    first_end = std::min<int>(first_end, path.front()->end_vertex);
    for (const DecodingState* state : path) AddSelectedState(state);
  }
  if (next != nullptr) *next = first_end;
  return true;
}

bool StateSelectionManager::Select(const DecodingState& state, int* next) {
  if (!IsRangeCompatible(Range(state.start_vertex, state.end_vertex))) return false;
  CutBackTo(state.start_vertex + 1);
  AddSelectedState(&state);
  if (next != nullptr) *next = state.end_vertex;
  return true;
}

bool StateSelectionManager::SelectRange(const Range& range, int* next) {
  if (!IsRangeCompatible(range)) return false;
  const int b = range.begin;
  const int e = range.end;
  // The cut comes before the test for an empty range, so SelectRange((1, 1)) returns false yet
  // shortens the selection to end at 1.
  CutBackTo(b + 1);
  if (b >= e) return false;
  int first = -1;
  // End vertices rise, so the edges that connect begin to a state's start are in place before that
  // state is tested. Vertices that cannot reach the range's end are skipped as dead ends.
  for (int i = b + 1; i <= e; ++i) {
    if (e != 0 && !SelectionVertexReachable(state_lattice_, i, e)) continue;
    const size_t n = state_lattice_.in_edge_size(i);
    for (size_t k = 0; k < n; ++k) {
      const DecodingState& state = state_lattice_.in_edge_at(i, k);
      if (!AdmitsSelectionStart(b, state.start_vertex)) continue;
      AddSelectedState(&state);
      if (first < 0) first = i;
    }
  }
  if (first < 0) return false;
  if (next != nullptr) *next = first;
  return true;
}

// Works in two passes so that a state is selected only if the text before and after it can be
// spelled too. For "abc" over (0, 3) the backward pass gives tail[3] = {0}, tail[2] = {1} and
// tail[1] = {2}. Going forward, "a" joins with 0 bytes before it and 2 after, while "xy" fails the
// comparison at byte 0.
bool StateSelectionManager::SelectRangeText(const Range& range, const std::string& text,
                                            int* next) {
  if (!IsRangeCompatible(range)) return false;
  const int b = range.begin;
  const int e = range.end;
  CutBackTo(b + 1);
  const size_t length = text.size();

  // Backward: tail[v] holds the byte counts c for which the text's last c
  // bytes can be spelled by a chain of states from v to e.
  SelectionTextOffsets tail = {{e, {0}}};
  std::string word;
  // Going down completes tail[i] before it is read, given that states start before they end.
  // Insertions then go to lower vertices and leave the set being iterated alone.
  for (int i = e; i > b; --i) {
    auto at_i = tail.find(i);
    if (at_i == tail.end()) continue;
    const size_t n = state_lattice_.in_edge_size(i);
    for (size_t k = 0; k < n; ++k) {
      const DecodingState& state = state_lattice_.in_edge_at(i, k);
      if (state.start_vertex < b || !state.GetWord(&word)) continue;
      for (size_t c : at_i->second) {
        // The length test must come first, as the unsigned subtraction would wrap for a word
        // longer than the text left. An empty word matches and passes the count on unchanged.
        const bool matched =
            word.empty() || (c + word.size() <= length &&
                             text.compare(length - c - word.size(), word.size(), word) == 0);
        if (matched) tail[state.start_vertex].insert(c + word.size());
      }
    }
  }

  // Forward: head[v] holds the byte counts p spelled by selected chains from
  // b to v; a state joins when the rest of the text can still be spelled
  // after it.
  SelectionTextOffsets head = {{b, {0}}};
  for (int j = b + 1; j <= e; ++j) {
    if (e != 0 && !SelectionVertexReachable(state_lattice_, j, e)) continue;
    const size_t n = state_lattice_.in_edge_size(j);
    for (size_t k = 0; k < n; ++k) {
      const DecodingState& state = state_lattice_.in_edge_at(j, k);
      if (!AdmitsSelectionStart(b, state.start_vertex) || !state.GetWord(&word)) continue;
      auto at_start = head.find(state.start_vertex);
      if (at_start == head.end()) continue;
      // One state can fit at several offsets; it is added to the selection once, but each offset
      // is carried on to its end vertex.
      std::set<size_t> joined;
      for (size_t p : at_start->second) {
        if (p + word.size() > length || text.compare(p, word.size(), word) != 0) continue;
        // The subtraction cannot wrap, since the line above has bounded p + word.size() by length.
        if (!SelectionTextOffsetsHold(tail, j, length - p - word.size())) continue;
        if (joined.empty()) AddSelectedState(&state);
        joined.insert(p);
      }
      for (size_t p : joined) head[j].insert(p + word.size());
    }
  }

  // Partial chains may have been added, for example when a full vertex dropped an edge needed
  // later; the cut removes them.
  if (selection_lattice_.last_vertex() != e) {
    CutBackTo(b + 1);
    return false;
  }
  for (int k = b + 1; k <= e; ++k) {
    if (selection_lattice_.in_edge_size(k) == 0) continue;
    if (next != nullptr) *next = k;
    return true;
  }
  // An empty range ends here: the selection already stops at e and the loop has no vertex to
  // visit.
  return false;
}

// Looks only at the selection, unlike IsRangeCompatible. States that start before begin but end
// after it are dropped as well, so decoding resumes at begin + 1.
bool StateSelectionManager::UnselectRange(const Range& range, int* next) {
  const int b = range.begin;
  const int e = range.end;
  if (e != selection_lattice_.last_vertex()) return false;
  if (b < 0 || static_cast<size_t>(b) > selection_lattice_.vertex_size()) return false;
  if (b != 0 && !SelectionVertexReachable(selection_lattice_, 0, b)) return false;
  if (b < e && e != 0 && !SelectionVertexReachable(selection_lattice_, b, e)) return false;
  CutBackTo(b + 1);
  if (next != nullptr) *next = b + 1;
  return true;
}

bool StateSelectionManager::GetSelectedDecodingStates(
    int vertex, std::vector<const DecodingState*>* states) const {
  const size_t n = selection_lattice_.in_edge_size(vertex);
  if (n == 0) return false;
  const int last = selection_lattice_.last_vertex();
  if (last < vertex) return false;
  if (last != 0 && !SelectionVertexReachable(selection_lattice_, vertex, last)) return false;
  for (size_t k = 0; k < n; ++k) states->push_back(selection_lattice_.in_edge_at(vertex, k).state);
  return true;
}

// Compares addresses, and also refuses a state whose end vertex no longer leads to the last
// selected vertex.
bool StateSelectionManager::IsStateSelected(const DecodingState& state) const {
  const int last = selection_lattice_.last_vertex();
  const int end = state.end_vertex;
  if (last < end) return false;
  if (last != 0 && !SelectionVertexReachable(selection_lattice_, end, last)) return false;
  const size_t n = selection_lattice_.in_edge_size(end);
  for (size_t k = 0; k < n; ++k) {
    if (selection_lattice_.in_edge_at(end, k).state == &state) return true;
  }
  return false;
}

// Walks back from end, taking the first edge whose start is begin or can be reached from it. That
// condition means the next step has an edge to take as well, so no backtracking is needed.
bool StateSelectionManager::GetSelectedStatePath(const Range& range, StatePath* path) const {
  const int b = range.begin;
  const int e = range.end;
  if (b >= e || e > selection_lattice_.last_vertex()) return false;
  if (b < 0 || static_cast<size_t>(b) > selection_lattice_.vertex_size()) return false;
  if (b != 0 && !SelectionVertexReachable(selection_lattice_, 0, b)) return false;
  if (!SelectionVertexReachable(selection_lattice_, b, e)) return false;
  StatePath backwards;
  for (int v = e; v > b;) {
    const SelectedLatticeEdge<DecodingState>* picked = nullptr;
    const size_t n = selection_lattice_.in_edge_size(v);
    for (size_t k = 0; k < n && picked == nullptr; ++k) {
      const SelectedLatticeEdge<DecodingState>& edge = selection_lattice_.in_edge_at(v, k);
      if (edge.start_vertex == b ||
          (edge.start_vertex > b &&
           SelectionVertexReachable(selection_lattice_, b, edge.start_vertex))) {
        picked = &edge;
      }
    }
    if (picked == nullptr) return false;
    backwards.push_back(picked->state);
    v = picked->start_vertex;
  }
  // The walk gathered states last to first, hence the reverse iterators. `path` is first touched
  // here, which leaves it unchanged on failure.
  path->insert(path->begin(), backwards.rbegin(), backwards.rend());
  return true;
}

}  // namespace i18n_input::engine::hmm
