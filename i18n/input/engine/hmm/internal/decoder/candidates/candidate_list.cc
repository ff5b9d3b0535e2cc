/*
 * Builds the ranked candidate list for a vertex range. FillCandidateList drives the work: paths of
 * the Viterbi decoder and then single states of the lattice go through AddCandidate, which merges
 * equal texts by fingerprint, and the result is sorted, pruned and rearranged. Candidates refer to
 * lattice states or to path vectors owned by the list, so they are usable only until the next
 * Reset. Strings are cached inside the candidates, whereas tokens and segments are cached by
 * position, so whatever reorders the list must move or clear those caches as well. Settings, count
 * limits and separator rules survive a Reset.
 */
#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate_list.h"

#include <stdint.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "absl/strings/str_format.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate_score_comparator.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/segment.h"
#include "i18n/input/engine/hmm/internal/edges/token.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "i18n/input/engine/hmm/public/token_value.h"
#include "util/hash/crc.h"

namespace i18n_input::engine::hmm {
namespace {

// Fills the slots of data sources for which no limit was given.
constexpr int32_t kCandidateNoCountLimit = std::numeric_limits<int32_t>::max();
// The lowest finite float, so any higher score passes the threshold test.
constexpr float kLowestFmstThreshold = -3.4028235e38f;
// At most this many candidates appear in the candidate-list dump.
constexpr int kMaxDumpedCandidates = 100;

// The kind a state candidate gets: its decoder's word for it, STATE without
// a decoder or when the decoder names a kind that owns paths.
CandidateType StateCandidateKindOf(const DecodingState& state) {
  if (state.decoder == nullptr) return proto::CandidateStatus::STATE;
  const CandidateType type = state.decoder->GetCandidateType(&state);
  // A Candidate built from a state fills only its state pointer. Under a path kind its accessors
  // would read the empty path slot instead.
  return IsPathCandidateType(type) ? proto::CandidateStatus::STATE : type;
}

// Sixteen bits cannot tell all texts apart, so an equal fingerprint only narrows the search and
// AddCandidate still compares the strings.
uint16_t CandidateTextFingerprint(const std::string& text) {
  const CRC* crc = CRC::Default(16, 0);
  uint64_t lo = 0;
  uint64_t hi = 0;
  crc->Empty(&lo, &hi);
  crc->Extend(&lo, &hi, text.data(), text.size());
  return static_cast<uint16_t>(lo);
}

// The states a candidate's scores and segments are read from: the first
// path, or the state.
std::vector<const DecodingState*> CandidateScoredStates(const Candidate& c) {
  // Further paths of a merged candidate are ignored here, so scores, tokens and segments describe
  // the same path as the cached string.
  if (const ScoredStatePathVector* paths = c.GetStatePaths()) {
    if (paths->paths.empty()) return {};
    return paths->paths.front();
  }
  if (const DecodingState* state = c.GetDecodingState()) return {state};
  return {};
}

// Moves element `from` of `v` to the front, those before it one down.
template <typename T>
void RotateCandidateSlotToFront(std::vector<T>* v, size_t from) {
  // With {a, b, c, d} and from = 2 the result is {c, a, b, d}. An index past the end changes
  // nothing.
  if (from < v->size()) std::rotate(v->begin(), v->begin() + from, v->begin() + from + 1);
}

}  // namespace

// The Viterbi decoder may be null, in which case FillCandidateList skips the path candidates. The
// lattice, the filter and the builders are used without a null test.
CandidateList::CandidateList(const StateLattice* state_lattice,
                             const lib::lattice::LatticeBestPathToEndRecorder* best_path_recorder,
                             const StateCompatibleFilterInterface* compatible_filter,
                             const ViterbiDecoder* viterbi_decoder,
                             const TokenBuilder* token_builder,
                             const SegmentBuilder* segment_builder,
                             const GenerationModelInterface* generation_model)
    : state_lattice_(state_lattice),
      best_path_recorder_(best_path_recorder),
      compatible_filter_(compatible_filter),
      viterbi_decoder_(viterbi_decoder),
      token_builder_(token_builder),
      segment_builder_(segment_builder),
      generation_model_(generation_model) {
  Reset();
}

CandidateList::~CandidateList() = default;

// Copies the settings into members for the next fill. Candidates already in the list are not
// re-evaluated.
void CandidateList::ResetDecoderSetting(const proto::DecoderSetting& setting) {
  decoder_setting_ = setting;
  keep_duplicates_ = setting.keep_same_text_candidates();
  states_before_range_ = setting.accept_states_before_range();
  partial_candidates_ = setting.allow_partial_viterbi_candidates();
  completion_end_shift_ = setting.use_bow_and_eow();
  full_range_strategy_ = setting.full_range_first_strategy();
  multi_character_limit_ = setting.max_non_viterbi_word_candidates();
  list_size_limit_ = setting.max_candidate_count();
  single_state_bonus_ = setting.boost_single_state_viterbi_candidates();
  viterbi_bonus_ = setting.boost_viterbi_candidates();
  confident_path_bonus_ = setting.boost_confident_candidates();
  non_completion_bonus_ = setting.boost_non_completion_candidates();
  confident_only_full_range_ = setting.full_range_only_confident_candidates();
  multi_state_viterbi_limit_ = setting.max_multi_state_viterbi_candidates();
  oov_viterbi_limit_ = setting.max_oov_candidates();
  completion_limit_ = setting.max_completion_candidates();
  fmst_enabled_ = setting.mark_full_match_single_token();
  // A zero threshold means every score passes.
  fmst_threshold_ = setting.full_match_single_token_score_threshold() == 0
                        ? kLowestFmstThreshold
                        : setting.full_match_single_token_score_threshold();
  confidence_threshold_ = setting.promotion_confidence_threshold();
  promote_over_confident_path_ = setting.promote_better_scored_candidates();
  highlight_strategy_ = setting.candidate_highlight_strategy();
  // An absent field counts as false, whatever default the message declares for it.
  keep_emoji_position_ =
      setting.has_keep_relocated_emoji_originals() && setting.keep_relocated_emoji_originals();
  lstm_reranking_ = setting.rerank_viterbi_candidates();
  // Without suggestion settings these three members keep the values they had before.
  if (setting.has_suggestion_setting()) {
    const proto::SuggestionSetting& suggestion = setting.suggestion_setting();
    strategy_sorted_prefix_ = suggestion.strategy_sorted_count();
    non_confident_state_limit_ = suggestion.max_non_confident_candidates();
    initial_expansion_limit_ = suggestion.max_initial_expansion_candidates();
  }
}

// Empties what belongs to one fill. Candidates and duplicate marks hold addresses of the path
// vectors, so they have to go together with them. The range is left alone.
void CandidateList::Reset() {
  candidates_.clear();
  fingerprint_index_.clear();
  duplicated_.clear();
  token_cache_.clear();
  state_path_vectors_.clear();
  for (std::vector<Segment>& segments : segment_cache_) segments.clear();
  highlighted_index_ = 0;
}

// A refused range returns before Reset and leaves the previous list in place. Otherwise the result
// tells whether any candidate survived the pruning.
bool CandidateList::FillCandidateList(const Range& range) {
  // Vertices count from 0, so with 5 vertices the largest valid end is 4.
  if (range.end >= static_cast<int32_t>(state_lattice_->vertex_size())) return false;
  if (range.begin < 0 || range.begin > range.end) {
    LOG(ERROR) << "Refusing candidate range [" << range.begin << ", " << range.end << "]";
    return false;
  }
  Reset();
  // Set before the fills, because the start tests, the fingerprints and the scorers all read
  // range_.
  range_ = range;
  // Viterbi paths go in before the lattice states, so AddCandidate can drop a state that already
  // stands in the list as a one-state path.
  if (viterbi_decoder_ != nullptr) FillViterbiCandidates();
  if (lstm_reranking_) RerankViterbiCandidates();
  TwiddleCandidates();
  FillCandidatesFromStateLattice();
  if (decoder_setting_.candidate_compare_strategy() ==
      proto::DecoderSetting::CANGJIE_COMPARE_STRATEGY) {
    // The scorers take const candidates and cannot fill the string cache themselves, so the texts
    // are computed before the sort. CompareCandidate does the same for its pair.
    ComputeAllCandidateStrings();
  }
  // Sorting waits until both sources are in; the steps below then work on the ranked order.
  SortCandidateList();

  MaybeRemoveNonConfidentPornViterbiCandidates();
  PruneViterbiCandidatesByLimits();
  PruneCandidatesByCountLimits();
  PruneMultiCharacterWordNonViterbiCandidates();
  PruneCompletionCandidates();
  PruneNonConfidentAndInitialExpansionCandidates();
  PromoteUserDictionaryCandidate();
  PruneCandidatesBySizeLimit();
  ResetHighlightCandidate(range_);
  PromoteConfidentCandidate();
  PromoteCandidateOverConfidentPath();
  SwapLiteralInputCandidates();
  AdjustEmojiLocationInCandidateList();
  MaybeFillAnnotation();
  // Removals and relocations above leave index-keyed caches behind.
  ClearIndexedCaches();
  return !candidates_.empty();
}

void CandidateList::AddCandidatesCountLimits(int index, int32_t limit) {
  if (index < 0) {
    LOG(ERROR) << "Ignoring a candidate count limit for data source " << index;
    return;
  }
  if (count_limits_.size() <= static_cast<size_t>(index)) {
    // Slots skipped over are filled as unlimited: index 3 on an empty table creates four slots, of
    // which 0 to 2 have no limit.
    count_limits_.resize(index + 1, kCandidateNoCountLimit);
  }
  count_limits_[index] = limit;
}

void CandidateList::ClearCandidatesCountLimits() { count_limits_.clear(); }

void CandidateList::AddCandidatesSeparator(int32_t previous_language, int32_t next_language,
                                           const std::string& separator) {
  // A second rule for the same ordered language pair replaces the first. The pair is directed, so
  // (1, 2) says nothing about (2, 1).
  separator_rules_[{previous_language, next_language}] = separator;
}

void CandidateList::ClearCandidatesSeparators() { separator_rules_.clear(); }

ScoredStatePathVector* CandidateList::NewStatePathVector() {
  // Each vector is allocated on its own, so the raw pointers kept by candidates stay valid when
  // state_path_vectors_ grows.
  state_path_vectors_.push_back(std::make_unique<ScoredStatePathVector>());
  return state_path_vectors_.back().get();
}

// With a range beginning at 2, a state starting at 2 always qualifies. If earlier states are
// accepted, one starting at 1 is left to the compatibility filter, and one starting at 3 passes
// only with accept_later, which the Viterbi fill sets and the lattice fill does not.
bool CandidateList::IsCandidateStart(const DecodingState& state, bool accept_later) const {
  if (state.start_vertex == range_.begin) return true;
  if (!states_before_range_) return false;
  if (state.start_vertex > range_.begin) return accept_later;
  return compatible_filter_->IsStateCompatible(state);
}

// A null path means that the candidate's own state is examined, so the caller must then pass a
// state candidate.
void CandidateList::MaybeMarkFullMatchSingleToken(Candidate* candidate, const StatePath* path) {
  if (!fmst_enabled_) return;
  // Only short candidates have to beat the threshold. With a range beginning at 2, an end at 5
  // spans 3 vertices and is tested, while an end at 6 skips the score test.
  if (candidate->GetEndVertexIndex() - range_.begin <= 3 &&
      candidate->ranking_score() <= fmst_threshold_) {
    return;
  }
  const bool single = path != nullptr
                          ? token_builder_->ContainsSingleNonPrefixMatchedToken(range_.begin, *path)
                          : token_builder_->ContainsSingleNonPrefixMatchedToken(
                                range_.begin, *candidate->GetDecodingState());
  candidate->set_full_match_single_token(single);
}

void CandidateList::FillViterbiCandidates() {
  std::vector<ViterbiDecoder::Path> paths;
  viterbi_decoder_->GetBestPaths(range_.end, &paths);
  // When completions may end one vertex early, paths ending there are collected too, except those
  // flagged as auto-completion paths. The test on the end keeps the earlier vertex at 1 or above.
  if (range_.end > 1 && completion_end_shift_) {
    std::vector<ViterbiDecoder::Path> earlier;
    viterbi_decoder_->GetBestPaths(range_.end - 1, &earlier);
    for (ViterbiDecoder::Path& path : earlier) {
      if (path.flag != ViterbiDecoder::kAutoCompletionPathFlag) paths.push_back(std::move(path));
    }
  }
  for (const ViterbiDecoder::Path& path : paths) {
    if (path.states.empty()) continue;
    const DecodingState& last = *path.states.back();
    // With a range end of 5, a path must end at 5, or at 4 if its last state is an auto-completion
    // and the shift is on. Partial mode accepts any end.
    const bool reaches_end =
        partial_candidates_ || last.end_vertex == range_.end ||
        (completion_end_shift_ && last.end_vertex == range_.end - 1 && last.IsAutoCompletion());
    if (!reaches_end) continue;
    // Cuts off the states that lie wholly before the range. With a beginning of 3 and states 0-2,
    // 2-3 and 3-5 the candidate starts at 3-5; with 0-2, 2-4 and 4-5 it starts at 2-4, which then
    // has to pass IsCandidateStart as an earlier state.
    auto first = std::find_if(path.states.begin(), path.states.end(),
                              [&](const DecodingState* s) { return s->end_vertex > range_.begin; });
    if (first == path.states.end() || !IsCandidateStart(**first, /*accept_later=*/true)) continue;

    const StatePath sub_path(first, path.states.end());
    // The vector is still empty here, so the constructor leaves its defaults and the next call
    // supplies score, kind and flags.
    Candidate candidate(NewStatePathVector());
    candidate.AddViterbiStatePath(sub_path, path.score,
                                  path.flag == ViterbiDecoder::kAutoCompletionPathFlag);
    MaybeMarkFullMatchSingleToken(&candidate, &sub_path);
    // A merged or refused path leaves its fresh vector unused.
    if (!AddCandidate(candidate, path.score)) state_path_vectors_.pop_back();
  }
}

// Walks over end vertices and offers each fitting incoming state. Outside partial mode only the
// last vertex is visited, or the last two with the completion shift.
void CandidateList::FillCandidatesFromStateLattice() {
  const int shift = completion_end_shift_ ? 1 : 0;
  const int first = partial_candidates_ ? range_.begin + 1 : range_.end - shift;
  const lib::lattice::VertexConnectivityBitmaps& bitmaps = state_lattice_->bitmaps();
  // Starts at 1 at the earliest, which matters when the range end minus the shift is 0 or less.
  for (int v = std::max(first, 1); v <= range_.end; ++v) {
    // If even the earliest start among the states ending at v lies after the beginning, none of
    // them can cover it.
    if (bitmaps.SmallestStartVertex(v) > range_.begin) continue;
    if (range_.end > static_cast<int32_t>(state_lattice_->vertex_size())) continue;
    // Leaves out dead ends, vertices from which the lattice has no way on to the range end.
    if (range_.end != 0 && !bitmaps.IsReachable(v, range_.end)) continue;
    const size_t count = state_lattice_->in_edge_size(v);
    for (size_t i = 0; i < count; ++i) {
      const DecodingState& state = state_lattice_->in_edge_at(v, i);
      const CandidateType kind = StateCandidateKindOf(state);
      // Completions must end exactly at the shifted end, even in partial mode. With an end of 5
      // and a shift of 1 they end at 4, while other states must end at 5 unless partial candidates
      // are allowed.
      const bool ends_right = kind == proto::CandidateStatus::AUTO_COMPLETION
                                  ? state.end_vertex == range_.end - shift
                                  : partial_candidates_ || state.end_vertex == range_.end;
      if (!ends_right || !IsCandidateStart(state, /*accept_later=*/false)) continue;
      Candidate candidate(state, kind);
      MaybeMarkFullMatchSingleToken(&candidate, nullptr);
      // The path score of 0 is a filler: on a merge, a state candidate brings the path score of
      // its state.
      AddCandidate(candidate, 0);
    }
  }
}

// A state that starts at the range beginning can supply its fingerprint without its text being
// built; otherwise the text is hashed. Both ways must agree for equal texts, or duplicates would
// be filed under different keys and never compared.
uint16_t CandidateList::GetCandidateFingerPrint(Candidate* candidate) {
  const DecodingState* state = candidate->GetDecodingState();
  uint16_t fingerprint = 0;
  if (state != nullptr && state->start_vertex == range_.begin &&
      state->GetWordFingerprint(&fingerprint)) {
    return fingerprint;
  }
  return CandidateTextFingerprint(GetAndCacheCandidateString(candidate));
}

void CandidateList::SaveCandidate(const Candidate& candidate, uint16_t fingerprint) {
  // The size before the push is the position the candidate is about to take. Stored positions hold
  // while candidates are appended or overwritten in place; sorting and swapping do not update
  // them, so adding belongs before those steps.
  fingerprint_index_[fingerprint].push_back(static_cast<int>(candidates_.size()));
  candidates_.push_back(candidate);
}

// Copies of a candidate share this address, so a duplicate mark stays attached to its candidate
// when the list is reordered.
const void* CandidateList::CandidateIdentity(const Candidate& candidate) {
  if (const ScoredStatePathVector* paths = candidate.GetStatePaths()) return paths;
  return candidate.GetDecodingState();
}

// Overwrites in place and hands a duplicate mark over to the new identity. The old identity must
// be read before the assignment destroys it.
void CandidateList::AssignCandidate(const Candidate& candidate, Candidate* existing) {
  if (duplicated_.erase(CandidateIdentity(*existing)) > 0) {
    duplicated_.insert(CandidateIdentity(candidate));
  }
  *existing = candidate;
}

// True means the list now holds the new candidate, appended or in place of another; false means it
// was dropped or merged. FillViterbiCandidates relies on this to decide whether the path vector is
// still needed. A replacement keeps the old position, so the fingerprint index stays right.
bool CandidateList::AddCandidate(const Candidate& new_candidate, float path_score) {
  // Works on a copy because fingerprinting may store the text in it, and that cached text is then
  // saved along.
  Candidate candidate = new_candidate;
  const uint16_t fingerprint = GetCandidateFingerPrint(&candidate);
  auto found = fingerprint_index_.find(fingerprint);
  // No candidate with this fingerprint means no candidate with this text, so no strings need
  // comparing.
  if (found == fingerprint_index_.end()) {
    SaveCandidate(candidate, fingerprint);
    return true;
  }
  const bool new_is_path = IsPathCandidateType(candidate.type());
  const DecodingState* new_state = candidate.GetDecodingState();
  std::vector<int> same_text_elsewhere;
  // The index vector does not change before SaveCandidate below.
  for (const int index : found->second) {
    Candidate& existing = candidates_[index];
    if (!new_is_path && new_state != nullptr) {
      if (const ScoredStatePathVector* paths = existing.GetStatePaths()) {
        for (const StatePath& path : paths->paths) {
          // The very same state is already present as a one-state path and adds nothing, not even
          // a source mask.
          if (path.size() == 1 && path.front() == new_state) return false;
        }
      }
    }
    // Different texts can share a fingerprint; such entries are passed over.
    if (GetAndCacheCandidateString(&existing) != GetAndCacheCandidateString(&candidate)) continue;
    const bool same_end = existing.GetEndVertexIndex() == candidate.GetEndVertexIndex();
    const int existing_priority = existing.GetPriority();
    const int new_priority = candidate.GetPriority();
    const uint32_t merged_mask = existing.data_source_mask() | candidate.data_source_mask();
    if (same_end) {
      // With the same end the higher priority wins, for example 0x1100 over 0x100. The loser still
      // passes on its data sources.
      if (existing_priority < new_priority) {
        // A confident path that is not a vocabulary word itself takes over the flag of the
        // candidate it replaces. The old flag is therefore read before the assignment.
        const bool keep_own_vocabulary =
            IsConfidentPathCandidateType(candidate.type()) && !candidate.in_vocabulary();
        const bool own_vocabulary = existing.in_vocabulary();
        AssignCandidate(candidate, &existing);
        existing.set_data_source_mask(merged_mask);
        if (keep_own_vocabulary) existing.set_in_vocabulary(own_vocabulary);
        return true;
      }
      if (existing_priority == new_priority) {
        return MergeCandidate(candidate, path_score, &existing);
      }
      // The new candidate loses, but its sources are kept, and a confident candidate outside the
      // vocabulary may gain the vocabulary flag from it.
      existing.set_data_source_mask(merged_mask);
      if (IsConfidentPathCandidateType(existing.type()) && !existing.in_vocabulary()) {
        existing.set_in_vocabulary(candidate.in_vocabulary());
      }
      return false;
    }
    if (keep_duplicates_) {
      // Same text with another end. Marking waits until the loop is over, because a later entry
      // with the same end may still absorb the new candidate.
      same_text_elsewhere.push_back(index);
      continue;
    }
    // From here on only one candidate per text is kept although the ends differ: priority decides,
    // and the sort order breaks a tie.
    if (existing_priority < new_priority) {
      AssignCandidate(candidate, &existing);
      existing.set_data_source_mask(merged_mask);
      return true;
    }
    if (existing_priority == new_priority) {
      // False covers a full tie too, so the earlier candidate stays.
      if (!CompareCandidate(&candidate, &existing)) return false;
      VLOG(1) << "duplicate candidate found :" << candidate.cached_string() << "old range ["
              << existing.GetStartVertexIndex() << ", " << existing.GetEndVertexIndex()
              << "] new range [" << candidate.GetStartVertexIndex() << ", "
              << candidate.GetEndVertexIndex() << "]";
      AssignCandidate(candidate, &existing);
      existing.set_data_source_mask(merged_mask);
      VLOG(1) << "After replacement:"
              << "range [" << existing.GetStartVertexIndex() << ", " << existing.GetEndVertexIndex()
              << "]";
      return true;
    }
    existing.set_data_source_mask(merged_mask);
    return false;
  }
  // Reached when no entry took the candidate in. All holders of the text are marked, the older
  // ones as well as the new one.
  if (!same_text_elsewhere.empty()) {
    for (const int index : same_text_elsewhere) {
      duplicated_.insert(CandidateIdentity(candidates_[index]));
    }
    duplicated_.insert(CandidateIdentity(candidate));
  }
  SaveCandidate(candidate, fingerprint);
  return true;
}

// Expects equal text, end and priority. An existing path candidate absorbs the newcomer as one
// more path; an existing state candidate cannot hold paths, so the better ranking score takes the
// slot.
bool CandidateList::MergeCandidate(const Candidate& candidate, float path_score,
                                   Candidate* existing) {
  if (IsPathCandidateType(existing->type())) {
    if (const ScoredStatePathVector* paths = candidate.GetStatePaths()) {
      if (!paths->paths.empty()) {
        // The first path is copied over, which is the one path a candidate from
        // FillViterbiCandidates carries.
        existing->AddViterbiStatePath(paths->paths.front(), path_score,
                                      IsConfidentPathCandidateType(candidate.type()));
      }
    } else if (const DecodingState* state = candidate.GetDecodingState()) {
      existing->AddDecodingState(*state);
    }
    // AddViterbiStatePath adds sources for one-state paths only; this line brings in the rest of
    // the mask.
    existing->set_data_source_mask(existing->data_source_mask() | candidate.data_source_mask());
    return false;
  }
  // A strict comparison: -2.1 replaces -3.0, while equal scores leave the existing candidate.
  if (candidate.ranking_score() > existing->ranking_score()) {
    // Saved first, because the assignment overwrites the mask together with everything else.
    const uint32_t old_mask = existing->data_source_mask();
    AssignCandidate(candidate, existing);
    existing->set_data_source_mask(existing->data_source_mask() | old_mask);
    return true;
  }
  existing->set_data_source_mask(existing->data_source_mask() | candidate.data_source_mask());
  return false;
}

std::string CandidateList::GetDecodingStateString(const DecodingState& state) const {
  return compatible_filter_->GetStateCompatibleString(state);
}

// Separators go into the text but not into the sequence. With words "ab" in language 1 and "cd" in
// language 2 and the rule (1, 2) giving a space, the text is "ab cd" and the sequence holds "ab"
// and "cd".
void CandidateList::InitializeStatePathStringAndSequence(const StatePath& path, std::string* text,
                                                         std::vector<std::string>* sequence) const {
  text->clear();
  sequence->clear();
  int32_t previous_language = kUnknownLanguage;
  for (const DecodingState* state : path) {
    std::string word = GetDecodingStateString(*state);
    // Tokens are needed only to find languages, so they are not built when there are no rules.
    if (!separator_rules_.empty()) {
      std::vector<Token> tokens;
      token_builder_->GetTokensFromDecodingState(*state, &tokens);
      int32_t next_language = kUnknownLanguage;
      if (state->decoder != nullptr && state->decoder->GetCandidateType(state) ==
                                           proto::CandidateStatus::UNKNOWN_STATE_CANDIDATE) {
        // States of the unknown-state kind are looked up as language 0, whatever their tokens say.
        next_language = 0;
      } else if (!tokens.empty()) {
        next_language = tokens.front().value.language();
      }
      // The rule joins the last language of the previous state with the first language of this
      // one. For the first state the previous language is kUnknownLanguage, so a rule on that
      // value would put a separator at the very start.
      auto rule = separator_rules_.find(std::make_pair(previous_language, next_language));
      if (rule != separator_rules_.end()) text->append(rule->second);
      previous_language = tokens.empty() ? kUnknownLanguage : tokens.back().value.language();
    }
    // The append has to precede the push, which moves the word away.
    text->append(word);
    sequence->push_back(std::move(word));
  }
}

// Text and sequence are filled together from the first path. Merged paths have the same text, so
// one of them is enough; without paths nothing changes.
void CandidateList::InitializeViterbiCandidateCachedStringAndSequence(Candidate* candidate) {
  const ScoredStatePathVector* paths = candidate->GetStatePaths();
  if (paths == nullptr || paths->paths.empty()) return;
  std::string text;
  InitializeStatePathStringAndSequence(paths->paths.front(), &text,
                                       candidate->mutable_cached_sequence());
  candidate->set_cached_string(std::move(text));
}

const std::string& CandidateList::GetAndCacheCandidateString(Candidate* candidate) {
  // An empty cache means not yet computed, so a candidate whose text really is empty is computed
  // again on each call. The returned reference points into the candidate and does not outlast its
  // removal or replacement.
  if (!candidate->cached_string().empty()) return candidate->cached_string();
  if (IsPathCandidateType(candidate->type())) {
    InitializeViterbiCandidateCachedStringAndSequence(candidate);
  } else if (const DecodingState* state = candidate->GetDecodingState()) {
    candidate->set_cached_string(GetDecodingStateString(*state));
  }
  return candidate->cached_string();
}

const std::vector<std::string>& CandidateList::GetAndCacheCandidateSequence(Candidate* candidate) {
  // Only path candidates have their sequence filled here; for a state candidate the stored
  // sequence is returned as it is.
  if (IsPathCandidateType(candidate->type()) && candidate->cached_sequence().empty()) {
    InitializeViterbiCandidateCachedStringAndSequence(candidate);
  }
  return candidate->cached_sequence();
}

void CandidateList::ComputeAllCandidateStrings() {
  for (Candidate& candidate : candidates_) GetAndCacheCandidateString(&candidate);
}

// The index is not checked, here and in the other accessors by position; it must lie below the
// candidate count.
const std::string& CandidateList::GetCandidateString(int i) {
  return GetAndCacheCandidateString(&candidates_[i]);
}

CandidateType CandidateList::GetCandidateType(int i) const {
  const Candidate& c = candidates_[i];
  // The emoji flag hides the stored kind from callers, while ranking and merging keep using
  // type().
  return c.emoji() ? proto::CandidateStatus::EMODJI_CANDIDATE : c.type();
}

CandidateList::Range CandidateList::GetCandidateRange(int i) const {
  // The end is capped at the range: in a range from 2 to 5, a candidate ending at 6 reports 2 to 5
  // and one ending at 4 reports 2 to 4.
  return Range(range_.begin, std::min<int32_t>(range_.end, candidates_[i].GetEndVertexIndex()));
}

bool CandidateList::IsCandidateDuplicated(int i) const {
  return duplicated_.contains(CandidateIdentity(candidates_[i]));
}

// Sums the scores over the states of the first path, or takes those of the single state. Without
// states both stay 0.
void CandidateList::GetCandidateDetailedScore(int i, float* channel_score,
                                              float* word_score) const {
  *channel_score = 0;
  *word_score = 0;
  for (const DecodingState* state : CandidateScoredStates(candidates_[i])) {
    *channel_score += state->channel_score;
    *word_score += state->word_score;
  }
}

float CandidateList::GetCandidateChannelScore(int i) const {
  float channel = 0;
  float word = 0;
  GetCandidateDetailedScore(i, &channel, &word);
  const Candidate& c = candidates_[i];
  // The candidate's own channel offset is added for path kinds only.
  return IsPathCandidateType(c.type()) ? channel + c.channel_score_offset() : channel;
}

float CandidateList::GetCandidateWordScore(int i) const {
  float channel = 0;
  float word = 0;
  GetCandidateDetailedScore(i, &channel, &word);
  return word;
}

void CandidateList::GetTokensFromCandidate(const Candidate& candidate,
                                           std::vector<Token>* tokens) const {
  tokens->clear();
  for (const DecodingState* state : CandidateScoredStates(candidate)) {
    token_builder_->GetTokensFromDecodingState(*state, tokens);
  }
  // Drops tokens that come before the range. With a beginning of 3 and tokens starting at 1, 2, 3
  // and 4, the last two remain. If no token starts exactly at the beginning, all are kept.
  auto first = std::find_if(tokens->begin(), tokens->end(),
                            [&](const Token& t) { return t.range.begin == range_.begin; });
  if (first != tokens->end()) tokens->erase(tokens->begin(), first);
}

const std::vector<Token>& CandidateList::GetAndCacheTokensFromIndex(int i) {
  auto found = token_cache_.find(i);
  if (found != token_cache_.end()) return found->second;
  // The slot is created first and filled in place, so a candidate without tokens is cached too and
  // not computed again.
  std::vector<Token>& tokens = token_cache_[i];
  GetTokensFromCandidate(candidates_[i], &tokens);
  return tokens;
}

const std::vector<Segment>& CandidateList::BuildSegmentsForCandidate(int i) {
  // Sizing for all candidates at once means that later calls do not move the inner vectors, and
  // references handed out earlier stay valid until the list or the cache changes.
  if (segment_cache_.size() < candidates_.size()) segment_cache_.resize(candidates_.size());
  std::vector<Segment>& segments = segment_cache_[i];
  // Empty stands for not built yet, so a candidate without states goes through the loop below
  // again, at no cost.
  if (!segments.empty()) return segments;
  for (const DecodingState* state : CandidateScoredStates(candidates_[i])) {
    segments.emplace_back(*segment_builder_, *state);
  }
  return segments;
}

int CandidateList::GetCandidateSegmentCount(int i) {
  return static_cast<int>(BuildSegmentsForCandidate(i).size());
}

const Segment& CandidateList::GetCandidateSegment(int i, int j) {
  return BuildSegmentsForCandidate(i)[j];
}

int CandidateList::GetCandidateTokenCount(int i) {
  return static_cast<int>(GetAndCacheTokensFromIndex(i).size());
}

const Token* CandidateList::GetCandidateToken(int i, int j) {
  const std::vector<Token>& tokens = GetAndCacheTokensFromIndex(i);
  // Only the token index is checked; the candidate index must be valid.
  if (j < 0 || static_cast<size_t>(j) >= tokens.size()) return nullptr;
  return &tokens[j];
}

int CandidateList::GetInputLength(int i) {
  int length = 0;
  for (const Segment& segment : BuildSegmentsForCandidate(i)) {
    for (const Token& token : segment.tokens()) {
      for (const InputUnit& unit : token.input_units) {
        // Counts UTF-8 characters, not bytes. The units are asked with true here and with false in
        // GetInputString, so the two results need not match in length.
        length += string_utils::UTF8StrLen(unit.GetString(true));
      }
    }
  }
  return length;
}

std::string CandidateList::GetInputString(int i) {
  std::string input;
  for (const Segment& segment : BuildSegmentsForCandidate(i)) {
    for (const Token& token : segment.tokens()) {
      for (const InputUnit& unit : token.input_units) input.append(unit.GetString(false));
    }
  }
  return input;
}

// Must follow any change of positions that does not move the cache entries along, or tokens and
// segments would be served for the wrong candidate.
void CandidateList::ClearIndexedCaches() {
  token_cache_.clear();
  segment_cache_.clear();
}

// Exchanges two candidates along with their position-keyed cache entries, so cached work survives.
// Indices out of range change nothing and give false.
bool CandidateList::SwapCandidate(int i, int j) {
  const int size = GetCandidateCount();
  if (i < 0 || j < 0 || i >= size || j >= size) return false;
  std::swap(candidates_[i], candidates_[j]);
  if (!segment_cache_.empty()) {
    // The cache may be shorter than the list, and both slots must exist before the swap.
    if (segment_cache_.size() < candidates_.size()) segment_cache_.resize(candidates_.size());
    std::swap(segment_cache_[i], segment_cache_[j]);
  }
  // Both entries are taken out before either goes back under its new key; otherwise the insert
  // would meet the other's key and be dropped. A position that was not cached gives an empty
  // handle.
  auto ti = token_cache_.extract(i);
  auto tj = token_cache_.extract(j);
  if (!ti.empty()) {
    ti.key() = j;
    token_cache_.insert(std::move(ti));
  }
  if (!tj.empty()) {
    tj.key() = i;
    token_cache_.insert(std::move(tj));
  }
  return true;
}

// The candidates before the index move down by one and those after it keep their place. An index
// of 0 succeeds without any work.
bool CandidateList::MoveCandidateToFront(int index) {
  if (index < 0 || index >= GetCandidateCount()) return false;
  if (index == 0) return true;
  RotateCandidateSlotToFront(&candidates_, index);
  if (!segment_cache_.empty()) {
    if (segment_cache_.size() < candidates_.size()) segment_cache_.resize(candidates_.size());
    RotateCandidateSlotToFront(&segment_cache_, index);
  }
  // Built as a new map, since changing keys one by one would collide with neighbours. For index 2
  // the keys 0, 1, 2 and 3 become 1, 2, 0 and 3.
  std::map<int, std::vector<Token>> moved;
  for (auto& [i, tokens] : token_cache_) {
    moved.emplace(i < index ? i + 1 : (i == index ? 0 : i), std::move(tokens));
  }
  token_cache_ = std::move(moved);
  return true;
}

// False when nothing is selected in the range or no candidate has that text; true also when the
// match already stands in front.
bool CandidateList::BoostSelectedCandidateInRange(const Range& range) {
  const std::string text = compatible_filter_->GetSelectedCompatibleStringInRange(range);
  if (text.empty()) return false;
  const int index = FindCandidate(text);
  if (index < 0) return false;
  return MoveCandidateToFront(index);
}

// Returns the first match in list order, or -1. It fills the string caches on the way, which is
// why it is not const.
int CandidateList::FindCandidate(const std::string& text) {
  for (int i = 0; i < GetCandidateCount(); ++i) {
    if (GetAndCacheCandidateString(&candidates_[i]) == text) return i;
  }
  return -1;
}

// The bonuses are parameters so that a comparison can use others than the configured ones. The
// longer-range strategy takes only the single-state bonus, and the Cangjie one takes neither.
StrategyScorer CandidateList::CreateStrategyScorer(bool single_state_bonus,
                                                   bool viterbi_bonus) const {
  if (decoder_setting_.candidate_compare_strategy() ==
      proto::DecoderSetting::CANGJIE_COMPARE_STRATEGY) {
    return CangjieStrategyScore{range_};
  }
  if (full_range_strategy_) {
    return FullRangeFirstStrategyScore{.range = range_,
                                       .single_state_bonus = single_state_bonus,
                                       .viterbi_bonus = viterbi_bonus,
                                       .non_completion_bonus = non_completion_bonus_,
                                       .confident_path_bonus = confident_path_bonus_,
                                       .completion_end_shift = completion_end_shift_,
                                       .confident_only_full_range = confident_only_full_range_};
  }
  return GetLongerVertexRangeFirstStrategyScore{range_, single_state_bonus};
}

// Must branch on the same settings as CreateStrategyScorer, because the two scorers are used as a
// pair.
RankingScorer CandidateList::CreateRankingScorer() const {
  if (decoder_setting_.candidate_compare_strategy() ==
      proto::DecoderSetting::CANGJIE_COMPARE_STRATEGY) {
    return CangjieRankingScore{best_path_recorder_, completion_end_shift_, range_};
  }
  if (full_range_strategy_)
    return GetBestPathUnigramScore{best_path_recorder_, completion_end_shift_};
  return GetSimpleRankingScore{};
}

bool CandidateList::CompareCandidate(Candidate* a, Candidate* b) {
  return CompareCandidate(a, b, single_state_bonus_, viterbi_bonus_);
}

// True when a belongs before b. Both scorers are built anew for each call, which suits single
// comparisons; the list sort computes its keys once instead.
bool CandidateList::CompareCandidate(Candidate* a, Candidate* b, bool single_state_bonus,
                                     bool viterbi_bonus) {
  if (decoder_setting_.candidate_compare_strategy() ==
      proto::DecoderSetting::CANGJIE_COMPARE_STRATEGY) {
    GetAndCacheCandidateString(a);
    GetAndCacheCandidateString(b);
  }
  const GeneralCandidateScoreComparator before(
      CreateStrategyScorer(single_state_bonus, viterbi_bonus), CreateRankingScorer());
  return before(*a, *b);
}

void CandidateList::SortCandidateList() {
  SortCandidateListInternal(CreateStrategyScorer(single_state_bonus_, viterbi_bonus_),
                            CreateRankingScorer());
}

void CandidateList::SortCandidateListInternal(const StrategyScorer& strategy,
                                              const RankingScorer& ranking) {
  // Each score is computed once per candidate; the order is that of
  // CandidateScoreComparator over the same scorers.
  struct SortKey {
    int32_t strategy;
    float ranking;
    float ranking_score;
    int32_t fingerprint;
  };
  const size_t n = candidates_.size();
  std::vector<SortKey> keys(n);
  for (size_t i = 0; i < n; ++i) {
    // Keys stay at the original positions, so the candidates must not move until the order is
    // final.
    const Candidate& c = candidates_[i];
    keys[i] = {strategy(c), ranking(c), c.ranking_score(), c.GetFingerprint()};
  }
  auto by_ranking = [&](size_t a, size_t b) {
    const SortKey& x = keys[a];
    const SortKey& y = keys[b];
    // Higher scores come first, and the smaller fingerprint settles a tie. Candidates equal in
    // everything keep their order of insertion, because the sorts are stable.
    if (x.ranking != y.ranking) return x.ranking > y.ranking;
    if (x.ranking_score != y.ranking_score) return x.ranking_score > y.ranking_score;
    return x.fingerprint < y.fingerprint;
  };
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (keys[a].strategy != keys[b].strategy) return keys[a].strategy > keys[b].strategy;
    return by_ranking(a, b);
  });
  // Past the strategy-sorted prefix only the ranking scores count.
  const size_t prefix = static_cast<size_t>(std::max(strategy_sorted_prefix_, 0));
  // With a prefix of 3 and 10 candidates, the first three stand by strategy and the other seven
  // are put in order by ranking alone. A prefix of 0 ranks the whole list that way, and one of 10
  // or more leaves the strategy order untouched.
  if (prefix < n) std::stable_sort(order.begin() + prefix, order.end(), by_ranking);
  std::vector<Candidate> sorted;
  sorted.reserve(n);
  // The order holds each index once, so no candidate is moved from twice.
  for (const size_t i : order) sorted.push_back(std::move(candidates_[i]));
  candidates_ = std::move(sorted);
  ClearIndexedCaches();
}

