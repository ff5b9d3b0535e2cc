// CorrectionModelInterface: proposes, for one input vertex, the correction
// edges the auto-corrector offers to the token dictionary's breadth-first
// search, maps a correction edge back to the input edges it stands for, and
// decides which corrected tokens to keep and in which order.
//
// Models register under their class names and are created from the
// (downloaded) corrector setting's name, so a missing name is an error to
// report, not a crash:
//
//   absl::StatusOr<std::unique_ptr<CorrectionModelInterface>> model =
//       CorrectionModelInterfaceRegisterer::CreateByName("LatinCorrectionModel",
//                                                        setting.correction_model_setting());
//   (*model)->CorrectInputVertex(input_lattice, separators, vertex_map, 2, &correction_lattice);
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_CORRECTION_MODEL_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_CORRECTION_MODEL_INTERFACE_H_

#include <vector>

#include "i18n/input/engine/hmm/internal/corrector/correction_edge.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/token_value.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "util/registration/registerer.h"

namespace i18n_input::engine::hmm {

class LanguageModelReaderBase;

class CorrectionModelInterface {
 public:
  virtual ~CorrectionModelInterface() = default;

  // Appends one correction vertex to `correction_lattice` and fills it with
  // the correction edges of `input_vertex`. The new vertex is the last one;
  // `vertex_map` maps input start vertices to correction vertices.
  virtual void CorrectInputVertex(const InputLattice& input_lattice,
                                  const SeparatorManager& separators, const VertexMap& vertex_map,
                                  int input_vertex, CorrectionLattice* correction_lattice) = 0;
  // The input edges `edge` stands for, the one at its source vertex first.
  // False when the edge stands for none (then `stubs` may be untouched).
  virtual bool GetReversedOriginalInputPath(const InputLattice& input_lattice,
                                            const SeparatorManager& separators,
                                            const CorrectionEdge& edge,
                                            std::vector<lib::lattice::EdgeStub>* stubs) const = 0;
  // Whether a dictionary token found over correction edges is dropped.
  // By default an exact token (edit distance 0, which the ordinary decoder
  // already added) and a token whose id lacks the complete-syllable bit.
  // `start_input_vertex` is -1 when the path starts at an unmapped vertex.
  virtual bool ShouldPrune(int edit_distance, int start_input_vertex, float score,
                           const TokenValue& value, const TokenDictionaryInterface* dictionary);
  // Orders (and may drop) the corrected tokens of one vertex; by default a
  // stable sort by CorrectionModelUtils::StartVertexAndScoreComparator.
  virtual void Rank(std::vector<TokenEdge>* edges, const TokenDictionaryInterface* dictionary);
  // Not owned; may be null. Ignored by default.
  virtual void SetLanguageModel(LanguageModelReaderBase* model) {}
};

// Correction models register under their class names with
// TOLVA_REGISTER_CLASS in ALWAYSLINK libraries.
using CorrectionModelInterfaceRegisterer =
    util_registration::ClassRegisterer<CorrectionModelInterface,
                                       const proto::CorrectionModelSetting&>;

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_CORRECTION_MODEL_INTERFACE_H_
