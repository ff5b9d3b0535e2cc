// Seed inputs of da_trie_fuzzer: persisted tries with an edit field.
#include <string>

#include "i18n/input/engine/hmm/internal/storage/tries/da_trie.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

// Builds three tries, one with no keys, one with a few and one after 400 adds, and writes each as
// a seed with the same edit field. Each seed is laid out in the order the fuzzer reads it: mode
// byte, field, image.
TOLVA_FUZZ_SEEDS(DATrieSeeds) {
  using i18n_input::engine::MemoryChunk;
  using i18n_input::engine::hmm::DATrie;
  // Mode 1 reseals the image after the fuzzer's changes.
  auto seed = [](const std::string& name, const std::string& ops, const DATrie& trie) {
    MemoryChunk image;
    trie.Write(&image);
    tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "da_trie_fuzzer", name,
                     std::string(1, '\1') + tolva_fuzz::EncodeField(ops) +
                         tolva_testing::ChunkBytes(image));
  };
  // The fuzzer cuts this at the zero bytes into add "abc", add "abd", remove "abc" (4 % 4 is 0),
  // add "ba", add "bcaa". The literals are split because "\x01abc" would read as one hex escape.
  static const char kOps[] = "\x01" "abc\0\x01" "abd\0\x04" "abc\0\x02" "ba\0\x01" "bcaa";
  // The explicit length keeps the inner zero bytes and drops only the literal's terminator.
  const std::string ops(kOps, sizeof(kOps) - 1);
  DATrie all;
  std::string bytes;
  for (int c = 1; c < 256; ++c) bytes.push_back(static_cast<char>(c));
  all.Initialize(bytes, '\0');
  seed("fresh_all_bytes", ops, all);

  DATrie small;
  small.Initialize("abcd", '?');
  for (const char* key : {"a", "ab", "abc", "b", "bad", "cab", "dd"}) {
    small.AddKeyValue(key, 1, nullptr, nullptr);
  }
  small.RemoveKey("bad");
  seed("small", ops, small);

  DATrie grown;
  grown.Initialize("abcdefgh", '?');
  std::string key = "a";
  for (int i = 0; i < 400; ++i) {
    key[0] = static_cast<char>('a' + i % 8);
    grown.AddKeyValue(key, i, nullptr, nullptr);
    // Keys grow by one letter every third add, up to six letters, then restart at one; "a" is
    // added at i = 0 and again at i = 16.
    if (i % 3 == 0) key.push_back(static_cast<char>('a' + (i / 3) % 8));
    if (key.size() > 6) key.resize(1);
  }
  seed("grown", ops, grown);
}
