/*
 * Keeps a list of segments that starts at vertex 0 and rebuilds it from scratch on each change. A
 * rebuild clears the list, appends one segment per decoding state, lets the tail fill the gap up
 * to the end of the input, then tells the delegate. The tail must come last because it starts
 * where the last state segment ends. States come from the Viterbi decoder or from a backward
 * search of the state lattice that respects the user's selection. The score provider at the end
 * holds pointers into the segments, so it relies on being told after each change.
 */
#include "i18n/input/engine/hmm/internal/decoder/candidates/composition_manager.h"

#include <stddef.h>

#include <algorithm>
#include <vector>

namespace i18n_input::engine::hmm {
namespace {

using CompositionStatePath = CompositionManager::StatePath;

// The states a candidate stands for: the first path of a path candidate,
// or its one state.
CompositionStatePath CompositionCandidateStates(const Candidate& candidate) {
  if (IsPathCandidateType(candidate.type())) {
    const ScoredStatePathVector* paths = candidate.GetStatePaths();
    if (paths == nullptr || paths->paths.empty()) return {};
    return paths->paths.front();
  }
  const DecodingState* state = candidate.GetDecodingState();
  if (state == nullptr) return {};
  return {state};
}

// Best chain from `from` to `to`; `failed` remembers the vertices from
// which no chain back to `from` exists, so no vertex is searched twice.
bool FindCompositionChain(const StateLattice& lattice, int from, int to,
                          std::vector<bool>* failed, CompositionStatePath* path) {
  // The empty chain counts as found, which ends the recursion and lets callers search from a
  // vertex that is already the last one.
  if (from == to) return true;
  const int count = static_cast<int>(lattice.vertex_size());
  if (to < from || to > count) return false;
  const auto& bitmaps = lattice.bitmaps();
  if (to != 0 && !bitmaps.IsReachable(static_cast<int16_t>(from), static_cast<int16_t>(to))) {
    return false;
  }
  if ((*failed)[to]) return false;
  const size_t n = lattice.in_edge_size(to);
  // Edges are tried in lattice order and the first that leads back to `from` wins; no scores are
  // compared. With N (2-3) stored before KAN (0-3), a search from 0 to 3 takes N and then a state
  // ending at 2.
  for (size_t k = 0; k < n; ++k) {
    const DecodingState& state = lattice.in_edge_at(to, k);
    const int start = state.start_vertex;
    if (start < from || start >= count) continue;
    if (start != 0 &&
        !bitmaps.IsReachable(static_cast<int16_t>(from), static_cast<int16_t>(start))) {
      continue;
    }
    if (FindCompositionChain(lattice, from, start, failed, path)) {
      // Pushed only after the recursion succeeds, so states come out front to back (KA, then N)
      // and a failed search leaves the path unchanged.
      path->push_back(&state);
      return true;
    }
  }
  (*failed)[to] = true;
  return false;
}

// Appends the selected chain over the range, which GetSelectedStatePath
// would put in front.
bool AppendSelectedChain(const StateSelectionManager& selections, int begin, int end,
                         CompositionStatePath* path) {
  CompositionStatePath selected;
  if (!selections.GetSelectedStatePath(lib::lattice::Range(begin, end), &selected)) return false;
  path->insert(path->end(), selected.begin(), selected.end());
  return true;
}

}  // namespace

CompositionManager::CompositionManager(const InputLattice* input_lattice,
                                       const StateLattice* state_lattice,
                                       const ViterbiDecoder* viterbi_decoder,
                                       const StateSelectionManager* state_selections,
                                       const SegmentBuilder* segment_builder,
                                       CompositionManagerDelegate* delegate)
    : input_lattice_(input_lattice),
      state_lattice_(state_lattice),
      viterbi_decoder_(viterbi_decoder),
      state_selections_(state_selections),
      segment_builder_(segment_builder),
      delegate_(delegate) {}

void CompositionManager::Reset() {
  segments_.clear();
  NotifyDelegate();
}

bool CompositionManager::UpdateComposition() {
  // Clearing already notifies, so the delegate hears twice per rebuild: once with no segments,
  // once with the finished list.
  Reset();
  AppendConvertibleSegments();
  AppendUnconvertibleSegment();
  NotifyDelegate();
  return true;
}

bool CompositionManager::UpdateCompositionWithCandidate(const Candidate* candidate) {
  if (candidate == nullptr) return UpdateComposition();
  // Must run before the reset, since it compares the candidate with the current segments.
  if (IsCompatibleWithCandidate(*candidate)) return true;
  Reset();
  StatePath path;
  FindPathWithCandidate(*candidate, &path);
  // Whatever part of the chain was found is kept; the tail covers the rest.
  AppendStates(path);
  AppendUnconvertibleSegment();
  NotifyDelegate();
  return true;
}

bool CompositionManager::UpdateCompositionWithState(const DecodingState& state) {
  // Clears directly instead of through Reset, so the delegate is told once, with the new segment
  // in place.
  segments_.clear();
  segments_.emplace_back(*segment_builder_, state);
  NotifyDelegate();
  return true;
}

CompositionManager::Range CompositionManager::GetRange() const {
  if (segments_.empty()) return Range(0, 0);
  return Range(0, segments_.back().range().end);
}

void CompositionManager::AppendConvertibleSegments() {
  if (viterbi_decoder_ != nullptr) {
    std::vector<ViterbiDecoder::Path> paths;
    viterbi_decoder_->GetBestPaths(state_lattice_->last_vertex(), &paths);
    if (!paths.empty()) AppendStates(paths.front().states);
  }
  // Reached with an empty list when there is no decoder, no path or a best path without states;
  // only then does the selection matter.
  if (!segments_.empty()) return;
  StatePath path;
  // The result is ignored because a partial path is still useful. If KA2 (0-2) is selected and
  // only KAN (0-3) ends at 3, the path holds KA2 and the tail covers 2-3.
  FindPath(&path);
  AppendStates(path);
}

void CompositionManager::AppendUnconvertibleSegment() {
  const int start = segments_.empty() ? 0 : segments_.back().range().end;
  // The end comes from the input lattice, which may reach further than the state lattice: states
  // ending at 2 with input up to 3 give a tail 2-3.
  const int end = input_lattice_->last_vertex();
  if (start < end) segments_.emplace_back(*segment_builder_, Range(start, end));
}

void CompositionManager::AppendStates(const StatePath& states) {
  for (const DecodingState* state : states) segments_.emplace_back(*segment_builder_, *state);
}

void CompositionManager::NotifyDelegate() {
  if (delegate_ != nullptr) delegate_->OnCompositionUpdated(*this);
}

bool CompositionManager::CanSearchStateLattice() const {
  // If 0 does not reach the last state vertex, both path searches give up before adding anything,
  // even the selected prefix.
  return state_lattice_->vertex_size() >= 2 &&
         state_lattice_->bitmaps().IsReachable(
             0, static_cast<int16_t>(state_lattice_->last_vertex()));
}

bool CompositionManager::FindStateLatticePath(int a, int b, StatePath* path) const {
  // Made anew for each search, because a failure is only valid for one start vertex. The extra
  // slot keeps an end equal to the vertex count in range.
  std::vector<bool> failed(state_lattice_->vertex_size() + 1, false);
  return FindCompositionChain(*state_lattice_, a, b, &failed, path);
}

bool CompositionManager::FindPath(StatePath* path) const {
  if (!CanSearchStateLattice()) return false;
  const int last = state_lattice_->last_vertex();
  const int selected_end = state_selections_->GetSelectedRange().end;
  if (selected_end == 0) return FindStateLatticePath(0, last, path);
  if (!AppendSelectedChain(*state_selections_, 0, selected_end, path)) return false;
  return FindStateLatticePath(selected_end, last, path);
}

bool CompositionManager::FindPathWithCandidate(const Candidate& candidate, StatePath* path) const {
  if (!CanSearchStateLattice()) return false;
  const int last = state_lattice_->last_vertex();
  const int selected_end = state_selections_->GetSelectedRange().end;
  const int start = candidate.GetStartVertexIndex();
  const int end = candidate.GetEndVertexIndex();
  const StatePath states = CompositionCandidateStates(candidate);
  int next = 0;
  if (selected_end == 0) {
    if (!FindStateLatticePath(0, start, path)) return false;
    path->insert(path->end(), states.begin(), states.end());
    next = end;
  } else if (IsSelectionCompatibleWithCandidate(candidate, selected_end)) {
    // The candidate replaces its own stretch of the selection: selected states before it, its
    // states, then selected states after it.
    if (start > 0 && !AppendSelectedChain(*state_selections_, 0, start, path)) return false;
    path->insert(path->end(), states.begin(), states.end());
    if (end < selected_end && !AppendSelectedChain(*state_selections_, end, selected_end, path)) {
      return false;
    }
    // The search resumes after whichever reaches further. With a selection 0-2 and candidate N
    // (2-3), next is 3; with a selection 0-3 and candidate KA (0-2), it is also 3.
    next = std::max(end, selected_end);
  } else {
    // The candidate conflicts with the selection and is left out: KAN (0-3) against a selected KA2
    // (0-2) keeps KA2 and searches on from 2.
    if (!AppendSelectedChain(*state_selections_, 0, selected_end, path)) return false;
    next = selected_end;
  }
  return FindStateLatticePath(next, last, path);
}

bool CompositionManager::IsCompatibleWithCandidate(const Candidate& candidate) const {
  const int start = candidate.GetStartVertexIndex();
  const auto first = std::find_if(segments_.begin(), segments_.end(), [start](const Segment& s) {
    return s.range().begin >= start;
  });
  // No segment begins exactly at the candidate's start, for example because one spans it.
  if (first == segments_.end() || first->range().begin != start) return false;
  const StatePath states = CompositionCandidateStates(candidate);
  // Guards the indexing below against running past the last segment.
  if (static_cast<size_t>(segments_.end() - first) < states.size()) return false;
  for (size_t i = 0; i < states.size(); ++i) {
    // Compares addresses, so the segment must hold the very same state object, not an equal one.
    if (first[i].decoding_state() != states[i]) return false;
  }
  return true;
}

bool CompositionManager::IsSelectionCompatibleWithCandidate(const Candidate& candidate,
                                                            int selected_end) const {
  if (candidate.GetStartVertexIndex() == selected_end) return true;
  const StatePath states = CompositionCandidateStates(candidate);
  if (!IsPathCandidateType(candidate.type())) {
    return !states.empty() && state_selections_->IsStateSelected(*states.front());
  }
  for (const DecodingState* state : states) {
    // All states before this one were selected, so the path fits only if it leaves the selection
    // exactly at its end. With KA2 (0-2) selected, KA2 + N fits, while KA + N fails below on KA.
    if (state->start_vertex >= selected_end) return state->start_vertex == selected_end;
    if (!state_selections_->IsStateSelected(*state)) return false;
  }
  return true;
}

float CompositionFirstTokenScoreProvider::GetStrategyScore(const TokenEdge& edge) const {
  const auto it = tokens_by_end_.find(edge.end_vertex);
  if (it == tokens_by_end_.end()) return 0.0f;
  const Token& token = *it->second;
  if (token.range.begin != edge.start_vertex) return 0.0f;
  const TokenValue& a = token.original_value;
  const TokenValue& b = edge.value;
  const bool same = a.token_id() == b.token_id() && a.language() == b.language() &&
                    a.prefix_matched() == b.prefix_matched();
  return same ? kCompositionTokenScore : 0.0f;
}

void CompositionFirstTokenScoreProvider::OnCompositionUpdated(const CompositionManager& manager) {
  // The old pointers may refer to segments that are already gone, so they are dropped without
  // being read.
  tokens_by_end_.clear();
  for (const Segment& segment : manager.segments()) {
    // A later token with the same end replaces the earlier one, so just one token per end vertex
    // can score.
    for (const Token& token : segment.tokens()) tokens_by_end_[token.range.end] = &token;
  }
}

}  // namespace i18n_input::engine::hmm
