// Seed inputs of the mutable dictionary fuzz targets: the images the
// builders make under the latest header (first byte 0), with and without
// fingerprints and value payloads.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/dictionary_builder_factory.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/payload_encoder.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

TOLVA_FUZZ_SEEDS(MutableDictionarySeeds) {
  namespace hmm = i18n_input::engine::hmm;
  const std::string folder = TOLVA_SEED_FOLDER;
  struct Form {
    const char* dictionary;
    const char* target;
    const char* name;
    const char* trie;
    bool fingerprints;
    int value_payload;
  };
  for (const Form& form :
       {Form{"MutableDictionary", "mutable_dictionary_fuzzer", "datrie", "DATrie", false, 0},
        Form{"MutableDictionary", "mutable_dictionary_fuzzer", "user", "VariableValueLengthTrie",
             true, 0},
        Form{"MutableDictionary", "mutable_dictionary_fuzzer", "value_payload",
             "VariableValueLengthTrie", false, 2},
        Form{"SingleTrieMutableDictionary", "single_trie_mutable_dictionary_fuzzer", "user",
             "VariableValueLengthTrie", true, 0},
        Form{"SingleTrieMutableDictionary", "single_trie_mutable_dictionary_fuzzer", "plain",
             "VariableValueLengthTrie", false, 0}}) {
    hmm::DictionaryBuilderInterface::Options options;
    // Keys and values get the same trie types, so a form needs to name only one.
    for (auto* keys : {&options.key_options, &options.value_options}) {
      keys->trie_type_name = form.trie;
      keys->inner_trie_type_name = "DATrie";
    }
    // The legacy words below repeat this 6 as their second word; the two must change together.
    options.bytes_per_key_value_payload = 6;
    options.bytes_per_value_payload = form.value_payload;
    options.has_value_fingerprint = form.fingerprints;
    const hmm::PayloadEncoderV21 encoder;
    std::vector<hmm::DictionaryBuilderInterface::Entry> entries;
    // The count rises from 1 to 5 over the entries, so no two pairs carry the same count and a
    // payload attached to the wrong pair would show.
    int count = 1;
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
             {"a", "x"}, {"a", "b"}, {"ab", "a"}, {"b", "b"}, {"k", "kx"}}) {
      i18n_input::engine::MemoryChunk payload;
      encoder.WriteToPayload(count++, false, true, false, 20000, 0, &payload);
      // With a value payload size of 0 this string is empty; with 2 it is "pp", matching the size
      // declared in the options.
      entries.emplace_back(key, value, std::move(payload),
                           tolva_testing::ChunkOf(std::string(form.value_payload, 'p')));
    }
    std::unique_ptr<hmm::DictionaryInterface> dict(
        hmm::dictionary_builder_utils::BuildDictionary(form.dictionary, options, &entries));
    // A form that cannot be built is passed over, and the seeds of the other forms are still
    // written.
    if (dict == nullptr) continue;
    const std::string image = tolva_testing::PersistedBytes(*dict);
    tolva_fuzz::Seed(folder, form.target, form.name, std::string(1, '\0') + image);
    // The same under a major-2 header: the legacy words replace the message.
    uint32_t meta_length;
    // The image opens with the length of its meta data message in four bytes, copied out because
    // the string's data need not be aligned for a uint32_t.
    std::memcpy(&meta_length, image.data(), 4);
    // In order, the words include the pair payload size, the value payload size, the fingerprint
    // flag and the number of entries. Six words take 24 bytes, a multiple of 8, so what follows
    // them keeps its 8-byte alignment within the image.
    const uint32_t words[6] = {0, 6, static_cast<uint32_t>(form.value_payload), 0,
                               form.fingerprints ? 1u : 0u, static_cast<uint32_t>(dict->Size())};
    // The substr drops the length field, the message and its padding up to the next multiple of 8:
    // for a 10-byte message, (4 + 10 + 7) / 8 * 8 = 16. The lead byte 0x80 is the lowest value for
    // which the target chooses major 2.
    tolva_fuzz::Seed(folder, form.target, std::string(form.name) + "_legacy",
                     std::string(1, '\x80') +
                         std::string(reinterpret_cast<const char*>(words), sizeof(words)) +
                         image.substr((4 + meta_length + 7) / 8 * 8));
  }
}
