// Bodies of the forward token dictionary from outside bytes (see token_dictionary_fuzz.h),
// with the lexicon view walked a few levels deep.
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/forward_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/fuzz/token_dictionary_fuzz.h"
#include "i18n/input/engine/hmm/public/lexicon_interface.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace {

using i18n_input::engine::hmm::ForwardTokenDictionary;
using keyboard::decoder::LexiconInterface;
using keyboard::decoder::LexiconNode;

// Visits a node and its descendants, with the root at depth 0 and depth 4 as the last level. The
// budget is shared through the pointer by all branches, so it bounds the total number of nodes:
// with 256, a wide trie stops the walk long before the depth limit does.
void Walk(const LexiconInterface& lexicon, const LexiconNode& node, int depth, int* budget) {
  if (depth > 4 || --*budget < 0) return;
  float p;
  lexicon.GetKey(node);
  lexicon.TermLogProb(node, &p);
  lexicon.PrefixLogProb(node, &p);
  std::vector<LexiconNode> children;
  lexicon.GetChildren(node, &children);
  for (const LexiconNode& child : children) Walk(lexicon, child, depth + 1, budget);
}

}  // namespace

TOLVA_FUZZ_TARGET(forward_token_dictionary_fuzzer) {
  token_dictionary_fuzz::FuzzBody<ForwardTokenDictionary>(
      data, size, {"a", "ab", "%", "abc", "A", "\u3042", "\u0995"});
  // The lexicon walk needs a loaded dictionary of its own, built from the same bytes. Input that
  // does not load ends here, as the walk would have nothing to visit.
  ForwardTokenDictionary dict;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!dict.LoadFromMemoryChunk(tolva_testing::ChunkOf(bytes), "").ok()) return 0;
  std::unique_ptr<LexiconInterface> lexicon(dict.GetTraversableLexiconInterface(nullptr));
  if (lexicon == nullptr) return 0;
  int budget = 256;
  Walk(*lexicon, lexicon->GetRootNode(), 0, &budget);
  return 0;
}
