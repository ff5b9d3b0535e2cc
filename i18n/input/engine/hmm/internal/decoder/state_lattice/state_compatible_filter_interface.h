// StateCompatibleFilterInterface: whether a decoding state agrees with what
// the user selected over the beginning of the input, and the part of its
// word that goes beyond the selected text. The candidate list filters its
// states through it.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_COMPATIBLE_FILTER_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_COMPATIBLE_FILTER_INTERFACE_H_

#include <string>

#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"

namespace i18n_input::engine::hmm {

class StateCompatibleFilterInterface {
 public:
  virtual ~StateCompatibleFilterInterface() = default;
  // With `exact` the state's word must equal the selected text over the
  // overlap; otherwise begin with it.
  virtual bool IsStateCompatible(const DecodingState& state, bool exact) const = 0;
  virtual bool IsStateCompatible(const DecodingState& state) const = 0;
  // The state's word after the selected text it overlaps; empty when it does
  // not begin with that text.
  virtual std::string GetStateCompatibleString(const DecodingState& state) const = 0;
  // Skips the text comparison: any state in a compatible range fits.
  virtual void SetIgnoreOverlappedRangeString(bool ignore) = 0;
  // The selected text over the range; empty for an empty or incompatible
  // range.
  virtual std::string GetSelectedCompatibleStringInRange(
      const lib::lattice::Range& range) const = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_COMPATIBLE_FILTER_INTERFACE_H_
