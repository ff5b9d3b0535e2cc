// Seed inputs of the static dictionary fuzz target: the images the builder
// makes in the basic, compact and value-only forms.
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/static_dictionary_builder.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

TOLVA_FUZZ_SEEDS(StaticDictionarySeeds) {
  namespace hmm = i18n_input::engine::hmm;
  const std::string folder = TOLVA_SEED_FOLDER;
  struct Form {
    const char* name;
    bool compact;
    bool value_only;
  };
  for (const Form& form : {Form{"basic", false, false}, Form{"compact", true, false},
                           Form{"value_only", false, true}}) {
    // The list is filled afresh for each form because Build takes a mutable pointer and may
    // reorder or consume the entries.
    std::vector<hmm::DictionaryBuilderInterface::Entry> entries;
    // The entries cover a key with two values ("a" to "x" and "y"), a value shared by two keys
    // ("x" under "a" and "b"), and a key that is a prefix of another ("a" and "ab").
    for (const auto& [key, value, payload] :
         std::vector<std::tuple<const char*, const char*, const char*>>{
             {"a", "x", "\x01"}, {"a", "y", "\x02"}, {"ab", "z", "\x03"}, {"b", "x", "\x04"},
             {"k", "kv", "\x05"}}) {
      // The value's own text serves as its value payload, while the one-byte string is the payload
      // of the key-value pair.
      entries.emplace_back(key, value, tolva_testing::ChunkOf(payload),
                           tolva_testing::ChunkOf(value));
    }
    hmm::DictionaryBuilderInterface::Options options;
    options.key_options.trie_type_name = "MarisaTrie";
    options.value_options.trie_type_name = "MarisaTrie";
    options.compact = form.compact;
    options.build_value_only = form.value_only;
    hmm::StaticDictionaryBuilder builder;
    std::unique_ptr<hmm::DictionaryInterface> dict(builder.Build(options, &entries));
    // A form the builder cannot make yields no seed, and the loop goes on to the others.
    if (dict == nullptr) continue;
    tolva_fuzz::Seed(folder, "static_dictionary_fuzzer", form.name,
                     tolva_testing::PersistedBytes(*static_cast<hmm::StaticDictionary*>(dict.get())));
  }
}
