// The two token edge filters the decoder setting can ask for, registered
// by their class names in TokenEdgeFilterRegisterer (the least-initial
// filter's language is decoder setting field 42).
//
// LeastInitialFilter keeps, among the tokens of its language, those reaching
// their end vertex through the fewest input units spent on initial-type
// tokens (id bit 21), confident tokens first; tokens of other languages
// pass. LeastUnknownFilter keeps the tokens reaching their end vertex
// through the fewest input units spent on unknown tokens (id bit 28).
//
//   std::unique_ptr<TokenEdgeFilter> filter =
//       *TokenEdgeFilterRegisterer::CreateByName("LeastInitialFilter", decoder_setting);
//   std::vector<bool> keep;
//   filter->Filter(batch, &keep);  // one bool per edge of the batch
//   filter->ResetFrom(v);          // when the input changes from v on
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_LEAST_TOKEN_FILTERS_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_LEAST_TOKEN_FILTERS_H_

#include <stdint.h>

#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_edge_filter.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/tokenize_advisor.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"

namespace i18n_input::engine::hmm {

class LeastInitialFilter : public TokenEdgeFilter {
 public:
  enum ACTION { PENDING = 0, KEEP = 2 };

  // Only tokens whose language equals `target_language` are filtered.
  explicit LeastInitialFilter(int32_t target_language);

  void Filter(const std::vector<TokenEdge>& batch, std::vector<bool>* keep) override;
  void ResetFrom(int vertex) override;

 private:
  int32_t target_language_;
  // Learns from confident tokens (and digits) only.
  LeastSpecialTypeTokenizeAdvisor confident_advisor_;
  // Learns from every chosen token.
  LeastSpecialTypeTokenizeAdvisor general_advisor_;
};

class LeastUnknownFilter : public TokenEdgeFilter {
 public:
  LeastUnknownFilter();

  void Filter(const std::vector<TokenEdge>& batch, std::vector<bool>* keep) override;
  void ResetFrom(int vertex) override;

 private:
  LeastSpecialTypeTokenizeAdvisor advisor_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_LEAST_TOKEN_FILTERS_H_
