/*
 * Writes one INFO line per call; Abseil's logging is included here so that the header brings no
 * LOG macro to its callers.
 */
#include "nlp/quend/translit/api/fst_decoder_log.h"

#include "absl/log/log.h"

namespace translit {
namespace api {
namespace internal {

void LogLoadedFst(int index, int64_t states, bool inverted) {
  LOG(INFO) << "Loaded FST #" << index << " with " << states << " states (inverted: "
            << (inverted ? 1 : 0) << ").";
}

}  // namespace internal
}  // namespace api
}  // namespace translit
