// Single-trie mutable dictionary images from outside bytes (see
// mutable_dictionary_fuzz.h for what is checked).
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/fuzz/mutable_dictionary_fuzz.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/single_trie_mutable_dictionary.h"

TOLVA_FUZZ_TARGET(single_trie_mutable_dictionary_fuzzer) {
  mutable_dictionary_fuzz::FuzzMutableDictionary<
      i18n_input::engine::hmm::SingleTrieMutableDictionary>(data, size);
  return 0;
}
