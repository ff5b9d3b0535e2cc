// Seed inputs of the single-trie static dictionary fuzz targets: the images
// the builder makes in the basic, compact and value-only forms, with and
// without fingerprints, plain and with encoded values.
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/fuzz/single_trie_static_dictionary_fuzz.h"
#include "testing/fuzz/seed_support.h"

TOLVA_FUZZ_SEEDS(SingleTrieStaticDictionarySeeds) {
  const std::string folder = TOLVA_SEED_FOLDER;
  struct Named {
    const char* name;
    single_trie_fuzz::Form form;
  };
  const Named forms[] = {
      {"basic", {}},
      {"compact", {.compact = true}},
      {"value_only", {.value_only = true}},
      {"fingerprints", {.compact = true, .fingerprints = true}},
  };
  for (const Named& named : forms) {
    tolva_fuzz::Seed(folder, "single_trie_static_dictionary_fuzzer", named.name,
                     single_trie_fuzz::Image(named.form));
    tolva_fuzz::Seed(folder, "encoded_single_trie_static_dictionary_fuzzer", named.name,
                     single_trie_fuzz::EncodedImage(named.form));
  }
}
