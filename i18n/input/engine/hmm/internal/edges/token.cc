/*
 * Derives a token's text and input properties from its input units, reading a unit without an edge
 * as empty text.
 */
#include "i18n/input/engine/hmm/internal/edges/token.h"

namespace i18n_input::engine::hmm {

const std::string& InputUnit::GetString(bool confident) const {
  // Never destroyed, so the returned reference stays valid even during program exit.
  static const std::string* const kEmpty = new std::string();
  if (edge == nullptr) return *kEmpty;
  return confident ? edge->confident_text : edge->text;
}

std::string Token::GetString(bool confident) const {
  std::string out;
  for (const InputUnit& unit : input_units) out += unit.GetString(confident);
  return out;
}

InputType Token::GetInputType() const {
  if (input_units.empty() || input_units.front().edge == nullptr) return KEY_INPUT;
  return input_units.front().edge->input_type;
}

bool Token::IsSpatialCorrection() const {
  // A null first edge also counts as KEY_INPUT, so the units after it are still checked.
  if (GetInputType() != KEY_INPUT || input_units.empty()) return false;
  for (const InputUnit& unit : input_units) {
    if (unit.edge != nullptr && !unit.edge->confident) return true;
  }
  return false;
}

}  // namespace i18n_input::engine::hmm
