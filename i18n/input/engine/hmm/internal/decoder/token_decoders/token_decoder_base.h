// TokenDecoderBase: the base of every token decoder. It owns the token
// lattice (dictionary and unknown tokens over paths of input edges), the
// stored input paths of its edges and the token edge filters, and offers the
// steps the concrete decoders share: expanding a token edge, filtering a
// batch, adding an edge (reported to both best-path recorders) and adding
// an unknown token.
//
//   absl::StatusOr<std::unique_ptr<TokenDecoderBase>> decoder =
//       TokenDecoderBaseRegisterer::CreateByName(setting.token_decoder_setting().token_decoder_name(),
//                                                input_lattice, separators, &path_recorder,
//                                                &score_recorder, setting.token_decoder_setting());
//   (*decoder)->ResetDecoderSetting(setting);
//   (*decoder)->SetTokenDictionary(&tokens);
//   (*decoder)->DecodeFrom(0);
//   (*decoder)->token_lattice().in_edge_size(2);
//
// TokenCandidateComparator orders token candidates: strategy score, then the
// best total through the candidate, then the longer and smaller string.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_DECODER_BASE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_DECODER_BASE_H_

#include <stdint.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/corrector/auto_corrector.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_candidate_strategy_score_provider.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_edge_filter.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_string_provider_interface.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/internal/storage/token_expanders/token_expander_manager.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_path.h"
#include "i18n/input/engine/hmm/lib/lattice/object_sequence_buckets.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/token_value.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "util/registration/registerer.h"

