// The two scores that order a candidate list: an integer strategy score that
// sorts candidates into classes (covering the range, kind, bonuses) and a
// float ranking score that orders them within a class, with the comparator
// built from one of each.
//
//   FullRangeFirstStrategyScore strategy{range};
//   GetBestPathUnigramScore ranking{&recorder, /*completion_end_shift=*/false};
//   CandidateScoreComparator<FullRangeFirstStrategyScore, GetBestPathUnigramScore>
//       before(strategy, ranking);
//   std::stable_sort(list.begin(), list.end(), before);
//
// The Cangjie scorers read the candidates' cached texts: compute them first.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_CANDIDATE_SCORE_COMPARATOR_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_CANDIDATE_SCORE_COMPARATOR_H_

#include <stdint.h>

#include <functional>
#include <string>
#include <utility>

#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"

namespace i18n_input::engine::hmm {

inline bool IsCompletionCandidateType(CandidateType type) {
  return type == proto::CandidateStatus::AUTO_COMPLETION ||
         type == proto::CandidateStatus::VITERBI_AUTO_COMPLETION;
}

inline bool IsConfidentPathCandidateType(CandidateType type) {
  return type == proto::CandidateStatus::CONFIDENT_TOKEN_PATH ||
         type == proto::CandidateStatus::CONFIDENT_TOKEN_PATH_VITERBI_CANDIDATE;
}

// The first state of the first path, or the state; null for none.
const DecodingState* CandidateFirstState(const Candidate& c);
// The text is exactly one character as its first byte announces it.
bool IsOneUtf8Character(const std::string& text);

using StrategyScorer = std::function<int32_t(const Candidate&)>;
using RankingScorer = std::function<float(const Candidate&)>;

struct EmptyStrategyScore {
  int32_t operator()(const Candidate&) const { return 0; }
};

// One-character texts whose state is confident come first.
struct CangjieStrategyScore {
  int32_t operator()(const Candidate& c) const;

  lib::lattice::Range range;
};

// 0 for a candidate that does not cover the range; 1 to 11 for one that
// does, by the bonuses that apply to it.
struct FullRangeFirstStrategyScore {
  bool ShouldApplyFullRangeBoost(const Candidate& c) const;
  int32_t operator()(const Candidate& c) const;

  lib::lattice::Range range;
  bool single_state_bonus = false;
  bool viterbi_bonus = false;
  bool non_completion_bonus = false;
  bool confident_path_bonus = false;
  bool completion_end_shift = false;
  bool confident_only_full_range = false;
};

// The vertices of the range the candidate covers, one more for a one-state
// path candidate with the bonus.
struct GetLongerVertexRangeFirstStrategyScore {
  int32_t operator()(const Candidate& c) const;

  lib::lattice::Range range;
  bool single_state_bonus = false;
};

struct GetSimpleRankingScore {
  float operator()(const Candidate& c) const { return c.ranking_score(); }
};

// The candidate's score plus the best score from its end to the lattice end.
struct GetBestPathUnigramScore {
  float operator()(const Candidate& c) const;

  const lib::lattice::LatticeBestPathToEndRecorder* recorder = nullptr;  // not owned
  bool completion_end_shift = false;
};

// A confident one-character state over the whole range by its own channel
// and word scores; everything else as GetBestPathUnigramScore.
struct CangjieRankingScore {
  float operator()(const Candidate& c) const;

  const lib::lattice::LatticeBestPathToEndRecorder* recorder = nullptr;  // not owned
  bool completion_end_shift = false;
  lib::lattice::Range range;
};

// True when `a` orders before `b`: the greater strategy score, then the
// greater ranking score, then the greater ranking_score, then the smaller
// fingerprint.
template <typename Strategy, typename Ranking>
class CandidateScoreComparator {
 public:
  CandidateScoreComparator(Strategy strategy, Ranking ranking)
      : strategy_(std::move(strategy)), ranking_(std::move(ranking)) {}

  bool operator()(const Candidate& a, const Candidate& b) const {
    const int32_t sa = strategy_(a);
    const int32_t sb = strategy_(b);
    if (sa != sb) return sa > sb;
    const float ra = ranking_(a);
    const float rb = ranking_(b);
    if (ra != rb) return ra > rb;
    if (a.ranking_score() != b.ranking_score()) return a.ranking_score() > b.ranking_score();
    return a.GetFingerprint() < b.GetFingerprint();
  }

 private:
  Strategy strategy_;
  Ranking ranking_;
};

using GeneralCandidateScoreComparator = CandidateScoreComparator<StrategyScorer, RankingScorer>;

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_CANDIDATE_SCORE_COMPARATOR_H_
