// Seed inputs of the token-dictionary fuzz targets: the bodies the
// dictionaries persist over small tries and tables.
#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/direct_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/korean_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/simple_mapping_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

// Each body goes to the target that loads its own dictionary type, so the target name in a Seed
// call has to match the type persisted there.
TOLVA_FUZZ_SEEDS(TokenDictionarySeeds) {
  namespace hmm = i18n_input::engine::hmm;
  using tolva_testing::PersistedBytes;
  const std::string folder = TOLVA_SEED_FOLDER;
  auto id = [](uint32_t index) { return hmm::token_utils::WithCategory(index, 2); };

  // The keys are stored back to front, byte by byte: "cba" stands for "abc", and the bytes A9 C3
  // are the UTF-8 form C3 A9 of U+00E9 reversed.
  tolva_testing::TokenTrie trie = tolva_testing::BuildTokenTrie(
      {{"cba", id(5)}, {"ba", id(6)}, {"%", id(7)}, {"a", id(100)}, {"\xA9\xC3", id(1000)}});
  // release() hands the trie and its two tables over to the dictionary; `trie` must not be used
  // after this.
  hmm::TokenDictionary dict(2, false, 14, trie.trie.release(), trie.token_ids.release(),
                            trie.token_node_ids.release());
  tolva_fuzz::Seed(folder, "token_dictionary_fuzzer", "words", PersistedBytes(dict));

  // Here the order is reversed by character while the bytes inside each one stay in order: U+3131
  // U+314F is stored as U+314F U+3131.
  tolva_testing::TokenTrie jamo = tolva_testing::BuildTokenTrie(
      {{"\u314F\u3131", id(3)}, {"\u3131", id(4)}, {"%", id(9)}, {"a\uAC00", id(12)}});
  hmm::KoreanTokenDictionary korean(2, 9, true, jamo.trie.release(), jamo.token_ids.release(),
                                    jamo.token_node_ids.release());
  tolva_fuzz::Seed(folder, "korean_token_dictionary_fuzzer", "reversed_jamo",
                   PersistedBytes(korean));

  // Shared by the direct and the mapping dictionary below, so a change here alters both seeds.
  hmm::DirectTokenDictionary::MetaData meta;
  meta.category = 3;
  meta.case_sensitive = 0;
  // The two vectors pair up by position, 0x61 with 26, 0xE0 with 32 and 0x3041 with 86, so they
  // need equal lengths.
  hmm::DirectTokenDictionary direct(
      meta, new hmm::FlatVector<32>({0x61, 0xE0, 0x3041}), new hmm::FlatVector<32>({26, 32, 86}));
  tolva_fuzz::Seed(folder, "direct_token_dictionary_fuzzer", "ranges", PersistedBytes(direct));

  // Four code points in rising order, paired by position with four token ids: 'a' with id(0x11),
  // 0x3042 with id(0x34).
  hmm::SimpleMappingTokenDictionary mapping(
      meta, new hmm::FlatVector<32>({'a', 'b', 0xE9, 0x3042}),
      new hmm::FlatVector<64>({id(0x11), id(0x200), id(0x33), id(0x34)}));
  tolva_fuzz::Seed(folder, "simple_mapping_token_dictionary_fuzzer", "mapping",
                   PersistedBytes(mapping));
}
