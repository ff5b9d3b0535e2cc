// Single-trie static dictionary images from outside bytes: an image either
// loads or fails and leaves the dictionary unloaded, and a failed re-load
// leaves a loaded dictionary whole; a loaded one persists exactly
// GetSerializedSizeInBytes() bytes that reload to the same bytes, and its
// look-ups, entry-id reads and lexicon view stay inside it.
#include <string>

#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/fuzz/dictionary_fuzz.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/fuzz/single_trie_static_dictionary_fuzz.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/single_trie_static_dictionary.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(single_trie_static_dictionary_fuzzer) {
  namespace hmm = i18n_input::engine::hmm;
  static const std::string* const reference =
      new std::string(single_trie_fuzz::Image({.compact = true, .fingerprints = true}));
  hmm::SingleTrieStaticDictionary dict;
  if (dictionary_fuzz::CheckImage(&dict, data, size)) single_trie_fuzz::WalkLexicon(dict);
  dictionary_fuzz::CheckFailedReloadKeeps<hmm::SingleTrieStaticDictionary>(*reference, data,
                                                                            size);
  return 0;
}
