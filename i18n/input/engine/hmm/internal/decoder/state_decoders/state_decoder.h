// StateDecoder: turns the token lattice into the state lattice of word
// hypotheses on which the engine runs its Viterbi search. It matches
// nothing itself: it owns the state decoders the decoder setting lists and
// runs them vertex by vertex before and after each Viterbi pass. It also
// keeps the token paths of all states and hands out iterators over them.
//
//   StateDecoder states(token_lattice, generation_model, prediction_model, separators,
//                       &viterbi, token_selections, &from_start, &to_end, &second_to_end);
//   states.set_state_selection_manager(&state_selections);
//   states.set_token_builder(&token_builder);
//   states.ResetDecoderSetting(setting);       // builds the decoders, empties the lattice
//   states.DecodeFromPreViterbi(v);            // states ending at v and later
//   ... Viterbi search ...
//   int changed_from = 0;
//   states.DecodeFromPostViterbi(v, &changed_from);
//   for (auto it = states.GetIterator(state); !it.Done(); it.Next()) Use(it.edge());
//
// Used from the engine's thread only.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_DECODER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_DECODER_H_

#include <stdint.h>

#include <memory>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_decoder_base.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_selection_manager.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_path.h"
#include "i18n/input/engine/hmm/lib/lattice/object_sequence_buckets.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

class GenerationModelInterface;
class StateSelectionManager;
class TokenBuilder;
class TokenDictionaryInterface;
class ViterbiDecoder;

class StateDecoder : public lib::lattice::LatticePathIteratorFactory<DecodingState, TokenLattice> {
 public:
  using TokenPathBuckets = lib::lattice::ObjectSequenceBuckets<int16_t>;

  // Nothing is owned; everything but the models and recorders is kept by
  // reference and must outlive the decoder. The lattice starts empty with
  // no decoders until ResetDecoderSetting.
  StateDecoder(const TokenLattice& token_lattice, const GenerationModelInterface* generation_model,
               const GenerationModelInterface* prediction_generation_model,
               const SeparatorManager& separator_manager, const ViterbiDecoder* viterbi_decoder,
               const TokenSelectionManager& token_selection_manager,
               lib::lattice::LatticeBestPathFromStartRecorder* best_path_from_start,
               lib::lattice::LatticeBestPathToEndRecorder* best_path_to_end,
               lib::lattice::LatticeBestPathToEndRecorder* second_best_path_to_end);
  ~StateDecoder() override;
  StateDecoder(const StateDecoder&) = delete;
  StateDecoder& operator=(const StateDecoder&) = delete;

  // The engine sets both after construction; decoders created afterwards
  // receive them.
  void set_state_selection_manager(const StateSelectionManager* manager) {
    state_selection_manager_ = manager;
  }
  void set_token_builder(const TokenBuilder* builder) { token_builder_ = builder; }

  // Copies the setting, forgets the whole state lattice, bounds the states
  // kept per vertex and rebuilds the decoders. The token paths stay.
  void ResetDecoderSetting(const proto::DecoderSetting& setting);
  // Replaces the decoders by those the setting lists, in order; a kind
  // without a decoder is logged and skipped.
  void CreateStateDecoders(const proto::DecoderSetting& setting);
  // A new decoder of the setting's kind; null (with an error log) for a kind
  // without one.
  std::unique_ptr<StateDecoderBase> CreateSubStateDecoder(
      const proto::SubStateDecoderSetting& setting);

  // Stored and handed to every decoder.
  void SetGenerationModel(const GenerationModelInterface* model);
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary);

  // Forgets the states from `vertex` on and runs every decoder over each
  // vertex from there to the token lattice's last vertex.
  void DecodeFromPreViterbi(int vertex);
  // Lets every decoder add states that need the Viterbi search's results;
  // *changed_from (may be null) receives the first vertex whose states
  // changed, 32767 for none.
  void DecodeFromPostViterbi(int vertex, int* changed_from);
  // Forgets the states (and their token paths) from `vertex` on, in the
  // lattice and in every decoder.
  void ResetFrom(int vertex);
  // Drops the dead vertices inside the range; only a range that ends at the
  // state lattice's last vertex is compacted (true).
  bool Compact(const lib::lattice::Range& range);

  // The state's token edges, last edge first.
  Iterator GetIterator(const DecodingState& state) const override;

  const StateLattice& state_lattice() const { return state_lattice_; }
  const TokenPathBuckets& token_path_buckets() const { return token_path_buckets_; }
  const std::vector<std::unique_ptr<StateDecoderBase>>& state_decoders() const {
    return state_decoders_;
  }
  const proto::DecoderSetting& decoder_setting() const { return decoder_setting_; }

 protected:
  // Tests run the framework with decoders of their own: the decoder joins
  // the end of the list and writes into the lattice and buckets below.
  void AddStateDecoderForTest(std::unique_ptr<StateDecoderBase> decoder) {
    state_decoders_.push_back(std::move(decoder));
  }
  StateLattice* mutable_state_lattice_for_test() { return &state_lattice_; }
  TokenPathBuckets* mutable_token_path_buckets_for_test() { return &token_path_buckets_; }

 private:
  // Moves the best states of each vertex in [from, min(state, token vertex
  // counts)) to the front (setting field 41).
  void ExtractTopStates(int from);
  // Destroys the decoders, the last first.
  void DestroyStateDecoders();

  // The prediction model and the Viterbi decoder are the auto-completion
  // decoder's.
  const TokenLattice& token_lattice_;
  const GenerationModelInterface* generation_model_;
  const GenerationModelInterface* prediction_generation_model_;
  const SeparatorManager& separator_manager_;
  const ViterbiDecoder* viterbi_decoder_;
  const TokenSelectionManager& token_selection_manager_;
  const StateSelectionManager* state_selection_manager_ = nullptr;
  const TokenBuilder* token_builder_ = nullptr;
  lib::lattice::LatticeBestPathFromStartRecorder* best_path_from_start_;
  lib::lattice::LatticeBestPathToEndRecorder* best_path_to_end_;
  lib::lattice::LatticeBestPathToEndRecorder* second_best_path_to_end_;
  StateLattice state_lattice_;
  TokenPathBuckets token_path_buckets_;
  const TokenDictionaryInterface* token_dictionary_ = nullptr;
  std::vector<std::unique_ptr<StateDecoderBase>> state_decoders_;
  proto::DecoderSetting decoder_setting_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_DECODER_H_
