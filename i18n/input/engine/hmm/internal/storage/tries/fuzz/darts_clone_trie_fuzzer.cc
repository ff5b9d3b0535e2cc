// Darts-clone trie images ("DartsCloneTrie") from outside bytes. Input: a
// field of '\n'-separated query keys, then the image. A loaded image
// persists to one that reloads the same; its exact, wildcard and
// breadth-first look-ups agree with each other and stay inside its units,
// records and hash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/tries/darts_clone_trie.h"
#include "i18n/input/engine/hmm/internal/storage/tries/fuzz/trie_fuzz_support.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::hmm::DartsCloneTrie;
using i18n_input::engine::hmm::scoped_destroyable_ptr;
using i18n_input::engine::hmm::TrieInterface;

// Loads one image, checks that it reloads, and then puts the query keys to it in three ways: exact
// look-ups, a wildcard walk, and breadth-first searches without and with a wildcard byte. The
// exact look-up is the reference that the wildcard walk and the reloaded trie are held to. A load
// that consumes nothing ends the run early. This limit bounds each wildcard or breadth-first walk,
// however many matches an image yields.
constexpr int kMaxDartsSteps = 2000;

void DartsLookUp(const DartsCloneTrie& trie, const std::string& key) {
  scoped_destroyable_ptr<TrieInterface::Iterator> it(
      trie.GetKeyIterator(TrieInterface::kExactMatch));
  FUZZ_CHECK(it != nullptr);
  // The key in two segments finds what the whole key finds.
  const bool pushed = it->Push(key.substr(0, key.size() / 2)) && it->Push(key.substr(key.size() / 2));
  const bool found = trie.ContainsKey(key);
  FUZZ_CHECK(found == (pushed && !it->Done())) << "iterator and ContainsKey disagree";
  unsigned id = 0;
  FUZZ_CHECK(trie.GetNodeId(key, &id) == found);
  if (!found) return;
  unsigned it_id = 0;
  FUZZ_CHECK(it->GetNodeId(&it_id) && it_id == id);
  MemoryChunk value;
  // A key may have no value at index 0; the id is held to the range only when one is returned.
  if (trie.GetValue(id, 0, &value)) FUZZ_CHECK(id < trie.Size());
}

void DartsWildcards(const DartsCloneTrie& trie, const std::vector<std::string>& keys) {
  TrieInterface::IteratorOptions options;
  options.lookup_type = TrieInterface::kWildcardMatch;
  options.wildcard = "?";
  for (const std::string& key : keys) {
    // The first four query keys at most become expansions, which limits how far the two pushed
    // wildcards can branch.
    if (options.wildcard_expansions.size() < 4) options.wildcard_expansions.push_back(key);
  }
  scoped_destroyable_ptr<TrieInterface::Iterator> it(trie.GetKeyIteratorWithOptions(options));
  FUZZ_CHECK(it != nullptr);
  it->Push("?");
  it->Push("?");
  int steps = 0;
  for (; !it->Done() && steps < kMaxDartsSteps; it->Next(), ++steps) {
    std::string key;
    FUZZ_CHECK(it->GetKey(&key));
    FUZZ_CHECK(trie.ContainsKey(key)) << "a wildcard match is a key";
  }
}

void DartsBreadthFirst(const DartsCloneTrie& trie, const std::vector<std::string>& keys, int wildcard) {
  TrieInterface::BFSIteratorOptions options;
  options.wildcard_char = wildcard;
  scoped_destroyable_ptr<TrieInterface::BFSIterator> it(trie.GetBFSIterator(options));
  FUZZ_CHECK(it != nullptr);
  for (const std::string& key : keys) {
    std::string text = key;
    // With '?', "abc" becomes "a?c" and is added as the edges "a" and "?c"; a key of one byte
    // stays as it is.
    if (wildcard >= 0 && text.size() > 1) text[1] = static_cast<char>(wildcard);
    const size_t half = text.size() / 2;
    // One iterator serves all the keys, so each search starts again from vertex 0 before its edges
    // 0-1 and 1-2 are added.
    it->ResetFrom(0);
    it->Add({.from = 0, .to = 1, .weight = -1, .text = text.substr(0, half)});
    it->Add({.from = 1, .to = 2, .weight = -1, .text = text.substr(half)});
    int steps = 0;
    for (it->PrepareEntries(2); !it->Done() && steps < kMaxDartsSteps; it->Next(), ++steps) {
      std::string found;
      FUZZ_CHECK(it->GetKey(&found));
      // An entry spells the text, or the part after the first edge.
      FUZZ_CHECK(found.size() <= text.size());
      // Without a wildcard, "abc" may yield "abc" or "bc", both endings of the text. With one, the
      // key found can differ from the text at the '?', so only its length is checked.
      if (wildcard < 0) FUZZ_CHECK(absl::EndsWith(text, found)) << found << " of " << text;
      MemoryChunk value;
      it->GetValue(&value);
    }
  }
}

}  // namespace

TOLVA_FUZZ_TARGET(darts_clone_trie_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const std::vector<std::string> keys = trie_fuzz::QueryKeys(in.Field());
  const std::string bytes(in.Rest());
  DartsCloneTrie trie;
  const uint64_t consumed = trie.Load(tolva_testing::ChunkOf(bytes));
  if (consumed == 0) return 0;
  FUZZ_CHECK(consumed <= bytes.size());
  DartsCloneTrie reloaded;
  trie_fuzz::CheckReloads(trie, &reloaded);
  for (const std::string& key : keys) {
    DartsLookUp(trie, key);
    // Hits and misses must both survive the save and load.
    FUZZ_CHECK(reloaded.ContainsKey(key) == trie.ContainsKey(key));
  }
  DartsWildcards(trie, keys);
  DartsBreadthFirst(trie, keys, -1);
  DartsBreadthFirst(trie, keys, '?');
  return 0;
}
