/*
 * Fills segments either from a decoding state or from a bare vertex range. Both constructors hand
 * the new object to the builder, whose two fill methods overwrite every field, so an existing
 * segment can also be refilled in place. A state is kept by address only, so it must stay alive
 * and unmoved while the segment refers to it.
 */
#include "i18n/input/engine/hmm/internal/decoder/candidates/segment.h"

namespace i18n_input::engine::hmm {

Segment::Segment(const SegmentBuilder &builder, const DecodingState &state) {
  builder.GetSegmentFromDecodingState(state, this);
}

Segment::Segment(const SegmentBuilder &builder,
                 const lib::lattice::Range &range) {
  builder.GetSegmentFromRange(range, this);
}

bool Segment::IsTokenFullyMatched() const {
  // A default segment, a bare range and a state without a decoder have nobody to ask about
  // completions, so each counts as fully matched.
  if (!convertible_ || decoding_state_ == nullptr ||
      decoding_state_->decoder == nullptr) {
    return true;
  }
  const proto::CandidateStatus_Type type =
      decoding_state_->decoder->GetCandidateType(decoding_state_);
  return type != proto::CandidateStatus::AUTO_COMPLETION &&
         type != proto::CandidateStatus::VITERBI_AUTO_COMPLETION;
}

void SegmentBuilder::GetSegmentFromDecodingState(const DecodingState &state,
                                                 Segment *segment) const {
  segment->decoding_state_ = &state;
  segment->range_ = lib::lattice::Range(state.start_vertex, state.end_vertex);
  segment->convertible_ = true;
  segment->targeted_ = false;
  segment->tokens_.clear();
  segment->converted_string_.clear();
  state.GetWord(&segment->converted_string_);
  segment->converted_ = state_selections_->IsStateSelected(state);
  token_builder_->GetTokensFromDecodingState(state, &segment->tokens_);
}

void SegmentBuilder::GetSegmentFromRange(const lib::lattice::Range &range,
                                         Segment *segment) const {
  segment->decoding_state_ = nullptr;
  segment->range_ = range;
  segment->converted_ = false;
  segment->convertible_ = false;
  segment->targeted_ = false;
  // A bare range has no conversion: no earlier state's word stays behind.
  segment->converted_string_.clear();
  // Resets the list to one default token, so the builder call below never starts from a token of
  // an earlier fill.
  segment->tokens_.assign(1, Token());
  token_builder_->GetTokenFromRange(range, &segment->tokens_.front());
}

} // namespace i18n_input::engine::hmm
