// Writers of darts-clone trie images and of the minimal perfect hashes in
// them, for tests, seeds and benchmarks (the engine only reads both).
//
//   std::vector<uint32_t> ids;
//   std::string image = tolva_testing::DartsCloneTrieImage(
//       {{"ab", "\x01\x00"}, {"abc", "\x02\x00"}}, /*value_length=*/2, &ids);
//   // DartsCloneTrie::Load(image) gives GetNodeId("abc") == ids[1]
#ifndef TESTING_DARTS_CLONE_TRIE_WRITER_H_
#define TESTING_DARTS_CLONE_TRIE_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tolva_testing {

// The image of a hash with the given fields (bits are positions 0, 1, ...).
std::string PerfectHashImage(uint64_t seed, uint32_t n, const std::vector<bool>& selection,
                             const std::vector<bool>& used);

// A hash giving each of `keys` (distinct) a distinct index; `index`, when
// given, receives them. Empty when no seed of the few tried works.
std::string PerfectHashImageFor(const std::vector<std::string>& keys,
                                std::vector<uint32_t>* index = nullptr);

struct DartsCloneTrieRecord {
  std::string key;    // no NUL byte; distinct
  std::string value;  // cut or zero-padded to the value length
  // The key's value in the double array; only 0 makes it an exact key.
  uint32_t leaf = 0;
};

// The trie image; `node_ids`, when given, receives each record's node id.
std::string DartsCloneTrieImage(const std::vector<DartsCloneTrieRecord>& records,
                                uint64_t value_length, std::vector<uint32_t>* node_ids = nullptr);

}  // namespace tolva_testing

#endif  // TESTING_DARTS_CLONE_TRIE_WRITER_H_
