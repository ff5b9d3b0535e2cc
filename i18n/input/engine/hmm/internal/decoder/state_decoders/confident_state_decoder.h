// ConfidentStateDecoder: one firm hypothesis per vertex. It keeps, for every
// vertex, the best path of confident token edges from the last hard
// separator below it (or the input start). A dictionary word whose key
// spells a path over exactly that span (found by the generation model's
// breadth-first look-up) makes the vertex's state; failing that, the best
// path itself does, its word built token by token. Paths with fewer
// initial tokens win; among equals the higher ranking score.
//
//   ConfidentStateDecoder decoder(token_lattice, &model, separators, selections, &builder,
//                                 &from_start, &to_end, &second_to_end, 0, 0, 0, 0, 0, false,
//                                 &token_paths, &state_lattice, sub_setting);
//   for (int v = 1; v < token_lattice.vertex_size(); ++v) decoder.DecodeVertexPreViterbi(v);
//
// After SetGenerationModel decoding must start again at vertex 1.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_CONFIDENT_STATE_DECODER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_CONFIDENT_STATE_DECODER_H_

#include <stdint.h>

#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_decoder_base.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/token_builder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_selection_manager.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/lib/lattice/object_sequence_buckets.h"
#include "i18n/input/engine/hmm/public/generation_model_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

class ConfidentStateDecoder : public StateDecoderBase {
 public:
  // The summary of a dictionary entry's breadth-first path.
  struct TokenPathInfo {
    std::vector<lib::lattice::EdgeStub> path;  // last token first
    int32_t start = 0;
    float weight = 0;
    bool lacks_character_bit = false;  // some token's value id lacks bit 24
  };

  // The word score of a token-path state, which has no dictionary entry.
  static constexpr float kTokenPathWordScore = -80;
  static constexpr uint16_t kTokenPathFlags =
      kStateConfident | kStateEntryProperty1 | kStateExactKey | kStateInViterbi;
  // No path yet reaches the vertex.
  static constexpr int32_t kMaxInitialCount = 1000;

  // The argument order is the state decoder framework's; the second to-end
  // recorder and the counts, floats and bool of the decoder setting are not
  // read. Nothing is owned; everything but the copied sub-setting must
  // outlive the decoder.
  ConfidentStateDecoder(const TokenLattice& token_lattice, const GenerationModelInterface* model,
                        const SeparatorManager& separators,
                        const TokenSelectionManager& selections, const TokenBuilder* token_builder,
                        lib::lattice::LatticeBestPathFromStartRecorder* from_start,
                        lib::lattice::LatticeBestPathToEndRecorder* to_end,
                        lib::lattice::LatticeBestPathToEndRecorder* second_to_end,
                        int32_t unused_count_a, int32_t unused_count_b, float unused_a,
                        float unused_b, float unused_c, bool unused_flag,
                        lib::lattice::ObjectSequenceBuckets<int16_t>* token_paths,
                        StateLattice* state_lattice, const proto::SubStateDecoderSetting& setting);
  ConfidentStateDecoder(const ConfidentStateDecoder&) = delete;
  ConfidentStateDecoder& operator=(const ConfidentStateDecoder&) = delete;

  // StateInfoProviderInterface.
  bool GetWord(const DecodingState* state, std::string* word) const override;
  bool GetWordFingerprint(const DecodingState* state, uint16_t* fingerprint) const override {
    return false;
  }
  // The low 14 bits of the state id; -1 when they are all ones.
  int GetPrimaryDataSource(const DecodingState* state) const override;
  proto::CandidateStatus_Type GetCandidateType(const DecodingState* state) const override {
    return proto::CandidateStatus::CONFIDENT_TOKEN_PATH;
  }

  // StateDecoderBase.
  void DecodeVertexPreViterbi(int vertex) override { DecodeVertex(vertex, /*redo=*/false); }
  // Adds nothing after the search: reports 32767.
  void DecodeFromPostViterbi(int vertex, int* changed_from) override;
  // Truncates the tables; with sub-setting 15 re-decodes in place from just
  // after the last break point up to below `vertex`.
  void ResetFrom(int vertex) override;
  // Renews the look-ups on the model; decoding must start again at vertex
  // 1. An unknown iterator kind (sub-setting 6) leaves no breadth-first
  // look-up.
  void SetGenerationModel(const GenerationModelInterface* model) override;
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary) override {
    token_dictionary_ = dictionary;
  }

  // Start vertices of the last confident path's tokens, first token first.
  const std::deque<int32_t>& break_points() const { return break_points_; }

 private:
  void DecodeVertex(int vertex, bool redo);
  void ResetDecodedResult(int vertex);
  void Enumerate(int vertex, bool redo);
  void UpdateBestConfidentStates(int vertex, bool redo);
  bool UpdateBestStateFromDict(int vertex, DecodingState* state);
  bool UpdateTokenPathInfo(uint64_t path_id, TokenPathInfo* info) const;
  bool UpdateBestStateFromTokenPath(int vertex, DecodingState* state);
  // Saves the path (in-edge indices, last token first) into the vertex's
  // bucket; with sub-setting 15 the break points become `starts`.
  std::optional<uint32_t> SaveTokenPath(const std::vector<int16_t>& in_edges,
                                        std::deque<int32_t> starts, int vertex);
  void ResizeTables(size_t size);
  // The text alone spells a dictionary key; its first word into `word`.
  bool LookUpTokenWord(const TokenEdge& edge, std::string* word) const;
  uint64_t NextStateId(uint32_t source_bits);

  const TokenLattice& token_lattice_;
  const GenerationModelInterface* model_ = nullptr;
  const SeparatorManager& separators_;
  const TokenDictionaryInterface* token_dictionary_ = nullptr;
  const TokenSelectionManager& selections_;
  const TokenBuilder* token_builder_;
  lib::lattice::LatticeBestPathFromStartRecorder* from_start_;
  lib::lattice::LatticeBestPathToEndRecorder* to_end_;
  StateLattice* state_lattice_;
  lib::lattice::ObjectSequenceBuckets<int16_t>* token_paths_;
  proto::SubStateDecoderSetting setting_;
  bool model_reset_ = true;
  // Exact-match look-ups of single tokens and whole paths.
  scoped_destroyable_ptr<GenerationModelInterface::TokenIterator> word_iterator_;
  std::set<int32_t> languages_;
  // Per vertex: the in-edge index of the confident path's last token, its
  // summed token and ranking scores and its count of initial tokens.
  std::vector<int32_t> best_in_edges_;
  std::vector<float> path_token_scores_;
  std::vector<float> path_ranking_scores_;
  std::vector<int32_t> initial_counts_;
  uint64_t state_counter_ = 0;
  scoped_destroyable_ptr<GenerationModelInterface::BFSIterator> bfs_iterator_;
  int32_t iterator_kind_;
  std::deque<int32_t> break_points_{0};
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_CONFIDENT_STATE_DECODER_H_
