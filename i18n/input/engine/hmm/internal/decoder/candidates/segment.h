// Segment: one converted or unconverted piece of a candidate or of the
// composition, with the tokens it covers; SegmentBuilder makes them from a
// decoding state or from a bare range of vertices.
//
//   SegmentBuilder builder(&state_selections, &token_builder);
//   Segment word(builder, state);             // its word, tokens, converted if
//   selected Segment rest(builder, Range(3, 5));       // one token over the
//   input word.IsTokenFullyMatched();
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SEGMENT_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SEGMENT_H_

#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_selection_manager.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/token_builder.h"
#include "i18n/input/engine/hmm/internal/edges/token.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"

namespace i18n_input::engine::hmm {

class SegmentBuilder;

class Segment {
public:
  // No tokens, no state, range (0, 0), every flag false, no text.
  Segment() = default;
  Segment(const SegmentBuilder &builder, const DecodingState &state);
  Segment(const SegmentBuilder &builder, const lib::lattice::Range &range);

  // True unless the segment is a state whose decoder reports it as an
  // auto-completion (of a state or of a path).
  bool IsTokenFullyMatched() const;

  const std::vector<Token> &tokens() const { return tokens_; }
  const DecodingState *decoding_state() const { return decoding_state_; }
  const lib::lattice::Range &range() const { return range_; }
  bool converted() const { return converted_; }
  bool convertible() const { return convertible_; }
  const std::string &converted_string() const { return converted_string_; }
  void set_converted_string(std::string text) {
    converted_string_ = std::move(text);
  }
  bool targeted() const { return targeted_; }
  void set_targeted(bool targeted) { targeted_ = targeted; }

private:
  friend class SegmentBuilder;

  std::vector<Token> tokens_;
  const DecodingState *decoding_state_ =
      nullptr; // not owned; null for a bare range
  lib::lattice::Range range_;
  bool converted_ = false;   // the user selected the state
  bool convertible_ = false; // made from a state
  std::string converted_string_;
  bool targeted_ = false;
};

class SegmentBuilder {
public:
  // Neither is owned; both must outlive the builder.
  SegmentBuilder(const StateSelectionManager *state_selections,
                 const TokenBuilder *token_builder)
      : state_selections_(state_selections), token_builder_(token_builder) {}

  // The state's range, word and tokens; converted when the user selected it.
  void GetSegmentFromDecodingState(const DecodingState &state,
                                   Segment *segment) const;
  // No state or text; the one token of the first input path over the range.
  void GetSegmentFromRange(const lib::lattice::Range &range,
                           Segment *segment) const;

private:
  const StateSelectionManager *state_selections_;
  const TokenBuilder *token_builder_;
};

} // namespace i18n_input::engine::hmm

#endif // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SEGMENT_H_
