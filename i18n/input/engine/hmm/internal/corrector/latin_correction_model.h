// LatinCorrectionModel: the correction model of alphabetic keyboards. At
// each input vertex it proposes the typed letter dropped, two letters
// transposed and a letter of the alphabet inserted; optionally a letter
// replaced by another of the alphabet, and upper-case forms: the letter
// itself and the whole word typed so far ("the word edge").
//
// Registered as "LatinCorrectionModel". Setting fields: typo_penalty (added
// to every correction), correction_chars (the alphabet, in order),
// enable_replacement, enable_case_conversion, case_conversion_penalty.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_LATIN_CORRECTION_MODEL_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_LATIN_CORRECTION_MODEL_H_

#include <stdint.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/corrector/correction_edge.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_model_interface.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

class LatinCorrectionModel : public CorrectionModelInterface {
 public:
  explicit LatinCorrectionModel(const proto::CorrectionModelSetting& setting);

  void CorrectInputVertex(const InputLattice& input_lattice, const SeparatorManager& separators,
                          const VertexMap& vertex_map, int input_vertex,
                          CorrectionLattice* correction_lattice) override;
  // The word edge stands for the confident letters from its word start to
  // its source vertex; every other edge for one or two input edges.
  bool GetReversedOriginalInputPath(const InputLattice& input_lattice,
                                    const SeparatorManager& separators,
                                    const CorrectionEdge& edge,
                                    std::vector<lib::lattice::EdgeStub>* stubs) const override;

 private:
  // What one CorrectInputVertex call works on.
  struct LatinVertexContext {
    const InputLattice& lattice;
    const SeparatorManager& separators;
    const VertexMap& vertex_map;
    int vertex;
    int end;  // the correction vertex being filled
    std::vector<CorrectionEdge>* out;
  };

  // A correction of edit distance 1 starting at input vertex `start`.
  static void AddLatinCorrection(const LatinVertexContext& c, int start, float score,
                                 uint32_t edge_indices, const InputEdge& like, std::string text,
                                 CorrectionType type);
  void ApplyReplacementCorrection(const LatinVertexContext& c, int in_edge);
  void ApplyCaseConversion(const LatinVertexContext& c, int in_edge);
  // The word edge of the word that `edge` (an in-edge of c.vertex) starts
  // or continues.
  void StartWordEdge(const VertexMap& vertex_map, const InputEdge& edge, int source, int end);
  void GrowWordEdge(const InputEdge& edge, int source, int end);
  // Builds the word edge again from the word start up to input vertex
  // `vertex`; absent when a letter on the way has no confident edge.
  void RebuildWordEdge(const LatinVertexContext& c, int vertex);

  std::vector<std::string> alphabet_;
  std::set<std::string> vertex_texts_;
  float penalty_;
  float case_penalty_;
  bool apply_replacement_;
  bool apply_case_conversion_;
  std::optional<CorrectionEdge> word_edge_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_LATIN_CORRECTION_MODEL_H_
