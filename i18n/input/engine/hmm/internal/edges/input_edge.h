// InputEdge: an edge of the input lattice, one scored alternative of what
// was typed between two input vertices; and the input lattice itself, whose
// vertices keep their best in-edges by score.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_EDGES_INPUT_EDGE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_EDGES_INPUT_EDGE_H_

#include <stdint.h>

#include <string>
#include <utility>

#include "i18n/input/engine/hmm/internal/edges/scored_input.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/lib/lattice/scored_edge.h"
#include "i18n/input/engine/hmm/public/token_value.h"

namespace i18n_input::engine::hmm {

struct InputEdge {
  InputEdge() = default;
  // Confident, its own text as the confident text.
  InputEdge(float s, float second, InputType type, const std::string& t, int16_t start, int16_t end)
      : InputEdge(s, second, true, type, t, t, start, end) {}
  InputEdge(float s, float second, bool is_confident, InputType type, std::string t,
            std::string confident_t, int16_t start, int16_t end)
      : InputEdge(s, second, is_confident, type, std::move(t), std::move(confident_t), -1,
                  kUnknownLanguage, start, end) {}
  InputEdge(float s, float second, bool is_confident, InputType type, std::string t,
            std::string confident_t, int32_t cat, int32_t lang, int16_t start, int16_t end)
      : start_vertex(start),
        end_vertex(end),
        score(s),
        second_score(second),
        confident(is_confident),
        input_type(type),
        text(std::move(t)),
        confident_text(std::move(confident_t)),
        category(cat),
        language(lang) {}

  int16_t start_vertex = 0;
  int16_t end_vertex = 0;
  float score = 0;         // ranks the in-edges of a vertex
  float second_score = 0;  // carried to the token lattice
  bool confident = false;  // the best alternative of its position
  InputType input_type = KEY_INPUT;
  std::string text;
  // The best alternative's text (the edge's own when it is the best).
  std::string confident_text;
  int32_t category = -1;
  int32_t language = kUnknownLanguage;
};

using InputLattice =
    lib::lattice::Lattice<InputEdge, lib::lattice::ScoredEdgeComparator, /*kFlag=*/true>;

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_EDGES_INPUT_EDGE_H_
