/*
 * Scores an expansion by reading one dense value from the edge's target phrase, at the offset set
 * beforehand, and narrowing it to float.
 */
#include "nlp/kestrin/mt/feature_function.h"

#include <cstdint>
#include <vector>

#include "absl/log/check.h"

namespace kestrin_mt {

FFScores PhraseFeatureFunction::GetFFScores(const uint64_t* /*old_states*/, const void* context,
                                            FFSpec_Mode /*mode*/, uint64_t* /*new_states*/) const {
  const ChartEdge* edge = static_cast<const ChartEdge*>(context);
  const std::vector<double>& dense = edge->trg_phrase->ffs.dense();
  // Testing the sign first makes -1 stop here, not below as a huge size_t.
  CHECK_GE(value_offset_, 0);
  CHECK_LT(static_cast<size_t>(value_offset_), dense.size());
  return FFScores{static_cast<float>(dense[value_offset_])};
}

}  // namespace kestrin_mt
