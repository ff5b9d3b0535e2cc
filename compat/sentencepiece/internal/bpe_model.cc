#include "compat/sentencepiece/internal/bpe_model.h"

#include <queue>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"

namespace sentencepiece {
namespace internal {

Model::EncodeResult BpeModel::EncodeWithDropout(absl::string_view normalized,
                                                float dropout) const {
  struct Symbol {
    int prev;
    int next;
    bool frozen;  // a user-defined piece
    absl::string_view piece;
  };
  struct Pair {
    int left;
    int right;
    float score;
    size_t size;  // joined length; stale once either side has changed
  };
  std::vector<Symbol> symbols;
  symbols.reserve(normalized.size());
  for (absl::string_view rest = normalized; !rest.empty();) {
    bool frozen;
    const int len = matcher_->PrefixMatch(rest, &frozen);
    const int index = static_cast<int>(symbols.size());
    symbols.push_back({index - 1,
                       rest.size() > static_cast<size_t>(len) ? index + 1 : -1,
                       frozen, rest.substr(0, len)});
    rest.remove_prefix(len);
  }
  EncodeResult results;
  if (symbols.empty()) return results;

  std::vector<Pair> pairs;
  // Highest score first, then leftmost.
  auto worse = [&pairs](int a, int b) {
    const Pair& x = pairs[a];
    const Pair& y = pairs[b];
    return x.score < y.score || (x.score == y.score && x.left > y.left);
  };
  std::priority_queue<int, std::vector<int>, decltype(worse)> agenda(worse);
  // Merges into unused pieces are kept so they can be undone at the end.
  absl::flat_hash_map<absl::string_view,
                      std::pair<absl::string_view, absl::string_view>>
      unmerge;
  auto maybe_add = [&](int left, int right) {
    if (left < 0 || right < 0 || symbols[left].frozen ||
        symbols[right].frozen) {
      return;
    }
    const absl::string_view joined(
        symbols[left].piece.data(),
        symbols[left].piece.size() + symbols[right].piece.size());
    const int id = FindPiece(joined);
    if (id < 0) return;
    pairs.push_back({left, right, scores_[id], joined.size()});
    agenda.push(static_cast<int>(pairs.size()) - 1);
    if (IsUnused(id))
      unmerge[joined] = {symbols[left].piece, symbols[right].piece};
  };
  for (size_t i = 1; i < symbols.size(); ++i) maybe_add(i - 1, i);

  std::uniform_real_distribution<float> coin(0.0f, 1.0f);
  std::mt19937* rng =
      dropout > 0.0f && dropout < 1.0f ? &RandomGenerator() : nullptr;
  while (!agenda.empty()) {
    const Pair top = pairs[agenda.top()];
    agenda.pop();
    Symbol& left = symbols[top.left];
    Symbol& right = symbols[top.right];
    if (left.piece.empty() || right.piece.empty() ||
        left.piece.size() + right.piece.size() != top.size) {
      continue;
    }
    if (dropout >= 1.0f || (rng != nullptr && coin(*rng) < dropout)) continue;
    left.piece = absl::string_view(left.piece.data(), top.size);
    left.next = right.next;
    if (right.next >= 0) symbols[right.next].prev = top.left;
    right.piece = absl::string_view();
    maybe_add(left.prev, top.left);
    maybe_add(top.left, left.next);
  }

  // An unused piece is split back into the pieces it was merged from.
  auto emit = [&](auto&& self, absl::string_view piece) -> void {
    const int id = FindPiece(piece);
    if (id >= 0 && IsUnused(id)) {
      if (auto it = unmerge.find(piece); it != unmerge.end()) {
        // The map holds the halves of one occurrence of this text, maybe
        // another one: cut this occurrence at the same place, so that the
        // halves stay views of where it is (offsets come from them).
        const size_t cut = it->second.first.size();
        self(self, piece.substr(0, cut));
        self(self, piece.substr(cut));
        return;
      }
    }
    results.emplace_back(piece, PieceToId(piece));
  };
  for (int i = 0; i >= 0; i = symbols[i].next) emit(emit, symbols[i].piece);
  return results;
}

}  // namespace internal
}  // namespace sentencepiece
