// StateDecoderBase: one kind of state decoder. The state decoder framework
// runs every configured decoder vertex by vertex before the Viterbi search
// (to add states that end at the vertex) and after it (to add states that
// need the search's best paths), and tells each when input from a vertex on
// is forgotten.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_DECODER_BASE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_DECODER_BASE_H_

#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_info_provider_interface.h"

namespace i18n_input::engine::hmm {

class GenerationModelInterface;
class TokenDictionaryInterface;

class StateDecoderBase : public StateInfoProviderInterface {
 public:
  ~StateDecoderBase() override = default;
  // Adds the states that end at `vertex`.
  virtual void DecodeVertexPreViterbi(int vertex) = 0;
  // Adds states after the Viterbi search of `vertex`; lowers *changed_from to
  // the first vertex whose states changed (32767 for none).
  virtual void DecodeFromPostViterbi(int vertex, int* changed_from) = 0;
  // Forgets what was decoded for `vertex` and later vertices.
  virtual void ResetFrom(int vertex) = 0;
  virtual void SetGenerationModel(const GenerationModelInterface* model) {}
  virtual void SetTokenDictionary(const TokenDictionaryInterface* dictionary) = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_DECODER_BASE_H_
