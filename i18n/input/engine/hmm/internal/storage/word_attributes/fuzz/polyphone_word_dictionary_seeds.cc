// Seed inputs of polyphone_word_dictionary_fuzzer: two characters with
// readings in shared and separate contexts, one of them eight bytes long,
// and a dictionary without characters.
#include <string>

#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/input_method_dictionaries/polyphone_word_dictionary_writer.h"

namespace {

}  // namespace

TOLVA_FUZZ_SEEDS(PolyphoneWordDictionarySeeds) {
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "polyphone_word_dictionary_fuzzer", "two_characters",
                   tolva_testing::MakePolyphoneWordDictionary(
                       {{0x884C, {{"hang", {1, 7, 8}, 5000}, {"xing", {1, 9, 8}, 10000}}},
                        {0x957F,
                         {{"zhang", {1, 2, 3}, 7500},
                          {"chang", {1, 2, 3}, 2500},
                          {"abcdefgh", {4, 5, 6}, 100}}}}));
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "polyphone_word_dictionary_fuzzer", "empty",
                   tolva_testing::MakePolyphoneWordDictionary({}));
}
