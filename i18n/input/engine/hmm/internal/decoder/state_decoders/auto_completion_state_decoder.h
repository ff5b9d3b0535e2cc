// AutoCompletionStateDecoder: offers whole words for the word still being
// typed. After the Viterbi search it takes the unfinished tail of the input,
// turns it into prefix texts (the confident state's word at the last vertex,
// then the tails of the best Viterbi paths), looks each up in the prediction
// dictionaries, scores every longer word found and adds the best ones as
// states ending at the last vertex (candidate type AUTO_COMPLETION).
//
//   AutoCompletionStateDecoder decoder(token_lattice, &prediction_model,
//   &viterbi, &from_start,
//                                      &to_end, transition_score,
//                                      min_prefix_length, max_prefixes,
//                                      max_suggestions, length_weight,
//                                      completion_offset, &token_paths,
//                                      &state_lattice);
//   decoder.SetTokenDictionary(&token_dictionary);  // the end-of-word tokens
//   int changed_from = 0;
//   decoder.DecodeFromPostViterbi(last_vertex, &changed_from);
//
// Nothing is owned but the word iterator; everything else must outlive the
// decoder. Used from the engine's thread only.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_AUTO_COMPLETION_STATE_DECODER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_AUTO_COMPLETION_STATE_DECODER_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_decoder_base.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/lib/lattice/object_sequence_buckets.h"
#include "i18n/input/engine/hmm/public/generation_model_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

class ViterbiDecoder;

class AutoCompletionStateDecoder : public StateDecoderBase {
 public:
  // Reported for every completion state.
  static constexpr int kPrimaryDataSource = 250;

  // A text the typed tail may be the beginning of.
  struct Prefix {
    virtual ~Prefix() = default;
    std::string text;
    float score = 0;
    int32_t start_vertex = 0;
    // The token path in the bucket of the last vertex; offset -1 until
    // stored.
    int32_t token_path_count = 0;
    int32_t token_path_offset = -1;
  };
  // The word of the confident state at the last vertex.
  struct ConfidentPrefix : Prefix {};
  // The tail of one best Viterbi path.
  struct ViterbiPrefix : Prefix {
    float path_score = 0;
    std::vector<const DecodingState*> states;  // the whole path, first state first
    size_t tail_begin = 0;                     // the first state after the prefix start
  };

  struct Suggestion {
    Prefix* prefix = nullptr;  // owned by the call's prefix list
    GenerationModelInterface::EntryData entry;
    std::string word;
    float completion_score = 0;
    float total_score = 0;
  };

  // `max_prefixes` 0 or `max_suggestions` 0 switch the decoder off; a
  // negative `max_suggestions` keeps every suggestion. `min_prefix_length`
  // counts code points and applies to Viterbi prefixes.
  AutoCompletionStateDecoder(const TokenLattice& token_lattice,
                             const GenerationModelInterface* prediction_model,
                             const ViterbiDecoder* viterbi_decoder,
                             lib::lattice::LatticeBestPathFromStartRecorder* from_start,
                             lib::lattice::LatticeBestPathToEndRecorder* to_end,
                             float transition_score, int32_t min_prefix_length,
                             int32_t max_prefixes, int32_t max_suggestions, float length_weight,
                             float completion_offset,
                             lib::lattice::ObjectSequenceBuckets<int16_t>* token_paths,
                             StateLattice* state_lattice);
  ~AutoCompletionStateDecoder() override;
  AutoCompletionStateDecoder(const AutoCompletionStateDecoder&) = delete;
  AutoCompletionStateDecoder& operator=(const AutoCompletionStateDecoder&) = delete;

  // StateInfoProviderInterface: words come from the prediction model.
  bool GetWord(const DecodingState* state, std::string* word) const override;
  bool GetWordFingerprint(const DecodingState* state, uint16_t* fingerprint) const override;
  int GetPrimaryDataSource(const DecodingState* state) const override { return kPrimaryDataSource; }
  proto::CandidateStatus_Type GetCandidateType(const DecodingState* state) const override {
    return proto::CandidateStatus::AUTO_COMPLETION;
  }

  // StateDecoderBase. Everything happens after the Viterbi search; the
  // decoding model does not change the prediction model.
  void DecodeVertexPreViterbi(int vertex) override {}
  // Adds the completion states at the last vertex and reports it as
  // changed (32767 when nothing was attempted).
  void DecodeFromPostViterbi(int vertex, int* changed_from) override;
  void ResetFrom(int vertex) override {}
  void SetGenerationModel(const GenerationModelInterface* model) override {}
  // Collects the token ids of the dictionary's end-of-word tokens.
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary) override;

  const std::set<uint64_t>& end_of_word_token_ids() const { return end_of_word_token_ids_; }

 private:
  // The vertices (begin, end) of the unfinished tail; empty when begin >= end.
  lib::lattice::Range GetPrefixRange(int last_vertex) const;
  void CollectPrefixes(const lib::lattice::Range& range,
                       std::vector<std::unique_ptr<Prefix>>* prefixes) const;
  void GetSuggestions(const std::vector<std::unique_ptr<Prefix>>& prefixes,
                      std::map<std::string, Suggestion>* suggestions);
  void UpdateScores(const Prefix& prefix, Suggestion* suggestion) const;
  // Stores the prefix's token path in the bucket of the last vertex; false
  // when the path cannot name the state's tokens.
  bool AddViterbiPrefixToTokenPathPool(ViterbiPrefix* prefix, int last_vertex);
  void AddState(const Suggestion& suggestion, int last_vertex);

  const TokenLattice& token_lattice_;
  const GenerationModelInterface* prediction_model_;
  const ViterbiDecoder* viterbi_decoder_;
  lib::lattice::LatticeBestPathFromStartRecorder* from_start_;
  lib::lattice::LatticeBestPathToEndRecorder* to_end_;
  float transition_score_;
  int32_t min_prefix_length_;
  int32_t max_prefixes_;
  int32_t max_suggestions_;
  float length_weight_;
  float completion_offset_;
  lib::lattice::ObjectSequenceBuckets<int16_t>* token_paths_;
  StateLattice* state_lattice_;
  scoped_destroyable_ptr<GenerationModelInterface::WordIterator> word_iterator_;
  std::set<uint64_t> end_of_word_token_ids_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_AUTO_COMPLETION_STATE_DECODER_H_
