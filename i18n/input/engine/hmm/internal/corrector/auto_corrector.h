// AutoCorrector: adds corrected token edges to a token decoder's token
// lattice. For each input vertex the correction model proposes correction
// edges (transposed, missing, redundant or replaced units); these form a
// correction lattice that the forward-order token dictionary's breadth-first
// search walks with the negated edit distance as weight. Dictionary tokens
// found within the maximal edit distance become TokenEdges marked corrected.
// The corrector is itself the search's pruner.
//
//   absl::StatusOr<std::unique_ptr<AutoCorrector>> corrector = AutoCorrector::Create(
//       input_lattice, separators, forward_dictionary, &input_paths, &token_lattice,
//       "LatinCorrectionModel", model_setting, /*max_edit_distance=*/1,
//       /*least_edit_distance=*/false);
//   (*corrector)->FillCorrectionTokens(2);  // after the decoder's own tokens at 2
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_AUTO_CORRECTOR_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_AUTO_CORRECTOR_H_

#include <stdint.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_edge.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_model_interface.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/lib/lattice/object_sequence_buckets.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

class LanguageModelReaderBase;

class AutoCorrector : public BFSPrunerInterface {
 public:
  using InputPaths = lib::lattice::ObjectSequenceBuckets<int16_t>;

  // The model registered under `model_name`, made with `model_setting`;
  // NotFound when no model has that name (names come from downloaded
  // settings). Nothing is owned but the model; the rest must outlive the
  // corrector. `dictionary` may be null until SetTokenDictionary.
  static absl::StatusOr<std::unique_ptr<AutoCorrector>> Create(
      const InputLattice& input_lattice, const SeparatorManager& separators,
      const TokenDictionaryInterface* dictionary, InputPaths* input_paths,
      TokenLattice* token_lattice, absl::string_view model_name,
      const proto::CorrectionModelSetting& model_setting, int32_t max_edit_distance,
      bool least_edit_distance);

  AutoCorrector(const InputLattice& input_lattice, const SeparatorManager& separators,
                const TokenDictionaryInterface* dictionary, InputPaths* input_paths,
                TokenLattice* token_lattice, std::unique_ptr<CorrectionModelInterface> model,
                int32_t max_edit_distance, bool least_edit_distance);
  AutoCorrector(const AutoCorrector&) = delete;
  AutoCorrector& operator=(const AutoCorrector&) = delete;
  ~AutoCorrector() override;

  // A search path whose summed edit distance exceeds the maximum.
  bool CanPrune(int start_vertex, int end_vertex, float weight) const override;
  // Forgets the correction vertices of input vertices from `vertex` on.
  void ResetFrom(int vertex) override;

  // Not owned; null turns correction off until a dictionary is set.
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary);
  // Not owned; handed to the model.
  void SetLanguageModel(LanguageModelReaderBase* model);
  // Adds the corrected tokens ending at input vertex `vertex` to the token
  // lattice (no filters, no recorders).
  void FillCorrectionTokens(int vertex);

  const VertexMap& vertex_map() const { return vertex_map_; }
  const CorrectionLattice& correction_lattice() const { return correction_lattice_; }
  const std::vector<int32_t>& least_distances() const { return least_distances_; }
  int32_t max_edit_distance() const { return max_edit_distance_; }
  bool least_edit_distance() const { return least_edit_distance_; }

 private:
  // The input path of the search entry last asked for.
  struct PathInfo {
    uint64_t status_id = 0;
    // Offset and edge count of the stored run in the bucket of its end.
    uint32_t path_reference = 0;
    float score = 0;
    float ranking_score = 0;
  };

  void InternalInitialize();
  void ResetInputPathInfoCache() { path_cache_.reset(); }
  void ResetFromCorrectionLatticeVertex(int correction_vertex);
  bool AddCorrectionEdgesToTokenIter(int correction_vertex, int boundary);
  int GetMinEditDistanceFromTokenLattice(int vertex) const;
  const PathInfo* GetInputPathInfo();
  bool UpdateLastInputPathInfo(uint64_t status_id);
  void UpdateTokenCorrectionType(uint64_t status_id, TokenValue* value) const;

  const TokenDictionaryInterface* dictionary_ = nullptr;
  const InputLattice& input_lattice_;
  InputPaths* const input_paths_;
  TokenLattice* const token_lattice_;
  const SeparatorManager& separators_;
  const int32_t max_edit_distance_;
  const bool least_edit_distance_;
  VertexMap vertex_map_;
  CorrectionLattice correction_lattice_;
  scoped_destroyable_ptr<TokenDictionaryBFSIterator> iterator_;
  std::vector<int32_t> least_distances_;
  std::optional<PathInfo> path_cache_;
  std::unique_ptr<CorrectionModelInterface> model_;
  std::vector<lib::lattice::EdgeStub> correction_path_;
  std::vector<lib::lattice::EdgeStub> original_stubs_;
  std::vector<int32_t> input_indices_;
  LanguageModelReaderBase* language_model_ = nullptr;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_AUTO_CORRECTOR_H_
