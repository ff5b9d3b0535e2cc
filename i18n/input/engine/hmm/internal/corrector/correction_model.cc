/*
 * Keeps the two vertex arrays of the correction lattice in step, filters the input edges that
 * models may correct, and supplies the default pruning and ordering of corrected tokens. Storing a
 * mapping cuts off the entries after it, and a reset shortens both arrays together, so a vertex
 * can be corrected again without stale successors. The edge search applies the validity filter to
 * confident edges and stops at the first match.
 */
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/corrector/correction_edge.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_model_interface.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_model_utils.h"
#include "i18n/input/engine/hmm/public/token_utils.h"

namespace i18n_input::engine::hmm {

void VertexMap::ResizeAndSet(std::vector<int32_t>* v, int index, int32_t value) {
  if (index < 0) return;
  const size_t at = static_cast<size_t>(index);
  if (at < v->size()) {
    // Entries after index were derived from the old value, so they go too: {0, 1, 2, 3} set at 1
    // to 7 becomes {0, 7}.
    v->resize(at + 1);
    v->back() = value;
    return;
  }
  v->resize(at, -1);
  v->push_back(value);
}

void VertexMap::ResetFromSourceVertex(int v) {
  if (v <= 0) {
    source_to_correction.resize(1);
    correction_to_source.resize(1);
    return;
  }
  if (static_cast<size_t>(v) >= source_to_correction.size()) return;
  // Walks back over unmapped inputs to find where to cut. With sources {0, 1, -1, 2, 3} and v = 3,
  // j goes from 2 to 1, whose image is 1, so both arrays keep two entries.
  int j = v - 1;
  while (j > 0 && source_to_correction[j] == -1) --j;
  const int32_t image = source_to_correction[j];
  // Only ever shrinks: growing here would add zeros, which read as mappings to input vertex 0. The
  // image can still be -1 when the walk stops at entry 0.
  if (image >= 0 && static_cast<size_t>(image) + 1 < correction_to_source.size()) {
    correction_to_source.resize(static_cast<size_t>(image) + 1);
  }
  source_to_correction.resize(static_cast<size_t>(j) + 1);
}

int32_t VertexMap::CorrectionOf(int source) const {
  if (source < 0 || static_cast<size_t>(source) >= source_to_correction.size()) return -1;
  return source_to_correction[source];
}

int32_t VertexMap::SourceOf(int correction) const {
  if (correction < 0 || static_cast<size_t>(correction) >= correction_to_source.size()) return -1;
  return correction_to_source[correction];
}

bool CorrectionModelUtils::IsValidInputEdge(const InputEdge& edge, int language,
                                            const std::vector<std::string>* allowed_texts) {
  if (edge.input_type != KEY_INPUT) return false;
  if (language != kInvalidLanguageId && language != kUnknownLanguage &&
      edge.language != kUnknownLanguage && edge.language != language) {
    return false;
  }
  if (edge.text.empty()) return false;
  if (allowed_texts == nullptr) return true;
  // Binary search needs the list in ascending std::string order; an unsorted list can miss a text
  // it contains.
  return std::binary_search(allowed_texts->begin(), allowed_texts->end(), edge.text);
}

bool CorrectionModelUtils::FindConfidentInputIndex(const InputLattice& lattice, int vertex,
                                                   int language,
                                                   const std::vector<std::string>* allowed_texts,
                                                   int* index) {
  // On every false return *index keeps its former value, so callers must test the result first.
  if (vertex <= 0 || vertex > lattice.last_vertex()) return false;
  const size_t count = lattice.in_edge_size(vertex);
  for (size_t i = 0; i < count; ++i) {
    const InputEdge& edge = lattice.in_edge_at(vertex, i);
    if (!edge.confident || !IsValidInputEdge(edge, language, allowed_texts)) continue;
    if (index != nullptr) *index = static_cast<int>(i);
    return true;
  }
  return false;
}

bool CorrectionModelInterface::ShouldPrune(int edit_distance, int /*start_input_vertex*/,
                                           float /*score*/, const TokenValue& value,
                                           const TokenDictionaryInterface* /*dictionary*/) {
  return !token_utils::IsCompleteSyllable(value.token_id()) || edit_distance == 0;
}

void CorrectionModelInterface::Rank(std::vector<TokenEdge>* edges,
                                    const TokenDictionaryInterface* /*dictionary*/) {
  // Stability keeps tokens with equal start and score in the order they were added.
  std::stable_sort(edges->begin(), edges->end(),
                   CorrectionModelUtils::StartVertexAndScoreComparator);
}

}  // namespace i18n_input::engine::hmm
