// Seed inputs of minimal_perfect_hash_fuzzer, darts_clone_trie_fuzzer and
// variable_value_length_trie_fuzzer: a field of query keys, then an image
// made by the test writers and builders.
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_join.h"
#include "i18n/input/engine/hmm/internal/storage/tries/trie_builder.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/cjk_data/darts_clone_trie_writer.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

// Makes seeds for three fuzzers from one word list, which supplies both the query field and the
// keys of nearly all the images. Each seed is that field followed by an image, the order in which
// the Darts-clone fuzzer reads its input. The perfect-hash and Darts-clone images come from test
// writers, while the variable-length tries are built and persisted by the engine's own code.
TOLVA_FUZZ_SEEDS(DartsCloneTrieSeeds) {
  using i18n_input::engine::MemoryChunk;
  using i18n_input::engine::MemoryChunkStoragePersister;
  using i18n_input::engine::hmm::TrieBuilderInterface;
  using i18n_input::engine::hmm::TrieInterface;
  using i18n_input::engine::hmm::VariableValueLengthTrieBuilder;
  // Some words are prefixes of others, as "b" is of "ba" and "bad". "x?" holds the byte that the
  // Darts-clone fuzzer uses as its wildcard, so the text "x?" can stand for "xy" as well.
  const std::vector<std::string> words = {"ab",  "abc", "abd", "b",    "ba",
                                          "bad", "x?",  "xy",  "hello", "help"};
  // "zz" is not among the words, so the queries include a miss.
  const std::string queries = tolva_fuzz::EncodeField(absl::StrJoin(words, "\n") + "\nzz\n");

  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "minimal_perfect_hash_fuzzer", "words",
                   queries + tolva_testing::PerfectHashImageFor(words));
  // None of the queries is "only", so they all ask this hash for a key it was not built from.
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "minimal_perfect_hash_fuzzer", "one_key",
                   queries + tolva_testing::PerfectHashImageFor({"only"}));

  std::vector<tolva_testing::DartsCloneTrieRecord> records;
  for (const std::string& word : words) records.push_back({word, word + "!!"});
  records.push_back({"bx", "nz", 9});  // in the array with another value
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "darts_clone_trie_fuzzer", "words",
                   queries + tolva_testing::DartsCloneTrieImage(records, 3));
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "darts_clone_trie_fuzzer", "no_values",
                   queries + tolva_testing::DartsCloneTrieImage(records, 0));

  for (const char* inner : {"DATrie", "MarisaTrie"}) {
    TrieBuilderInterface::Options options;
    options.trie_type_name = inner;
    options.value_length = 5;
    // Build takes the entries by mutable pointer, so each inner type gets a fresh set.
    std::vector<TrieBuilderInterface::Entry> entries(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
      entries[i].key = words[i];
      // Each value is padded or cut to the five bytes that value_length states: "ab" gives "ab---"
      // and "hello" stays whole.
      entries[i].values.push_back(tolva_testing::ChunkOf((words[i] + "-----").substr(0, 5)));
    }
    std::unique_ptr<TrieInterface> trie(VariableValueLengthTrieBuilder().Build(options, &entries));
    MemoryChunk image;
    MemoryChunkStoragePersister persister(&image);
    // An inner type that cannot be built or persisted gets no seed, and the loop goes on.
    if (trie == nullptr || !trie->Persist(&persister)) continue;
    tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "variable_value_length_trie_fuzzer",
                     std::string("over_") + inner,
                     queries + tolva_testing::ChunkBytes(image));
  }
}
