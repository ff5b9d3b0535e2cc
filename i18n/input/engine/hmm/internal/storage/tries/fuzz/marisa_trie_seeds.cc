// Seed inputs of marisa_trie_fuzzer: libmarisa images in each tail mode,
// with one or several tries, with and without value records.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "absl/base/internal/endian.h"
#include "marisa/iostream.h"
#include "marisa/trie.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

// The seeds run from a short mixed word list through keys holding zero bytes to a longer generated
// list, built with differing flags and record lengths.
TOLVA_FUZZ_SEEDS(MarisaTrieSeeds) {
  // Rounds a block up to a multiple of 8 with zero bytes: 9 bytes become 16, while 8 or 0 bytes
  // stay as they are.
  auto padded = [](std::string bytes) {
    bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
    return bytes;
  };
  auto seed = [&](const std::string& name, const std::vector<std::string>& keys, int flags,
                  uint64_t value_length) {
    marisa::Keyset keyset;
    for (const std::string& key : keys) keyset.push_back(key.data(), key.size());
    marisa::Trie trie;
    trie.build(keyset, flags);
    std::ostringstream image;
    marisa::write(image, trie);
    // The head gives the image length before padding, then the record length, in the order
    // MarisaTrie::Load reads them.
    std::string head(16, '\0');
    absl::little_endian::Store64(head.data(), image.str().size());
    absl::little_endian::Store64(head.data() + 8, value_length);
    // Counts keys in the built trie and not in the input list, because repeated input keys share
    // one id and so one record.
    const std::string values(trie.num_keys() * value_length, '\x5a');
    tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "marisa_trie_fuzzer", name,
                     head + padded(image.str()) + padded(values));
  };
  const std::vector<std::string> words = {"ab",  "ac",     "axyz",   "hello", "help",
                                          "helping", "world", "worlds", "a?b"};
  seed("words", words, 0, 0);
  seed("words_values", words, MARISA_LABEL_ORDER, 2);
  // The explicit lengths 3 and 6 keep the zero bytes inside these keys; a plain literal would end
  // at the first one.
  seed("binary_tail", {std::string("a\0b", 3), std::string("ab\0\0cd", 6), "abc"}, 0, 1);
  std::vector<std::string> many;
  for (int i = 0; i < 300; ++i) {
    std::string key;
    // Gives i % 7 + 1 letters from a to e: i = 8 yields "be", then "ization". The pattern repeats
    // every 70 steps, so the list holds duplicates.
    for (int j = 0; j <= i % 7; ++j) key += static_cast<char>('a' + (i * 7 + j * 3) % 5);
    many.push_back(key + (i % 2 == 0 ? "ization" : "ing"));
  }
  seed("several_tries_text_tail", many, 3 | MARISA_TEXT_TAIL | MARISA_TINY_CACHE, 0);
  seed("one_trie_binary_tail", many, 1 | MARISA_BINARY_TAIL, 4);
}
