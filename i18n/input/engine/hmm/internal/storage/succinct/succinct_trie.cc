/*
 * Answers string and id queries on a trie stored as LOUDS bits, where an edge carries one byte or
 * a link to a label kept in a nested trie or a tail buffer. Map installs the trie; the queries
 * read it and keep their progress in the caller's Agent. String searches go down the top trie
 * through FindChild or Step, which hand linked labels to walks that climb the nested tries. Id
 * searches rebuild text by climbing from a node. Searches spread over several calls resume from
 * the Agent's status_ and cursors, so an Agent carries one such walk at a time.
 */
#include "i18n/input/engine/hmm/internal/storage/succinct/succinct_trie.h"

#include <algorithm>

#include "absl/base/internal/endian.h"
#include "i18n/succinct/louds.h"

namespace i18n_input::engine::succinct {
namespace {

struct CacheEntry {
  uint32_t parent;
  uint32_t child;
  uint32_t link;  // base | extra << 8
  uint32_t extra() const { return link >> 8; }
  uint8_t label() const { return static_cast<uint8_t>(link & 0xFF); }
};

// An entry is three little-endian 32-bit words, 12 bytes in all. There is no bounds check here, so
// id has to come from CacheId.
CacheEntry CacheAt(const TrieLevel& t, size_t id) {
  const uint8_t* p = t.cache.data + id * 12;
  return {absl::little_endian::Load32(p), absl::little_endian::Load32(p + 4),
          absl::little_endian::Load32(p + 8)};
}

// The cache holds a power of two entries; the mask keeps any index inside.
size_t CacheId(const TrieLevel& t, size_t node_id, uint8_t label) {
  // The label is mixed in because the top trie looks up a child by parent and byte. With 256
  // entries, node 5 and label 97 give 5 ^ 160 ^ 97 = 196.
  return (node_id ^ (node_id << 5) ^ label) & (t.cache.count - 1);
}
// Nested tries are climbed from child to parent, so the child's id alone picks the slot.
size_t CacheId(const TrieLevel& t, size_t node_id) { return node_id & (t.cache.count - 1); }

// Extras are stored for linked nodes only, so they are indexed by the node's rank among the set
// link bits. A base byte of 0x34 with an extra of 0x12 makes the link 0x1234.
size_t Link(const TrieLevel& t, size_t node_id, size_t link_id) {
  return t.bases.data[node_id] | (size_t{t.Extra(link_id)} * 256);
}
size_t Link(const TrieLevel& t, size_t node_id) {
  return Link(t, node_id, t.links.rank1(node_id));
}
// UINT32_MAX marks a sibling list in which no link was met yet, and only then is a rank computed.
// Siblings have consecutive ids, so the next linked sibling has the next link id. The caller must
// visit siblings in order and call this once per linked one.
size_t NextLinkId(const TrieLevel& t, size_t link_id, size_t node_id) {
  return link_id == UINT32_MAX ? t.links.rank1(node_id) : link_id + 1;
}
size_t Parent(const TrieLevel& t, size_t node_id) {
  return i18n_succinct::louds::Parent(t.louds.bits(), node_id);
}

// Without end bits, labels in the tail are closed by a NUL byte; with them, a set bit marks a
// label's last byte, which lets labels contain NUL.
bool TextTail(const TrieLevel& t) { return t.tail_ends.size() == 0; }

}  // namespace

// The walks over one trie of the image; a link leads into the next trie,
// whose keys are stored reversed, or into the tail.
struct TrieWalk {
  static uint8_t QueryByte(const Agent& a) { return static_cast<uint8_t>(a.query_[a.query_pos_]); }
  // A label byte matches its query byte or the wildcard.
  static bool Matches(const Agent& a, uint8_t label) {
    // The wildcard counts on the query's side only: with '*' as wildcard, query byte '*' matches
    // label 'a', but query byte 'a' does not match label '*'. A negative wildcard_ switches it
    // off.
    const uint8_t q = QueryByte(a);
    return label == q || (a.wildcard_ >= 0 && q == static_cast<uint8_t>(a.wildcard_));
  }

