// TokenEdgeFilter: decides which of one batch of new token edges (all ending
// at one input vertex) a token decoder adds to its token lattice.
//
//   std::vector<bool> keep;
//   filter->Filter(batch, &keep);  // keep.size() == batch.size()
//   filter->ResetFrom(v);          // with the decoder's ResetFrom
//
// Filters register under their class names and are created by name from the
// decoder setting; TokenDecoderBase::ResetDecoderSetting asks for
// "LeastInitialFilter" and "LeastUnknownFilter":
//
//   TOLVA_REGISTER_FACTORY(TokenEdgeFilterRegisterer, "LeastUnknownFilter",
//                          [](const proto::DecoderSetting&) -> TokenEdgeFilter* { ... });
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_EDGE_FILTER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_EDGE_FILTER_H_

#include <vector>

#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "util/registration/registerer.h"

namespace i18n_input::engine::hmm {

class TokenEdgeFilter {
 public:
  virtual ~TokenEdgeFilter() = default;
  // Resizes `keep` to the batch's size and writes true for every edge kept;
  // never reorders or changes the batch.
  virtual void Filter(const std::vector<TokenEdge>& batch, std::vector<bool>* keep) = 0;
  // Forgets what it learnt from vertex v on.
  virtual void ResetFrom(int v) = 0;
};

using TokenEdgeFilterRegisterer =
    util_registration::FactoryRegisterer<TokenEdgeFilter, const proto::DecoderSetting&>;

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_EDGE_FILTER_H_
