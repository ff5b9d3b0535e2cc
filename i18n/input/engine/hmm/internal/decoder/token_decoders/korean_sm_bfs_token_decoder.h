// KoreanSMBFSTokenDecoder: the breadth-first token decoder over the Korean
// state-machine token dictionary, registered as "KoreanSMBFSTokenDecoder".
// For romanised input (the dictionary's ROMAJA mode) a consonant left
// without a vowel, because the next key starts a new syllable, gets the
// vowel U+1173; resetting the input after it takes that vowel away again.
//
//   absl::StatusOr<std::unique_ptr<TokenDecoderBase>> decoder =
//       TokenDecoderBaseRegisterer::CreateByName("KoreanSMBFSTokenDecoder", input_lattice,
//                                                separators, &path_recorder, &score_recorder,
//                                                setting);
//   (*decoder)->SetTokenDictionary(&token_dictionary_manager);  // fixes the input mode
//   (*decoder)->DecodeFrom(0);
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_KOREAN_SM_BFS_TOKEN_DECODER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_KOREAN_SM_BFS_TOKEN_DECODER_H_

#include "i18n/input/engine/hmm/internal/decoder/token_decoders/bfs_token_decoder.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "i18n/input/schemas/engine_hmm_dictionary.pb.h"

namespace i18n_input::engine::hmm {

class KoreanSMBFSTokenDecoder : public BFSTokenDecoder {
 public:
  using InputMode = proto::KoreanSMTokenDictionaryMetaData_KoreanInputMode;

  KoreanSMBFSTokenDecoder(const InputLattice& input_lattice, const SeparatorManager& separators,
                          Recorder* token_path_recorder, Recorder* token_score_recorder,
                          const proto::TokenDecoderSetting& setting);

  // Also takes the added vowel from the tokens ending just before `vertex`.
  void ResetFrom(int vertex) override;
  // The input mode comes from the first Korean state-machine metadata of the
  // dictionary (each member's, for a token dictionary manager); GENERAL
  // without one.
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary) override;

  InputMode input_mode() const { return input_mode_; }

 protected:
  // Adds the vowel instead of auto-corrected tokens.
  void FinishVertex(int vertex) override;

 private:
  bool ShouldAddSpecialVowel(int vertex) const;
  // The lone leads ending at vertex - 1 get the vowel.
  void AddSpecialVowel(int vertex);
  void DeleteSpecialVowel(int vertex);

  InputMode input_mode_ = proto::KoreanSMTokenDictionaryMetaData::GENERAL;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_KOREAN_SM_BFS_TOKEN_DECODER_H_
