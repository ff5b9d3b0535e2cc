// StateSelectionManager: the decoding states (words or phrases) the user
// fixed over a prefix of the input. The selection is a small lattice of
// pointers into the state lattice that always covers the input from vertex
// 0; the Viterbi search, the state decoders, the composition and the
// candidate list consult it.
//
//   StateSelectionManager selections(state_decoder.state_lattice());
//   selections.ResetMaxInEdgeNum(setting.state_lattice_max_in_edge_num());
//   int next = 0;
//   selections.Select(state, &next);        // selects one state; decode again from `next`
//   selections.GetSelectedRange();          // (0, state.end_vertex)
//   selections.SelectRangeText(Range(0, 3), "abc", &next);  // every chain spelling "abc"
//   selections.UnselectRange(Range(0, 3), &next);
//
// Every selection first cuts the selection back to the start of the range it
// selects. Selected states point into the state lattice: whoever cuts the
// state lattice back cuts the selection back too. Used from the engine's
// thread only.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_SELECTION_MANAGER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_SELECTION_MANAGER_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"

namespace i18n_input::engine::hmm {

// One selected state, filed in the selection lattice under its end vertex.
// The vertices are the state's own, copied when it was selected.
template <typename State>
struct SelectedLatticeEdge {
  SelectedLatticeEdge() = default;
  explicit SelectedLatticeEdge(const State* selected)
      : start_vertex(selected->start_vertex), end_vertex(selected->end_vertex), state(selected) {}

  int16_t start_vertex = 0;
  int16_t end_vertex = 0;
  const State* state = nullptr;  // not owned
};

// Ranks the selected state that starts later first, so that a full vertex
// keeps the shortest selections that end there.
template <typename State>
struct SelectedLatticeEdgeComparator {
  bool operator()(const SelectedLatticeEdge<State>& a, const SelectedLatticeEdge<State>& b) const {
    return a.start_vertex > b.start_vertex;
  }
};

class StateSelectionManager {
 public:
  using Range = lib::lattice::Range;
  using StatePath = lib::lattice::Path<DecodingState>;
  using SelectionLattice =
      lib::lattice::Lattice<SelectedLatticeEdge<DecodingState>,
                            SelectedLatticeEdgeComparator<DecodingState>, false>;

  // The state lattice is not owned and must outlive the manager. The
  // selection starts empty with capacity 0: nothing is kept until
  // ResetMaxInEdgeNum.
  explicit StateSelectionManager(const StateLattice& state_lattice)
      : state_lattice_(state_lattice) {}
  StateSelectionManager(const StateSelectionManager&) = delete;
  StateSelectionManager& operator=(const StateSelectionManager&) = delete;

  // Clears the selection; at most n selected states are kept per end vertex.
  void ResetMaxInEdgeNum(int n);
  // Keeps the first `vertex` vertices of the selection.
  void ResetFrom(int vertex);
  // (0, last vertex of the selection); (0, 0) when nothing is selected.
  Range GetSelectedRange() const;
  // The range starts inside the selection, the state lattice connects it,
  // and the input can still be completed after it.
  bool IsRangeCompatible(const Range& range) const;

  // The `next` outputs (may be null) receive the vertex from which the
  // engine must decode again.
  //
  // Selects every state of every path; the range is that of the first path.
  // False when the first path is missing or empty, or its range is not
  // compatible.
  bool Select(const std::vector<StatePath>& paths, int* next);
  bool Select(const DecodingState& state, int* next);
  // Selects the states of the state lattice that chain from the range's
  // begin towards its end.
  bool SelectRange(const Range& range, int* next);
  // Selects every chain of states from begin to end whose words, joined,
  // equal `text` byte for byte.
  bool SelectRangeText(const Range& range, const std::string& text, int* next);
  // Drops the selection from the range's begin on; the range must end at
  // the selection's last vertex.
  bool UnselectRange(const Range& range, int* next);

  // (start of the first path's first state, end of its last state); (0, 0)
  // for a missing or empty first path.
  Range GetStatePathVectorRange(const std::vector<StatePath>& paths) const;
  // Appends the kept selected states that end at the vertex.
  bool GetSelectedDecodingStates(int vertex, std::vector<const DecodingState*>* states) const;
  // Whether this very state (not an equal one) is selected.
  bool IsStateSelected(const DecodingState& state) const;
  // Puts a chain of selected states from begin to end, in input order, in
  // front of what `path` holds; false (path untouched) when there is none.
  bool GetSelectedStatePath(const Range& range, StatePath* path) const;

  const SelectionLattice& selection_lattice() const { return selection_lattice_; }

 private:
  void CutBackTo(int vertex);
  void AddSelectedState(const DecodingState* state);
  // A state starting at `start` may join a selection being built from
  // `begin`: it starts inside the selection at a vertex connected to begin.
  bool AdmitsSelectionStart(int begin, int start) const;

  const StateLattice& state_lattice_;
  SelectionLattice selection_lattice_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_SELECTION_MANAGER_H_
