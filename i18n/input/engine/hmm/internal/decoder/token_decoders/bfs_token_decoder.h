// BFSTokenDecoder: the breadth-first token decoder, registered as
// "BFSTokenDecoder". It offers every input edge once to the token
// dictionary's breadth-first iterator, which keeps all partial matches
// alive across vertices, and reads back the tokens ending at each vertex.
// With token decoder setting field 3 a vertex without any filterable token
// gets one unknown token; with field 2 tokens start only at vertex 0 or at
// separators.
//
//   absl::StatusOr<std::unique_ptr<TokenDecoderBase>> decoder =
//       TokenDecoderBaseRegisterer::CreateByName("BFSTokenDecoder", input_lattice, separators,
//                                                &path_recorder, &score_recorder, setting);
//   (*decoder)->ResetDecoderSetting(decoder_setting);
//   (*decoder)->SetTokenDictionary(&tokens);
//   (*decoder)->DecodeFrom(0);
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BFS_TOKEN_DECODER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BFS_TOKEN_DECODER_H_

#include <stdint.h>

#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_decoder_base.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_decoder_steps.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_selection_manager.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

class BFSTokenDecoder : public TokenDecoderBase, public BFSPrunerInterface {
 public:
  // One input path read back from the iterator.
  struct InputPathInfo : TokenPathSummary {
    // (end vertex, in-edge index), the edge ending at the token's end first.
    std::vector<lib::lattice::EdgeStub> path;
  };

  BFSTokenDecoder(const InputLattice& input_lattice, const SeparatorManager& separators,
                  Recorder* token_path_recorder, Recorder* token_score_recorder,
                  const proto::TokenDecoderSetting& setting);
  ~BFSTokenDecoder() override;

  int DecodeFrom(int vertex) override;
  // The decoder's and the iterator's: as a pruner, too, it forgets from
  // `vertex` on.
  void ResetFrom(int vertex) override;
  // Not owned. The decoder keeps an iterator of the dictionary: set the
  // dictionary again after it reloaded. Null leaves the decoder without an
  // iterator: it then adds only unknown tokens.
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary) override;
  void SetTokenSelectionManager(const TokenSelectionManager* manager) override;
  // Every partial path is kept.
  bool CanPrune(int /*start_vertex*/, int /*end_vertex*/, float /*weight*/) const override {
    return false;
  }

 private:
  template <typename Decoder>
  friend void OfferNewTokenEdge(Decoder& decoder, const TokenSelectionManager* selections,
                                const TokenEdge& edge, bool add_at_once,
                                std::vector<TokenEdge>* expanded, std::vector<TokenEdge>* pending);

 protected:
  // Runs after the vertex's dictionary tokens are in the lattice: adds the
  // auto-corrector's tokens.
  virtual void FinishVertex(int vertex);

 private:
  // Offers the in-edges of the vertex to the iterator.
  void Enumerate(int vertex);
  // Makes the token edges of the entries ending at the vertex.
  void AddNewTokens(int vertex);
  bool UpdateInputPathInfo(uint64_t status_id, InputPathInfo* info) const;

  scoped_destroyable_ptr<TokenDictionaryBFSIterator> iterator_;
  const TokenSelectionManager* selections_ = nullptr;
  InputPathInfo path_info_;
  std::vector<TokenEdge> pending_;
  std::vector<TokenEdge> expanded_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BFS_TOKEN_DECODER_H_
