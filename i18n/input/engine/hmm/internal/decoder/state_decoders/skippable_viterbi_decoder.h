// SkippableViterbiDecoder: a Viterbi search over decoding states in which a
// state with payload id 4 is skippable: it never enters the search by
// itself but is glued, as a JointDecodingState, to the state that follows
// it. Best paths come back with every joint state replaced by its members.
//
//   SkippableViterbiDecoder decoder;
//   decoder.Initialize({/*nbest=*/4}, &delegate);
//   decoder.AddState(0, 1, &a);
//   decoder.AddState(1, 2, &filler);  // payload id 4: kept aside
//   decoder.AddState(2, 3, &b);       // enters as the joint state filler+b over (1, 3)
//   decoder.FinishAddState(3);
//   decoder.GetBestPaths(3, &paths);  // {a, filler, b}
//
// A joint state scores as the sum of its members: its channel score is 0
// and its word score the members' channel plus word scores.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SKIPPABLE_VITERBI_DECODER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SKIPPABLE_VITERBI_DECODER_H_

#include <stdint.h>

#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/lib/viterbi/viterbi_decoder.h"

namespace i18n_input::engine::hmm {

// The payload id of a skippable state.
inline constexpr uint32_t kSkippableStatePayloadId = 4;

// A run of states that the search sees as one: the last member's record
// over the whole run, flagged joint.
struct JointDecodingState : DecodingState {
  // `members` is not empty; the states are not owned and must outlive it.
  explicit JointDecodingState(std::vector<const DecodingState*> members);

  std::vector<const DecodingState*> members;  // in input order
};

class SkippableViterbiDecoder : public lib::viterbi::ViterbiDecoder<DecodingState> {
 public:
  using Path = lib::viterbi::Path<DecodingState>;

  // Forgets the search and every kept state from `vertex` on.
  void ResetFrom(int vertex) override;
  // A skippable state is kept for the states that start where it ends (the
  // first one per range stays); any other state enters the search alone and
  // joined to every run of skippable states that leads to its start.
  void AddState(int start, int end, const DecodingState* state) override;
  // The best paths ending at `vertex`, joint states replaced by their
  // members.
  void GetBestPaths(int vertex, std::vector<Path>* paths) const override;

 private:
  // Hands the run `members` over (start, end) to the search when a path can
  // reach `start`, then tries every skippable state ending at `start` in
  // front of it.
  void Join(int start, int end, std::deque<const DecodingState*>* members);
  void GrowTo(int vertex);

  // Per end vertex.
  std::vector<std::vector<std::unique_ptr<JointDecodingState>>> joint_states_;
  // Per end vertex, by start vertex.
  std::vector<std::map<int, const DecodingState*>> skippable_states_;
  // Per vertex: a state that is not skippable ends there.
  std::vector<bool> reached_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SKIPPABLE_VITERBI_DECODER_H_
