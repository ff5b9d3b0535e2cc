// The records through which decoded results leave the state lattice and the
// Viterbi search: Candidate, one conversion candidate, made from one decoding
// state (a state candidate) or from the state paths of the Viterbi search (a
// path candidate, over a ScoredStatePathVector).
//
//   Candidate word(state);                       // kind STATE, score path +
//   offset ScoredStatePathVector paths;                 // kept by the
//   candidate list Candidate sentence(&paths);                  // kind
//   VITERBI, no paths yet sentence.AddViterbiStatePath(path, -3.5f,
//   /*from_confident_search=*/false); sentence.GetPriority(); // 0x100 unless
//   corrected or initial
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_CANDIDATE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_CANDIDATE_H_

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/schemas/engine_hmm_runtime_status.pb.h"

namespace i18n_input::engine::hmm {

// The kind of a candidate, numbered as the runtime status reports it.
using CandidateType = proto::CandidateStatus_Type;

// VITERBI, VITERBI_AUTO_COMPLETION and CONFIDENT_TOKEN_PATH_VITERBI_CANDIDATE
// own state paths; every other kind refers to one decoding state.
inline bool IsPathCandidateType(CandidateType type) {
  return type >= 0 && type < 10 && ((0x242 >> type) & 1) != 0;
}

// The state paths of one path candidate, each in vertex order, with the best
// score given with any of them.
struct ScoredStatePathVector {
  using StatePath = lib::lattice::Path<DecodingState>;

  ScoredStatePathVector() = default;
  explicit ScoredStatePathVector(float initial_score) : score(initial_score) {}

  // Appends a copy of the path; the first path sets the score, later ones
  // only raise it.
  void AddStatePath(const StatePath &path, float path_score);
  // Of the first path; 0 without one or for an empty one.
  int GetStartVertexIndex() const;
  int GetEndVertexIndex() const;
  // Every path is one state of a single data source, all of one primary data
  // source; with allow_multi_state, longer paths do not count against it.
  bool IsFromSingleSource(bool allow_multi_state) const;

  std::vector<StatePath> paths;
  float score = 0;
};

class Candidate {
public:
  using StatePath = ScoredStatePathVector::StatePath;

  // Kind VITERBI without paths, the lowest score, no state.
  Candidate() = default;
  // A state candidate over a state of the state lattice (not owned).
  explicit Candidate(const DecodingState &state,
                     CandidateType type = proto::CandidateStatus::STATE);
  // A path candidate over the vector (not owned: the candidate list keeps it
  // until its next reset; copies of the candidate share it).
  explicit Candidate(ScoredStatePathVector *state_paths);

  // Null unless the candidate's kind keeps that storage.
  const ScoredStatePathVector *GetStatePaths() const;
  const DecodingState *GetDecodingState() const;

  // Of the first state of the first path, or of the state; 0 for none.
  int GetStartVertexIndex() const;
  int GetEndVertexIndex() const;
  // The end vertex, one further for an auto-completion when `extend`.
  int GetActualEndVertexIndex(bool extend) const;
  // The path's last state was made by a decoder that reports it as an
  // auto-completion.
  static bool IsEndWithAutoCompletionState(const StatePath &path);
  bool IsFromSingleDataSource(bool allow_multi_state) const;
  // The producing decoder's primary data source for the state, or for the
  // first one-state path's state when the shortest path has one state; -1
  // otherwise.
  int GetPrimaryDataSource() const;
  bool IsFromUserDictionary() const;
  bool IsOOVCandidate() const;
  bool ContainsInitialToken() const;
  // 0x1000 for confident-token-path kinds, plus 0x100 for a complete word
  // that was not corrected and holds no initial token.
  int GetPriority() const;
  // The low 32 bits of the entry id of the (first) state; 0 for none.
  int32_t GetFingerprint() const;

