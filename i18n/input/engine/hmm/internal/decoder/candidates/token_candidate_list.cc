/*
 * Turns the token edges that leave one vertex into a list of distinct texts, best first. Fill
 * gathers the usable edges, drops repeated expansions of one original value, orders the rest and
 * groups them by text, copying the edges it keeps. The lookup methods read those copies and not
 * the lattice. IsSourceToken and the language list act as a filter while the edges are gathered.
 */
#include "i18n/input/engine/hmm/internal/decoder/candidates/token_candidate_list.h"

#include <stddef.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_decoder_base.h"

namespace i18n_input::engine::hmm {
namespace {

// Expansions of one original token over one span count once.
bool ExpandedBySameOriginalToken(const TokenEdge* a, const TokenEdge* b) {
  // Two originals are equal when neither sorts before the other. Start vertices are not compared,
  // because Fill passes edges that share one start.
  return a->end_vertex == b->end_vertex && !a->original_value.LessThan(b->original_value) &&
         !b->original_value.LessThan(a->original_value);
}

}  // namespace

std::string CachedTokenStringProvider::GetTokenEdgeString(const TokenEdge& edge) const {
  if (provider_ == nullptr) return "";
  // Insertion, not the text, tells whether an edge is new, so an edge spelled as "" is cached too.
  auto [cached, inserted] = cache_.try_emplace(&edge);
  if (inserted) cached->second = provider_->GetTokenEdgeString(edge);
  return cached->second;
}

TokenCandidateList::TokenCandidateList(
    const TokenLattice* token_lattice, const TokenPathFactory* token_paths,
    const TokenStringProviderInterface* strings,
    const lib::lattice::LatticeBestPathToEndRecorder* best_path_recorder,
    const TokenCandidateStrategyScoreProvider* strategy)
    : token_lattice_(token_lattice),
      token_paths_(token_paths),
      strings_(strings),
      best_path_recorder_(best_path_recorder),
      strategy_(strategy) {}

bool TokenCandidateList::Fill(const Range& range) {
  const int last = token_lattice_->last_vertex();
  // Checked before candidates_ is touched, so a refused range leaves the earlier list as it was.
  if (range.begin < 0 || range.begin >= range.end || range.end > last) return false;

  // Only end vertices that still lead to the end of the input offer a token.
  std::vector<const TokenEdge*> edges;
  // The limit is the last vertex, not range.end, so an edge must lead on to the end of the input
  // even when the range stops earlier. The loop condition then cuts at range.end and relies on end
  // vertices coming in ascending order.
  TokenLattice::OutEdgeIterator out(*token_lattice_, range.begin, last, /*reach_limit=*/true);
  for (out.Next(); !out.Done() && out.end_vertex() <= range.end; out.Next()) {
    const TokenEdge& edge = out.edge();
    if (edge.corrected) continue;
    if (IsNoCandidateLanguage(edge.value.language()) && IsSourceToken(edge)) continue;
    edges.push_back(&edge);
  }
  // std::unique drops neighbours only, so equal originals must be sorted together first. The
  // stable sort keeps lattice order among them: of values 1 and 4, both with original 1 over 0-2,
  // the one met first stays.
  std::stable_sort(edges.begin(), edges.end(), TokenEdgeComparator());
  edges.erase(std::unique(edges.begin(), edges.end(), ExpandedBySameOriginalToken), edges.end());

  // The sort and the grouping below share this cache, so three edges cost three spellings however
  // many comparisons are made.
  const CachedTokenStringProvider strings(strings_);
  const TokenCandidateComparator order(&strings, best_path_recorder_, strategy_);
  std::stable_sort(edges.begin(), edges.end(),
                   [&order](const TokenEdge* a, const TokenEdge* b) { return order(*a, *b); });

  // One candidate per text; a text met again over another span is a worse
  // reading of the same thing and is dropped.
  candidates_.clear();
  absl::flat_hash_map<std::string, size_t> by_text;
  for (const TokenEdge* edge : edges) {
    std::string text = strings.GetTokenEdgeString(*edge);
    // The map stores an index because push_back may move the candidates. The key is a copy of the
    // text, which leaves the original free to be moved below.
    auto [found, inserted] = by_text.try_emplace(text, candidates_.size());
    if (inserted) {
      candidates_.push_back(TokenCandidate{std::move(text), {*edge}});
      continue;
    }
    TokenCandidate& candidate = candidates_[found->second];
    const TokenEdge& first = candidate.edges.front();
    if (edge->start_vertex == first.start_vertex && edge->end_vertex == first.end_vertex) {
      candidate.edges.push_back(*edge);
    }
  }
  return !candidates_.empty();
}

bool TokenCandidateList::GetTokenCandidate(int index, Range* range,
                                           std::vector<const TokenValue*>* values) const {
  if (index < 0 || index >= size() || candidates_[index].edges.empty()) return false;
  const std::vector<TokenEdge>& edges = candidates_[index].edges;
  if (range != nullptr) *range = Range(edges.front().start_vertex, edges.front().end_vertex);
  if (values != nullptr) {
    for (const TokenEdge& edge : edges) values->push_back(&edge.original_value);
  }
  return true;
}

std::string TokenCandidateList::GetTokenCandidateString(int index) const {
  if (index < 0 || index >= size()) return "";
  return candidates_[index].text;
}

bool TokenCandidateList::IsSourceToken(const TokenEdge& edge) const {
  if (token_paths_ == nullptr) return false;
  for (TokenPathFactory::Iterator it = token_paths_->GetIterator(edge); !it.Done(); it.Next()) {
    // The walk starts at the token's last input edge, and the first edge with text decides. With a
    // source token "d" over 3-4 and an empty key edge over 4-5, the empty edge is passed over and
    // the answer is true.
    if (!it.edge().text.empty()) return it.edge().input_type == SOURCE_TOKEN_INPUT;
  }
  return false;
}

bool TokenCandidateList::IsNoCandidateLanguage(int16_t language) const {
  return std::find(no_candidate_languages_.begin(), no_candidate_languages_.end(), language) !=
         no_candidate_languages_.end();
}

}  // namespace i18n_input::engine::hmm
