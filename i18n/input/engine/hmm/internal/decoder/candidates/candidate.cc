/*
 * Turns decoding states or scored state paths into conversion candidates and answers questions
 * about their vertices, data sources, vocabulary and priority. The kind of a candidate decides
 * which storage is read, the single state or the path vector. New paths enter through
 * AddViterbiStatePath, which appends to the vector and then refreshes the score, shortest length,
 * kind and flags kept in the candidate itself. Both storages are raw pointers and must outlive the
 * candidate. Copies share one path vector, so a path added through one copy appears in the others,
 * but their own score and flags stay as they were.
 */
#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate.h"

#include <algorithm>

namespace i18n_input::engine::hmm {
namespace {

// 0 for an empty path, which carries no offset to average.
float MeanStateScoreOffset(const ScoredStatePathVector::StatePath &path) {
  if (path.empty())
    return 0;
  float sum = 0;
  for (const DecodingState *state : path)
    sum += state->score_offset;
  return sum / static_cast<float>(path.size());
}

bool PathHasStateFlag(const ScoredStatePathVector::StatePath &path,
                      uint16_t flag) {
  return std::any_of(path.begin(), path.end(), [flag](const DecodingState *s) {
    return (s->flags & flag) != 0;
  });
}

bool IsSingleStateWithFlag(const ScoredStatePathVector::StatePath &path,
                           uint16_t flag) {
  // The size test has to come first, because front() on an empty path is undefined.
  return path.size() == 1 && (path.front()->flags & flag) != 0;
}

} // namespace

void ScoredStatePathVector::AddStatePath(const StatePath &path,
                                         float path_score) {
  // Emptiness is tested before the push, so the initial score of 0 cannot win over negative path
  // scores. Paths scored -5, -3 and -4 leave the score at -5, -3 and -3.
  score = paths.empty() ? path_score : std::max(score, path_score);
  paths.push_back(path);
}

int ScoredStatePathVector::GetStartVertexIndex() const {
  if (paths.empty() || paths.front().empty())
    return 0;
  return paths.front().front()->start_vertex;
}

int ScoredStatePathVector::GetEndVertexIndex() const {
  if (paths.empty() || paths.front().empty())
    return 0;
  // The first path speaks for the whole vector. CandidateList keeps this sound by merging paths
  // only between candidates with the same end vertex.
  return paths.front().back()->end_vertex;
}

bool ScoredStatePathVector::IsFromSingleSource(bool allow_multi_state) const {
  int source = -1;
  // Without paths the loop does not run and the answer is true; an empty path is passed over by
  // both branches.
  for (const StatePath &path : paths) {
    if (path.size() == 1) {
      const DecodingState *state = path.front();
      if ((state->flags & kStateSingleDataSource) == 0)
        return false;
      const int primary = state->decoder == nullptr
                              ? -1
                              : state->decoder->GetPrimaryDataSource(state);
      if (source != -1 && primary != source)
        return false;
      source = primary;
    } else if (path.size() > 1 && !allow_multi_state) {
      return false;
    }
  }
  return true;
}

// The type must be a state kind. With a path kind the accessors would turn to the null
// state_paths_ and the state would be out of reach. The score is the sum of both parts: a path
// score of -4 with an offset of 0.5 ranks at -3.5.
Candidate::Candidate(const DecodingState &state, CandidateType type)
    : type_(type), data_source_mask_(state.data_source_mask),
      decoding_state_(&state),
      ranking_score_(state.path_score + state.score_offset),
      min_path_length_(1) {
  set_corrected(state.flags & kStateCorrected);
  set_in_vocabulary(state.flags & kStateFullWord);
  set_emoji(state.flags & kStateEntryProperty2);
  set_emoji_annotatable(state.flags & kStateEntryProperty1);
}

Candidate::Candidate(ScoredStatePathVector *state_paths)
    : state_paths_(state_paths) {
  // An empty vector leaves the defaults, the lowest score and the largest length, so the first
  // path added later wins both the max and the min.
  if (state_paths == nullptr || state_paths->paths.empty())
    return;
  // The offset is averaged over the first path alone: a score of -3 with state offsets 0.2 and 0.4
  // ranks at -2.7.
  ranking_score_ =
      state_paths->score + MeanStateScoreOffset(state_paths->paths.front());
  bool in_vocabulary = false;
  for (const StatePath &path : state_paths->paths) {
    min_path_length_ = std::min<int32_t>(min_path_length_, path.size());
    // Longer paths do not add their states' sources to the mask.
    if (path.size() == 1)
      data_source_mask_ |= path.front()->data_source_mask;
    in_vocabulary |= IsSingleStateWithFlag(path, kStateFullWord);
  }
  UpdateViterbiCandidateType();
  set_in_vocabulary(in_vocabulary);
}

const ScoredStatePathVector *Candidate::GetStatePaths() const {
  return IsPathCandidate() ? state_paths_ : nullptr;
}

const DecodingState *Candidate::GetDecodingState() const {
  return IsPathCandidate() ? nullptr : decoding_state_;
}

const DecodingState *Candidate::FirstState() const {
  if (!IsPathCandidate())
    return decoding_state_;
  if (state_paths_ == nullptr || state_paths_->paths.empty() ||
      state_paths_->paths.front().empty()) {
    return nullptr;
  }
  return state_paths_->paths.front().front();
}

const DecodingState *Candidate::FirstSingleState() const {
  if (state_paths_ == nullptr)
    return nullptr;
  for (const StatePath &path : state_paths_->paths) {
    if (path.size() == 1)
      return path.front();
  }
  return nullptr;
}

int Candidate::GetStartVertexIndex() const {
  if (IsPathCandidate())
    return state_paths_ == nullptr ? 0 : state_paths_->GetStartVertexIndex();
  return decoding_state_ == nullptr ? 0 : decoding_state_->start_vertex;
}

int Candidate::GetEndVertexIndex() const {
  if (IsPathCandidate())
    return state_paths_ == nullptr ? 0 : state_paths_->GetEndVertexIndex();
  return decoding_state_ == nullptr ? 0 : decoding_state_->end_vertex;
}

// An auto-completion ending at vertex 4 yields 5 with extend and 4 without; other kinds yield
// their end vertex either way.
int Candidate::GetActualEndVertexIndex(bool extend) const {
  const bool auto_completion =
      type_ == proto::CandidateStatus::AUTO_COMPLETION ||
      type_ == proto::CandidateStatus::VITERBI_AUTO_COMPLETION;
  return GetEndVertexIndex() + (extend && auto_completion ? 1 : 0);
}

bool Candidate::IsEndWithAutoCompletionState(const StatePath &path) {
  return !path.empty() && path.back()->IsAutoCompletion();
}

bool Candidate::IsFromSingleDataSource(bool allow_multi_state) const {
  if (IsPathCandidate()) {
    return state_paths_ == nullptr ||
           state_paths_->IsFromSingleSource(allow_multi_state);
  }
  return decoding_state_ != nullptr &&
         (decoding_state_->flags & kStateSingleDataSource) != 0;
}

int Candidate::GetPrimaryDataSource() const {
  const DecodingState *state = nullptr;
  if (!IsPathCandidate()) {
    state = decoding_state_;
  } else if (min_path_length_ == 1) {
    // A shortest length of 1 promises that a one-state path exists. Candidates with longer paths
    // only skip the search and end at -1.
    state = FirstSingleState();
  }
  if (state == nullptr || state->decoder == nullptr)
    return -1;
  return state->decoder->GetPrimaryDataSource(state);
}

bool Candidate::IsFromUserDictionary() const {
  if (!IsPathCandidate()) {
    return decoding_state_ != nullptr &&
           (decoding_state_->flags & kStateUserScorePresent) != 0;
  }
  if (state_paths_ == nullptr)
    return false;
  // One matching one-state path is enough; a user score inside a longer path does not count.
  return std::any_of(state_paths_->paths.begin(), state_paths_->paths.end(),
                     [](const StatePath &path) {
                       return IsSingleStateWithFlag(path,
                                                    kStateUserScorePresent);
                     });
}

bool Candidate::IsOOVCandidate() const {
  if (in_vocabulary())
    return false;
  if (!IsPathCandidate() || state_paths_ == nullptr)
    return true;
  // A path candidate is out of vocabulary when each path holds some state that is not a full word.
  // A path of two full words makes this false, even though in_vocabulary() is set only by
  // one-state paths.
  return std::all_of(state_paths_->paths.begin(), state_paths_->paths.end(),
                     [](const StatePath &path) {
                       return std::any_of(path.begin(), path.end(),
                                          [](const DecodingState *s) {
                                            return (s->flags &
                                                    kStateFullWord) == 0;
                                          });
                     });
}

bool Candidate::ContainsInitialToken() const {
  switch (type_) {
  case proto::CandidateStatus::VITERBI_AUTO_COMPLETION:
  // These kinds answer false without a look at their states, so an initial token does not cost
  // them the 0x100 in GetPriority.
  case proto::CandidateStatus::CONFIDENT_TOKEN_PATH_VITERBI_CANDIDATE:
    return false;
  case proto::CandidateStatus::VITERBI:
    return state_paths_ != nullptr &&
           std::any_of(state_paths_->paths.begin(), state_paths_->paths.end(),
                       [](const StatePath &path) {
                         return PathHasStateFlag(path, kStateHasInitialToken);
                       });
  default:
    return decoding_state_ != nullptr &&
           (decoding_state_->flags & kStateHasInitialToken) != 0;
  }
}

// An uncorrected confident path candidate gets 0x1100, an uncorrected VITERBI one without initial
// tokens 0x100, and an auto-completion 0. The confident part outweighs the other, so a corrected
// confident candidate at 0x1000 still beats 0x100.
int Candidate::GetPriority() const {
  int priority = 0;
  if (type_ == proto::CandidateStatus::CONFIDENT_TOKEN_PATH ||
      type_ == proto::CandidateStatus::CONFIDENT_TOKEN_PATH_VITERBI_CANDIDATE) {
    priority += 0x1000;
  }
  if (type_ != proto::CandidateStatus::AUTO_COMPLETION &&
      type_ != proto::CandidateStatus::VITERBI_AUTO_COMPLETION &&
      !corrected() && !ContainsInitialToken()) {
    priority += 0x100;
  }
  return priority;
}

int32_t Candidate::GetFingerprint() const {
  const DecodingState *state = FirstState();
  return state == nullptr
             ? 0
             : static_cast<int32_t>(static_cast<uint32_t>(state->entry_id));
}

bool Candidate::AddViterbiStatePath(const StatePath &path, float path_score,
                                    bool from_confident_search) {
  if (!IsPathCandidate() || state_paths_ == nullptr)
    return false;
  // The path goes in first, because the score and the kind below are computed from the updated
  // vector.
  state_paths_->AddStatePath(path, path_score);
  // Combines the best score of the vector with the mean offset of the path just added, and keeps
  // the old value if that is higher.
  ranking_score_ = std::max(ranking_score_,
                            state_paths_->score + MeanStateScoreOffset(path));
  min_path_length_ = std::min<int32_t>(min_path_length_, path.size());
  UpdateViterbiCandidateType();
  if (!in_vocabulary())
    set_in_vocabulary(IsSingleStateWithFlag(path, kStateFullWord));
  // This must follow UpdateViterbiCandidateType, which sets one of the two plain Viterbi kinds and
  // would overwrite the confident one.
  if (from_confident_search && !IsEndWithAutoCompletionState(path)) {
    type_ = proto::CandidateStatus::CONFIDENT_TOKEN_PATH_VITERBI_CANDIDATE;
  }
  if (path.size() == 1)
    data_source_mask_ |= path.front()->data_source_mask;
  return true;
}

bool Candidate::AddDecodingState(const DecodingState &state) {
  return AddViterbiStatePath({&state}, state.path_score,
                             /*from_confident_search=*/false);
}

// Must run after each change to the paths. The emoji-annotatable flag is only ever switched on
// here, while the corrected flag is set anew.
void Candidate::UpdateViterbiCandidateType() {
  if (state_paths_ == nullptr || state_paths_->paths.empty())
    return;
  // Both start true and are narrowed path by path, so one uncorrected path clears the first and
  // one ordinary ending clears the second. The early return keeps an empty vector from passing as
  // corrected and completed.
  bool corrected = true;
  bool all_auto_completion = true;
  for (const StatePath &path : state_paths_->paths) {
    corrected = corrected && PathHasStateFlag(path, kStateCorrected);
    if (IsSingleStateWithFlag(path, kStateEntryProperty1))
      set_emoji_annotatable(true);
    all_auto_completion =
        all_auto_completion && IsEndWithAutoCompletionState(path);
  }
  set_corrected(corrected);
  type_ = all_auto_completion ? proto::CandidateStatus::VITERBI_AUTO_COMPLETION
                              : proto::CandidateStatus::VITERBI;
}

} // namespace i18n_input::engine::hmm
