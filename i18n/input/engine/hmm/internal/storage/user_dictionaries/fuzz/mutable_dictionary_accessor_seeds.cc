// Seed inputs of the accessor's fuzz target: an empty image, and images of
// words under keys of the fixed token dictionary ("\x02" is "a", "\x04" "b")
// with and without a property payload, under each setting bit.
#include <cstdint>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/user_dictionary.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "i18n/input/schemas/engine_hmm_internal.pb.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

TOLVA_FUZZ_SEEDS(MutableDictionaryAccessorSeeds) {
  namespace hmm = i18n_input::engine::hmm;
  const std::string folder = TOLVA_SEED_FOLDER;
  const std::string target = "mutable_dictionary_accessor_fuzzer";
  // The single byte is the mode, 0, which leaves an image of length zero behind it.
  tolva_fuzz::Seed(folder, target, "empty", std::string(1, '\0'));
  for (const bool with_property : {false, true}) {
    hmm::DoubleTrieUserDictionary dict;
    hmm::proto::LoadOption option;
    // Category 1 is the category the fuzz target sets as its own load default.
    option.set_default_token_category(1);
    option.set_encode_payload(true);
    if (!dict.Initialize(option) || !dict.SetVersion("")) abort();
    dict.InsertOrUpdate("\x02", "x", 4, true, true, false, 0);
    dict.InsertOrUpdate("\x04\x02", "xy", 2, false, true, false, 1);
    dict.InsertOrUpdate("\x04", "x", 1, true, false, false, 2);
    // The keys of "a" and "b" step by two, which would put "c" at 0x06, so 0x7e is a key that
    // matches none of the three tokens.
    dict.InsertOrUpdate("\x7e", "bad", 3, true, true, false, 0);
    dict.Remove("\x04\x02", "xy");
    if (with_property) {
      hmm::internal::proto::DictionaryPropertyProto property;
      // The target turns reversed keys on when mode bit 1 is clear, so this stored false disagrees
      // with the setting in modes 0 and 5 and agrees with it in modes 10 and 15.
      property.set_use_reversed_token_key(false);
      dict.SetPropertyPayload(tolva_testing::ChunkOf(property.SerializeAsString()));
    }
    i18n_input::engine::MemoryChunk out;
    i18n_input::engine::MemoryChunkStoragePersister persister(&out);
    if (!dict.Persist(&persister)) abort();
    const std::string image = tolva_testing::ChunkBytes(out);
    const std::string name = with_property ? "words_property" : "words";
    // In binary these are 0000, 0101, 1010 and 1111, so each setting bit is seen both on and off,
    // alone with its partner and with the rest.
    for (const uint8_t mode : {0, 5, 10, 15}) {
      tolva_fuzz::Seed(folder, target, name + "_mode" + std::to_string(mode),
                       std::string(1, static_cast<char>(mode)) + image);
    }
  }
}