namespace i18n_input::engine::hmm {

class TokenSelectionManager;

// The id layout of an unknown token: unknown, not joinable, category 7, the
// code point of its text's first character in the index bits (0xF8FF for an
// empty text).
uint64_t UnknownTokenId(const std::string& text);

class TokenDecoderBase
    : public lib::lattice::LatticePathIteratorFactory<TokenEdge, InputLattice> {
 public:
  using Recorder = lib::lattice::LatticeBestPathToEndRecorder;
  using InputPaths = lib::lattice::ObjectSequenceBuckets<int16_t>;

  // Keeps references to the input lattice and separators and pointers to
  // the recorders (none owned; all must outlive the decoder). The token
  // lattice starts empty with capacity 0, without filters or expander.
  TokenDecoderBase(const InputLattice& input_lattice, const SeparatorManager& separators,
                   Recorder* token_path_recorder, Recorder* token_score_recorder,
                   const proto::TokenDecoderSetting& setting);
  TokenDecoderBase(const TokenDecoderBase&) = delete;
  TokenDecoderBase& operator=(const TokenDecoderBase&) = delete;
  ~TokenDecoderBase() override;

  // The input edges of the token's path, the edge ending at its end first.
  Iterator GetIterator(const TokenEdge& edge) const override;
  // Tokenises the input lattice from `vertex` to its end; returns `vertex`,
  // the first token-lattice vertex that changed.
  virtual int DecodeFrom(int vertex) = 0;
  // Forgets every token edge, stored path and filter count from `vertex` on,
  // and resets both recorders from there.
  virtual void ResetFrom(int vertex);
  // Not owned; null leaves the decoder without a dictionary.
  virtual void SetTokenDictionary(const TokenDictionaryInterface* dictionary) = 0;
  // Not owned; when set, new token edges must be compatible with it.
  virtual void SetTokenSelectionManager(const TokenSelectionManager* manager) = 0;

  // Resets everything and reconfigures: the lattice capacity (field 15),
  // the filters, expansion of every edge (22), score recording (23) and
  // the corrector (51).
  void ResetDecoderSetting(const proto::DecoderSetting& setting);
  // Compacts the token lattice over the range when the range ends at its
  // last vertex; false, nothing changed, otherwise.
  bool Compact(const lib::lattice::Range& range);
  // Not owned; handed to the corrector.
  void SetForwardOrderTokenDictionary(const TokenDictionaryInterface* dictionary);
  // Not owned; handed to the corrector (and to later ones).
  void SetTokenLanguageModel(LanguageModelReaderBase* model);
  // Expands token edges by the manager's INITIAL and FUZZY expanders from
  // now on; null turns expansion off. The manager must outlive its use.
  void SetTokenExpanderManager(const TokenExpanderManager* manager);

  const TokenLattice& token_lattice() const { return token_lattice_; }
  const InputLattice& input_lattice() const { return input_lattice_; }
  const InputPaths& input_paths() const { return input_paths_; }
  const SeparatorManager& separator_manager() const { return separators_; }
  const TokenDictionaryInterface* token_dictionary() const { return token_dictionary_; }
  const TokenDictionaryInterface* forward_order_token_dictionary() const {
    return forward_order_token_dictionary_;
  }
  const proto::TokenDecoderSetting& setting() const { return setting_; }
  // Null unless the decoder setting asks for auto-correction.
  const AutoCorrector* corrector() const { return corrector_.get(); }
  bool score_recording() const { return score_recording_; }
  size_t filter_count() const { return filters_.size(); }

  // Logs the token lattice at verbosity `verbosity` when that is on for
  // this file.
  void DebugLogTokenLattice(int verbosity) const;

 protected:
  // Offers the edge to the lattice (which ignores it when start >= end and
  // may drop it when the vertex is full) and reports it to the path recorder
  // with its ranking score and, when score recording is on, to the score
  // recorder with its score: the recorders see every edge offered.
  void AddTokenEdgeToLattice(const TokenEdge& edge);
  // Adds the edges that every filter keeps, in batch order. Each filter sees
  // the whole batch.
  void FilterAndAddTokenEdges(const std::vector<TokenEdge>& edges);
  // The edge itself without an expander; with one, only what the expander
  // yields. False when the output is empty.
  bool ExpandTokenEdgeToVector(const TokenEdge& edge, std::vector<TokenEdge>* out) const;
  // The edge value's text when `value` has its id, else the dictionary's.
  void UpdateEncodedString(TokenValue* value, const TokenEdge& edge) const;
  // One unknown token over the first confident input edge ending at
  // `vertex`; none without a confident in-edge.
  void AddUnknownTokenToLattice(int vertex);
  // Stores the in-edge indices of `path` (the edge ending at `end_vertex`
  // first) in the bucket of `end_vertex`; the path reference, or nothing
  // (logged) when the path cannot be stored.
  std::optional<uint32_t> SaveInputPath(int end_vertex,
                                        const std::vector<lib::lattice::EdgeStub>& path);
  // The corrector field 51 asks for with both a model name and a model
  // setting; null otherwise, and, logged, for a model name nothing
  // registered (names come from downloaded settings).
  std::unique_ptr<AutoCorrector> CreateCorrectorFromSetting(const proto::DecoderSetting& setting);
  // The corrector's tokens ending at `vertex`, after the decoder's own.
  void FillCorrectionTokens(int vertex) {
    if (corrector_ != nullptr) corrector_->FillCorrectionTokens(vertex);
  }
  // Appends a filter after the configured ones (until the next
  // ResetDecoderSetting).
  void AddTokenEdgeFilter(std::unique_ptr<TokenEdgeFilter> filter);

  void set_token_dictionary(const TokenDictionaryInterface* dictionary) {
    token_dictionary_ = dictionary;
  }
  TokenLattice* mutable_token_lattice() { return &token_lattice_; }
  InputPaths* mutable_input_paths() { return &input_paths_; }

 private:
  void AddFilterByName(const char* name, const proto::DecoderSetting& setting);

  const InputLattice& input_lattice_;
  InputPaths input_paths_;
  const SeparatorManager& separators_;
  TokenLattice token_lattice_;
  const TokenDictionaryInterface* token_dictionary_ = nullptr;
  const TokenDictionaryInterface* forward_order_token_dictionary_ = nullptr;
  Recorder* const token_path_recorder_;
  Recorder* const token_score_recorder_;
  const proto::TokenDecoderSetting setting_;
  bool score_recording_ = false;
  scoped_destroyable_ptr<TokenExpanderManager::ManagerIterator> expander_iterator_;
  std::vector<std::unique_ptr<TokenEdgeFilter>> filters_;
  int32_t expand_all_ = 0;
  std::unique_ptr<AutoCorrector> corrector_;
  LanguageModelReaderBase* token_language_model_ = nullptr;
};

// Token decoders register under their class names and are created from the
// token decoder setting's name with CreateByName (the name comes from data).
using TokenDecoderBaseRegisterer =
    util_registration::ClassRegisterer<TokenDecoderBase, const InputLattice&,
                                       const SeparatorManager&,
                                       lib::lattice::LatticeBestPathToEndRecorder*,
                                       lib::lattice::LatticeBestPathToEndRecorder*,
                                       const proto::TokenDecoderSetting&>;

// The order of token candidates; owns none of its three sources. A null
// source counts as equal for its step.
class TokenCandidateComparator {
 public:
  TokenCandidateComparator(const TokenStringProviderInterface* strings,
                           const lib::lattice::LatticeBestPathToEndRecorder* recorder,
                           const TokenCandidateStrategyScoreProvider* strategy)
      : strings_(strings), recorder_(recorder), strategy_(strategy) {}

  // True when a goes before b: the higher strategy score; then the higher
  // best score to the end from a's end plus a's ranking score; then the
  // longer string; then the smaller string by bytes.
  bool operator()(const TokenEdge& a, const TokenEdge& b) const;

 private:
  const TokenStringProviderInterface* strings_;
  const lib::lattice::LatticeBestPathToEndRecorder* recorder_;
  const TokenCandidateStrategyScoreProvider* strategy_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_DECODER_BASE_H_
