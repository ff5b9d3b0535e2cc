// PinyinCorrectionModel: corrections of pinyin input. For each input vertex
// it copies the typed unit and proposes the last two units transposed or the
// one before dropped, a letter of the setting's correction characters
// inserted before or after the typed unit, and fuzzy spellings from the
// setting's replacement table. Exact tokens are not emitted: they feed a
// small token-level Viterbi search over the language model, and only the
// corrected tokens that end a best path of that search are kept. Without a
// language model nothing is kept. Registered as "PinyinCorrectionModel".
//
//   PinyinCorrectionModel model(setting);
//   model.SetLanguageModel(lm);  // not owned
//   model.CorrectInputVertex(input_lattice, separators, vertex_map, v, &correction_lattice);
//   ... ShouldPrune for each token the dictionary finds, then:
//   model.Rank(&corrected_edges, dictionary);
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_PINYIN_CORRECTION_MODEL_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_PINYIN_CORRECTION_MODEL_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/corrector/correction_edge.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_model_interface.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/internal/edges/token_viterbi_decoder_delegate.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/token_value.h"
#include "i18n/input/engine/lib/viterbi/viterbi_decoder.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

class CorrectionVertexWriter;

class PinyinCorrectionModel : public CorrectionModelInterface {
 public:
  explicit PinyinCorrectionModel(const proto::CorrectionModelSetting& setting);
  PinyinCorrectionModel(const PinyinCorrectionModel&) = delete;
  PinyinCorrectionModel& operator=(const PinyinCorrectionModel&) = delete;
  ~PinyinCorrectionModel() override;

  // Forgets what was decoded from `input_vertex` on, then proposes the
  // vertex's corrections. A vertex without a confident key input restarts
  // the token search there.
  void CorrectInputVertex(const InputLattice& input_lattice, const SeparatorManager& separators,
                          const VertexMap& vertex_map, int input_vertex,
                          CorrectionLattice* correction_lattice) override;
  bool GetReversedOriginalInputPath(const InputLattice& input_lattice,
                                    const SeparatorManager& separators,
                                    const CorrectionEdge& edge,
                                    std::vector<lib::lattice::EdgeStub>* stubs) const override;
  // Keeps only syllable tokens of edit distance 1 that start at a vertex
  // decoded so far. An exact token (distance 0) is dropped but enters the
  // token search and anchors the current vertex when its start is anchored.
  bool ShouldPrune(int edit_distance, int start_input_vertex, float score,
                   const TokenValue& value, const TokenDictionaryInterface* dictionary) override;
  // Keeps the corrected tokens that end a best path of the token search,
  // earlier start first, then higher score; all of them go without a
  // language model. Tokens between anchored vertices gain the setting's
  // bonus first.
  void Rank(std::vector<TokenEdge>* edges, const TokenDictionaryInterface* dictionary) override;
  // Not owned; may be null.
  void SetLanguageModel(LanguageModelReaderBase* model) override;

  // The input vertex last corrected; -1 before the first.
  int GetEndVertexIndex() const { return static_cast<int>(anchors_.size()) - 1; }
  // Whether an input vertex is anchored: the start, a vertex without a
  // confident key input, or the end of an exact token from an anchored
  // vertex.
  bool IsAnchored(int input_vertex) const;

 private:
  using TokenStates = std::vector<std::unique_ptr<TokenState>>;

  // Brings the token search to the vertex's root with the states of the
  // vertices before it.
  void ResetSearchFrom(int input_vertex);
  // A state of the current vertex, owned by its list and fed to the search.
  void AddTokenState(uint32_t word_id, float score, int start, int end);

  // The typed unit e (in-edge a of the vertex) and the one before it, p
  // (in-edge b of e's start; null when there is none).
  struct TypedUnits {
    const InputEdge& e;
    int a;
    const InputEdge* p;
    int b;
    bool start_has_separator;
  };
  void CorrectMisorderTypo(const TypedUnits& units, CorrectionVertexWriter* writer) const;
  void CorrectRedundancyTypo(const TypedUnits& units, CorrectionVertexWriter* writer) const;
  void CorrectMissingTypo(const TypedUnits& units, CorrectionVertexWriter* writer) const;
  void CorrectReplacingTypo(const TypedUnits& units, CorrectionVertexWriter* writer) const;

  std::vector<bool> anchors_;
  const proto::CorrectionModelSetting setting_;
  TokenViterbiDecoderDelegate delegate_;
  lib::viterbi::ViterbiDecoder<TokenState> viterbi_;
  // Per input vertex, the states ending there.
  std::vector<TokenStates> states_;
  // Per input vertex, where its token search starts; the search's vertices
  // count from there.
  std::vector<int16_t> roots_;
  // The root the search's nodes belong to.
  int search_root_ = 0;
  LanguageModelReaderBase* language_model_ = nullptr;
  std::vector<lib::viterbi::Path<TokenState>> paths_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_PINYIN_CORRECTION_MODEL_H_
