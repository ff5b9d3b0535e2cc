/*
 * Computes bounds and separators for byte-ordered keys by trimming, bumping or appending one byte;
 * the functions are independent and share no state.
 */
#include "strings/pieces/key_successor.h"

#include <algorithm>

std::string& PrefixSuccessor(std::string* prefix) {
  // A 0xFF byte can't be incremented without wrapping to 0, so the increment has to move to the
  // byte before it.
  while (!prefix->empty() && static_cast<unsigned char>(prefix->back()) == 0xFF) {
    prefix->pop_back();
  }
  if (!prefix->empty()) prefix->back() = static_cast<char>(prefix->back() + 1);
  return *prefix;
}

std::string ImmediateSuccessor(absl::string_view key) {
  std::string successor(key);
  successor.push_back('\0');
  return successor;
}

void FindShortestSeparator(absl::string_view start, absl::string_view limit,
                           std::string* separator) {
  const size_t common = std::min(start.size(), limit.size());
  size_t i = 0;
  while (i < common && start[i] == limit[i]) ++i;
  separator->assign(start.data(), start.size());
  // Keep `start` when one key is a prefix of the other, when the differing byte is its last, so
  // bumping saves nothing, or when that byte would wrap.
  if (i == common || i + 1 == start.size() || static_cast<unsigned char>(start[i]) == 0xFF) {
    return;
  }
  std::string shorter(start.substr(0, i));
  shorter.push_back(static_cast<char>(start[i] + 1));
  // For "abcd" and "abd" the candidate "abd" equals the limit, so it is dropped.
  if (absl::string_view(shorter) < limit) separator->swap(shorter);
}