void CandidateList::DebugLogStateLattice(int verbosity) const {
  // Returns early so that a disabled log level does not cost a walk through the lattice.
  if (!VLOG_IS_ON(verbosity)) return;
  VLOG(verbosity) << ">>>>>>>> State Lattice >>>>>>>>";
  for (int v = 0; v < static_cast<int>(state_lattice_->vertex_size()); ++v) {
    const size_t count = state_lattice_->in_edge_size(v);
    VLOG(verbosity) << absl::StrFormat("state lattice at end vertex %d, size: %u", v, count);
    for (size_t i = 0; i < count; ++i) {
      const DecodingState& state = state_lattice_->in_edge_at(v, i);
      std::string word;
      state.GetWord(&word);
      VLOG(verbosity) << absl::StrFormat("[%3d] %s %s", i, word, state.DebugString());
    }
  }
  VLOG(verbosity) << "<<<<<<<< State Lattice <<<<<<<<";
}

void CandidateList::DebugLogCandidateList(int verbosity, const Range& range) {
  if (!VLOG_IS_ON(verbosity)) return;
  // Caps the dump, while the header line still reports the full size next to the number shown.
  const int shown = std::min(GetCandidateCount(), kMaxDumpedCandidates);
  VLOG(verbosity) << ">>>>>>>> Candidate List >>>>>>>>";
  VLOG(verbosity) << "Abbreviations:";
  VLOG(verbosity) << " rs: ranking score";
  VLOG(verbosity) << " fmst: boosted since 'full match single token'";
  VLOG(verbosity) << absl::StrFormat("Candidate List range:[%d - %d], size:%u (top %d shown)",
                                     range.begin, range.end, candidates_.size(), shown);
  for (int i = 0; i < shown; ++i) {
    Candidate& c = candidates_[i];
    // May compute and store the text, so dumping fills caches but does not change the order.
    const std::string& text = GetAndCacheCandidateString(&c);
    const char* fmst = c.full_match_single_token() ? "Y" : "N";
    if (const ScoredStatePathVector* paths = c.GetStatePaths()) {
      // Path candidates are tagged V and followed by the states of all their paths, merged ones
      // included; state candidates are tagged S and fit on one line.
      VLOG(verbosity) << absl::StrFormat("[%3d] %s rs:%8.4f fmst: %s %s", i, "V", c.ranking_score(),
                                         fmst, text);
      for (size_t p = 0; p < paths->paths.size(); ++p) {
        VLOG(verbosity) << absl::StrFormat("      viterbi path [%d]:", p);
        for (const DecodingState* state : paths->paths[p]) {
          VLOG(verbosity) << "        " << state->DebugString();
        }
      }
    } else {
      const DecodingState* state = c.GetDecodingState();
      VLOG(verbosity) << absl::StrFormat("[%3d] %s rs:%8.4f fmst: %s %s %s", i, "S",
                                         c.ranking_score(), fmst, text,
                                         state == nullptr ? std::string() : state->DebugString());
    }
  }
  VLOG(verbosity) << "<<<<<<<< Candidate List <<<<<<<<";
}

}  // namespace i18n_input::engine::hmm
