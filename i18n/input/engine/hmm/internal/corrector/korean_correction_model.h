// KoreanCorrectionModel: corrections of jamo input. For each input vertex it
// copies the typed jamo and proposes a jamo inserted after the typed one, the
// typed jamo (or the one before it) dropped, and the typed jamo replaced by
// each other jamo of its alphabet. Registered as "KoreanCorrectionModel".
//
//   proto::CorrectionModelSetting setting;
//   setting.set_typo_penalty(-3);
//   setting.set_correction_chars("ㄱㄴㅏ");  // the alphabet, kept sorted
//   KoreanCorrectionModel model(setting);
//   model.CorrectInputVertex(input_lattice, separators, vertex_map, v, &correction_lattice);
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_KOREAN_CORRECTION_MODEL_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_KOREAN_CORRECTION_MODEL_H_

#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/corrector/correction_edge.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_model_interface.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

class KoreanCorrectionModel : public CorrectionModelInterface {
 public:
  explicit KoreanCorrectionModel(const proto::CorrectionModelSetting& setting);

  // Only key input of Korean (or any language) whose text is one jamo of
  // the alphabet is copied or corrected.
  void CorrectInputVertex(const InputLattice& input_lattice, const SeparatorManager& separators,
                          const VertexMap& vertex_map, int input_vertex,
                          CorrectionLattice* correction_lattice) override;
  bool GetReversedOriginalInputPath(const InputLattice& input_lattice,
                                    const SeparatorManager& separators,
                                    const CorrectionEdge& edge,
                                    std::vector<lib::lattice::EdgeStub>* stubs) const override;

  // The setting's correction characters, one jamo each, in byte order.
  const std::vector<std::string>& alphabet() const { return alphabet_; }

 private:
  std::vector<std::string> alphabet_;
  float penalty_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_KOREAN_CORRECTION_MODEL_H_
