/*
 * Answers questions about a state's word by asking the decoder that made it, and ranks states for
 * the state lattice. A state holds ids and scores but no text, so its decoder must outlive it.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"

#include "absl/strings/str_format.h"

namespace i18n_input::engine::hmm {

std::string DecodingState::DebugString() const {
  // The "s" column is the sum of the channel and word scores and is not stored in the state.
  return absl::StrFormat("(%p) sid:%d nid:%6d range:[%3d-%-3d] s:%8.4f gs:%8.4f ws:%8.4f ns: %8.4f",
                         static_cast<const void*>(this), entry_id, payload_id, start_vertex,
                         end_vertex, channel_score + word_score, channel_score, word_score,
                         path_score);
}

bool DecodingState::GetWord(std::string* word) const {
  return decoder != nullptr && decoder->GetWord(this, word);
}

bool DecodingState::GetWordFingerprint(uint16_t* fingerprint) const {
  return decoder != nullptr && decoder->GetWordFingerprint(this, fingerprint);
}

bool DecodingState::IsAutoCompletion() const {
  return decoder != nullptr && decoder->GetCandidateType(this) == proto::CandidateStatus::AUTO_COMPLETION;
}

bool DecodingStateScoreComparator::operator()(const DecodingState& a,
                                              const DecodingState& b) const {
  const bool a_confident = a.decoder != nullptr &&
      a.decoder->GetCandidateType(&a) == proto::CandidateStatus::CONFIDENT_TOKEN_PATH;
  const bool b_confident = b.decoder != nullptr &&
      b.decoder->GetCandidateType(&b) == proto::CandidateStatus::CONFIDENT_TOKEN_PATH;
  // The path score counts only between states of the same kind; a confident -50 precedes an
  // ordinary -1. Equal states give false both ways, as a strict ordering must.
  if (a_confident != b_confident) return a_confident;
  return a.path_score > b.path_score;
}

}  // namespace i18n_input::engine::hmm
