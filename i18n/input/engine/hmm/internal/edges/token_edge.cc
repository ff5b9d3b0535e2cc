/*
 * Formats a token edge as debug text; expanded is worked out by comparing the current id with the
 * original one, and category and joinable are looked up from the current id.
 */
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"

#include "absl/strings/str_format.h"
#include "i18n/input/engine/hmm/public/token_utils.h"

namespace i18n_input::engine::hmm {

std::string TokenEdge::DebugString() const {
  const uint64_t id = value.token_id();
  return absl::StrFormat(
      "id:%u oid:%u rs:%8.2f confident:%s expanded:%s category:%d language:%d joinable:%s ", id,
      original_value.token_id(), ranking_score, confident ? "T" : "F",
      id != original_value.token_id() ? "T" : "F", token_utils::GetCategory(id), value.language(),
      token_utils::IsNotJoinable(id) ? "F" : "T");
}

}  // namespace i18n_input::engine::hmm
