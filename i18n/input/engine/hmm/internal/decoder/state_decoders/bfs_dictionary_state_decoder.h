// BFSDictionaryStateDecoder: the breadth-first dictionary state decoder
// (state decoder kind 2). Every usable token edge that ends at a vertex is
// fed to the generation model's breadth-first iterator, which advances all
// dictionary keys over the token lattice at once; the entries it then reads
// for the vertex become states: whole-key matches (candidate type STATE)
// and, in prefix mode, key prefixes (AUTO_COMPLETION). A path arbiter gates
// prefix matching per dictionary path, pruners cut weak or over-corrected
// paths.
//
//   BFSDictionaryStateDecoder decoder(token_lattice, &buckets, &state_lattice, &model,
//                                     &separators, &token_selections, &state_selections,
//                                     &from_start, &to_end, sub_setting, decoder_setting);
//   for (int v = 1; v < token_lattice.vertex_size(); ++v) decoder.DecodeVertexPreViterbi(v);
//   state_lattice.in_edge_at(v, 0).GetWord(&word);
//
// Nothing is owned but the iterator, the arbiter and the pruner; everything
// else must outlive the decoder. Used from the engine's thread only.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BFS_DICTIONARY_STATE_DECODER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BFS_DICTIONARY_STATE_DECODER_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_decoder_base.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/lib/lattice/object_sequence_buckets.h"
#include "i18n/input/engine/hmm/public/generation_model_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/top_n_vector.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

class StateSelectionManager;
class TokenSelectionManager;

class BFSDictionaryStateDecoder : public StateDecoderBase, public BFSPrunerFactoryInterface {
 public:
  // The summary of one breadth-first path.
  struct TokenPathInfo {
    // The token edges, last token first.
    std::vector<lib::lattice::EdgeStub> path;
    int32_t start = 0;             // of the first token
    float weight = 0;              // the iterator's path weight
    bool has_initial = false;      // some token's original value is an initial
    bool has_correction = false;   // some token edge is corrected
    bool has_unconfirmed = false;  // some token edge is neither confident nor selected
    int32_t corrections = 0;       // summed edit distances
    int32_t input_units = 0;       // summed input-path edge counts
    bool prune = false;            // the path-based state pruner's verdict
  };

  // Drops whole paths (every state over them) by their summary.
  class PathBasedStatePruner {
   public:
    virtual ~PathBasedStatePruner() = default;
    virtual bool ShouldPrune(const TokenPathInfo& info) const = 0;
  };

  using Buckets = lib::lattice::ObjectSequenceBuckets<int16_t>;

  // None of the pointers is owned. The state selection manager may be null
  // (nothing selected); `generation_model` may be null until
  // SetGenerationModel.
  BFSDictionaryStateDecoder(const TokenLattice& token_lattice, Buckets* buckets,
                            StateLattice* state_lattice,
                            const GenerationModelInterface* generation_model,
                            const SeparatorManager* separator_manager,
                            const TokenSelectionManager* token_selection_manager,
                            const StateSelectionManager* state_selection_manager,
                            lib::lattice::LatticeBestPathFromStartRecorder* from_start_recorder,
                            lib::lattice::LatticeBestPathToEndRecorder* to_end_recorder,
                            const proto::SubStateDecoderSetting& setting,
                            const proto::DecoderSetting& decoder_setting);
  ~BFSDictionaryStateDecoder() override;
  BFSDictionaryStateDecoder(const BFSDictionaryStateDecoder&) = delete;
  BFSDictionaryStateDecoder& operator=(const BFSDictionaryStateDecoder&) = delete;

  // StateInfoProviderInterface.
  // The model's word with every removed string (sub-setting 19) taken out.
  bool GetWord(const DecodingState* state, std::string* word) const override;
  bool GetWordFingerprint(const DecodingState* state, uint16_t* fingerprint) const override;
  int GetPrimaryDataSource(const DecodingState* state) const override;
  // STATE for a state whose key matched exactly, else AUTO_COMPLETION.
  proto::CandidateStatus_Type GetCandidateType(const DecodingState* state) const override;

