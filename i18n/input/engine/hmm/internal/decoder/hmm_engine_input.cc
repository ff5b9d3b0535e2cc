/*
 * Answers the editing calls of HmmEngine with fixed values. No method here reads its arguments or
 * touches a member, so the order of calls makes no difference and nothing passed in is kept. Calls
 * that return an int answer -1, those that return a Range answer Range(-1, -1), and the bool ones
 * answer false.
 */
#include "i18n/input/engine/hmm/internal/decoder/hmm_engine.h"

namespace i18n_input::engine::hmm {

int HmmEngine::Append(const std::vector<ScoredInput>& /*inputs*/, InputType /*type*/) { return -1; }

int HmmEngine::AppendTouchPoint(const keyboard::decoder::TouchPoint& /*point*/) { return -1; }

HmmEngine::Range HmmEngine::BulkInput(const std::vector<ScoredTokenSequence>& /*sequences*/,
                                      const Range& /*range*/) {
  // The answer is the same for an empty list of sequences, so a caller cannot tell "nothing to
  // add" from a refusal.
  return Range(-1, -1);
}

HmmEngine::Range HmmEngine::BulkInputTargetTokens(
    const std::vector<ScoredTokenSequence>& /*sequences*/, const Range& /*range*/) {
  return Range(-1, -1);
}

int HmmEngine::AddInputEdge(int /*from*/, int /*to*/, const ScoredInput& /*input*/,
                            InputType /*type*/) {
  return -1;
}

bool HmmEngine::SetTokenSeparator(int /*vertex*/) { return false; }

bool HmmEngine::RemoveTokenSeparator(int /*vertex*/) { return false; }

bool HmmEngine::HasTokenSeparator(int /*vertex*/) const { return false; }

bool HmmEngine::SetSeparator(int /*vertex*/, SeparatorLevel /*level*/) { return false; }

// Agrees with SetSeparator, which refuses every level: after a call to it for vertex 3, this still
// answers NO_SEPARATOR for 3.
SeparatorLevel HmmEngine::GetSeparator(int /*vertex*/) const { return NO_SEPARATOR; }

bool HmmEngine::Delete(const Range& /*range*/) { return false; }

bool HmmEngine::SelectRange(const Range& /*range*/) { return false; }

bool HmmEngine::SelectRangeText(const Range& /*range*/, absl::string_view /*text*/) {
  return false;
}

void HmmEngine::Reset() {}

// Opens nothing that EndBatchEditing would have to close, so unpaired or nested calls have no
// effect here.
void HmmEngine::BeginBatchEditing() {}

void HmmEngine::EndBatchEditing() {}

bool HmmEngine::FillTokenCandidateList(const Range& /*range*/) { return false; }

bool HmmEngine::SelectTokenCandidate(int /*index*/) { return false; }

int HmmEngine::SelectTokens(const std::vector<const Token*>& /*tokens*/) { return -1; }

bool HmmEngine::FillCandidateList(const Range& /*range*/) { return false; }

bool HmmEngine::SelectCandidate(int /*index*/) { return false; }

bool HmmEngine::DeleteCandidate(int /*index*/) { return false; }

bool HmmEngine::HighlightCandidate(int /*index*/) { return false; }

bool HmmEngine::FillPredictionCandidateList() { return false; }

bool HmmEngine::UnconvertSegments(const Range& /*range*/) { return false; }

bool HmmEngine::UnselectTokens(const Range& /*range*/) { return false; }

}  // namespace i18n_input::engine::hmm
