// DictionaryStateDecoder: the engine's main road from tokens to words. For
// every end vertex of the token lattice it walks backwards through the token
// edges that end there, feeds their strings one by one (last token first)
// into the generation model's exact-match token iterator, and makes one
// decoding state per dictionary entry of every token path that spells a
// whole key. StateArbiter prunes that walk; T13nDictionaryStateDecoder is
// the same decoder for transliteration dictionaries, whose stored words
// carry "%" marks.
//
//   DictionaryStateDecoder decoder(token_lattice, &model, separators, selections,
//                                  &from_start, &to_end, &second_to_end,
//                                  /*max_expanded_tokens=*/1, /*unused_count=*/0,
//                                  /*initial_token_score=*/-1, /*transition_score=*/0,
//                                  /*beam_width=*/0, /*start_at_separators_only=*/false,
//                                  &token_paths, &state_lattice);
//   for (int v = 1; v < token_lattice.vertex_size(); ++v) decoder.DecodeVertexPreViterbi(v);
//   state_lattice.in_edge_at(v, 0).GetWord(&word);
//
// States name their token paths in `token_paths`, the in-edge indices of the
// path's token edges in the bucket of the state's end vertex, last edge
// first. A token path too long for a path reference (more than 255 edges)
// makes no state.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_DICTIONARY_STATE_DECODER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_DICTIONARY_STATE_DECODER_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_decoder_base.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_selection_manager.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_path.h"
#include "i18n/input/engine/hmm/lib/lattice/object_sequence_buckets.h"
#include "i18n/input/engine/hmm/public/generation_model_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"

namespace i18n_input::engine::hmm {

// The arbiter of the backward walk over token edges: it refuses edges that
// start before a hard separator already used, exceed the expanded-token
// limit, fall out of the score beam, cannot be joined, contradict the user's
// selections or continue no dictionary key; the rest go into the token
// iterator, and a path matches when the iterator holds entries.
class StateArbiter
    : public lib::lattice::LatticeTraverseArbiter<TokenEdge,
                                                  GenerationModelInterface::TokenIterator*> {
 public:
  // None of the pointers is owned; all must outlive the arbiter. A beam
  // width of 0 switches the beam off.
  StateArbiter(const GenerationModelInterface* model, const SeparatorManager* separators,
               const TokenSelectionManager* selections, int32_t max_expanded_tokens,
               float beam_width);
  StateArbiter(const StateArbiter&) = delete;
  StateArbiter& operator=(const StateArbiter&) = delete;
  ~StateArbiter() override = default;

  bool Match(GenerationModelInterface::TokenIterator** result) override;
  bool Push(const TokenEdge& edge) override;
  void Pop() override;
  void Reset() override;

 private:
  scoped_destroyable_ptr<GenerationModelInterface::TokenIterator> token_iterator_;
  const SeparatorManager* separators_;
  const TokenSelectionManager* selections_;
  int32_t max_expanded_tokens_;
  int32_t expanded_tokens_ = 0;
  // No edge may start before this vertex.
  int32_t separator_floor_ = 0;
  float beam_width_;
  // Per pushed edge: an expanded, non-confident token.
  std::vector<bool> expanded_marks_;
  // Per pushed edge, with the beam on: the edge scores summed so far and
  // the edge's start.
  std::vector<float> accumulated_scores_;
  std::vector<int16_t> start_vertices_;
  // Pushed edges at the last successful Match.
  int32_t match_depth_ = 0;
  // Per vertex: the best accumulated score of a matched path through it.
  std::vector<float> best_scores_;
  bool joinable_ = true;
};

// What a matched token path adds up to, position by position (position 0 is
// the token edge that ends at the enumerated vertex). Consecutive paths of
// one walk share their prefix, so only the positions after the first
// difference are recomputed.
class CachedPathInfo {
 public:
  void Clear();
  // Brings the cache to `path` of `lattice`.
  void CachePath(const TokenLattice& lattice, const std::vector<lib::lattice::EdgeStub>& path);

  size_t size() const { return in_edge_indices_.size(); }
  // Over positions 0..i.
  float score(size_t i) const { return scores_[i]; }
  bool has_initial_token(size_t i) const { return initial_flags_[i]; }
  bool has_corrected_token(size_t i) const { return corrected_flags_[i]; }
  const std::vector<int16_t>& in_edge_indices() const { return in_edge_indices_; }

