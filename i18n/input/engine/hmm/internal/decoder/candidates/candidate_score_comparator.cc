/*
 * Scores candidates on two scales, an integer class and a float that ranks within the class. The
 * Cangjie scorers need a candidate's cached text as well as its first state, so that text must be
 * set before they run; the other scorers do not read it. No scorer keeps anything between calls: a
 * result depends on the candidate, the scorer's own fields and, for ranking, the recorder it
 * points to.
 */
#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate_score_comparator.h"

#include <stdint.h>

#include <algorithm>
#include <string>

#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "util/utf8/unicode/lead_byte.h"

namespace i18n_input::engine::hmm {
namespace {

bool IsSingleStatePathCandidate(const Candidate& c) {
  return IsPathCandidateType(c.type()) && c.min_path_length() == 1;
}

// A one-character text over a confident state: the Cangjie orderings favour
// it.
bool IsConfidentSingleCharacterCandidate(const Candidate& c) {
  if (!IsOneUtf8Character(c.cached_string())) return false;
  const DecodingState* state = CandidateFirstState(c);
  return state != nullptr && (state->flags & kStateConfident) != 0;
}

}  // namespace

const DecodingState* CandidateFirstState(const Candidate& c) {
  if (!IsPathCandidateType(c.type())) return c.GetDecodingState();
  const ScoredStatePathVector* paths = c.GetStatePaths();
  // A missing vector, a vector without paths and an empty first path all give null, so callers
  // must check.
  if (paths == nullptr || paths->paths.empty() || paths->paths.front().empty()) return nullptr;
  return paths->paths.front().front();
}

bool IsOneUtf8Character(const std::string& text) {
  return !text.empty() && static_cast<int>(text.size()) == UniLib::LeadByteLength(text[0]);
}

int32_t CangjieStrategyScore::operator()(const Candidate& c) const {
  // The completion shift is not applied here: a completion that ends at 2 in a range ending at 3
  // falls through to the kind test below.
  if (c.GetEndVertexIndex() >= range.end && IsConfidentSingleCharacterCandidate(c)) {
    return IsCompletionCandidateType(c.type()) ? 2 : 4;
  }
  return IsPathCandidateType(c.type()) ? 1 : 0;
}

bool FullRangeFirstStrategyScore::ShouldApplyFullRangeBoost(const Candidate& c) const {
  if (confident_only_full_range && !IsConfidentPathCandidateType(c.type())) return false;
  return c.GetActualEndVertexIndex(completion_end_shift) >= range.end;
}

int32_t FullRangeFirstStrategyScore::operator()(const Candidate& c) const {
  if (!ShouldApplyFullRangeBoost(c)) return 0;
  // Bonuses add to this base, so a one-state path with the single-state and Viterbi bonuses gets 2
  // + 1 = 3.
  int32_t score = single_state_bonus && IsSingleStatePathCandidate(c) ? 2 : 1;
  if (viterbi_bonus && IsPathCandidateType(c.type())) score += 1;
  if (c.full_match_single_token()) score += 2;
  if (non_completion_bonus && !IsCompletionCandidateType(c.type())) score += 2;
  if (confident_path_bonus && IsConfidentPathCandidateType(c.type())) score += 3;
  return score;
}

int32_t GetLongerVertexRangeFirstStrategyScore::operator()(const Candidate& c) const {
  // An end beyond the range is clipped: end 5 in the range 1 to 3 gives 3 - 1 = 2. The candidate's
  // start plays no part.
  const int32_t covered = std::min<int32_t>(c.GetEndVertexIndex(), range.end) - range.begin;
  return covered + (single_state_bonus && IsSingleStatePathCandidate(c) ? 1 : 0);
}

float GetBestPathUnigramScore::operator()(const Candidate& c) const {
  if (recorder == nullptr) return c.ranking_score();
  return c.ranking_score() +
         recorder->GetBestScoreToEnd(c.GetActualEndVertexIndex(completion_end_shift));
}

float CangjieRankingScore::operator()(const Candidate& c) const {
  if (c.GetEndVertexIndex() == range.end && IsConfidentSingleCharacterCandidate(c)) {
    // Not null here, because the test above succeeds only when a first state exists.
    const DecodingState* state = CandidateFirstState(c);
    return state->channel_score + state->word_score;
  }
  return GetBestPathUnigramScore{recorder, completion_end_shift}(c);
}

}  // namespace i18n_input::engine::hmm
