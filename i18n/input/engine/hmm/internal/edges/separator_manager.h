// SeparatorManager: the separator level of every input vertex. Token
// look-ups never cross a vertex of level TOKEN_SEPARATOR or more; a vertex
// of level WORD_SEPARATOR is a hard separator.
//
//   SeparatorManager separators;                  // vertex 0: WORD_SEPARATOR
//   separators.set_separator_at(3, TOKEN_SEPARATOR);
//   separators.separator_at(2);                   // NO_SEPARATOR
//   separators.reset_separator_from(3);           // vertex 3 is gone again
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_EDGES_SEPARATOR_MANAGER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_EDGES_SEPARATOR_MANAGER_H_

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

namespace i18n_input::engine::hmm {

enum SeparatorLevel : uint8_t {
  NO_SEPARATOR = 0,
  TOKEN_SEPARATOR = 1,
  WORD_SEPARATOR = 2,
};

// The begin-of-word and end-of-word separator inputs.
inline constexpr char kBOWToken[] = "{";
inline constexpr char kEOWToken[] = "}";
inline constexpr char kBOWState[] = "{";
inline constexpr char kEOWState[] = "}";
inline constexpr char kBOWTokenChar = '{';
inline constexpr char kEOWTokenChar = '}';

class SeparatorManager {
 public:
  SeparatorManager() : levels_(1, WORD_SEPARATOR) {}

  // Vertices are 0 to 32767; others are ignored.
  void set_separator_at(int vertex, SeparatorLevel level) {
    if (vertex < 0 || vertex > kMaxVertex) return;
    if (levels_.size() < static_cast<size_t>(vertex) + 1) levels_.resize(vertex + 1, NO_SEPARATOR);
    levels_[vertex] = level;
  }
  // NO_SEPARATOR beyond the recorded vertices.
  SeparatorLevel separator_at(int vertex) const {
    if (vertex < 0 || static_cast<size_t>(vertex) >= levels_.size()) return NO_SEPARATOR;
    return levels_[vertex];
  }
  // Forgets the levels from the vertex on; vertex 0 keeps its level.
  void reset_separator_from(int vertex) {
    if (vertex < 0 || static_cast<size_t>(vertex) >= levels_.size()) return;
    levels_.resize(std::max(vertex, 1));
  }
  size_t size() const { return levels_.size(); }

 private:
  static constexpr int kMaxVertex = 32767;

  std::vector<SeparatorLevel> levels_;
};

// The nearest vertex below `vertex` (and above 0) with a hard separator; 0
// for none.
inline int HardSeparatorFloor(const SeparatorManager& separators, int vertex) {
  const int top = std::min(static_cast<int>(separators.size()) - 1, vertex - 1);
  for (int i = top; i >= 1; --i) {
    if (separators.separator_at(i) >= WORD_SEPARATOR) return i;
  }
  return 0;
}

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_EDGES_SEPARATOR_MANAGER_H_
