/*
 * Opens a trie image in place and answers lookups in both directions between keys and ids. Open
 * checks the 16-byte header, then hands the LOUDS bits and terminal bits to their indexes and
 * keeps a pointer to the edge labels. Searching goes down from the root by comparing labels among
 * siblings, and the terminal bits turn the final node into a key id. Restoring takes the id back
 * to its node and climbs to the root, collecting labels.
 */
#include "i18n/cjk/ja/i18n_kenro/storage/louds/louds_trie.h"

#include <cstdint>
#include <cstring>

#include "absl/log/log.h"
#include "i18n/cjk/ja/i18n_kenro/storage/louds/image_words.h"
#include "absl/strings/string_view.h"

namespace i18n_kenro {
namespace storage {
namespace louds {
bool LoudsTrie::Open(const uint8_t* image, size_t length, size_t louds_select0_blocks,
                     size_t louds_select1_blocks, size_t louds_select0_cache,
                     size_t louds_select1_cache, size_t terminal_select1_blocks) {
  // Closing first means a refused image leaves an empty trie, not the previous one.
  Close();
  if (length < 16) {
    LOG(ERROR) << "LOUDS trie image of " << length << " bytes has no header";
    return false;
  }
  const int32_t louds_size = ReadInt32(image);
  const int32_t terminal_size = ReadInt32(image + 4);
  const int32_t num_character_bits = ReadInt32(image + 8);
  const int32_t edge_character_size = ReadInt32(image + 12);
  if (num_character_bits != 8) {
    LOG(ERROR) << "LOUDS trie check failed: num_character_bits == 8 (" << num_character_bits
               << " bits per character)";
    return false;
  }
  if (edge_character_size <= 0) {
    LOG(ERROR) << "LOUDS trie check failed: edge_character_size > 0 (" << edge_character_size
               << ")";
    return false;
  }
  // Negative sizes are refused before the casts, and the sum is taken in 64 bits so that two sizes
  // near 2^31 cannot wrap past the length check.
  if (louds_size < 0 || terminal_size < 0 ||
      16 + static_cast<uint64_t>(louds_size) + static_cast<uint64_t>(terminal_size) +
              static_cast<uint64_t>(edge_character_size) >
          length) {
    LOG(ERROR) << "LOUDS trie parts (" << louds_size << ", " << terminal_size << " and "
               << edge_character_size << " bytes) run past its " << length << " bytes";
    return false;
  }
  const uint8_t* louds_bits = image + 16;
  const uint8_t* terminal_bits = louds_bits + louds_size;
  if (!louds_.Init(louds_bits, louds_size, louds_select0_blocks, louds_select1_blocks,
                   louds_select0_cache, louds_select1_cache) ||
      !terminal_bits_.Init(terminal_bits, terminal_size, 0, terminal_select1_blocks)) {
    // The LOUDS index may already be set when the terminal bits fail, so both are cleared.
    Close();
    return false;
  }
  edge_labels_ = terminal_bits + terminal_size;
  edge_character_size_ = edge_character_size;
  return true;
}

void LoudsTrie::Close() {
  louds_.Reset();
  terminal_bits_.Reset();
  edge_labels_ = nullptr;
  edge_character_size_ = 0;
}

// Moves `node` even when it returns false, so a caller that wants to try another label must keep a
// copy of the parent.
bool LoudsTrie::MoveToChildByLabel(char label, Node* node) const {
  louds_.MoveToFirstChild(node);
  char c;
  while (louds_.NodeExists(*node)) {
    // A node without a label ends the scan, which bounds it on malformed bits.
    if (!Label(*node, &c)) return false;
    if (c == label) return true;
    Louds::MoveToSibling(node);
  }
  return false;
}

bool LoudsTrie::Traverse(absl::string_view key, Node* node) const {
  for (char c : key) {
    if (!MoveToChildByLabel(c, node)) return false;
  }
  return true;
}

int LoudsTrie::ExactSearch(absl::string_view key) const {
  Node node;
  if (!Traverse(key, &node)) return -1;
  return EndsKey(node) ? KeyIdOf(node) : -1;
}

bool LoudsTrie::GetTerminalNodeFromKeyId(int key_id, Node* node) const {
  if (key_id < 0 || key_id >= NumKeys()) return false;
  // Key ids start at 0, Select1 counts from 1, and node ids are bit positions plus 1. With keys
  // "a" and "ab" the terminal bits are 0, 1, 1, so id 1 gives Select1(2) + 1 = node 3.
  node->node_id = terminal_bits_.Select1(key_id + 1) + 1;
  node->bit_pos = louds_.BitPosOf(node->node_id);
  return true;
}

absl::string_view LoudsTrie::RestoreKeyString(Node node, char* buffer) const {
  char* const end = buffer + kMaxDepth;
  *end = '\0';
  char* p = end;
  // A valid trie reaches the root in at most kMaxDepth steps; a path that
  // is deeper, or leaves the labels, is no key.
  while (node.node_id != 1) {
    char c;
    // Labels arrive last byte first, so the buffer fills backwards: "ab" lands in buffer[254] and
    // buffer[255]. A 256-byte key just fits; one more step finds p at the start and gives an empty
    // view.
    if (p == buffer || !Label(node, &c)) return absl::string_view();
    *--p = c;
    louds_.MoveToParent(&node);
  }
  return absl::string_view(p, end - p);
}

absl::string_view LoudsTrie::RestoreKeyString(int key_id, char* buffer) const {
  Node node;
  if (!GetTerminalNodeFromKeyId(key_id, &node)) return absl::string_view();
  return RestoreKeyString(node, buffer);
}

}  // namespace louds
}  // namespace storage
}  // namespace i18n_kenro