  // StateDecoderBase.
  void DecodeVertexPreViterbi(int vertex) override;
  // Adds nothing after the search.
  void DecodeFromPostViterbi(int vertex, int* changed_from) override;
  void ResetFrom(int vertex) override;
  // Replaces the iterator (a null model leaves none) and hands it this
  // decoder as its pruner factory.
  void SetGenerationModel(const GenerationModelInterface* model) override;
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary) override {
    token_dictionary_ = dictionary;
  }

  // BFSPrunerFactoryInterface: a beam pruner, or null when the beam is 0.
  BFSPrunerInterface* CreatePruner() override;

  // Read-outs for the engine's diagnostics and the tests.
  const BFSPathArbiterInterface* path_arbiter() const { return path_arbiter_.get(); }
  const PathBasedStatePruner* path_based_state_pruner() const { return state_pruner_.get(); }
  const GenerationModelInterface::BFSIteratorOptions& iterator_options() const { return options_; }

 private:
  using StateTopN = TopNVector<DecodingState, DecodingStateScoreComparator, true>;

  void BuildPathArbiter(const proto::SubStateDecoderSetting& setting,
                        const proto::DecoderSetting& decoder_setting);
  // Feeds the usable token edges ending at the vertex to the iterator.
  void Enumerate(int vertex);
  void AddNewStates(int vertex);
  bool UpdateTokenPathInfo(uint64_t path_id, TokenPathInfo* info) const;
  // The reference of the path saved into the vertex's bucket; nothing when
  // the path cannot be referenced (then no state is made for it).
  std::optional<uint32_t> SaveTokenPath(const TokenPathInfo& info, int vertex);
  void AddStateLattice(const TokenPathInfo& info, const GenerationModelInterface::EntryData& entry,
                       uint32_t path_reference, int vertex, float best_from_start);
  bool IsHardSeparator(int vertex) const;
  bool CanStartAt(const TokenEdge& edge, bool selected, int selected_end) const;

  const TokenLattice& token_lattice_;
  const GenerationModelInterface* generation_model_ = nullptr;
  const SeparatorManager* const separator_manager_;
  const TokenSelectionManager* const token_selection_manager_;
  const StateSelectionManager* const state_selection_manager_;
  lib::lattice::LatticeBestPathFromStartRecorder* const from_start_recorder_;
  lib::lattice::LatticeBestPathToEndRecorder* const to_end_recorder_;
  StateLattice* const state_lattice_;
  Buckets* const buckets_;

  int32_t completion_capacity_;  // negative: completions go to the lattice
  float initial_token_score_;
  float transition_score_;
  float pruning_beam_;
  float completion_score_;
  GenerationModelInterface::BFSIteratorOptions options_;
  int32_t iterator_kind_;
  bool prefix_mode_;
  bool allow_expanded_tokens_;
  bool start_at_separators_only_;
  bool full_word_separator_rule_off_;
  bool id_bit_separator_rule_off_;
  bool initial_cut_after_selection_;
  bool pinyin_initial_arbiter_on_;
  const TokenDictionaryInterface* token_dictionary_ = nullptr;
  scoped_destroyable_ptr<GenerationModelInterface::BFSIterator> iterator_;
  std::set<int32_t> allowed_languages_;
  int32_t prefix_length_type_;
  int32_t initial_top_n_capacity_;
  std::unique_ptr<BFSPathArbiterInterface> path_arbiter_;
  std::unique_ptr<PathBasedStatePruner> state_pruner_;
  StateTopN completion_top_n_;
  std::map<int, StateTopN> initial_top_ns_;  // by span length
  std::vector<std::string> removed_strings_;
};

// Drops paths with more corrections than their length bears: one input
// unit allows none, two to four allow one, five or more allow two.
class LatinPathBasedStatePruner : public BFSDictionaryStateDecoder::PathBasedStatePruner {
 public:
  bool ShouldPrune(const BFSDictionaryStateDecoder::TokenPathInfo& info) const override;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BFS_DICTIONARY_STATE_DECODER_H_