  // Tail: the label at `offset` matches the query from its position on.
  static bool TailMatch(const TrieLevel& t, Agent& a, size_t offset) {
    // The first query byte is read before any length check, so the caller must have at least one
    // byte left.
    const uint8_t* buf = t.tail.data;
    do {
      if (!Matches(a, buf[offset])) return false;
      ++a.query_pos_;
      if (TextTail(t) ? buf[offset + 1] == '\0' : t.tail_ends[offset]) return true;
      ++offset;
    } while (a.query_pos_ < a.query_.size());
    // The query ran out inside the label. query_pos_ now equals the query's size, which is how
    // callers tell this from a mismatch, where it stays short of the end.
    return false;
  }
  // As TailMatch, but a query ending inside the label matches, and the
  // label goes to the key buffer.
  static bool TailPrefixMatch(const TrieLevel& t, Agent& a, size_t offset) {
    const uint8_t* buf = t.tail.data;
    do {
      if (buf[offset] != QueryByte(a)) return false;
      a.key_buf_.push_back(static_cast<char>(buf[offset]));
      ++a.query_pos_;
      if (TextTail(t) ? buf[offset + 1] == '\0' : t.tail_ends[offset]) return true;
      ++offset;
    } while (a.query_pos_ < a.query_.size());
    // offset already points past the last matched byte, so only the rest is appended: for label
    // "ation" and remaining query "at", the loop pushes "at" and this adds "ion".
    TailRestore(t, a, offset);
    return true;
  }
  static void TailRestore(const TrieLevel& t, Agent& a, size_t offset) {
    const uint8_t* buf = t.tail.data;
    if (TextTail(t)) {
      for (; buf[offset] != '\0'; ++offset) a.key_buf_.push_back(static_cast<char>(buf[offset]));
    } else {
      // The end bit belongs to the byte just pushed, hence the test after the push and the
      // increment after the test. At least one byte is copied.
      do {
        a.key_buf_.push_back(static_cast<char>(buf[offset]));
      } while (!t.tail_ends[offset++]);
    }
  }

  // The link's meaning depends on the level: a node id if there is a next trie, otherwise an
  // offset into the tail.
  static bool Match(const TrieLevel& t, Agent& a, size_t link) {
    return t.next != nullptr ? MatchUp(*t.next, a, link) : TailMatch(t, a, link);
  }
  static bool PrefixMatch(const TrieLevel& t, Agent& a, size_t link) {
    return t.next != nullptr ? PrefixMatchUp(*t.next, a, link) : TailPrefixMatch(t, a, link);
  }
  static void Restore(const TrieLevel& t, Agent& a, size_t link) {
    if (t.next != nullptr) {
      RestoreUp(*t.next, a, link);
    } else {
      TailRestore(t, a, link);
    }
  }

