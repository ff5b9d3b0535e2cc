// Seed inputs of the user-dictionary fuzz target: images of every major
// (0 to 2 from the legacy writer, 3 as the dictionary persists it) over
// both kinds, first byte 0 for two tries and 1 for one.
#include <cstdint>
#include <memory>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/user_dictionary.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/user_dictionary_writer.h"

TOLVA_FUZZ_SEEDS(UserDictionarySeeds) {
  namespace hmm = i18n_input::engine::hmm;
  const std::string folder = TOLVA_SEED_FOLDER;
  const std::string target = "user_dictionary_fuzzer";
  for (const bool single_trie : {false, true}) {
    const std::string kind = single_trie ? "single" : "double";
    // The target reads the low bit of this byte to choose the class that loads the image, so it
    // has to agree with the kind built below.
    const std::string lead(1, single_trie ? '\1' : '\0');
    for (const uint32_t major : {0u, 1u, 2u}) {
      tolva_testing::LegacyUserDictionaryImage image;
      image.major = major;
      image.minor = 1;
      // The total equals the sum of the counts in the pairs: 4 + 3 + 0 + 3 = 10. Changing a pair's
      // count means changing this too.
      image.dictionary_count = 10;
      image.last_sync_time = 3;
      image.property_payload = "prop";
      // The underlying dictionary is named inside the legacy image, so the name has to follow the
      // same choice as the lead byte.
      image.underlying = single_trie ? "SingleTrieMutableDictionary" : "MutableDictionary";
      image.pairs = {{"a", "x", 4, true, true, false, 20000, 0},
                     {"a", "b", 3, false, false, false, 20001, 0},
                     {"ab", "a", 0, true, true, false, 20002, 0},
                     {"k", "kx", 3, false, true, false, 20003, 0}};
      tolva_fuzz::Seed(folder, target, kind + "_major" + std::to_string(major),
                       lead + tolva_testing::WriteLegacyUserDictionaryImage(image));
    }
    std::unique_ptr<hmm::UserDictionary> dict;
    if (single_trie) {
      dict = std::make_unique<hmm::SingleTrieUserDictionary>();
    } else {
      dict = std::make_unique<hmm::DoubleTrieUserDictionary>();
    }
    hmm::proto::LoadOption option;
    option.set_encode_payload(true);
    // Giving up here, as after a failed Persist, keeps a broken image from being stored as a seed.
    if (!dict->Initialize(option)) abort();
    // The last argument is the expansion type; the three words take 0, 2 and 1, so the image holds
    // each type once.
    dict->InsertOrUpdate("a", "x", 4, true, true, false, 0);
    dict->InsertOrUpdate("a", "b", 1, true, false, false, 2);
    dict->InsertOrUpdate("k", "kx", 7, false, true, true, 1);
    // The same property bytes as in the legacy images, so every major carries a property payload.
    dict->SetPropertyPayload(tolva_testing::ChunkOf("prop"));
    i18n_input::engine::MemoryChunk out;
    i18n_input::engine::MemoryChunkStoragePersister persister(&out);
    if (!dict->Persist(&persister)) abort();
    tolva_fuzz::Seed(folder, target, kind + "_major3", lead + tolva_testing::ChunkBytes(out));
  }
}
