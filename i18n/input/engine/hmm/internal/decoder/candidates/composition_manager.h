// CompositionManager: the engine's current reading of the whole input, as
// segments from vertex 0 to the end of the input: converted segments from
// decoding states (the best Viterbi path, or the best chain through the
// state lattice after the user's selection) and one unconverted tail over
// whatever input no state explains. A CompositionManagerDelegate hears of
// every rebuild; CompositionFirstTokenScoreProvider is one, and ranks the
// token candidates that repeat a token of the composition first.
//
//   CompositionManager composition(&input_lattice, &state_lattice, &viterbi,
//                                  &state_selections, &segment_builder,
//                                  &first_tokens);
//   composition.UpdateComposition();           // after every decoding pass
//   composition.GetRange();                    // (0, end of the last segment)
//   composition.UpdateCompositionWithCandidate(&candidate);  // what the user looks at
//   first_tokens.GetStrategyScore(edge);       // 1000 for a composition token
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_COMPOSITION_MANAGER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_COMPOSITION_MANAGER_H_

#include <stdint.h>

#include <map>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/segment.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_selection_manager.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_candidate_strategy_score_provider.h"
#include "i18n/input/engine/hmm/internal/decoder/viterbi/viterbi_decoder.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/token.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"

namespace i18n_input::engine::hmm {

class CompositionManager;

class CompositionManagerDelegate {
 public:
  virtual ~CompositionManagerDelegate() = default;
  // After every change of the segments, including each removal of them.
  virtual void OnCompositionUpdated(const CompositionManager& manager) = 0;
};

class CompositionManager {
 public:
  using Range = lib::lattice::Range;
  using StatePath = lib::lattice::Path<DecodingState>;

  // Nothing is owned; all must outlive the manager. The Viterbi decoder and
  // the delegate may be null. Starts with no segments.
  CompositionManager(const InputLattice* input_lattice, const StateLattice* state_lattice,
                     const ViterbiDecoder* viterbi_decoder,
                     const StateSelectionManager* state_selections,
                     const SegmentBuilder* segment_builder, CompositionManagerDelegate* delegate);
  CompositionManager(const CompositionManager&) = delete;
  CompositionManager& operator=(const CompositionManager&) = delete;

  // Drops every segment and tells the delegate.
  void Reset();
  // Rebuilds from the best Viterbi path at the last state vertex, else from
  // the best chain of states after the selection, then the unconverted
  // tail. Always true.
  bool UpdateComposition();
  // Rebuilds around the candidate unless the composition already agrees
  // with it from its start (then nothing changes, the delegate is not
  // told). Always true.
  bool UpdateCompositionWithCandidate(const Candidate* candidate);
  // One segment of the state alone, without an unconverted tail. Always
  // true.
  bool UpdateCompositionWithState(const DecodingState& state);

  // (0, end of the last segment); (0, 0) without segments.
  Range GetRange() const;
  const std::vector<Segment>& segments() const { return segments_; }

 private:
  void AppendConvertibleSegments();
  void AppendUnconvertibleSegment();
  void AppendStates(const StatePath& states);
  void NotifyDelegate();

  // The vertex count and reachability preconditions of every search.
  bool CanSearchStateLattice() const;
  // The selected prefix, then the best chain from its end to the last
  // state vertex; false when there is none (path holds what was found).
  bool FindPath(StatePath* path) const;
  // As FindPath, passing through the candidate's states.
  bool FindPathWithCandidate(const Candidate& candidate, StatePath* path) const;
  // Appends the best chain of kept states from a to b; false (path
  // unchanged) when there is none.
  bool FindStateLatticePath(int a, int b, StatePath* path) const;
  bool IsCompatibleWithCandidate(const Candidate& candidate) const;
  bool IsSelectionCompatibleWithCandidate(const Candidate& candidate, int selected_end) const;

  std::vector<Segment> segments_;
  const InputLattice* input_lattice_;
  const StateLattice* state_lattice_;
  const ViterbiDecoder* viterbi_decoder_;
  const StateSelectionManager* state_selections_;
  const SegmentBuilder* segment_builder_;
  CompositionManagerDelegate* delegate_;
};

// Gives 1000 to a token candidate that repeats a token of the composition
// (same range, same original value by id, language and prefix-matched bit),
// 0 to every other.
class CompositionFirstTokenScoreProvider : public TokenCandidateStrategyScoreProvider,
                                           public CompositionManagerDelegate {
 public:
  static constexpr float kCompositionTokenScore = 1000.0f;

  CompositionFirstTokenScoreProvider() = default;
  ~CompositionFirstTokenScoreProvider() override = default;

  float GetStrategyScore(const TokenEdge& edge) const override;
  void OnCompositionUpdated(const CompositionManager& manager) override;

 private:
  // By range end; the tokens live in the manager's segments, which tell
  // this provider before they go away.
  std::map<int32_t, const Token*> tokens_by_end_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_COMPOSITION_MANAGER_H_
