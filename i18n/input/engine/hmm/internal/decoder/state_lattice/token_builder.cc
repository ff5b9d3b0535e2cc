/*
 * Turns decoding results into Token records along two routes. A decoding state's path is walked
 * edge by edge, and each token edge is expanded into its input units through the token path
 * factory. A bare range has no token edge, so its input units come from a search of the input
 * lattice. Both routes read paths from the end and store them in forward order. The two
 * ContainsSingleNonPrefixMatchedToken checks read just the last token edge of a state.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/token_builder.h"

#include <algorithm>

namespace i18n_input::engine::hmm {

using lib::lattice::EdgeStub;
using lib::lattice::Range;

TokenBuilder::TokenBuilder(const InputLattice& input_lattice, const TokenLattice& /*token_lattice*/,
                           const TokenPathFactory& token_paths, const StatePathFactory& state_paths,
                           const TokenSelectionManager& token_selections,
                           const TokenDictionaryInterface* /*token_dictionary*/)
    : input_lattice_(input_lattice),
      token_paths_(token_paths),
      state_paths_(state_paths),
      token_selections_(token_selections) {}

void TokenBuilder::GetTokensFromDecodingState(const DecodingState& state,
                                              std::vector<Token>* tokens) const {
  const size_t count = lib::lattice::PathEdgeCount(state.path_reference);
  if (count == 0) return;
  const size_t first = tokens->size();
  tokens->resize(first + count);
  // The path yields its last edge first: fill from the back.
  size_t slot = first + count;
  // With one token already present and a path of two edges, first is 1 and slot starts at 3: the
  // last edge goes to index 2, the one before it to index 1. The slot > first test keeps a longer
  // path from overwriting the earlier tokens.
  for (auto it = state_paths_.GetIterator(state); !it.Done() && slot > first; it.Next()) {
    GetTokenFromTokenEdge(it.edge(), &(*tokens)[--slot]);
  }
}

void TokenBuilder::GetTokenFromTokenEdge(const TokenEdge& edge, Token* token) const {
  token->range = Range(edge.start_vertex, edge.end_vertex);
  token->from_token_edge = true;
  token->selected = token_selections_.IsTokenEdgeSelected(edge);
  token->input_units.clear();
  for (auto it = token_paths_.GetIterator(edge); !it.Done(); it.Next()) {
    token->input_units.emplace_back(&it.edge());
  }
  // The token path yields the edge ending at the token's end first, so the units are turned round
  // into input order.
  std::reverse(token->input_units.begin(), token->input_units.end());
  token->value = edge.value;
  token->original_value = edge.original_value;
  token->confident = edge.confident;
}

void TokenBuilder::GetTokenFromRange(const Range& range, Token* token) const {
  token->range = range;
  token->from_token_edge = false;
  token->selected = false;
  token->input_units.clear();
  lib::lattice::PathRangeArbiter<InputEdge> arbiter(range);
  lib::lattice::FirstMatchedPathSaver<InputLattice> saver;
  lib::lattice::LatticePathMatcher<InputLattice, void*> matcher(&input_lattice_, &saver, &arbiter);
  matcher.Enumerate(range.end);
  const std::vector<EdgeStub>& path = saver.path();
  // The saved path holds the edge ending at the range's end first.
  for (auto stub = path.rbegin(); stub != path.rend(); ++stub) {
    const InputEdge& edge = input_lattice_.in_edge_at(stub->vertex, stub->index);
    token->input_units.emplace_back(&edge);
    // One non-confident edge is enough. The flag is cleared here but never set, so its starting
    // value is the caller's.
    if (!edge.confident) token->confident = false;
  }
}

bool TokenBuilder::ContainsSingleNonPrefixMatchedToken(int vertex,
                                                       const DecodingState& state) const {
  if (lib::lattice::PathEdgeCount(state.path_reference) == 0) return false;
  auto it = state_paths_.GetIterator(state);
  if (it.Done()) return false;
  // The iterator starts at the path's end, so its first edge is the last token; earlier tokens of
  // the state are not looked at.
  const TokenEdge& last = it.edge();
  return last.start_vertex == vertex && !last.value.prefix_matched();
}

bool TokenBuilder::ContainsSingleNonPrefixMatchedToken(
    int vertex, const lib::lattice::Path<DecodingState>& path) const {
  if (path.empty() || path.back() == nullptr) return false;
  const DecodingState& last = *path.back();
  // The range is half open: a state over 0-2 accepts vertices 0 and 1 but not 2.
  if (vertex < last.start_vertex || vertex >= last.end_vertex) return false;
  return ContainsSingleNonPrefixMatchedToken(vertex, last);
}

}  // namespace i18n_input::engine::hmm
