// DecodingState: a word hypothesis between two token-lattice vertices, the
// edge type of the state lattice on which the engine's Viterbi search runs.
// The state decoders make them; the scoring delegates and the candidate
// records read them.
//
//   StateLattice lattice;
//   lattice.set_max_in_edge_num(16);
//   DecodingState s;
//   s.start_vertex = 0; s.end_vertex = 2; s.decoder = this; s.flags = kStateInViterbi;
//   lattice.AddEdge(s);
//   s.GetWord(&word);  // asks the producing decoder
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_DECODING_STATE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_DECODING_STATE_H_

#include <stdint.h>

#include <string>

#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_info_provider_interface.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"

namespace i18n_input::engine::hmm {

// Flag bits of DecodingState::flags.
inline constexpr uint16_t kStateSingleDataSource = 0x0001;
inline constexpr uint16_t kStateUserScorePresent = 0x0002;
inline constexpr uint16_t kStateInViterbi = 0x0004;  // the engine feeds only these
inline constexpr uint16_t kStateExactKey = 0x0008;   // with kStateConfident: auto-completion
inline constexpr uint16_t kStateFullWord = 0x0010;
inline constexpr uint16_t kStateCorrected = 0x0020;
inline constexpr uint16_t kStateJoint = 0x0040;
inline constexpr uint16_t kStateEntryProperty2 = 0x0080;  // the word is an emoji
inline constexpr uint16_t kStateEntryProperty1 = 0x0100;  // may be annotated with an emoji
inline constexpr uint16_t kStateConfident = 0x0200;
inline constexpr uint16_t kStateHasInitialToken = 0x0400;

// The lowest state score, where no best score is known yet.
inline constexpr float kMinScore = -10000;

struct DecodingState {
  // "(0x...) sid:... nid:... range:[s-e] s:... gs:... ws:... ns: ...".
  std::string DebugString() const;
  // Forwarded to the producing decoder; false without one.
  bool GetWord(std::string* word) const;
  bool GetWordFingerprint(uint16_t* fingerprint) const;
  // The producing decoder reports the state as an auto-completion.
  bool IsAutoCompletion() const;

  uint64_t entry_id = 0;  // within the producing decoder
  const StateInfoProviderInterface* decoder = nullptr;  // not owned
  uint16_t flags = 0;
  uint32_t payload_id = 0;  // the language-model word id
  uint32_t payload_sub_id = 0;
  // The state's token path in its decoder's buckets (PackPathReference).
  uint32_t path_reference = 0;
  int16_t start_vertex = 0;
  int16_t end_vertex = 0;
  float channel_score = 0;  // of producing the input from the word
  float word_score = 0;     // of the word in its dictionary
  float path_score = 0;     // ranks the states ending at one vertex
  float score_offset = 0;   // added to every extension through the state
  uint32_t data_source_mask = 0;
};

// True when a ranks before b: confident token paths first, then the higher
// path score.
struct DecodingStateScoreComparator {
  bool operator()(const DecodingState& a, const DecodingState& b) const;
};

using StateLattice = lib::lattice::Lattice<DecodingState, DecodingStateScoreComparator, true>;

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_DECODING_STATE_H_
