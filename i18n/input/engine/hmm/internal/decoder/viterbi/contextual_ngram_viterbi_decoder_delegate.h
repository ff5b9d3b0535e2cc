// ContextualNGramViterbiDecoderDelegate: the n-gram delegate that also lets a
// polyphone dictionary rescore the channel score of a polyphone character
// (a character with several readings) from the words around it. While a
// path grows, each polyphone in the newest window of words is looked up in
// the longest context the dictionary knows; the extension's score moves by
// the change of the weighted mean of the scores found so far, so that over
// a path the polyphone's channel score is replaced by that mean.
//
// The records found for one extension are stored per end vertex; a node's
// context value locates them (list index in the high 32 bits, vertex in bits
// 1-31, bit 0 set for a polyphone state).
//
//   ContextualNGramViterbiDecoderDelegate delegate;
//   delegate.SetNGramModelReader(lm);
//   delegate.SetPolyphoneWordDictionary(dictionary);  // neither owned
//   delegate.SetTokenBuilder(&token_builder);
//   delegate.ResetDecoderSetting(setting);
//
// ContextualRt13nViterbiDecoderDelegate reads the polyphone from the code
// point of the state's first token instead of its language-model word id.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_CONTEXTUAL_NGRAM_VITERBI_DECODER_DELEGATE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_CONTEXTUAL_NGRAM_VITERBI_DECODER_DELEGATE_H_

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/viterbi/ngram_viterbi_decoder_delegate.h"
#include "i18n/input/engine/hmm/internal/edges/token.h"
#include "i18n/input/engine/hmm/internal/storage/word_attributes/polyphone_word_dictionary_interface.h"

namespace i18n_input::engine::hmm {

class TokenBuilder;

// One polyphone's score in one context.
struct ContextScoreInfo {
  int32_t context_length = 0;  // preceding words the score was found for
  float score = 0;
  float accumulated_score = 0;  // the weighted mean, once computed
  // Position of the polyphone from the newest word of the window: 0 for the
  // newest, negative for older ones.
  int32_t offset = 0;
};

using ContextScoreInfoList = std::vector<ContextScoreInfo>;

class ContextualNGramViterbiDecoderDelegate : public NGramViterbiDecoderDelegate {
 public:
  ContextualNGramViterbiDecoderDelegate();
  ~ContextualNGramViterbiDecoderDelegate() override = default;

  // Neither is owned; both may be null.
  void SetPolyphoneWordDictionary(const PolyphoneWordDictionaryInterface* dictionary) {
    dictionary_ = dictionary;
  }
  void SetTokenBuilder(const TokenBuilder* token_builder) { token_builder_ = token_builder; }

  // The n-gram score plus the change the polyphones of the new window bring.
  float GetHmmScore(const DecodingNGram& ngram, uint64_t* history, uint64_t* context) override;
  // The larger of the model's order and the dictionary's window.
  int GetNgramOrder() override;
  // Forgets the records of vertices from max(vertex, 1) on.
  void ResetFrom(int vertex) override;
  // 1 for a polyphone state, else 0.
  void PrepareContext(const DecodingState* state, uint64_t* context) override;

  virtual bool IsPolyphoneState(const DecodingState* state) const;
  // The node's context id and, for a polyphone node, its reading.
  virtual std::pair<int, std::string> GetPolyphoneIdAndToken(const DecodingNode* node) const;

  // The records the node's context locates; empty for none.
  const ContextScoreInfoList& GetContextScoreInfos(const DecodingNode* node) const;
  // List index in the high and vertex in the low 32 bits.
  static uint64_t GetContextLocation(uint64_t context) {
    return (context >> 32) << 32 | ((context & 0xFFFFFFFFu) >> 1);
  }
  // Stores a copy of the list under the vertex; returns the context value
  // that locates it, with bit 0 = polyphone_bit.
  uint64_t AddContextScoreInfos(int vertex, uint64_t polyphone_bit,
                                const ContextScoreInfoList& list);
  // At least two ids, the one before the last not the sentence start.
  bool IsValidQuery(const std::vector<int>& ids, int n) const;

 protected:
  // The first token of the state's token path, valid until the next call;
  // null without a token builder or tokens.
  const Token* GetFirstToken(const DecodingState& state) const;

  const PolyphoneWordDictionaryInterface* dictionary() const { return dictionary_; }
  const TokenBuilder* token_builder() const { return token_builder_; }

 private:
  // Fills `list` with the records of the query's window; returns the sum of
  // their adjustments.
  float CalculateTotalAccumulateAdjustScore(const DecodingNGram& ngram,
                                            ContextScoreInfoList* list);
  // Weighs the new record of the polyphone at window position k with the
  // earlier records of the same polyphone found in the window's nodes from
  // window_first on; returns the change of the weighted mean.
  float CalculateAccumulateAdjustScore(int window_first, int k, ContextScoreInfo* record,
                                       float channel_score);

  // Per end vertex, the stored lists; vertex 0 holds one empty list.
  std::vector<std::vector<ContextScoreInfoList>> context_scores_;
  // Scratch of one scoring call.
  std::vector<const DecodingNode*> nodes_;
  std::vector<int> ids_;
  std::vector<int> query_ids_;
  std::vector<std::string> tokens_;
  ContextScoreInfoList list_;
  // Window starts and records of one polyphone, oldest first.
  std::vector<std::pair<int, ContextScoreInfo>> records_;
  mutable std::vector<Token> token_scratch_;
  const PolyphoneWordDictionaryInterface* dictionary_ = nullptr;
  const TokenBuilder* token_builder_ = nullptr;
};

class ContextualRt13nViterbiDecoderDelegate : public ContextualNGramViterbiDecoderDelegate {
 public:
  ~ContextualRt13nViterbiDecoderDelegate() override = default;

  // The code point of the state's first token is a polyphone character.
  bool IsPolyphoneState(const DecodingState* state) const override;
  // The first token's code point (-1 without tokens) and, for a polyphone
  // node, the state's word.
  std::pair<int, std::string> GetPolyphoneIdAndToken(const DecodingNode* node) const override;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_CONTEXTUAL_NGRAM_VITERBI_DECODER_DELEGATE_H_
