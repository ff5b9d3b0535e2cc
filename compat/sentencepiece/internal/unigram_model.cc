#include "compat/sentencepiece/internal/unigram_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <utility>

#include "compat/sentencepiece/sentencepiece_model.pb.h"

namespace sentencepiece {
namespace internal {
namespace {

// How far below the worst real piece an unknown character scores.
constexpr float kUnkPenalty = 10.0f;
// The n-best search keeps at most this many open hypotheses (beyond that it
// keeps the best kNBestAgendaKeep * n) and creates at most kNBestMaxHyps,
// so a long text with many cuts stays bounded.
constexpr size_t kNBestMaxAgenda = 100000;
constexpr size_t kNBestAgendaKeep = 10;
constexpr size_t kNBestMaxHyps = 1000000;

double LogSumExp(double a, double b) {
  if (a == -std::numeric_limits<double>::infinity()) return b;
  const double hi = std::max(a, b);
  return hi + std::log1p(std::exp(std::min(a, b) - hi));
}

}  // namespace

absl::Status UnigramModel::InitModel() {
  std::vector<std::pair<absl::string_view, int>> entries(pieces_.begin(),
                                                         pieces_.end());
  trie_ = PieceTrie(std::move(entries));
  return absl::OkStatus();
}

Model::EncodeResult UnigramModel::Encode(absl::string_view normalized) const {
  EncodeResult results;
  const size_t size = normalized.size();
  if (size == 0) return results;

  // best[p]: the best path that ends at byte p, by its last piece. The
  // tools keep each best score as a float but add a piece's score and
  // compare in double: a candidate wins when it beats the rounded best so
  // far (the first stays on a tie). Float sums alone pick other pieces on
  // runs such as "99999" or "-----" whose cuts differ only in order.
  struct Best {
    int id = -1;
    float score = 0;
    int64_t start = -1;
  };
  std::vector<Best> best(size + 1);
  const float unk_score = min_score_ - kUnkPenalty;
  size_t start = 0;
  while (start < size) {
    const double till_here = best[start].score;
    const size_t char_len = std::min<size_t>(
        Utf8LeadLength(static_cast<unsigned char>(normalized[start])),
        size - start);
    bool has_single = false;
    trie_.ForEachPrefix(normalized.substr(start), [&](int id, size_t length) {
      if (IsUnused(id)) return;
      Best& target = best[start + length];
      const double candidate = till_here + PieceScore(id, length);
      if (target.start < 0 || candidate > target.score) {
        target = {id, static_cast<float>(candidate), static_cast<int64_t>(start)};
      }
      if (length == char_len) has_single = true;
    });
    if (!has_single) {
      Best& target = best[start + char_len];
      const double candidate = till_here + unk_score;
      if (target.start < 0 || candidate > target.score) {
        target = {unk_id_, static_cast<float>(candidate), static_cast<int64_t>(start)};
      }
    }
    start += char_len;
  }

  for (size_t end = size; end > 0;) {
    const Best& b = best[end];
    if (b.start < 0) break;  // unreachable: every character has a node
    results.emplace_back(normalized.substr(b.start, end - b.start), b.id);
    end = static_cast<size_t>(b.start);
  }
  std::reverse(results.begin(), results.end());
  return results;
}

void UnigramModel::BuildLattice(absl::string_view normalized,
                                Lattice* lattice) const {
  const size_t size = normalized.size();
  lattice->nodes.clear();
  lattice->ending_at.assign(size + 1, {});
  const float unk_score = min_score_ - kUnkPenalty;
  auto add = [lattice](int id, size_t begin, size_t length, float score) {
    lattice->ending_at[begin + length].push_back(
        static_cast<int>(lattice->nodes.size()));
    lattice->nodes.push_back({id, static_cast<uint32_t>(begin),
                              static_cast<uint32_t>(length), score});
  };
  size_t start = 0;
  while (start < size) {
    const size_t char_len = std::min<size_t>(
        Utf8LeadLength(static_cast<unsigned char>(normalized[start])),
        size - start);
    bool has_single = false;
    trie_.ForEachPrefix(normalized.substr(start), [&](int id, size_t length) {
      if (IsUnused(id)) return;
      add(id, start, length, static_cast<float>(PieceScore(id, length)));
      if (length == char_len) has_single = true;
    });
    if (!has_single) add(unk_id_, start, char_len, unk_score);
    start += char_len;
  }
}

Model::NBestEncodeResult UnigramModel::NBestEncode(absl::string_view normalized,
                                                   int nbest_size) const {
  NBestEncodeResult results;
  if (nbest_size < 1) return results;
  if (normalized.empty()) {
    results.emplace_back(EncodeResult(), 0.0f);
    return results;
  }
  Lattice lattice;
  BuildLattice(normalized, &lattice);
  const size_t size = normalized.size();
  const float kNoPath = -std::numeric_limits<float>::infinity();

  // Forward Viterbi: the best score of a path from the start through each
  // node; it is the exact remaining score for the backward A* search.
  std::vector<float> best_through(lattice.nodes.size(), kNoPath);
  std::vector<float> best_to(size + 1, kNoPath);
  best_to[0] = 0;
  for (size_t i = 0; i < lattice.nodes.size(); ++i) {
    const auto& node = lattice.nodes[i];
    if (best_to[node.begin] == kNoPath) continue;
    best_through[i] = best_to[node.begin] + node.score;
    float& end = best_to[node.begin + node.length];
    end = std::max(end, best_through[i]);
  }
  if (best_to[size] == kNoPath) return results;

  // Hypotheses grow from the end towards the start; `node` -1 is the end.
  struct Hyp {
    int node;
    int next;
    float suffix;  // score of the nodes from `node` to the end
  };
  std::vector<Hyp> hyps = {{-1, -1, 0.0f}};
  using Entry = std::pair<float, int>;  // estimated total score, hyp
  std::priority_queue<Entry> agenda;
  agenda.emplace(best_to[size], 0);
  while (!agenda.empty() && static_cast<int>(results.size()) < nbest_size) {
    const int top = agenda.top().second;
    agenda.pop();
    const Hyp h = hyps[top];
    const size_t pos = h.node < 0 ? size : lattice.nodes[h.node].begin;
    if (pos == 0) {
      EncodeResult path;
      for (int k = top; hyps[k].node >= 0; k = hyps[k].next) {
        const auto& node = lattice.nodes[hyps[k].node];
        path.emplace_back(normalized.substr(node.begin, node.length), node.id);
      }
      results.emplace_back(std::move(path), h.suffix);
      continue;
    }
    for (int l : lattice.ending_at[pos]) {
      if (best_through[l] == kNoPath) continue;
      hyps.push_back({l, top, h.suffix + lattice.nodes[l].score});
      agenda.emplace(best_through[l] + h.suffix,
                     static_cast<int>(hyps.size()) - 1);
    }
    if (hyps.size() > kNBestMaxHyps) break;
    if (agenda.size() > kNBestMaxAgenda) {
      std::priority_queue<Entry> kept;
      const size_t keep = kNBestAgendaKeep * static_cast<size_t>(nbest_size);
      while (!agenda.empty() && kept.size() < keep) {
        kept.push(agenda.top());
        agenda.pop();
      }
      agenda.swap(kept);
    }
  }
  return results;
}

Model::EncodeResult UnigramModel::SampleEncode(absl::string_view normalized,
                                               float alpha) const {
  EncodeResult results;
  if (normalized.empty()) return results;
  Lattice lattice;
  BuildLattice(normalized, &lattice);
  const size_t size = normalized.size();
  const double kZero = -std::numeric_limits<double>::infinity();

  // Forward filtering: log of the summed weights exp(alpha * score) of all
  // paths from the start through each node.
  std::vector<double> through(lattice.nodes.size(), kZero);
  std::vector<double> to(size + 1, kZero);
  to[0] = 0;
  for (size_t i = 0; i < lattice.nodes.size(); ++i) {
    const auto& node = lattice.nodes[i];
    if (to[node.begin] == kZero) continue;
    through[i] = to[node.begin] + static_cast<double>(alpha) * node.score;
    double& end = to[node.begin + node.length];
    end = LogSumExp(end, through[i]);
  }

  // Backward sampling: from the end, draw the last node among those ending
  // there by their forward weight, and go on from its start.
  std::mt19937& rng = RandomGenerator();
  std::vector<double> weights;
  for (size_t pos = size; pos > 0;) {
    const std::vector<int>& candidates = lattice.ending_at[pos];
    weights.clear();
    double hi = kZero;
    for (int l : candidates) hi = std::max(hi, through[l]);
    // Weights out of range (an alpha too large for doubles): the best path.
    if (!std::isfinite(hi)) return Encode(normalized);
    for (int l : candidates) weights.push_back(std::exp(through[l] - hi));
    std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
    const size_t chosen = std::min(pick(rng), candidates.size() - 1);
    const auto& node = lattice.nodes[candidates[chosen]];
    results.emplace_back(normalized.substr(node.begin, node.length), node.id);
    pos = node.begin;
  }
  std::reverse(results.begin(), results.end());
  return results;
}

}  // namespace internal
}  // namespace sentencepiece
