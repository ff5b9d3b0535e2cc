/*
 * Keeps the candidate nodes of a key in two sets of linked lists, by the byte where a node begins
 * (bnext) and by the byte where it ends (enext), so edits have to keep both in step. SetKey must
 * come before Insert. UpdateKey either trims and extends the lists through ShrinkKey and AddSuffix
 * or starts over. Path costs and prev links are only cleared or read here; DebugString follows
 * prev to print paths.
 */
#include "i18n/cjk/ja/i18n_kenro/converter/lattice.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "absl/log/check.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "i18n/cjk/ja/i18n_kenro/base/util.h"

namespace i18n_kenro {
namespace {

struct DebugDisplayNode {
  absl::Mutex mutex;
  size_t begin_pos ABSL_GUARDED_BY(mutex) = 0;
  size_t end_pos ABSL_GUARDED_BY(mutex) = 0;
  std::string value ABSL_GUARDED_BY(mutex);
};

DebugDisplayNode& DisplayNode() {
  static DebugDisplayNode* node = new DebugDisplayNode;
  return *node;
}

// The connection cost is worked back from the totals: a node of cost 1500 and wcost 400 after one
// of cost 900 shows con:200. Without a predecessor, 0 is subtracted.
std::string GetDebugStringForNode(const Node* node, const Node* prev) {
  CHECK(node != nullptr) << "node";
  const int prev_cost = prev == nullptr ? 0 : prev->cost;
  return absl::StrCat("[con:", node->cost - prev_cost - node->wcost, "]", "[lid:", node->lid,
                      "]", "\"", node->value, "\"", "[wcost:", node->wcost, "]",
                      "[cost:", node->cost, "]", "[rid:", node->rid, "]");
}

std::string GetDebugStringForPath(const Node* end_node) {
  CHECK(end_node != nullptr) << "end_node";
  std::vector<const Node*> path;
  for (const Node* n = end_node; n != nullptr; n = n->prev) path.push_back(n);
  std::string out;
  const Node* before = nullptr;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    absl::StrAppend(&out, GetDebugStringForNode(*it, before));
    before = *it;
  }
  return out;
}

}  // namespace

Node* Lattice::NewBosNode() {
  Node* node = NewNode();
  node->value = "BOS";
  node->node_type = Node::BOS_NODE;
  return node;
}

Node* Lattice::NewEosNode(size_t pos) {
  Node* node = NewNode();
  node->begin_pos = node->end_pos = static_cast<uint16_t>(pos);
  node->value = "EOS";
  node->node_type = Node::EOS_NODE;
  return node;
}

void Lattice::SetKey(absl::string_view key) {
  CHECK_LE(key.size(), kMaxKeyLength);
  Clear();
  key_ = std::string(key);
  const size_t size = key.size() + 4;
  begin_nodes_.assign(size, nullptr);
  end_nodes_.assign(size, nullptr);
  cache_info_.assign(size, 0);
  end_nodes_[0] = NewBosNode();
  begin_nodes_[key.size()] = NewEosNode(key.size());
}

void Lattice::Clear() {
  key_.clear();
  begin_nodes_.clear();
  end_nodes_.clear();
  cache_info_.clear();
  node_allocator_.Free();
  history_end_pos_ = 0;
}

// Insert a node once only: the loop follows bnext to the end of the chain, and a node already in
// the lattice would lead it into the existing list.
void Lattice::Insert(size_t pos, Node* list) {
  DCHECK_LE(pos, key_.size());
  Node* last = nullptr;
  for (Node* node = list; node != nullptr; node = node->bnext) {
    const size_t end_pos = std::min(key_.size(), pos + node->key.size());
    node->begin_pos = static_cast<uint16_t>(pos);
    node->end_pos = static_cast<uint16_t>(end_pos);
    node->cost = 0;
    node->prev = nullptr;
    node->next = nullptr;
    node->enext = end_nodes_[end_pos];
    end_nodes_[end_pos] = node;
    last = node;
  }
  if (last == nullptr) return;
  last->bnext = begin_nodes_[pos];
  begin_nodes_[pos] = list;
}

void Lattice::UpdateKey(absl::string_view new_key) {
  std::vector<std::string> old_chars, new_chars;
  Util::SplitStringToUtf8Chars(key_, &old_chars);
  Util::SplitStringToUtf8Chars(new_key, &new_chars);
  size_t common = 0;
  for (size_t i = 0; i < old_chars.size() && i < new_chars.size(); ++i) {
    // Whole characters are compared because different ones can share leading bytes: う and か have
    // the first two of three in common, and cutting there would split a character.
    if (old_chars[i] != new_chars[i]) break;
    common += old_chars[i].size();
  }
  // With 6 bytes in common, a 9-byte key is edited in place (6 > 4) but a 12-byte key is not (6 >
  // 6 fails). An empty old key takes SetKey. Edits leave dropped nodes in the pool, so its limit
  // also forces a fresh start.
  if (common > (key_.size() >> 1) &&
      node_allocator_.node_count() <= node_allocator_.max_nodes_size()) {
    ShrinkKey(common);
    AddSuffix(new_key.substr(common));
    return;
  }
  SetKey(new_key);
}

