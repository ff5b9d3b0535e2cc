/*
 * Gives token values a strict ordering and a debug text whose category is unpacked from the id's
 * bits.
 */
#include "i18n/input/engine/hmm/public/token_value.h"

#include "absl/strings/str_format.h"
#include "i18n/input/engine/hmm/public/token_utils.h"

namespace i18n_input::engine::hmm {

bool TokenValue::LessThan(const TokenValue& other) const {
  if (language_ != other.language_) return language_ < other.language_;
  if (token_id_ != other.token_id_) return token_id_ < other.token_id_;
  // Equal flags give false in both directions, as a strict ordering requires.
  return !prefix_matched() && other.prefix_matched();
}

std::string TokenValue::DebugString() const {
  return absl::StrFormat("Token id: 0x%x, language id: %d, category: %d.", token_id_, language_,
                         token_utils::GetCategory(token_id_));
}

}  // namespace i18n_input::engine::hmm