 private:
  void Truncate(size_t n);

  std::vector<lib::lattice::EdgeStub> stubs_;
  std::vector<float> scores_;
  std::vector<bool> initial_flags_;
  std::vector<bool> corrected_flags_;
  std::vector<int16_t> in_edge_indices_;
};

class DictionaryStateDecoder : public StateDecoderBase {
 public:
  using TokenPathMatcher =
      lib::lattice::LatticePathMatcher<TokenLattice, GenerationModelInterface::TokenIterator*>;

  // The argument order is the state decoder framework's. The second to-end
  // recorder and `unused_count` (the framework's sort count) are not read.
  // Nothing is owned; everything must outlive the decoder. Without a
  // generation model the decoder makes no states.
  DictionaryStateDecoder(const TokenLattice& token_lattice, const GenerationModelInterface* model,
                         const SeparatorManager& separators,
                         const TokenSelectionManager& selections,
                         lib::lattice::LatticeBestPathFromStartRecorder* from_start,
                         lib::lattice::LatticeBestPathToEndRecorder* to_end,
                         lib::lattice::LatticeBestPathToEndRecorder* second_to_end,
                         int32_t max_expanded_tokens, int32_t unused_count,
                         float initial_token_score, float transition_score, float beam_width,
                         bool start_at_separators_only,
                         lib::lattice::ObjectSequenceBuckets<int16_t>* token_paths,
                         StateLattice* state_lattice);
  DictionaryStateDecoder(const DictionaryStateDecoder&) = delete;
  DictionaryStateDecoder& operator=(const DictionaryStateDecoder&) = delete;
  ~DictionaryStateDecoder() override;

  // StateInfoProviderInterface.
  bool GetWord(const DecodingState* state, std::string* word) const override;
  bool GetWordFingerprint(const DecodingState* state, uint16_t* fingerprint) const override;
  // The index of the dictionary that gave the state's entry.
  int GetPrimaryDataSource(const DecodingState* state) const override;
  proto::CandidateStatus_Type GetCandidateType(const DecodingState* state) const override;

  // StateDecoderBase.
  void DecodeVertexPreViterbi(int vertex) override;
  // Adds nothing: reports 32767.
  void DecodeFromPostViterbi(int vertex, int* changed_from) override;
  // Keeps nothing per vertex: the framework truncates the lattice and
  // buckets.
  void ResetFrom(int vertex) override {}
  // Rebuilds the arbiter and the matcher on the model.
  void SetGenerationModel(const GenerationModelInterface* model) override;
  // Kept, not read.
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary) override {
    token_dictionary_ = dictionary;
  }

 protected:
  const GenerationModelInterface* generation_model() const { return model_; }

 private:
  class MatcherDelegate;

  void RebuildMatcher();
  // Adds the states of one matched token path.
  void AddStatesOfPath(GenerationModelInterface::TokenIterator* entries,
                       const std::vector<lib::lattice::EdgeStub>& path, CachedPathInfo* cache);

  const TokenLattice& token_lattice_;
  const GenerationModelInterface* model_;
  const SeparatorManager& separators_;
  const TokenSelectionManager& selections_;
  lib::lattice::LatticeBestPathFromStartRecorder* from_start_;
  lib::lattice::LatticeBestPathToEndRecorder* to_end_;
  StateLattice* state_lattice_;
  lib::lattice::ObjectSequenceBuckets<int16_t>* token_paths_;
  int32_t max_expanded_tokens_;
  float initial_token_score_;
  float transition_score_;
  float beam_width_;
  bool start_at_separators_only_;
  const TokenDictionaryInterface* token_dictionary_ = nullptr;
  std::unique_ptr<StateArbiter> arbiter_;
  std::unique_ptr<MatcherDelegate> delegate_;
  std::unique_ptr<TokenPathMatcher> matcher_;
};

// The dictionary decoder over transliteration dictionaries: a word's "%"
// marks are dropped when it is read.
class T13nDictionaryStateDecoder : public DictionaryStateDecoder {
 public:
  using DictionaryStateDecoder::DictionaryStateDecoder;

  bool GetWord(const DecodingState* state, std::string* word) const override;
};

// The mark of a deleted schwa in transliteration dictionary words.
inline constexpr char kSchwaDeletionMark[] = "%";

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_DICTIONARY_STATE_DECODER_H_
