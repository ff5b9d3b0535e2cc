// The reshaping of a filled candidate list: re-ranking, the twiddler hook,
// offensive words, limits, promotions, highlight, emoji and annotation.
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/functional/function_ref.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/decoder/candidate.h"
#include "i18n/input/engine/hmm/internal/decoder/candidate_list.h"

namespace i18n_input::engine::hmm {

void CandidateList::RerankViterbiCandidates() {}

void CandidateList::TwiddleCandidates() {}

void CandidateList::MaybeRemoveNonConfidentPornViterbiCandidates() {
  if (generation_model_ == nullptr) return;
}

void CandidateList::PruneViterbiCandidatesByLimits() {}

void CandidateList::PruneCandidatesByCountLimits() {}

void CandidateList::PruneMultiCharacterWordNonViterbiCandidates() {}

void CandidateList::PruneCompletionCandidates() {}

void CandidateList::PruneNonConfidentAndInitialExpansionCandidates() {}

void CandidateList::PromoteUserDictionaryCandidate() {}

void CandidateList::PruneCandidatesBySizeLimit() {}

void CandidateList::ResetHighlightCandidate(const Range& /*range*/) {}

void CandidateList::PromoteConfidentCandidate() {}

void CandidateList::PromoteCandidateOverConfidentPath() {}

void CandidateList::SwapLiteralInputCandidates() {}

void CandidateList::AdjustEmojiLocationInCandidateList() {}

void CandidateList::MaybeFillAnnotation() {}

// absl::FunctionRef does not own the callable behind it, so `in_class` is valid only for the
// length of the call and must not be stored.
void CandidateList::KeepFirstCandidatesOfClass(int32_t /*limit*/,
                                               absl::FunctionRef<bool(int index)> /*in_class*/) {}

bool CandidateList::IsSingleCharCandidate(absl::string_view /*text*/) { return false; }

float CandidateList::GetConfidenceLevel(int /*k*/) { return 0; }

CandidateList::EmojiIndexMap CandidateList::BuildEmojiToIndexMap() { return {}; }

CandidateList::EmojiMatchList CandidateList::BuildAnnotationToEmojiMap(
    const EmojiIndexMap& /*emoji_to_index*/, absl::flat_hash_set<std::string>* /*matched_emoji*/) {
  return {};
}

std::vector<int> CandidateList::CalculateNewIndexOfEmojiAnnotation(
    const EmojiMatchList& /*matches*/) const {
  return {};
}

// A const method, so the candidates held by the list stay as they are and anything it produces can
// leave only through the three pointers.
void CandidateList::FillEmojiCandidates(const EmojiMatchList& /*matches*/,
                                        const std::vector<int>& /*targets*/,
                                        std::vector<Candidate>* /*new_list*/,
                                        std::vector<bool>* /*filled*/,
                                        std::vector<bool>* /*used*/) const {}

void CandidateList::MarkUnMatchedEmojiCandidate(
    const absl::flat_hash_set<std::string>& /*matched_emoji*/, std::vector<bool>* /*used*/) {}

// Takes `used` by const reference, unlike the emoji step above, which gets it as an output. The
// flags therefore have to be final before this call.
void CandidateList::FillNonEmojiCandidates(const std::vector<bool>& /*used*/,
                                           std::vector<Candidate>* /*new_list*/,
                                           std::vector<bool>* /*filled*/) const {}

}  // namespace i18n_input::engine::hmm