  // In a next trie: the label from `node_id` up to the root.
  static bool MatchUp(const TrieLevel& t, Agent& a, size_t node_id) {
    // Reversed storage makes the climb read the label forwards: "ing" is stored as the path g, n,
    // i, and climbing from its last node yields i, n, g. The cache supplies label and parent in
    // one read; on a miss they come from the link bits, the bases and LOUDS.
    for (;;) {
      const CacheEntry c = CacheAt(t, CacheId(t, node_id));
      if (node_id == c.child) {
        if (c.extra() != kNoExtra) {
          if (!Match(t, a, c.link)) return false;
        } else if (Matches(a, c.label())) {
          ++a.query_pos_;
        } else {
          return false;
        }
        node_id = c.parent;
        if (node_id == 0) return true;
      } else {
        if (t.links[node_id]) {
          if (!Match(t, a, Link(t, node_id))) return false;
        } else if (Matches(a, t.bases.data[node_id])) {
          ++a.query_pos_;
        } else {
          return false;
        }
        // Ids run breadth-first, so the root's children are 1 to num_l1_nodes. Reaching one of
        // them ends the label without computing a parent.
        if (node_id <= t.num_l1_nodes) return true;
        node_id = Parent(t, node_id);
      }
      // More of the label remains above. Stopping here also keeps the next round from reading past
      // the query's end.
      if (a.query_pos_ >= a.query_.size()) return false;
    }
  }
  static bool PrefixMatchUp(const TrieLevel& t, Agent& a, size_t node_id) {
    for (;;) {
      const CacheEntry c = CacheAt(t, CacheId(t, node_id));
      if (node_id == c.child) {
        if (c.extra() != kNoExtra) {
          if (!PrefixMatch(t, a, c.link)) return false;
        } else if (c.label() == QueryByte(a)) {
          a.key_buf_.push_back(static_cast<char>(c.label()));
          ++a.query_pos_;
        } else {
          return false;
        }
        node_id = c.parent;
        if (node_id == 0) return true;
      } else {
        if (t.links[node_id]) {
          if (!PrefixMatch(t, a, Link(t, node_id))) return false;
        } else if (t.bases.data[node_id] == QueryByte(a)) {
          a.key_buf_.push_back(static_cast<char>(t.bases.data[node_id]));
          ++a.query_pos_;
        } else {
          return false;
        }
        if (node_id <= t.num_l1_nodes) return true;
        node_id = Parent(t, node_id);
      }
      // node_id has already moved to the parent, whose label is still unread, so restoring from it
      // completes the key without repeating a byte.
      if (a.query_pos_ >= a.query_.size()) {
        RestoreUp(t, a, node_id);
        return true;
      }
    }
  }
  // Appends the label from this node up to the root and never looks at the query, so it also
  // serves when the query is used up.
  static void RestoreUp(const TrieLevel& t, Agent& a, size_t node_id) {
    for (;;) {
      const CacheEntry c = CacheAt(t, CacheId(t, node_id));
      if (node_id == c.child) {
        if (c.extra() != kNoExtra) {
          Restore(t, a, c.link);
        } else {
          a.key_buf_.push_back(static_cast<char>(c.label()));
        }
        node_id = c.parent;
        if (node_id == 0) return;
        continue;
      }
      if (t.links[node_id]) {
        Restore(t, a, Link(t, node_id));
      } else {
        a.key_buf_.push_back(static_cast<char>(t.bases.data[node_id]));
      }
      if (node_id <= t.num_l1_nodes) return;
      node_id = Parent(t, node_id);
    }
  }

  // In the top trie: one edge down from the agent's node along the query.
  static bool FindChild(const TrieLevel& t, Agent& a, bool prefix) {
    // A hit compares the parent only. With at least 256 slots, different labels under one parent
    // fall into different slots, so the slot itself stands for the label.
    const CacheEntry c = CacheAt(t, CacheId(t, a.node_id_, QueryByte(a)));
    if (a.node_id_ == c.parent) {
      if (c.extra() != kNoExtra) {
        if (!(prefix ? PrefixMatch(t, a, c.link) : Match(t, a, c.link))) return false;
      } else {
        if (prefix) a.key_buf_.push_back(static_cast<char>(c.label()));
        ++a.query_pos_;
      }
      a.node_id_ = c.child;
      return true;
    }
    // The children of node n are the 1 bits after the zero numbered n, counting from 0. A child's
    // id is the number of 1 bits before its own: if the bits start 1 0 1 1 1 0, the root's zero is
    // at 1 and its first child at 2, with id 2 - 0 - 1 = 1.
    size_t louds_pos = t.louds.select0(a.node_id_);
    if (!t.louds[++louds_pos]) return false;
    a.node_id_ = louds_pos - a.node_id_ - 1;
    size_t link_id = UINT32_MAX;
    do {
      if (t.links[a.node_id_]) {
        link_id = NextLinkId(t, link_id, a.node_id_);
        const size_t before = a.query_pos_;
        const size_t link = Link(t, a.node_id_, link_id);
        if (prefix ? PrefixMatch(t, a, link) : Match(t, a, link)) return true;
        // Siblings differ in their first byte, so once this label has taken a byte no other child
        // can match. The agent is left mid-edge, and callers give up the search on false.
        if (a.query_pos_ != before) return false;
      } else if (t.bases.data[a.node_id_] == QueryByte(a)) {
        if (prefix) a.key_buf_.push_back(static_cast<char>(t.bases.data[a.node_id_]));
        ++a.query_pos_;
        return true;
      }
      ++a.node_id_;
    } while (t.louds[++louds_pos]);
    return false;
  }