  // Path candidates only; false (nothing changed) for any other candidate.
  // The score never falls; the kind is recomputed from all paths, and
  // becomes CONFIDENT_TOKEN_PATH_VITERBI_CANDIDATE for a path of the
  // confident search that does not end in an auto-completion.
  bool AddViterbiStatePath(const StatePath &path, float path_score,
                           bool from_confident_search);
  // The one-state path {state} scored by its path score.
  bool AddDecodingState(const DecodingState &state);
  // VITERBI_AUTO_COMPLETION when every path ends in an auto-completion,
  // else VITERBI; `corrected` when every path holds a corrected state.
  void UpdateViterbiCandidateType();

  const std::string &cached_string() const { return cached_string_; }
  void set_cached_string(std::string text) { cached_string_ = std::move(text); }
  const std::vector<std::string> &cached_sequence() const {
    return cached_sequence_;
  }
  std::vector<std::string> *mutable_cached_sequence() {
    return &cached_sequence_;
  }
  CandidateType type() const { return type_; }
  void set_type(CandidateType type) { type_ = type; }
  uint32_t data_source_mask() const { return data_source_mask_; }
  void set_data_source_mask(uint32_t mask) { data_source_mask_ = mask; }
  float ranking_score() const { return ranking_score_; }
  void set_ranking_score(float score) { ranking_score_ = score; }
  float channel_score_offset() const { return channel_score_offset_; }
  void set_channel_score_offset(float offset) {
    channel_score_offset_ = offset;
  }
  int32_t min_path_length() const { return min_path_length_; }
  const std::string &annotation() const { return annotation_; }
  void set_annotation(std::string text) { annotation_ = std::move(text); }

  bool full_match_single_token() const {
    return flags_ & kFullMatchSingleToken;
  }
  void set_full_match_single_token(bool on) {
    SetFlag(kFullMatchSingleToken, on);
  }
  bool corrected() const { return flags_ & kCorrected; }
  void set_corrected(bool on) { SetFlag(kCorrected, on); }
  bool in_vocabulary() const { return flags_ & kInVocabulary; }
  void set_in_vocabulary(bool on) { SetFlag(kInVocabulary, on); }
  bool emoji() const { return flags_ & kEmoji; }
  void set_emoji(bool on) { SetFlag(kEmoji, on); }
  bool emoji_annotatable() const { return flags_ & kEmojiAnnotatable; }
  void set_emoji_annotatable(bool on) { SetFlag(kEmojiAnnotatable, on); }

private:
  static constexpr uint8_t kFullMatchSingleToken = 1 << 0;
  static constexpr uint8_t kCorrected = 1 << 1;
  static constexpr uint8_t kInVocabulary = 1 << 2;
  static constexpr uint8_t kEmoji = 1 << 3;
  static constexpr uint8_t kEmojiAnnotatable = 1 << 4;

  void SetFlag(uint8_t bit, bool on) {
    flags_ = on ? (flags_ | bit) : (flags_ & ~bit);
  }
  bool IsPathCandidate() const { return IsPathCandidateType(type_); }
  // The first state of the first path, or the state; null for none.
  const DecodingState *FirstState() const;
  // The first one-state path's state; null when there is none.
  const DecodingState *FirstSingleState() const;

  std::string cached_string_;
  std::vector<std::string> cached_sequence_;
  CandidateType type_ = proto::CandidateStatus::VITERBI;
  uint32_t data_source_mask_ = 0;
  // Two slots instead of one shared pointer: whatever kind is set later,
  // neither pointer is ever read as the other.
  const DecodingState *decoding_state_ = nullptr; // not owned
  ScoredStatePathVector *state_paths_ = nullptr;  // not owned
  float ranking_score_ = -3.4028235e38f;          // the lowest finite float
  float channel_score_offset_ = 0;
  int32_t min_path_length_ = 2147483647;
  std::string annotation_;
  uint8_t flags_ = 0;
};

} // namespace i18n_input::engine::hmm

#endif // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_CANDIDATE_H_
