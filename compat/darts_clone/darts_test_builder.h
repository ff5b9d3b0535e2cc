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
#include <set>
#include <string>
#include <utility>
#include <vector>

// Keys must be free of NUL bytes and distinct; values below 2^31; the array
// must stay below 2^20 units (offsets are written unshifted).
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
  // Units are placed by darts-clone's rule: a node's children go where a
  // free unit lets all of them fit. Only the last blocks are searched, so
  // large key sets build in about linear time.
  constexpr size_t kSearchWindow = 256 * 16;
  std::vector<uint32_t> units;
  std::vector<bool> used;
  std::set<uint32_t> free_units;
  // Each parent needs a base (position XOR offset) of its own: with a shared
  // base, one parent's byte would step into the other's child.
  std::vector<bool> base_taken;
  auto grow = [&](size_t size) {
    while (units.size() < size) {
      const uint32_t old = static_cast<uint32_t>(units.size());
      units.resize(old + 256, kUnused);
      used.resize(units.size(), false);
      base_taken.resize(units.size(), false);
      for (uint32_t q = old; q < units.size(); ++q) free_units.insert(q);
    }
  };
  auto use = [&](uint32_t q) {
    used[q] = true;
    free_units.erase(q);
  };
  grow(256);
  use(0);
  units[0] = 0;
  // The root sits at 0 with label 0: a base of 0 would let a NUL byte step
  // from its node into the root (darts-clone never uses that base either).
  base_taken[0] = true;

  std::deque<std::pair<int, uint32_t>> todo = {{0, 0}};  // node, position
  while (!todo.empty()) {
    const auto [n, pos] = todo.front();
    todo.pop_front();
    std::vector<unsigned> labels;
    if (nodes[n].value >= 0) labels.push_back(0);
    for (const auto& [c, child] : nodes[n].children) labels.push_back(c);
    if (labels.empty()) continue;
    uint32_t offset = 0;
    const uint32_t window =
        units.size() > kSearchWindow ? static_cast<uint32_t>(units.size() - kSearchWindow) : 0;
    for (auto it = free_units.lower_bound(window);; ++it) {
      if (it == free_units.end()) {
        const uint32_t old = static_cast<uint32_t>(units.size());
        grow(old + 256);
        it = free_units.lower_bound(old);
      }
      const uint32_t candidate = pos ^ *it ^ labels[0];
      if (candidate == 0) continue;
      grow((pos ^ candidate) + 1);
      bool fits = !base_taken[pos ^ candidate];
      for (unsigned c : labels) {
        if (!fits) break;
        const uint32_t q = pos ^ candidate ^ c;
        grow(q + 1);
        fits = !used[q];
      }
      if (fits) {
        offset = candidate;
        break;
      }
    }
    base_taken[pos ^ offset] = true;
    units[pos] |= (offset << 10) | (nodes[n].value >= 0 ? 1u << 8 : 0);
    for (unsigned c : labels) use(pos ^ offset ^ c);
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
