// TokenDecoder: the depth-first token decoder, registered as
// "TokenDecoder". For every input vertex it walks the input lattice
// backwards and looks each path up in the token dictionary through a
// TokenArbiter, which extends the dictionary key one input edge at a time
// and prunes the walk as soon as the dictionary refuses an extension.
//
//   absl::StatusOr<std::unique_ptr<TokenDecoderBase>> decoder =
//       TokenDecoderBaseRegisterer::CreateByName("TokenDecoder", input_lattice, separators,
//                                                &path_recorder, &score_recorder, setting);
//   (*decoder)->ResetDecoderSetting(decoder_setting);
//   (*decoder)->SetTokenDictionary(&tokens);
//   (*decoder)->DecodeFrom(0);  // tokens ending at every vertex
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_DECODER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_DECODER_H_

#include <memory>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_decoder_base.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_decoder_steps.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_selection_manager.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_path.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

// Looks the path being walked up in the token dictionary. Input edges come
// last first, so the key grows from its end to its start: each edge's text
// is pushed with its characters reversed. A path ends at vertex 0, at a
// separator or at an edge of another input type than key input.
class TokenArbiter
    : public lib::lattice::LatticeTraverseArbiter<InputEdge, TokenDictionaryIterator*> {
 public:
  // The dictionary is not owned and may be null (nothing matches).
  TokenArbiter(const TokenDictionaryInterface* dictionary, const SeparatorManager& separators);

  // The dictionary iterator while it stands on a token.
  bool Match(TokenDictionaryIterator** result) override;
  bool Push(const InputEdge& edge) override;
  void Pop() override;
  void Reset() override;

  // Replaces the iterator by one of `dictionary` (may be null).
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary);

 private:
  scoped_destroyable_ptr<TokenDictionaryIterator> iterator_;
  const SeparatorManager& separators_;
  bool separator_pushed_ = false;
  bool empty_edge_pushed_ = false;
};

class TokenDecoder : public TokenDecoderBase {
 public:
  using PathMatcher = lib::lattice::LatticePathMatcher<InputLattice, TokenDictionaryIterator*>;

  // Turns the matched paths of one vertex into token edges.
  class InputLatticeMatcherDelegate : public PathMatcher::Delegate {
   public:
    explicit InputLatticeMatcherDelegate(TokenDecoder* decoder) : decoder_(decoder) {}

    void set_token_selection_manager(const TokenSelectionManager* manager) {
      selections_ = manager;
    }
    // Filters and adds the vertex's batch.
    void OnEnumerateEnd() override;
    // Always true: every path of the vertex is enumerated.
    bool OnPathMatched(TokenDictionaryIterator* iterator,
                       const std::vector<lib::lattice::EdgeStub>& path) override;

   private:
    TokenDecoder* decoder_;
    const TokenSelectionManager* selections_ = nullptr;
    std::vector<TokenEdge> pending_;
    std::vector<TokenEdge> expanded_;
  };

  TokenDecoder(const InputLattice& input_lattice, const SeparatorManager& separators,
               Recorder* token_path_recorder, Recorder* token_score_recorder,
               const proto::TokenDecoderSetting& setting);
  ~TokenDecoder() override;

  // Without a dictionary only forgets from `vertex` on.
  int DecodeFrom(int vertex) override;
  // Not owned. The decoder keeps an iterator of the dictionary: set the
  // dictionary again after it reloaded.
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary) override;
  void SetTokenSelectionManager(const TokenSelectionManager* manager) override;

 private:
  template <typename Decoder>
  friend void OfferNewTokenEdge(Decoder& decoder, const TokenSelectionManager* selections,
                                const TokenEdge& edge, bool add_at_once,
                                std::vector<TokenEdge>* expanded, std::vector<TokenEdge>* pending);

  std::unique_ptr<PathMatcher> path_matcher_;
  std::unique_ptr<TokenArbiter> arbiter_;
  std::unique_ptr<InputLatticeMatcherDelegate> delegate_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_DECODER_H_