  // FindChild for the incremental walks: a wildcard byte matches any label
  // byte, and a query ending inside a multi-byte label leaves that node
  // pending, so that the next step tries only it.
  static bool Step(const TrieLevel& t, Agent& a) {
    // Matches a multi-byte label; false and pending when it consumed part
    // of the query.
    auto match_label = [&](size_t child, size_t link) {
      const size_t before = a.query_pos_;
      if (Match(t, a, link)) {
        a.node_id_ = child;
        a.pending_link_ = Agent::kNoNode;
        return true;
      }
      // An unmoved position means that the first byte already differed, so the child is no
      // candidate for a later step.
      a.pending_link_ = a.query_pos_ != before ? static_cast<uint32_t>(child) : Agent::kNoNode;
      return false;
    };
    const CacheEntry c = CacheAt(t, CacheId(t, a.node_id_, QueryByte(a)));
    if (a.node_id_ == c.parent) {
      if (c.extra() != kNoExtra) return match_label(c.child, c.link);
      ++a.query_pos_;
      a.node_id_ = c.child;
      a.pending_link_ = Agent::kNoNode;
      return true;
    }
    // A restored position may name a node without a multi-byte label.
    if (a.pending_link_ != Agent::kNoNode && !t.links[a.pending_link_]) {
      a.pending_link_ = Agent::kNoNode;
    }
    // The sibling scan is skipped because earlier input already settled on this child. Its label
    // is matched again from the first byte, as the callers put query_pos_ back to the start of the
    // edge.
    if (a.pending_link_ != Agent::kNoNode) {
      const size_t pending = a.pending_link_;
      if (match_label(pending, Link(t, pending))) return true;
      // Kept only while the query ends inside its label.
      if (a.query_pos_ != a.query_.size()) a.pending_link_ = Agent::kNoNode;
      return false;
    }
    // The scan keeps the child in a local, so node_id_ still names the parent if nothing matches.
    size_t louds_pos = t.louds.select0(a.node_id_);
    if (!t.louds[++louds_pos]) return false;
    size_t child = louds_pos - a.node_id_ - 1;
    size_t link_id = UINT32_MAX;
    do {
      if (t.links[child]) {
        link_id = NextLinkId(t, link_id, child);
        const size_t before = a.query_pos_;
        if (match_label(child, Link(t, child, link_id))) return true;
        if (a.query_pos_ != before) return false;
      } else if (Matches(a, t.bases.data[child])) {
        ++a.query_pos_;
        a.node_id_ = child;
        a.pending_link_ = Agent::kNoNode;
        return true;
      }
      ++child;
    } while (t.louds[++louds_pos]);
    return false;
  }
};

// Returns the number of bytes read, or 0 if the image is rejected; in that case top_ keeps what it
// held before.
size_t SuccinctTrie::Map(const uint8_t* data, size_t size) {
  TrieLevel top;
  size_t size_read = 0;
  if (!ReadTrieImage(data, size, &top, &size_read).ok()) return 0;
  top_ = std::move(top);
  return size_read;
}

// An empty query takes no step and is found only if the root is terminal. The key id is the node's
// rank among the terminal nodes.
bool SuccinctTrie::lookup(Agent& agent) const {
  if (!mapped()) return false;
  agent.node_id_ = 0;
  agent.query_pos_ = 0;
  while (agent.query_pos_ < agent.query_.size()) {
    if (!TrieWalk::FindChild(top_, agent, /*prefix=*/false)) return false;
  }
  if (!top_.terminals[agent.node_id_]) return false;
  agent.key_ = agent.query_;
  agent.key_id_ = top_.terminals.rank1(agent.node_id_);
  return true;
}

// query_id_ is a key id here. select1 on the terminal bits undoes the rank1 by which lookup made
// the id.
bool SuccinctTrie::reverse_lookup(Agent& agent) const {
  if (agent.query_id_ >= num_keys()) return false;
  agent.key_buf_.clear();
  KeyOf(agent, top_.terminals.select1(agent.query_id_));
  agent.set_key(agent.query_id_);
  return true;
}

// Collects the key from its end and then reverses the whole buffer, so the buffer must be empty on
// entry. The root yields an empty key.
void SuccinctTrie::KeyOf(Agent& agent, size_t node_id) const {
  std::string& buf = agent.key_buf_;
  while (node_id != 0) {
    if (top_.links[node_id]) {
      const size_t start = buf.size();
      TrieWalk::Restore(top_, agent, Link(top_, node_id));
      // Restore writes a linked label forwards, so it is turned around first to survive the final
      // reversal. For "sing" with edges "s" and "ing", the buffer goes "ing", "gni", "gnis",
      // "sing".
      std::reverse(buf.begin() + static_cast<std::ptrdiff_t>(start), buf.end());
    } else {
      buf.push_back(static_cast<char>(top_.bases.data[node_id]));
    }
    if (node_id <= top_.num_l1_nodes) break;
    node_id = Parent(top_, node_id);
  }
  std::reverse(buf.begin(), buf.end());
}

// Appends the label of the edge into the node, in reading order. The root has no such edge and
// adds nothing.
void SuccinctTrie::EdgeOf(Agent& agent, size_t node_id) const {
  if (node_id == 0) return;
  if (top_.links[node_id]) {
    TrieWalk::Restore(top_, agent, Link(top_, node_id));
  } else {
    agent.key_buf_.push_back(static_cast<char>(top_.bases.data[node_id]));
  }
}

// Returns one key per call, depth-first, so a key comes before its extensions. history_ holds one
// entry per level, starting with the node where the query ended, and history_pos_ is the index of
// the level to try next.
bool SuccinctTrie::predictive_search(Agent& agent) const {
  using History = Agent::History;
  if (!mapped() || agent.status_ == Agent::kPredictionEnded) return false;
  std::vector<History>& history = agent.history_;
  if (agent.status_ != Agent::kPredicting) {
    if (agent.status_ == Agent::kRestored) {
      // From a saved position: the query before it is taken as matched.
      if (agent.query_pos_ > agent.query_.size() || agent.node_id_ >= num_nodes()) {
        agent.status_ = Agent::kPredictionEnded;
        return false;
      }
      agent.key_buf_.assign(agent.query_.substr(0, agent.query_pos_));
    } else {
      agent.key_buf_.clear();
      agent.node_id_ = 0;
      agent.query_pos_ = 0;
    }
    history.clear();
    while (agent.query_pos_ < agent.query_.size()) {
      if (!TrieWalk::FindChild(top_, agent, /*prefix=*/true)) {
        agent.status_ = Agent::kPredictionEnded;
        return false;
      }
    }
    agent.status_ = Agent::kPredicting;
    History first;
    first.node_id = static_cast<uint32_t>(agent.node_id_);
    // Taken from the buffer and not from query_pos_, since the query may end inside a label: query
    // "ca" on an edge "cart" leaves "cart" in the buffer and a length of 4.
    first.key_pos = static_cast<uint32_t>(agent.key_buf_.size());
    history.push_back(first);
    agent.history_pos_ = 1;
    if (top_.terminals[agent.node_id_]) {
      agent.set_key(top_.terminals.rank1(agent.node_id_));
      return true;
    }
  }
  for (;;) {
    // The node last reached has no level for its children yet. The new entry starts at its first
    // child; its louds_pos may turn out to be the closing zero if there is none.
    if (agent.history_pos_ == history.size()) {
      const History& current = history.back();
      History next;
      next.louds_pos = static_cast<uint32_t>(top_.louds.select0(current.node_id) + 1);
      next.node_id = next.louds_pos - current.node_id - 1;
      history.push_back(next);
    }
    History& next = history[agent.history_pos_];
    const bool has_node = top_.louds[next.louds_pos];
    // The cursor moves on before the child is visited, so after a return to this level it already
    // points to the next sibling's bit.
    ++next.louds_pos;
    if (has_node) {
      ++agent.history_pos_;
      if (top_.links[next.node_id]) {
        next.link_id = static_cast<uint32_t>(NextLinkId(top_, next.link_id, next.node_id));
        TrieWalk::Restore(top_, agent, Link(top_, next.node_id, next.link_id));
      } else {
        agent.key_buf_.push_back(static_cast<char>(top_.bases.data[next.node_id]));
      }
      next.key_pos = static_cast<uint32_t>(agent.key_buf_.size());
      if (top_.terminals[next.node_id]) {
        // Key ids of terminal siblings are consecutive as well, so a rank is needed only for the
        // first one of a level.
        next.key_id = next.key_id == UINT32_MAX
                          ? static_cast<uint32_t>(top_.terminals.rank1(next.node_id))
                          : next.key_id + 1;
        agent.set_key(next.key_id);
        return true;
      }
    } else if (agent.history_pos_ != 1) {
      // This level is used up. The entry above moves to its next sibling and the buffer shrinks to
      // the key of that sibling's parent: after "cart" under "car" it is cut back to "car", and
      // after a further step up to "ca".
      History& current = history[agent.history_pos_ - 1];
      ++current.node_id;
      agent.key_buf_.resize(history[agent.history_pos_ - 2].key_pos);
      history.pop_back();
      --agent.history_pos_;
    } else {
      agent.status_ = Agent::kPredictionEnded;
      return false;
    }
  }
}

// Returns 0 if the query is a key, 1 if it is only the start of one and 2 if nothing matches.
// While status_ stays kIncremental, a call goes on from the last position, so the query may grow
// at its end but its consumed part must stay the same.
int SuccinctTrie::incremental_lookup(Agent& agent) const {
  if (agent.status_ != Agent::kIncremental) {
    if (agent.status_ != Agent::kRestored) {
      agent.node_id_ = 0;
      agent.query_pos_ = 0;
      agent.pending_link_ = Agent::kNoNode;
    }
    agent.status_ = Agent::kIncremental;
  }
  return IncrementalLookup(agent);
}

int SuccinctTrie::IncrementalLookup(Agent& agent) const {
  // A restored position outside this trie finds nothing.
  if (num_keys() == 0 || agent.node_id_ >= num_nodes() ||
      agent.query_pos_ > agent.query_.size() ||
      (agent.pending_link_ != Agent::kNoNode && agent.pending_link_ >= num_nodes())) {
    return 2;
  }
  while (agent.query_pos_ < agent.query_.size()) {
    const size_t node_id = agent.node_id_;
    const size_t query_pos = agent.query_pos_;
    if (!TrieWalk::Step(top_, agent)) {
      // Read before the position is put back. Going back to the start of the edge lets a longer
      // query match the label whole: with edge "ing" after "s", query "sin" returns 1 with
      // query_pos_ at 1 and the child pending, and "sing" then continues from there.
      const bool at_end = agent.query_pos_ == agent.query_.size();
      agent.node_id_ = node_id;
      agent.query_pos_ = query_pos;
      return at_end ? 1 : 2;
    }
  }
  if (!top_.terminals[agent.node_id_]) return 1;
  agent.key_ = agent.query_;
  agent.key_id_ = top_.terminals.rank1(agent.node_id_);
  return 0;
}

// If the query ends in the wildcard, successive calls report the children it can stand for, one at
// a time, with 0 for a key and 1 for a mere prefix, until 2 ends the walk. Any other query gets
// one ordinary answer and then 2.
int SuccinctTrie::incremental_lookup_with_wildcard(Agent& agent) const {
  if (agent.status_ == Agent::kWildcardEnded) return 2;
  if (agent.status_ != Agent::kIncremental) {
    if (agent.status_ != Agent::kRestored) {
      agent.node_id_ = 0;
      agent.query_pos_ = 0;
      agent.pending_link_ = Agent::kNoNode;
    }
    agent.status_ = Agent::kIncremental;
    agent.sibling_cursor_ = -1;
  }
  const std::string_view query = agent.query_;
  if (num_keys() == 0) return 2;
  if (query.empty() || agent.wildcard_ < 0 ||
      static_cast<uint8_t>(query.back()) != static_cast<uint8_t>(agent.wildcard_)) {
    agent.status_ = Agent::kWildcardEnded;
    return IncrementalLookup(agent);
  }
  // In this walk history_pos_ is the candidate's LOUDS bit and sibling_cursor_ its node id. They
  // advance together, and a zero bit ends the siblings.
  if (agent.sibling_cursor_ >= 0) {
    ++agent.history_pos_;
    ++agent.sibling_cursor_;
    if (!top_.louds[agent.history_pos_]) {
      agent.status_ = Agent::kWildcardEnded;
      return 2;
    }
    return ReportCandidate(agent, static_cast<size_t>(agent.sibling_cursor_));
  }
  if (agent.node_id_ >= num_nodes() || agent.query_pos_ > query.size() ||
      (agent.pending_link_ != Agent::kNoNode && agent.pending_link_ >= num_nodes())) {
    agent.status_ = Agent::kWildcardEnded;
    return 2;
  }
  while (agent.query_pos_ < query.size()) {
    const size_t node_id = agent.node_id_;
    const size_t query_pos = agent.query_pos_;
    if (!TrieWalk::Step(top_, agent)) {
      const size_t consumed = agent.query_pos_ - query_pos;
      const bool at_end = agent.query_pos_ == query.size();
      agent.node_id_ = node_id;
      agent.query_pos_ = query_pos;
      if (!at_end) {
        agent.status_ = Agent::kWildcardEnded;
        return 2;
      }
      // The wildcard fell behind the first byte of a multi-byte label, so the label is already
      // chosen and its siblings are not reported.
      if (consumed >= 2) {
        agent.status_ = Agent::kWildcardEnded;
        return 1;
      }
      // The wildcard matched the first byte of a multi-byte label: that
      // child is the first candidate.
      const size_t first = agent.pending_link_;
      agent.history_pos_ = top_.louds.select1(first);
      agent.sibling_cursor_ = static_cast<int64_t>(first);
      return ReportCandidate(agent, first);
    }
  }
  agent.pending_link_ = Agent::kNoNode;
  // The last edge is a whole multi-byte label, so the wildcard stood for a byte inside it. This
  // one answer ends the walk.
  if (top_.links[agent.node_id_]) {
    agent.status_ = Agent::kWildcardEnded;
    if (!top_.terminals[agent.node_id_]) return 1;
    agent.key_ = query;
    agent.key_id_ = top_.terminals.rank1(agent.node_id_);
    return 0;
  }
  agent.history_pos_ = top_.louds.select1(agent.node_id_);
  agent.sibling_cursor_ = static_cast<int64_t>(agent.node_id_);
  return ReportCandidate(agent, agent.node_id_);
}

// Leaves the agent at the candidate, so that a longer query can go on from it. The sibling walk
// does not depend on node_id_ and is not disturbed.
int SuccinctTrie::ReportCandidate(Agent& agent, size_t child) const {
  const std::string_view query = agent.query_;
  if (top_.links[child]) {
    // A later, longer query goes on inside the label, the wildcard
    // matching its first byte.
    agent.node_id_ = Parent(top_, child);
    // One byte before the end, so that the wildcard is matched again as the label's first byte, in
    // the same form of position that IncrementalLookup leaves.
    agent.query_pos_ = query.size() - 1;
    agent.pending_link_ = static_cast<uint32_t>(child);
    return 1;
  }
  agent.node_id_ = child;
  agent.query_pos_ = query.size();
  agent.pending_link_ = Agent::kNoNode;
  if (!top_.terminals[child]) return 1;
  agent.key_ = query;
  agent.key_id_ = top_.terminals.rank1(child);
  return 0;
}

// Lists the children of node query_id_, one per call: the edge label becomes the key and node_id_
// the child. Later calls follow the cursor, so a new query_id_ picks another parent only after
// status_ has been reset.
bool SuccinctTrie::traverse_by_node_id(Agent& agent) const {
  if (agent.status_ == Agent::kEnumerating) {
    agent.key_buf_.clear();
    ++agent.node_id_;
    // Here sibling_cursor_ is a LOUDS bit position, not a node id as in the wildcard walk.
    ++agent.sibling_cursor_;
    if (!top_.louds[static_cast<size_t>(agent.sibling_cursor_)]) {
      agent.status_ = Agent::kEnumerationEnded;
      return false;
    }
    EdgeOf(agent, agent.node_id_);
    agent.set_key(agent.query_id_);
    return true;
  }
  if (agent.status_ == Agent::kEnumerationEnded || agent.query_id_ >= num_nodes()) return false;
  agent.key_buf_.clear();
  agent.status_ = Agent::kReady;
  agent.node_id_ = agent.query_id_;
  const size_t end = top_.louds.select0(agent.query_id_);
  if (!top_.louds[end + 1]) {
    agent.status_ = Agent::kEnumerationEnded;
    return false;
  }
  // The first child's bit is at end + 1, so its id is (end + 1) - query_id_ - 1. For the root,
  // with its zero at 1, that gives node 1.
  agent.node_id_ = end - agent.query_id_;
  agent.status_ = Agent::kEnumerating;
  agent.sibling_cursor_ = static_cast<int64_t>(end + 1);
  EdgeOf(agent, agent.node_id_);
  agent.set_key(agent.query_id_);
  return true;
}

// Takes a node id, so nodes that end no key work too, and the id reported with the text is that
// node id, not a key id.
bool SuccinctTrie::reverse_lookup_by_node_id(Agent& agent) const {
  if (agent.query_id_ >= num_nodes()) return false;
  agent.key_buf_.clear();
  // Drops any walk in progress: a following traversal or incremental look-up on this agent starts
  // afresh.
  agent.status_ = Agent::kReady;
  switch (agent.reverse_lookup_type_) {
    case Agent::kWholeKey:
      KeyOf(agent, agent.query_id_);
      break;
    case Agent::kEdge:
      EdgeOf(agent, agent.query_id_);
      break;
    default:
      return false;
  }
  agent.set_key(agent.query_id_);
  return true;
}

// Fails for a node that ends no key, as its rank would be the id of a different key. Only key_id_
// is written.
bool SuccinctTrie::lookup_key_id_by_node_id(Agent& agent) const {
  if (agent.query_id_ >= num_nodes() || !top_.terminals[agent.query_id_]) return false;
  agent.key_id_ = top_.terminals.rank1(agent.query_id_);
  return true;
}

}  // namespace i18n_input::engine::succinct
