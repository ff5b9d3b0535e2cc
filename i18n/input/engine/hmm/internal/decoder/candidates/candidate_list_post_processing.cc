// The reshaping of a filled candidate list: re-ranking, the twiddler hook,
// offensive words, limits, promotions, highlight, emoji and annotation.
#include <stddef.h>
#include <stdint.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/functional/function_ref.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate_list.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate_score_comparator.h"
#include "i18n/input/engine/hmm/internal/storage/word_attributes/annotation_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/lstm_model.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"

namespace i18n_input::engine::hmm {
namespace {

// Property bit of a generation-model entry that marks an offensive word.
constexpr uint32_t kOffensiveWordProperty = 0x1;

// Keeps the candidates whose index `keep` accepts, in their order; true
// when any went.
bool KeepCandidatesWhere(std::vector<Candidate>* candidates,
                         absl::FunctionRef<bool(size_t index)> keep) {
  // Compacts in place: out trails i, so an accepted candidate moves left over a rejected one. With
  // five candidates and 1 and 3 rejected, 2 moves to 1, 4 moves to 2, and the list is cut to
  // three. The index given to keep is the one from before the call.
  size_t out = 0;
  for (size_t i = 0; i < candidates->size(); ++i) {
    if (!keep(i)) continue;
    // Skipped while nothing has been rejected yet, because a candidate must not be moved onto
    // itself.
    if (out != i) (*candidates)[out] = std::move((*candidates)[i]);
    ++out;
  }
  const bool removed = out != candidates->size();
  candidates->resize(out);
  return removed;
}

// The first position after 0 whose kind is not a confident token path; -1
// when there is none.
int FirstNonConfidentPathIndex(const std::vector<Candidate>& candidates) {
  // Starts at 1 because both callers have already found a confident path at position 0 and look
  // for a rival to it.
  for (size_t k = 1; k < candidates.size(); ++k) {
    if (!IsConfidentPathCandidateType(candidates[k].type())) return static_cast<int>(k);
  }
  return -1;
}

// The state by which the second candidate may take the highlight: its
// state, or the last full-word state among the one-state paths of a path
// candidate.
const DecodingState* HighlightState(const Candidate& candidate) {
  const ScoredStatePathVector* paths = candidate.GetStatePaths();
  if (paths == nullptr) return candidate.GetDecodingState();
  const DecodingState* found = nullptr;
  for (const Candidate::StatePath& path : paths->paths) {
    // There is no break, so a later one-state full-word path replaces an earlier one. The result
    // stays null when no path qualifies, and the caller then leaves the highlight alone.
    if (path.size() == 1 && (path.front()->flags & kStateFullWord) != 0) found = path.front();
  }
  return found;
}

}  // namespace

// Rewrites ranking scores and leaves the order as it is, so the new scores show in the list once
// something sorts or compares by them.
void CandidateList::RerankViterbiCandidates() {
  if (!lstm_reranking_ || rerank_model_ == nullptr || !rerank_model_->Initialized() ||
      candidates_.size() < 2) {
    return;
  }
  for (Candidate& candidate : candidates_) {
    if (!IsPathCandidateType(candidate.type())) continue;
    const std::vector<std::string>& sequence = GetAndCacheCandidateSequence(&candidate);
    if (sequence.empty()) continue;
    const std::optional<float> score = rerank_model_->EvaluateSequence(sequence);
    // A path the model gives no score for keeps its earlier ranking score, as does one with an
    // empty sequence.
    if (score.has_value()) candidate.set_ranking_score(*score);
  }
}

void CandidateList::TwiddleCandidates() {
  if (twiddler_ == nullptr || candidates_.empty()) return;
  // The twiddler is handed this list, so the candidate texts are worked out before it runs.
  for (Candidate& candidate : candidates_) GetAndCacheCandidateString(&candidate);
  std::string text;
  for (const Token& token : GetAndCacheTokensFromIndex(0)) text.append(token.GetString(true));
  twiddler_->Twiddle(text, this);
  // The twiddler may have reordered the list under the index-keyed caches.
  ClearIndexedCaches();
}

// Looks up the text of out-of-vocabulary path candidates in the generation model and drops those
// whose entry has the offensive bit. Candidates of other types, and paths in the vocabulary, are
// not looked up.
void CandidateList::MaybeRemoveNonConfidentPornViterbiCandidates() {
  if (generation_model_ == nullptr || candidates_.empty()) return;
  scoped_destroyable_ptr<GenerationModelInterface::WordIterator> words(
      generation_model_->GetWordIterator(DictionaryInterface::kExactMatch));
  if (words == nullptr) return;
  std::vector<bool> offensive(candidates_.size(), false);
  size_t removed = 0;
  for (size_t i = 0; i < candidates_.size(); ++i) {
    Candidate& candidate = candidates_[i];
    if (!IsPathCandidateType(candidate.type()) || candidate.in_vocabulary()) continue;
    // One iterator serves the whole loop, so the word pushed for the previous candidate has to be
    // cleared before the next push.
    words->Reset();
    if (!words->PushWord(GetAndCacheCandidateString(&candidate)) || words->Done()) continue;
    GenerationModelInterface::EntryData entry;
    // The first entry found for the text decides; the iterator is not advanced to further ones.
    if (words->GetEntryData(&entry) && (entry.property_bits & kOffensiveWordProperty) != 0) {
      offensive[i] = true;
      ++removed;
    }
  }
  if (removed == 0) return;
  // An input that only spells such words still gets one candidate.
  if (removed == candidates_.size()) offensive[0] = false;
  KeepCandidatesWhere(&candidates_, [&](size_t i) { return !offensive[i]; });
  ClearIndexedCaches();
}

// Applies two limits to path candidates in list order. A negative out-of-vocabulary limit means no
// limit, while a negative multi-state limit drops every path candidate whose shortest path has
// more than one state.
void CandidateList::PruneViterbiCandidatesByLimits() {
  int32_t path_candidates = 0;
  int32_t oov_candidates = 0;
  std::vector<bool> keep(candidates_.size(), true);
  for (size_t i = 0; i < candidates_.size(); ++i) {
    const Candidate& candidate = candidates_[i];
    if (!IsPathCandidateType(candidate.type())) continue;
    // The limit is on the position among path candidates, not on the number of multi-state ones.
    // With a limit of 2 and shortest path lengths 3, 1, 3, 1, the third goes and the fourth passes
    // this test because it has a single state.
    if (path_candidates >= multi_state_viterbi_limit_ && candidate.min_path_length() > 1) {
      keep[i] = false;
    } else if (oov_viterbi_limit_ >= 0 && candidate.IsOOVCandidate()) {
      // A candidate dropped by the multi-state test does not reach this branch, so it uses up none
      // of the out-of-vocabulary allowance.
      if (oov_candidates >= oov_viterbi_limit_) keep[i] = false;
      ++oov_candidates;
    }
    // Dropped candidates count too, so removing one does not let a later multi-state path in.
    ++path_candidates;
  }
  // The cached data is keyed by index, so it is cleared when a removal has shifted the candidates.
  if (KeepCandidatesWhere(&candidates_, [&](size_t i) { return keep[i]; })) ClearIndexedCaches();
}

void CandidateList::PruneCandidatesByCountLimits() {
  // Short lists are left whole whatever the limits say.
  constexpr size_t kMinListSizeForCountLimits = 16;
  if (count_limits_.empty() || candidates_.size() < kMinListSizeForCountLimits) return;
  std::vector<int32_t> stayed(count_limits_.size(), 0);
  std::vector<bool> keep(candidates_.size(), true);
  for (size_t i = 0; i < candidates_.size(); ++i) {
    const int source = candidates_[i].GetPrimaryDataSource();
    // count_limits_ is indexed by data source. A source outside the vector has no limit, and its
    // candidates stay.
    if (source < 0 || static_cast<size_t>(source) >= count_limits_.size()) continue;
    // With limits {5, 2}, the third candidate of source 1 is the first of that source to go. A
    // limit of 0 removes all candidates of its source.
    if (stayed[source] < count_limits_[source]) {
      ++stayed[source];
    } else {
      keep[i] = false;
    }
  }
  if (KeepCandidatesWhere(&candidates_, [&](size_t i) { return keep[i]; })) ClearIndexedCaches();
}

// Shared by the pruning methods below: the first limit members of a class stay, later ones go, and
// candidates outside the class are untouched. Decisions are gathered first and applied after the
// loop, because in_class reads candidates_ by index and the list must not shift under it.
void CandidateList::KeepFirstCandidatesOfClass(int32_t limit,
                                               absl::FunctionRef<bool(int index)> in_class) {
  // A negative limit switches the pruning off. A limit no smaller than the list cannot be
  // exceeded, so the class test is not run at all.
  if (limit < 0 || static_cast<size_t>(limit) >= candidates_.size()) return;
  int32_t kept = 0;
  std::vector<bool> keep(candidates_.size(), true);
  for (size_t i = 0; i < candidates_.size(); ++i) {
    if (!in_class(static_cast<int>(i))) continue;
    if (kept < limit) {
      ++kept;
    } else {
      keep[i] = false;
    }
  }
  if (KeepCandidatesWhere(&candidates_, [&](size_t i) { return keep[i]; })) ClearIndexedCaches();
}

// Single-character candidates fall outside the class, so they neither use up the limit nor get
// removed by it.
void CandidateList::PruneMultiCharacterWordNonViterbiCandidates() {
  KeepFirstCandidatesOfClass(multi_character_limit_, [this](int i) {
    Candidate& candidate = candidates_[i];
    return !IsPathCandidateType(candidate.type()) &&
           !IsSingleCharCandidate(GetAndCacheCandidateString(&candidate));
  });
}

void CandidateList::PruneCompletionCandidates() {
  KeepFirstCandidatesOfClass(completion_limit_, [this](int i) {
    return IsCompletionCandidateType(candidates_[i].type());
  });
}

void CandidateList::PruneNonConfidentAndInitialExpansionCandidates() {
  // Returns no value for anything but a STATE candidate with a state. That keeps such candidates
  // apart from a state whose flags are 0, which does count as non-confident.
  const auto state_flags = [this](int i) -> std::optional<uint16_t> {
    const Candidate& candidate = candidates_[i];
    const DecodingState* state = candidate.GetDecodingState();
    if (candidate.type() != proto::CandidateStatus::STATE || state == nullptr) return std::nullopt;
    return state->flags;
  };
  KeepFirstCandidatesOfClass(non_confident_state_limit_, [&](int i) {
    const std::optional<uint16_t> flags = state_flags(i);
    return flags.has_value() && (*flags & kStateConfident) == 0;
  });
  // Runs on the list the first pass left, so candidates already removed there do not count towards
  // this limit. The lambda reads candidates_ afresh, which keeps its indices right after the
  // shift.
  KeepFirstCandidatesOfClass(initial_expansion_limit_, [&](int i) {
    const std::optional<uint16_t> flags = state_flags(i);
    return flags.has_value() && (*flags & kStateHasInitialToken) != 0 &&
           !IsSingleCharCandidate(GetAndCacheCandidateString(&candidates_[i]));
  });
}

bool CandidateList::IsSingleCharCandidate(absl::string_view text) {
  return string_utils::UTF8StrLenIgnoreVS(text) == 1;
}

// Considers the first two positions and nothing deeper. The user dictionary candidate must also
// win the comparison, so its origin alone does not put it first.
void CandidateList::PromoteUserDictionaryCandidate() {
  if (candidates_.size() < 2) return;
  if (candidates_[0].IsFromUserDictionary() || !candidates_[1].IsFromUserDictionary()) return;
  if (CompareCandidate(&candidates_[1], &candidates_[0], false, false)) SwapCandidate(0, 1);
}

void CandidateList::PruneCandidatesBySizeLimit() {
  // Zero or a negative value means no limit. The cut takes the tail, so what survives depends on
  // the order at the time of the call.
  if (list_size_limit_ <= 0 || candidates_.size() <= static_cast<size_t>(list_size_limit_)) {
    return;
  }
  candidates_.resize(list_size_limit_);
  ClearIndexedCaches();
}

// Can move the highlight from the first candidate to the second without reordering the list. Each
// early return leaves highlighted_index_ as it was, so this method does not set it back to 0.
void CandidateList::ResetHighlightCandidate(const Range& range) {
  if (highlight_strategy_ != proto::DecoderSetting::DEFAULT_HIGHLIGHT_HIGHEST_NORMALIZED_SCORE) {
    return;
  }
  if (candidates_.size() < 2 || candidates_[0].in_vocabulary()) return;
  const DecodingState* state = HighlightState(candidates_[1]);
  if (state == nullptr) return;
  // Written as a negated comparison so that a score equal to the threshold, or one that is not a
  // number, also leaves the highlight alone.
  if (!(state->word_score > decoder_setting_.suggestion_setting().highlight_score_threshold())) {
    return;
  }
  // The two candidates are compared with the list's own bonuses except the one for confident
  // paths, which is switched off here whatever the setting.
  FullRangeFirstStrategyScore strategy{range,
                                       single_state_bonus_,
                                       viterbi_bonus_,
                                       non_completion_bonus_,
                                       /*confident_path_bonus=*/false,
                                       completion_end_shift_,
                                       confident_only_full_range_};
  GetBestPathUnigramScore ranking{best_path_recorder_, completion_end_shift_};
  const CandidateScoreComparator<FullRangeFirstStrategyScore, GetBestPathUnigramScore> before(
      strategy, ranking);
  if (before(candidates_[1], candidates_[0])) highlighted_index_ = 1;
}

// Weighs candidate k against the first one as the difference of their channel plus word scores,
// capped at 0. The list must not be empty and k must be a valid index.
float CandidateList::GetConfidenceLevel(int k) {
  float channel_k = 0;
  float word_k = 0;
  float channel_0 = 0;
  float word_0 = 0;
  GetCandidateDetailedScore(k, &channel_k, &word_k);
  GetCandidateDetailedScore(0, &channel_0, &word_0);
  float base = word_0;
  if (!candidates_[0].in_vocabulary()) {
    const int n = GetInputLength(0);
    // Without any input under the first candidate there is nothing to weigh
    // against: the lowest level.
    if (n <= 0) return std::numeric_limits<float>::lowest();
    // An out-of-vocabulary first candidate gets a word score estimated from its input length
    // instead of its own. For n = 4 it is -4.8 + 1.38 - 19 = -22.42. With channel_k -2, word_k -25
    // and channel_0 -1, the level is then -27 + 1 + 22.42 = -3.58.
    base = static_cast<float>(-1.2 * n + 5.52 / n - 19.0);
  }
  const float level = channel_k + word_k - channel_0 - base;
  return level <= 0 ? level : 0.0f;
}

void CandidateList::PromoteConfidentCandidate() {
  // Levels are capped at 0, so a threshold of 0 or more could never be exceeded; such a value
  // turns the promotion off.
  if (!(confidence_threshold_ < 0) || candidates_.size() < 2) return;
  const Candidate& first = candidates_[0];
  // Handles an out-of-vocabulary path in front, while PromoteCandidateOverConfidentPath wants one
  // in the vocabulary. A given list therefore meets the conditions of at most one of them.
  if (!IsConfidentPathCandidateType(first.type()) || first.in_vocabulary()) return;
  const int k = FirstNonConfidentPathIndex(candidates_);
  if (k < 0) return;
  if (IsCompletionCandidateType(candidates_[k].type())) {
    const int n = GetInputLength(k);
    const int m = string_utils::UTF8StrLen(GetAndCacheCandidateString(&candidates_[k]));
    // A short input completed into a much longer or shorter word is too
    // much of a guess to go first.
    if (n <= 4 && 0.5 * n < std::abs(m - n)) return;
  }
  if (candidates_[k].IsOOVCandidate()) return;
  if (!(GetConfidenceLevel(k) > confidence_threshold_)) return;
  MoveCandidateToFront(k);
}

void CandidateList::PromoteCandidateOverConfidentPath() {
  if (!promote_over_confident_path_ || candidates_.size() < 2) return;
  const Candidate& first = candidates_[0];
  if (!IsConfidentPathCandidateType(first.type()) || !first.in_vocabulary()) return;
  const int k = FirstNonConfidentPathIndex(candidates_);
  if (k < 0) return;
  const Candidate& candidate = candidates_[k];
  // A tie leaves the confident path in front.
  if (candidate.IsOOVCandidate() || !(candidate.ranking_score() > first.ranking_score())) return;
  MoveCandidateToFront(k);
}

// Puts the second candidate first when it spells exactly the input it covers and the first one
// does not. If both cover the input "hello", "hallo" before "hello" is swapped, provided "hello"
// is a confident path in the vocabulary.
void CandidateList::SwapLiteralInputCandidates() {
  if (candidates_.size() < 2) return;
  const Candidate& second = candidates_[1];
  if (!IsConfidentPathCandidateType(second.type()) || !second.in_vocabulary()) return;
  const std::string first_input = GetInputString(0);
  // With no input known for the first candidate, there is no telling whether it is literal, so the
  // order stays.
  if (first_input.empty() || first_input == GetAndCacheCandidateString(&candidates_[0])) return;
  if (GetInputString(1) == GetAndCacheCandidateString(&candidates_[1])) SwapCandidate(0, 1);
}

// Rebuilds the list so that emoji follow the words they annotate. Matched emoji are placed first
// at computed slots, then the remaining candidates flow around them in their old order. Marking
// the unmatched emoji must come before that last step, which skips whatever is marked used.
void CandidateList::AdjustEmojiLocationInCandidateList() {
  if (emoji_dictionary_ == nullptr) return;
  const EmojiIndexMap emoji_to_index = BuildEmojiToIndexMap();
  if (emoji_to_index.empty()) return;
  absl::flat_hash_set<std::string> matched_emoji;
  const EmojiMatchList matches = BuildAnnotationToEmojiMap(emoji_to_index, &matched_emoji);
  const std::vector<int> targets = CalculateNewIndexOfEmojiAnnotation(matches);

  const size_t size = candidates_.size();
  // The new list has the old size. When keep_emoji_position_ leaves an emoji in its old place as
  // well, the extra copy can push candidates off the end.
  std::vector<Candidate> new_list(size);
  std::vector<bool> filled(size, false);
  std::vector<bool> used(size, false);
  FillEmojiCandidates(matches, targets, &new_list, &filled, &used);
  MarkUnMatchedEmojiCandidate(matched_emoji, &used);
  FillNonEmojiCandidates(used, &new_list, &filled);
  candidates_ = std::move(new_list);
  ClearIndexedCaches();
}

CandidateList::EmojiIndexMap CandidateList::BuildEmojiToIndexMap() {
  EmojiIndexMap emoji_to_index;
  for (size_t i = 0; i < candidates_.size(); ++i) {
    if (!candidates_[i].emoji()) continue;
    // For emoji with the same text, try_emplace keeps the first index, so the highest-placed one
    // is the one that moves.
    emoji_to_index.try_emplace(GetAndCacheCandidateString(&candidates_[i]), static_cast<int>(i));
  }
  return emoji_to_index;
}

// Pairs word index with emoji index, in rising order of the word; the target calculation relies on
// that order. An emoji goes to the first word that claims it, and a word takes at most one.
CandidateList::EmojiMatchList CandidateList::BuildAnnotationToEmojiMap(
    const EmojiIndexMap& emoji_to_index, absl::flat_hash_set<std::string>* matched_emoji) {
  EmojiMatchList matches;
  scoped_destroyable_ptr<DictionaryInterface::Iterator> keys(
      emoji_dictionary_->GetKeyIterator(DictionaryInterface::kExactMatch));
  if (keys == nullptr) return matches;
  std::string value;
  for (size_t i = 0; i < candidates_.size(); ++i) {
    if (!candidates_[i].emoji_annotatable()) continue;
    if (keys->Push(GetAndCacheCandidateString(&candidates_[i]))) {
      for (; !keys->Done(); keys->Next()) {
        if (!keys->GetValue(&value)) continue;
        const auto found = emoji_to_index.find(value);
        if (found == emoji_to_index.end() || matched_emoji->contains(value)) continue;
        // An emoji right after its word is where it belongs already.
        if (found->second != static_cast<int>(i) + 1) {
          matches.emplace_back(static_cast<int>(i), found->second);
        }
        // Recorded even when the emoji already stands in place and gives no match, so that it is
        // neither claimed by a later word nor marked as unmatched.
        matched_emoji->insert(value);
        break;
      }
    }
    // Also needed after a failed push, so that the next candidate's text starts from an empty key.
    keys->Reset();
  }
  return matches;
}

std::vector<int> CandidateList::CalculateNewIndexOfEmojiAnnotation(
    const EmojiMatchList& matches) const {
  std::vector<int> targets;
  targets.reserve(matches.size());
  for (size_t j = 0; j < matches.size(); ++j) {
    const int word = matches[j].first;
    // Emoji that stood before the word leave their places.
    int moved_from_before = 0;
    for (const auto& [unused_word, emoji] : matches) {
      if (emoji < word) ++moved_from_before;
    }
    // The j earlier matches each put an emoji ahead of this word. For the list A, B, eA, eB the
    // matches are (0,2) and (1,3), the targets 0 and 2, and the emoji go to slots 1 and 3. For eB,
    // A, B the match (2,0) gives 0 + 2 - 1 = 1, so eB lands in slot 2.
    targets.push_back(static_cast<int>(j) + word - moved_from_before);
  }
  return targets;
}

void CandidateList::FillEmojiCandidates(const EmojiMatchList& matches,
                                        const std::vector<int>& targets,
                                        std::vector<Candidate>* new_list,
                                        std::vector<bool>* filled, std::vector<bool>* used) const {
  for (size_t j = 0; j < matches.size() && j < targets.size(); ++j) {
    const size_t slot = static_cast<size_t>(targets[j]) + 1;
    // An emoji whose slot is out of range or taken is not marked used here, so
    // FillNonEmojiCandidates still copies it along with the others.
    if (targets[j] < 0 || slot >= new_list->size() || (*filled)[slot]) continue;
    const int emoji = matches[j].second;
    (*new_list)[slot] = candidates_[emoji];
    (*filled)[slot] = true;
    // Marking it keeps the emoji from being copied a second time from its old index. With
    // keep_emoji_position_ set, both copies are wanted.
    if (!keep_emoji_position_) (*used)[emoji] = true;
  }
}

void CandidateList::MarkUnMatchedEmojiCandidate(
    const absl::flat_hash_set<std::string>& matched_emoji, std::vector<bool>* used) {
  // Without this setting, emoji that no word claimed are marked used although nothing was placed
  // for them, which drops them from the new list.
  if (keep_emoji_position_) return;
  for (size_t i = 0; i < candidates_.size(); ++i) {
    if (!candidates_[i].emoji()) continue;
    if (!matched_emoji.contains(GetAndCacheCandidateString(&candidates_[i]))) (*used)[i] = true;
  }
}

void CandidateList::FillNonEmojiCandidates(const std::vector<bool>& used,
                                           std::vector<Candidate>* new_list,
                                           std::vector<bool>* filled) const {
  const size_t size = new_list->size();
  size_t slot = 0;
  size_t end = 0;  // one past the last slot copied into
  for (size_t old = 0; old < candidates_.size(); ++old) {
    if (used[old]) continue;
    while (slot < size && (*filled)[slot]) ++slot;
    // The slots can run out before the old candidates do; the rest are then left out.
    if (slot >= size) break;
    (*new_list)[slot] = candidates_[old];
    (*filled)[slot] = true;
    end = ++slot;
  }
  while (end < size && (*filled)[end]) ++end;
  // All slots before end have been filled, by a copied candidate or a placed emoji, so cutting
  // here leaves no default-constructed candidate in the list.
  new_list->resize(end);
}

void CandidateList::MaybeFillAnnotation() {
  if (annotation_dictionary_ == nullptr) return;
  for (Candidate& candidate : candidates_) {
    std::optional<std::string> annotation =
        annotation_dictionary_->LookUp(GetAndCacheCandidateString(&candidate));
    // A candidate whose text has no entry keeps the annotation it had.
    if (annotation.has_value()) candidate.set_annotation(std::move(*annotation));
  }
}

}  // namespace i18n_input::engine::hmm