void Lattice::ShrinkKey(size_t new_len) {
  const size_t old_len = key_.size();
  CHECK(new_len <= old_len) << "new_len <= old_len";
  if (new_len == old_len) return;

  for (size_t pos = 0; pos < new_len; ++pos) {
    // link points at the pointer that leads to the current node, so the head is removed like any
    // other node; after a removal it stays put to test the node that moved up.
    Node** link = &begin_nodes_[pos];
    while (*link != nullptr) {
      if ((*link)->end_pos > new_len) {
        *link = (*link)->bnext;
      } else {
        link = &(*link)->bnext;
      }
    }
  }
  for (size_t pos = new_len; pos <= old_len; ++pos) begin_nodes_[pos] = nullptr;
  // Starts one later than for begin_nodes_: nodes ending exactly at the new end still fit.
  for (size_t pos = new_len + 1; pos <= old_len; ++pos) end_nodes_[pos] = nullptr;
  begin_nodes_[new_len] = NewEosNode(new_len);
  for (size_t pos = 0; pos < new_len; ++pos) {
    // A value may not reach past the new end: 7 at position 2 becomes 4 when the key shrinks to 6.
    cache_info_[pos] = std::min(cache_info_[pos], new_len - pos);
  }
  std::fill(cache_info_.begin() + new_len, cache_info_.end(), 0);
  key_.resize(new_len);
}

void Lattice::AddSuffix(absl::string_view suffix) {
  if (suffix.empty()) return;
  const size_t old_len = key_.size();
  const size_t new_len = old_len + suffix.size();
  CHECK_LE(new_len, kMaxKeyLength);
  begin_nodes_.resize(new_len + 4);
  end_nodes_.resize(new_len + 4);
  cache_info_.resize(new_len + 4);
  // This drops the old EOS, which began at old_len. The nodes ending there are kept, so that nodes
  // over the suffix can follow them.
  std::fill(begin_nodes_.begin() + old_len, begin_nodes_.end(), nullptr);
  std::fill(end_nodes_.begin() + old_len + 1, end_nodes_.end(), nullptr);
  std::fill(cache_info_.begin() + old_len, cache_info_.end(), 0);
  end_nodes_[0] = NewBosNode();
  begin_nodes_[new_len] = NewEosNode(new_len);
  key_.append(suffix.data(), suffix.size());
}

// kept is the last node that stayed. For A, B, C, D with B and D staying, the head moves to B, and
// B is relinked to D. The link is a parameter so that both kinds of list follow one rule.
void Lattice::ResetList(Node** head, Node* Node::*link, const char* check) {
  Node* kept = nullptr;
  for (Node* node = *head; node != nullptr;) {
    Node* next = node->*link;
    if (node->node_type == Node::BOS_NODE || node->node_type == Node::EOS_NODE) {
      kept = node;
    } else if (node->flags & Node::KEEP_ON_RESET) {
      node->wcost = node->base_wcost;
      kept = node;
    } else if (kept == nullptr) {
      *head = next;
    } else {
      CHECK(kept->*link == node) << check;
      kept->*link = next;
    }
    node = next;
  }
}

void Lattice::ResetNodeCost() {
  for (size_t pos = 0; pos <= key_.size() && pos < begin_nodes_.size(); ++pos) {
    ResetList(&begin_nodes_[pos], &Node::bnext, "prev->bnext == node");
    ResetList(&end_nodes_[pos], &Node::enext, "prev->enext == node");
  }
}

void Lattice::SetDebugDisplayNode(size_t begin_pos, size_t end_pos, absl::string_view value) {
  DebugDisplayNode& node = DisplayNode();
  absl::MutexLock lock(&node.mutex);
  node.begin_pos = begin_pos;
  node.end_pos = end_pos;
  node.value = std::string(value);
}

void Lattice::ResetDebugDisplayNode() { SetDebugDisplayNode(0, 0, ""); }

std::string Lattice::DebugString() const {
  if (begin_nodes_.empty()) return "";
  std::string out = absl::StrCat("Best path: ", GetDebugStringForPath(eos_nodes()), "\n");

  // Copied out so that the lock is not held while paths are walked and printed.
  size_t begin_pos, end_pos;
  std::string value;
  {
    DebugDisplayNode& display = DisplayNode();
    absl::MutexLock lock(&display.mutex);
    begin_pos = display.begin_pos;
    end_pos = display.end_pos;
    value = display.value;
  }
  if (value.empty()) return out;

  const auto passes_display_node = [&](const Node* node) {
    for (; node != nullptr; node = node->prev) {
      if (node->begin_pos == begin_pos && node->end_pos == end_pos && node->value == value) {
        return true;
      }
    }
    return false;
  };
  // Walks the best path back from EOS as far as the end of the node of interest. At each step the
  // candidates are the nodes ending where the path's node begins, and those whose own prev chain
  // runs through the node of interest are reported.
  for (const Node* node = eos_nodes(); node != nullptr && node->begin_pos >= end_pos;
       node = node->prev) {
    for (const Node* left = end_nodes_[node->begin_pos]; left != nullptr; left = left->enext) {
      // A node without a predecessor defeated nothing.
      if (node->prev == nullptr || !passes_display_node(left)) continue;
      absl::StrAppend(&out, "The path ", GetDebugStringForPath(left),
                      " ( + connection cost + wcost: ", node->wcost, ")\n", "was defeated",
                      " by the path ", GetDebugStringForPath(node->prev),
                      " connecting to the node ", GetDebugStringForNode(node, node->prev), "\n");
    }
  }
  return out;
}

}  // namespace i18n_kenro
