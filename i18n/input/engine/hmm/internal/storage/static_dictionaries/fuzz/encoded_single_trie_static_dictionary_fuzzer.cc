// Encoded single-trie static dictionary images from outside bytes: an image
// either loads or fails and leaves the dictionary as it was; a loaded one
// persists exactly GetSerializedSizeInBytes() bytes that reload to the same
// bytes, and its look-ups, with values decoded and queries encoded, stay
// inside it.
#include <string>

#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/encoded_single_trie_static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/fuzz/dictionary_fuzz.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/fuzz/single_trie_static_dictionary_fuzz.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(encoded_single_trie_static_dictionary_fuzzer) {
  namespace hmm = i18n_input::engine::hmm;
  static const std::string* const reference = new std::string(single_trie_fuzz::EncodedImage({}));
  hmm::EncodedSingleTrieStaticDictionary dict;
  dictionary_fuzz::CheckImage(&dict, data, size);
  dictionary_fuzz::CheckFailedReloadKeeps<hmm::EncodedSingleTrieStaticDictionary>(*reference,
                                                                                   data, size);
  return 0;
}
