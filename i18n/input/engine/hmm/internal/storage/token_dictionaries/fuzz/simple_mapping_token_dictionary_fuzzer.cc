// Bodies of the simple-mapping token dictionary from outside bytes (see token_dictionary_fuzz.h).
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/simple_mapping_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/fuzz/token_dictionary_fuzz.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(simple_mapping_token_dictionary_fuzzer) {
  return token_dictionary_fuzz::FuzzBody<i18n_input::engine::hmm::SimpleMappingTokenDictionary>(
      data, size, {"a", "ab", "%", "cba", "\u3042", "\uAC00", "\u3131\u314F", "A\u00E9"});
}
