// Seed inputs of array_bigram_model_reader_fuzzer: a small model with hits,
// misses and an unknown word, and one whose table has no unknown-word id.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/lm_readers/word_id_table.h"
#include "testing/input_method_models/array_bigram_model_writer.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

namespace {

using i18n_input::engine::hmm::WordIDTable;

// Both seeds share the words and costs set here; unk_id only changes the table's special id, so
// "<unk>" keeps word id 1 even when that is kUnsetId.
std::string ArrayBigramSeed(uint32_t unk_id) {
  WordIDTable table;
  table.SetWordsWithID(std::vector<std::pair<std::string, uint32_t>>{
      {"<s>", 0}, {"<unk>", 1}, {"das", 2}, {"haus", 3}});
  table.SetSpecialWordID(WordIDTable::MAX_TERM_ID, 3);
  table.SetSpecialWordID(WordIDTable::SENTENCE_START_ID, 0);
  table.SetSpecialWordID(WordIDTable::UNK_ID, unk_id);
  // One past the largest word id, 3, so it coincides with no word.
  table.SetSpecialWordID(WordIDTable::NONE_ID, 4);
  // Sized for ids 0 to 3; a fifth word would need this count, MAX_TERM_ID and NONE_ID raised
  // together.
  tolva_testing::ArrayBigramCosts costs(4);
  costs.SetUnigram(0, 255, 8);
  costs.SetUnigram(1, 60, 20);
  costs.SetUnigram(2, 40, 10);
  costs.SetUnigram(3, 30);
  costs.SetBigram(0, 2, 12);
  costs.SetBigram(2, 3, 25);
  costs.SetBigram(1, 3, 50);
  return tolva_testing::MakeArrayBigramModel(table, costs);
}

}  // namespace

TOLVA_FUZZ_SEEDS(ArrayBigramModelSeeds) {
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "array_bigram_model_reader_fuzzer", "bigram",
                   ArrayBigramSeed(1));
  // The explicit length 4 keeps the zero bytes, which would otherwise end the string after the
  // first byte.
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "array_bigram_model_reader_fuzzer", "no_unknown_word",
                   ArrayBigramSeed(WordIDTable::kUnsetId) + std::string("\x07\0\0\0", 4));
}
