// The token records the engine hands to its callers: InputUnit, one input
// edge of a token, and Token, a token with its input units, range and
// values.
//
//   Token token;                 // filled by the engine's token builder
//   token.GetString(true);       // the confident texts of its input edges
//   token.GetInputType();        // of its first input edge; KEY_INPUT for none
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_EDGES_TOKEN_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_EDGES_TOKEN_H_

#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/scored_input.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/public/token_value.h"

namespace i18n_input::engine::hmm {

struct InputUnit {
  InputUnit() = default;
  explicit InputUnit(const InputEdge* e) : edge(e) {}

  // The edge's confident text or its own text; empty for an empty unit.
  const std::string& GetString(bool confident) const;

  const InputEdge* edge = nullptr;  // not owned; null for an empty unit
};

struct Token {
  // Concatenates the input units' strings, in order.
  std::string GetString(bool confident) const;
  // The input type of the first input unit's edge; KEY_INPUT (0) when none.
  InputType GetInputType() const;
  // A keyed token one of whose input edges is not the best alternative of
  // its position.
  bool IsSpatialCorrection() const;

  std::vector<InputUnit> input_units;  // in forward order
  lib::lattice::Range range;
  bool from_token_edge = false;
  bool selected = false;
  TokenValue value;
  TokenValue original_value;  // before expansion or correction
  bool confident = true;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_EDGES_TOKEN_H_
