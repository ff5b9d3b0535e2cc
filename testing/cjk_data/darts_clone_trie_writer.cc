/*
 * Builds trie images in memory from key, value and leaf records. The keys go both into a double
 * array and into a perfect hash, whose index for a key decides where its value is stored. The hash
 * comes from trying seeds until the graph of candidate positions has no cycle; the chosen bits are
 * then persisted through the engine's own MinimalPerfectHash. An empty string signals failure and
 * passes up through the callers.
 */
#include "testing/cjk_data/darts_clone_trie_writer.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <numeric>
#include <utility>

#include "absl/base/internal/endian.h"
#include "darts_test_builder.h"
#include "i18n/input/engine/hmm/storage.h"
#include "i18n/input/engine/lib/bit_vector.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "util/hash/murmur.h"

namespace tolva_testing {

namespace {

using i18n_input::engine::BitVector;
using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::hmm::MinimalPerfectHash;

std::unique_ptr<BitVector> BitsOf(const std::vector<bool>& bits) {
  auto vector = std::make_unique<BitVector>();
  for (bool bit : bits) vector->push_back(bit);
  vector->build(false, false);
  return vector;
}

// Rounds up to a multiple of 8 so that the next length field starts on an 8-byte boundary: 5 bytes
// become 8, while 8 and 0 stay as they are.
std::string Padded(std::string bytes) {
  bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
  return bytes;
}

std::string Le64(uint64_t v) {
  std::string bytes(8, '\0');
  absl::little_endian::Store64(bytes.data(), v);
  return bytes;
}

// The perfect hash of one seed, when the keys' candidate pairs form a
// forest: each tree is rooted anywhere and every key takes the position of
// its edge's child end, which the selection bits along the tree then pick.
bool TrySeed(const std::vector<std::string>& keys, uint64_t seed, uint32_t n,
             std::vector<bool>* selection, std::vector<uint32_t>* positions) {
  // The low hash half picks a vertex below n and the high half one from n up, so the two ends of
  // an edge always differ.
  const uint32_t vertices = 2 * n;
  std::vector<uint32_t> parent(vertices);
  std::iota(parent.begin(), parent.end(), 0);
  // Finds the root of a vertex's tree, pointing visited vertices at their grandparents to keep
  // later walks short.
  auto find = [&](uint32_t v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
  };
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> edges(vertices);  // (vertex, key)
  for (uint32_t k = 0; k < keys.size(); ++k) {
    // Equal keys produce the same edge under any seed, and the second one closes a cycle; this is
    // why keys must be distinct.
    const uint64_t h = TOLVAx_util_hash::MurmurHash64WithSeed(keys[k].data(), keys[k].size(), seed);
    const uint32_t a = static_cast<uint32_t>(h) % n;
    const uint32_t b = n + static_cast<uint32_t>(h >> 32) % n;
    const uint32_t ra = find(a), rb = find(b);
    if (ra == rb) return false;  // a cycle
    parent[ra] = rb;
    edges[a].push_back({b, k});
    edges[b].push_back({a, k});
  }
  // The outputs are written only from here on, so a rejected seed leaves them untouched.
  selection->assign(vertices, false);
  positions->assign(keys.size(), 0);
  std::vector<bool> seen(vertices, false);
  for (uint32_t root = 0; root < vertices; ++root) {
    if (seen[root]) continue;
    seen[root] = true;
    std::deque<uint32_t> todo = {root};
    while (!todo.empty()) {
      const uint32_t u = todo.front();
      todo.pop_front();
      // A vertex is entered once, so no two keys share a position; the root gets none. With n = 4,
      // going from vertex 1 with bit 0 to vertex 6 sets bit 1, and going on from 6 to vertex 2
      // sets bit 1 again: differing bits chose 6, equal bits chose 2.
      for (const auto& [v, k] : edges[u]) {
        if (seen[v]) continue;
        seen[v] = true;
        (*positions)[k] = v;
        // Position b needs differing bits, position a equal ones.
        (*selection)[v] = (*selection)[u] != (v >= n);
        todo.push_back(v);
      }
    }
  }
  return true;
}

}  // namespace

std::string PerfectHashImage(uint64_t seed, uint32_t n, const std::vector<bool>& selection,
                             const std::vector<bool>& used) {
  const MinimalPerfectHash hash(seed, n, BitsOf(selection), BitsOf(used));
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  // A failed persist and an empty image give the same empty result.
  if (!hash.Persist(&persister) || image.GetSize() == 0) return std::string();
  return std::string(reinterpret_cast<const char*>(image.GetConstBasePointer()), image.GetSize());
}

std::string PerfectHashImageFor(const std::vector<std::string>& keys,
                                std::vector<uint32_t>* index) {
  // Ten keys give n = 16, so 10 edges spread over 32 vertices and a cycle is less likely. The
  // added 1 keeps n above zero for an empty key list, as TrySeed divides by it.
  const uint32_t n = static_cast<uint32_t>(keys.size() + keys.size() / 2 + 1);
  std::vector<bool> selection;
  std::vector<uint32_t> positions;
  for (uint64_t seed = 1; seed <= 64; ++seed) {
    if (!TrySeed(keys, seed, n, &selection, &positions)) continue;
    std::vector<bool> used(2 * size_t{n}, false);
    for (uint32_t p : positions) used[p] = true;
    if (index != nullptr) {
      index->clear();
      // The index of a position is the number of used positions before it, which makes indexes
      // dense from 0. Positions 5 and 2 give indexes 1 and 0.
      std::vector<uint32_t> rank(used.size() + 1, 0);
      for (size_t p = 0; p < used.size(); ++p) rank[p + 1] = rank[p] + (used[p] ? 1 : 0);
      for (uint32_t p : positions) index->push_back(rank[p]);
    }
    return PerfectHashImage(seed, n, selection, used);
  }
  return std::string();
}

std::string DartsCloneTrieImage(const std::vector<DartsCloneTrieRecord>& records,
                                uint64_t value_length, std::vector<uint32_t>* node_ids) {
  std::vector<std::pair<std::string, uint32_t>> leaves;
  std::vector<std::string> keys;
  // Keys are collected in record order, so ids[i] below belongs to records[i].
  for (const DartsCloneTrieRecord& record : records) {
    leaves.emplace_back(record.key, record.leaf);
    keys.push_back(record.key);
  }
  const std::vector<uint32_t> units = BuildDoubleArrayForTest(leaves);
  std::vector<uint32_t> ids;
  const std::string hash = PerfectHashImageFor(keys, &ids);
  if (hash.empty()) return std::string();
  std::string values(records.size() * value_length, '\0');
  for (size_t i = 0; i < records.size(); ++i) {
    // Replaces as many bytes as it inserts, so the slots never shift. With a value length of 2 and
    // id 1, "x" lands at byte 2 and byte 3 stays zero, while "xyz" is cut to "xy".
    values.replace(ids[i] * value_length,
                   std::min<size_t>(value_length, records[i].value.size()),
                   records[i].value, 0, value_length);
  }
  // Reached only once the hash exists; on failure the caller's vector keeps its contents.
  if (node_ids != nullptr) *node_ids = ids;
  std::string unit_bytes(units.size() * 4, '\0');
  for (size_t i = 0; i < units.size(); ++i) {
    absl::little_endian::Store32(unit_bytes.data() + i * 4, units[i]);
  }
  // The length fields hold unpadded sizes: three units record 12 but occupy 16 bytes. The values
  // need no length field, as it follows from the first two numbers.
  return Le64(records.size()) + Le64(value_length) + Le64(unit_bytes.size()) +
         Padded(unit_bytes) + Le64(hash.size()) + Padded(hash) + Padded(values);
}

}  // namespace tolva_testing
