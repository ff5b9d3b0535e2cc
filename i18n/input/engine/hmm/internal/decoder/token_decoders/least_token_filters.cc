/*
 * Thins a batch of token edges to those reaching their end vertex at the least cost, counted in
 * input edges spent on one special token type. SelectLeastSpecialCost offers candidates one by one
 * to an advisor, both asking it and teaching it. What one Filter call teaches therefore binds
 * later calls, and ResetFrom must come before vertices already seen are decoded again.
 */
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/least_token_filters.h"

#include <stddef.h>

#include <algorithm>

#include "absl/log/check.h"
#include "i18n/input/engine/hmm/lib/lattice/object_sequence_buckets.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "util/registration/registerer.h"

namespace i18n_input::engine::hmm {
namespace {

bool IsInitialLow32(uint32_t id) { return token_utils::IsInitial(id); }
bool IsUnknownLow32(uint32_t id) { return token_utils::IsUnknown(id); }

// What an advisor is told of an edge: the original value's id, the range
// and the number of input edges covered.
int32_t AdvisorWeightOf(const TokenEdge& edge) {
  // The weight is in input edges, so one special token over three edges costs as much as three
  // tokens over one edge each.
  return static_cast<int32_t>(lib::lattice::PathEdgeCount(edge.input_path));
}
int32_t AdviseOnEdge(const TokenizeAdvisor& advisor, const TokenEdge& edge) {
  return advisor.AdviceAddToken(edge.original_value.token_id(), edge.start_vertex,
                                edge.end_vertex, AdvisorWeightOf(edge));
}
bool LearnEdge(TokenizeAdvisor* advisor, const TokenEdge& edge) {
  return advisor->AddToken(edge.original_value.token_id(), edge.start_vertex, edge.end_vertex,
                           AdvisorWeightOf(edge));
}

// Vertices are 16-bit: a larger one forgets nothing.
int16_t AdvisorVertex(int vertex) {
  // The clamp comes before the cast because a bare cast could wrap: 65536 would become 0 and
  // forget everything.
  return static_cast<int16_t>(std::clamp(vertex, 0, int{lib::lattice::kMaxVertexIndex}));
}

// The candidates (batch indices, in batch order) whose cost equals the
// least the advisor knows for the end vertex once they are all learnt; a
// strictly cheaper candidate drops those chosen before it.
std::vector<size_t> SelectLeastSpecialCost(const std::vector<TokenEdge>& batch,
                                    const std::vector<size_t>& candidates,
                                    TokenizeAdvisor* advisor) {
  std::vector<size_t> chosen;
  for (size_t i : candidates) {
    // The advice is the known cost minus the candidate's. An unreached vertex 3 counts as 4, so an
    // initial over 3 edges from vertex 0 gets 1 and is chosen; a plain token from 0 then gets 3
    // and replaces it.
    const int32_t advice = AdviseOnEdge(*advisor, batch[i]);
    if (advice < 0) continue;
    // One list serves the whole batch, so the candidates must share an end vertex; otherwise a
    // gain at one vertex would drop the winners at another.
    if (advice > 0) chosen.clear();
    chosen.push_back(i);
    LearnEdge(advisor, batch[i]);
  }
  return chosen;
}

}  // namespace

LeastInitialFilter::LeastInitialFilter(int32_t target_language)
    : target_language_(target_language),
      confident_advisor_(&IsInitialLow32),
      general_advisor_(&IsInitialLow32) {}

void LeastInitialFilter::Filter(const std::vector<TokenEdge>& batch, std::vector<bool>* keep) {
  std::vector<ACTION> action(batch.size(), PENDING);
  std::vector<size_t> confident;
  for (size_t i = 0; i < batch.size(); ++i) {
    if (batch[i].value.language() != target_language_) {
      action[i] = KEEP;
    } else if (batch[i].confident) {
      confident.push_back(i);
    }
  }
  for (size_t i : SelectLeastSpecialCost(batch, confident, &confident_advisor_)) {
    // The general advisor must know the confident winners' costs, or dearer pending edges could be
    // kept beside them.
    const bool ok = LearnEdge(&general_advisor_, batch[i]);
    CHECK(ok);
    action[i] = KEEP;
  }
  // Confident losers compete again here, since the two advisors may price a start vertex
  // differently.
  std::vector<size_t> pending;
  for (size_t i = 0; i < batch.size(); ++i) {
    if (action[i] == PENDING) pending.push_back(i);
  }
  for (size_t i : SelectLeastSpecialCost(batch, pending, &general_advisor_)) action[i] = KEEP;
  // Digits make every later vertex cheaper, whatever became of them here.
  for (const TokenEdge& edge : batch) {
    if (edge.value.language() == proto::DIGIT) LearnEdge(&confident_advisor_, edge);
  }
  keep->assign(batch.size(), false);
  for (size_t i = 0; i < batch.size(); ++i) (*keep)[i] = action[i] == KEEP;
}

void LeastInitialFilter::ResetFrom(int vertex) {
  confident_advisor_.ResetFrom(AdvisorVertex(vertex));
  general_advisor_.ResetFrom(AdvisorVertex(vertex));
}

LeastUnknownFilter::LeastUnknownFilter() : advisor_(&IsUnknownLow32) {}

// Every edge is a candidate in a single pass, so neither language nor confidence plays a part.
void LeastUnknownFilter::Filter(const std::vector<TokenEdge>& batch, std::vector<bool>* keep) {
  std::vector<size_t> all(batch.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  keep->assign(batch.size(), false);
  for (size_t i : SelectLeastSpecialCost(batch, all, &advisor_)) (*keep)[i] = true;
}

void LeastUnknownFilter::ResetFrom(int vertex) {
  advisor_.ResetFrom(AdvisorVertex(vertex));
}

TOLVA_REGISTER_FACTORY(TokenEdgeFilterRegisterer, "LeastInitialFilter",
                       [](const proto::DecoderSetting& setting) -> TokenEdgeFilter* {
                         return new LeastInitialFilter(setting.least_initial_filter_language());
                       });
TOLVA_REGISTER_FACTORY(TokenEdgeFilterRegisterer, "LeastUnknownFilter",
                       [](const proto::DecoderSetting&) -> TokenEdgeFilter* {
                         return new LeastUnknownFilter();
                       });

}  // namespace i18n_input::engine::hmm
