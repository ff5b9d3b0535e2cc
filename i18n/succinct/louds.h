// Moves in a tree stored as level-order unary degree sequence (LOUDS) bits:
// "10" for a virtual parent of the root, then for every node in breadth-first
// order one 1-bit per child and a 0-bit. Node ids count the nodes breadth-
// first from the root (0); node v's own 1-bit is the (v + 1)-th 1-bit and
// its children's 1-bits follow its (v + 1)-th 0-bit.
//
//   size_t pos = louds::FirstChildPos(bits, node);
//   for (; pos < bits.size() && bits[pos]; ++pos) Visit(louds::ChildAt(pos, node));
//
// Past the last node the selects answer size(), so the moves stay at or
// past the end of the bits rather than reading outside them.
#ifndef I18N_SUCCINCT_LOUDS_H_
#define I18N_SUCCINCT_LOUDS_H_

#include <cstddef>

#include "i18n/succinct/rank_select.h"

namespace i18n_succinct::louds {

// The position of the first child's 1-bit of `node` (its closing 0-bit when
// it has no children).
inline size_t FirstChildPos(const RankSelect& bits, size_t node) {
  return bits.select0(node) + 1;
}

// The id of the child of `node` whose 1-bit is at `pos`.
inline size_t ChildAt(size_t pos, size_t node) { return pos - node - 1; }

// The position of `node`'s own 1-bit.
inline size_t NodePos(const RankSelect& bits, size_t node) { return bits.select1(node); }

// The parent of `node` (not the root).
inline size_t Parent(const RankSelect& bits, size_t node) {
  return ChildAt(NodePos(bits, node), node);
}

}  // namespace i18n_succinct::louds

#endif  // I18N_SUCCINCT_LOUDS_H_
