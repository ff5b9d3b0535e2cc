// UnknownStateDecoder: a way for the Viterbi search through input that no
// dictionary knows. Every unknown token edge (one the token decoder made up
// for unmatched input) becomes one state whose word is the token's own
// confident input text, at a fixed low score.
//
//   UnknownStateDecoder unknown(token_lattice, separators, token_selections, &token_builder,
//                               &from_start, &to_end, &token_paths, &state_lattice, sub_setting);
//   for (int v = first; v < token_lattice.vertex_size(); ++v) unknown.DecodeVertexPreViterbi(v);
//   state.GetWord(&word);  // the token's confident input text
//
// A non-empty `token_languages` (field 8) of the sub-setting keeps only
// unknown tokens of those languages.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_UNKNOWN_STATE_DECODER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_UNKNOWN_STATE_DECODER_H_

#include <stdint.h>

#include <set>
#include <string>

#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_decoder_base.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/token_builder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_selection_manager.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/lib/lattice/object_sequence_buckets.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

class UnknownStateDecoder : public StateDecoderBase {
 public:
  // The score of an unknown state: its channel, word and path score.
  static constexpr float kUnknownStateScore = -80;
  // The state's flags: confident, entry property 1, exact key, in the search.
  static constexpr uint16_t kUnknownStateFlags =
      kStateConfident | kStateEntryProperty1 | kStateExactKey | kStateInViterbi;

  // Keeps references and pointers to everything but the sub-setting, which
  // is copied; none is owned and all must outlive the decoder. The token
  // builder may be null only while no word is asked for.
  UnknownStateDecoder(const TokenLattice& token_lattice, const SeparatorManager& separators,
                      const TokenSelectionManager& token_selections,
                      const TokenBuilder* token_builder,
                      lib::lattice::LatticeBestPathFromStartRecorder* from_start_recorder,
                      lib::lattice::LatticeBestPathToEndRecorder* to_end_recorder,
                      lib::lattice::ObjectSequenceBuckets<int16_t>* token_paths,
                      StateLattice* state_lattice, const proto::SubStateDecoderSetting& setting);
  UnknownStateDecoder(const UnknownStateDecoder&) = delete;
  UnknownStateDecoder& operator=(const UnknownStateDecoder&) = delete;

  // The token's confident input text, from the state's token path; false
  // without a token builder.
  bool GetWord(const DecodingState* state, std::string* word) const override;
  bool GetWordFingerprint(const DecodingState* state, uint16_t* fingerprint) const override {
    return false;
  }
  int GetPrimaryDataSource(const DecodingState* state) const override { return -1; }
  proto::CandidateStatus_Type GetCandidateType(const DecodingState* state) const override {
    return proto::CandidateStatus::UNKNOWN_STATE_CANDIDATE;
  }

  // One state per unknown, compatible token edge ending at `vertex` that
  // starts at or after the nearest hard separator below it.
  void DecodeVertexPreViterbi(int vertex) override;
  // Adds nothing after the search.
  void DecodeFromPostViterbi(int vertex, int* changed_from) override;
  // Keeps nothing of its own between calls.
  void ResetFrom(int vertex) override {}
  // Kept, not used.
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary) override {
    token_dictionary_ = dictionary;
  }

  const std::set<int32_t>& languages() const { return languages_; }
  const proto::SubStateDecoderSetting& setting() const { return setting_; }

 private:
  const TokenLattice& token_lattice_;
  const SeparatorManager& separators_;
  const TokenDictionaryInterface* token_dictionary_ = nullptr;
  const TokenSelectionManager& token_selections_;
  const TokenBuilder* token_builder_;
  lib::lattice::LatticeBestPathFromStartRecorder* from_start_recorder_;
  lib::lattice::LatticeBestPathToEndRecorder* to_end_recorder_;
  StateLattice* state_lattice_;
  lib::lattice::ObjectSequenceBuckets<int16_t>* token_paths_;
  proto::SubStateDecoderSetting setting_;
  std::set<int32_t> languages_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_UNKNOWN_STATE_DECODER_H_
