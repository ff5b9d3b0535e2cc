// Seed inputs of annotation_dictionary_fuzzer: a few pairs with a repeated
// key and an empty one, and the same ending in a key without its value.
#include <string>

#include "testing/translator_data/annotation_dictionary_writer.h"
#include "testing/fuzz/seed_support.h"

namespace {

}  // namespace

TOLVA_FUZZ_SEEDS(AnnotationDictionarySeeds) {
  const std::string pairs = tolva_testing::AnnotationDictionaryImage(
      {{"abc", "x"}, {"", "empty key"}, {"haus", "house"}, {"abc", "later"}});
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "annotation_dictionary_fuzzer", "pairs", pairs);
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "annotation_dictionary_fuzzer", "key_without_value",
                   pairs + tolva_testing::AnnotationDictionaryString("dangling"));
}
