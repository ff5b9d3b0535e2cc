// Static dictionary images from outside bytes: an image either loads or
// fails and leaves the dictionary unloaded; a loaded one persists exactly
// GetSerializedSizeInBytes() bytes that reload to the same bytes, and its
// key, value and breadth-first look-ups and entry-id reads stay inside it.
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/fuzz/dictionary_fuzz.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/static_dictionary.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(static_dictionary_fuzzer) {
  i18n_input::engine::hmm::StaticDictionary dict;
  dictionary_fuzz::CheckImage(&dict, data, size);
  return 0;
}
