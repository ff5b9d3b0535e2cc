// BuildDoubleArrayForTest: a small, slow double-array builder for tests of
// the reader and of code that reads darts-clone arrays. It writes the units
// darts-clone's builder would accept to read (not the same layout), with
// unused units that no byte can step into.
//
//   std::vector<uint32_t> units = BuildDoubleArrayForTest({{"ab", 1}, {"b",
//   2}}); Darts::DoubleArray da; da.set_array(units.data(), units.size());
#ifndef COMPAT_DARTS_CLONE_DARTS_TEST_BUILDER_H_
#define COMPAT_DARTS_CLONE_DARTS_TEST_BUILDER_H_

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Keys must be free of NUL bytes and distinct; values below 2^31.
inline std::vector<uint32_t> BuildDoubleArrayForTest(
    const std::vector<std::pair<std::string, uint32_t>>& keys) {
  struct TrieNode {
    std::map<unsigned char, int> children;
    int64_t value = -1;
  };
  std::vector<TrieNode> nodes(1);
  for (const auto& [key, value] : keys) {
    int n = 0;
    for (unsigned char c : key) {
      auto it = nodes[n].children.find(c);
      if (it == nodes[n].children.end()) {
        nodes.emplace_back();
        it = nodes[n]
                 .children.emplace(c, static_cast<int>(nodes.size()) - 1)
                 .first;
      }
      n = it->second;
    }
    nodes[n].value = value;
  }

  constexpr uint32_t kUnused = 0x80000000u;  // a label no byte matches
  std::vector<uint32_t> units(256, kUnused);
  std::vector<bool> used(256, false);
  used[0] = true;
  units[0] = 0;
  // Each parent needs a base (position XOR offset) of its own: with a shared
  // base, one parent's byte would step into the other's child.
  std::vector<bool> base_taken(256, false);
  // The root sits at 0 with label 0: a base of 0 would let a NUL byte step
  // from its node into the root (darts-clone never uses that base either).
  base_taken[0] = true;
  auto grow = [&](size_t size) {
    while (units.size() < size) {
      units.resize(units.size() + 256, kUnused);
      used.resize(units.size(), false);
      base_taken.resize(units.size(), false);
    }
  };

  std::deque<std::pair<int, uint32_t>> todo = {{0, 0}};  // node, position
  while (!todo.empty()) {
    const auto [n, pos] = todo.front();
    todo.pop_front();
    std::vector<unsigned> labels;
    if (nodes[n].value >= 0) labels.push_back(0);
    for (const auto& [c, child] : nodes[n].children) labels.push_back(c);
    if (labels.empty()) continue;
    uint32_t offset = 1;
    for (;; ++offset) {
      grow((pos ^ offset) + 1);
      bool fits = !base_taken[pos ^ offset];
      for (unsigned c : labels) {
        if (!fits) break;
        const uint32_t q = pos ^ offset ^ c;
        grow(q + 1);
        if (used[q]) {
          fits = false;
          break;
        }
      }
      if (fits) break;
    }
    base_taken[pos ^ offset] = true;
    units[pos] |= (offset << 10) | (nodes[n].value >= 0 ? 1u << 8 : 0);
    for (unsigned c : labels) used[pos ^ offset ^ c] = true;
    if (nodes[n].value >= 0) {
      units[pos ^ offset] = 0x80000000u | static_cast<uint32_t>(nodes[n].value);
    }
    for (const auto& [c, child] : nodes[n].children) {
      const uint32_t q = pos ^ offset ^ c;
      units[q] = c;
      todo.emplace_back(child, q);
    }
  }
  return units;
}

#endif  // COMPAT_DARTS_CLONE_DARTS_TEST_BUILDER_H_
