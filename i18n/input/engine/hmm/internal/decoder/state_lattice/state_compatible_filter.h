// StateCompatibleFilter: tests decoding states against the state selection.
// A state that starts where the selection ends always fits; one that starts
// inside the selection fits when its range is compatible with it and its
// word begins with the text selected over the overlap.
//
//   StateCompatibleFilter filter(&state_selections);
//   filter.IsStateCompatible(state);         // selected "ab" over (0, 2): "abc" over (0, 3) fits
//   filter.GetStateCompatibleString(state);  // "c"
//   filter.Reset();                          // after the selection changed
//
// The selected text is cached per range begin until Reset, so a selection
// change takes effect after the engine's next reset.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_COMPATIBLE_FILTER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_COMPATIBLE_FILTER_H_

#include <map>
#include <string>

#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_compatible_filter_interface.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_selection_manager.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"

namespace i18n_input::engine::hmm {

// Orders ranges by their begin only.
struct SimpleRangeComparator {
  bool operator()(const lib::lattice::Range& a, const lib::lattice::Range& b) const {
    return a.begin < b.begin;
  }
};

class StateCompatibleFilter : public StateCompatibleFilterInterface {
 public:
  // The manager is not owned; null makes every state incompatible.
  explicit StateCompatibleFilter(const StateSelectionManager* state_selection_manager)
      : state_selection_manager_(state_selection_manager) {}

  bool IsStateCompatible(const DecodingState& state, bool exact) const override;
  bool IsStateCompatible(const DecodingState& state) const override {
    return IsStateCompatible(state, false);
  }
  std::string GetStateCompatibleString(const DecodingState& state) const override;
  void SetIgnoreOverlappedRangeString(bool ignore) override {
    ignore_overlapped_range_string_ = ignore;
  }
  std::string GetSelectedCompatibleStringInRange(const lib::lattice::Range& range) const override;

  // Empties the cache of selected texts.
  void Reset() { selected_texts_.clear(); }
  // The words of the selected states over the range, joined; the cached text
  // of the range's begin when there is one (whatever its end). Empty when no
  // selected path covers the range or a word cannot be read.
  const std::string& GetSelectedRangeString(const lib::lattice::Range& range) const;

 private:
  bool ignore_overlapped_range_string_ = false;
  const StateSelectionManager* state_selection_manager_;
  mutable std::map<lib::lattice::Range, std::string, SimpleRangeComparator> selected_texts_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_COMPATIBLE_FILTER_H_
