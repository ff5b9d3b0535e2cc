/*
 * Builds a trie from scored token sequences and reports each new edge to a delegate. An update
 * checks the capacity, settles the first node number that may change, tells the delegate to reset
 * from there, adds the sequences and finally reports where each one ends. A node's number is its
 * index in nodes_, with the root at 0, and a parent's number is always below its child's. The
 * leaves remembered from one update steer the pruning at the next.
 */
#include "i18n/input/engine/hmm/internal/decoder/input/bulk_input_lattice_builder.h"

#include <algorithm>

#include "absl/log/log.h"

namespace i18n_input::engine::hmm {

BulkInputLatticeBuilder::BulkInputLatticeBuilder(BulkInputLatticeBuilderDelegate* delegate,
                                                 bool prune, bool confident)
    : delegate_(delegate), prune_(prune), confident_(confident) {
  Reset();
}

void BulkInputLatticeBuilder::Reset() {
  nodes_.clear();
  nodes_.emplace_back();
  leaves_.clear();
}

bool BulkInputLatticeBuilder::FitsCapacity(const std::vector<ScoredTokenSequence>& sequences,
                                           int capacity) {
  size_t tokens = 0;
  for (const ScoredTokenSequence& s : sequences) tokens += s.tokens.size();
  // The sign is tested first because a capacity of -1 cast to size_t would become a huge limit.
  // Shared prefixes are counted in full: {"ab", "c"} and {"ab", "d"} need a capacity of 4 though
  // they add only three nodes.
  if (capacity >= 0 && tokens <= static_cast<size_t>(capacity)) return true;
  LOG(ERROR) << "Failed to append bulk input due to lattice capacity "
             << "limitation.";
  return false;
}

bool BulkInputLatticeBuilder::Update(const std::vector<ScoredTokenSequence>& sequences,
                                     InputType type, int capacity) {
  if (!FitsCapacity(sequences, capacity)) return false;
  const int changed_from = prune_ ? PruneLeafNodes() : std::max(static_cast<int>(nodes_.size()), 1);
  // The reset comes before any edge is added, because new nodes reuse the numbers from
  // changed_from upward.
  delegate_->OnBulkInputResetFrom(changed_from);
  std::vector<BulkInputLatticeBuilderDelegate::LeafNodeInfo> leaves;
  leaves.reserve(sequences.size());
  for (const ScoredTokenSequence& s : sequences) {
    const int node = AddScoredTokenSequence(s, type, confident_);
    leaves.push_back({node, s.score, s.second_score, confident_});
    leaves_.push_back(node);
  }
  delegate_->OnBulkInputUpdateFinished(leaves, changed_from);
  return true;
}

int BulkInputLatticeBuilder::AddScoredTokenSequence(const ScoredTokenSequence& sequence,
                                                    InputType type, bool confident) {
  // An empty sequence adds no edge and ends at the root, node 0.
  int node = 0;
  for (const InputToken& token : sequence.tokens) {
    node = FindOrAddChild(token, type, confident, node);
  }
  return node;
}

int BulkInputLatticeBuilder::FindOrAddChild(const InputToken& token, InputType type, bool confident,
                                            int parent) {
  for (int32_t child : nodes_[parent].children) {
    const ScoredTokenNode& c = nodes_[child];
    if (c.token.text == token.text && c.token.language == token.language &&
        c.confident == confident) {
      return child;
    }
  }
  const int index = static_cast<int>(nodes_.size());
  delegate_->OnBulkInputEdgeAdded(token, type, confident, parent, index);
  nodes_[parent].children.push_back(index);
  nodes_.push_back(ScoredTokenNode{token, {}, parent, confident});
  return index;
}

int BulkInputLatticeBuilder::PruneLeafNodes() {
  // Leaves were stored in sequence order; the scan below takes them from the back and needs the
  // largest number there.
  std::sort(leaves_.begin(), leaves_.end());
  const int n = static_cast<int>(nodes_.size());
  int kept = n;
  if (n >= 2) {
    for (int i = n - 1; i >= 1; --i) {
      // Every entry for this node is consumed (two sequences may end at one
      // node); a node the last update did not end at goes only when it has
      // no children.
      bool is_leaf = false;
      while (!leaves_.empty() && leaves_.back() >= i) {
        is_leaf = is_leaf || leaves_.back() == i;
        leaves_.pop_back();
      }
      // After the header's example, nodes 3 and 2 go as leaves, and node 1 stops the scan because
      // it still lists both as children. So kept is 2, "ab" survives, and the next new node is
      // number 2 again.
      if (!is_leaf && !nodes_[i].children.empty()) break;
      kept = i;
    }
    // Removed nodes are the newest, so each is the last child of its parent.
    for (int i = n - 1; i >= kept; --i) nodes_[nodes_[i].parent].children.pop_back();
    nodes_.resize(kept);
  }
  leaves_.clear();
  return std::max(kept, 1);
}

}  // namespace i18n_input::engine::hmm
