// Test writer of array bigram model files, as the input-method engine's
// ArrayBigramModelReader loads them: a persisted WordIDTable followed by the
// V × V bigram costs (row = previous word), the V unigram costs and the V
// backoff costs, V = the table's max term id + 1. Every cost starts missing
// (255).
//
//   WordIDTable table;
//   table.SetWordsWithID({{"das", 0}, {"haus", 1}});
//   table.SetSpecialWordID(WordIDTable::MAX_TERM_ID, 1);
//   tolva_testing::ArrayBigramCosts costs(2);
//   costs.unigrams[1] = 40;
//   costs.SetBigram(0, 1, 12);
//   std::string file = tolva_testing::MakeArrayBigramModel(table, costs);
#ifndef TESTING_ARRAY_BIGRAM_MODEL_WRITER_H_
#define TESTING_ARRAY_BIGRAM_MODEL_WRITER_H_

#include <cstdint>
#include <string>

#include "i18n/input/engine/hmm/storage.h"

namespace tolva_testing {

struct ArrayBigramCosts {
  explicit ArrayBigramCosts(uint32_t vocab_size)
      : vocab_size(vocab_size),
        bigrams(static_cast<size_t>(vocab_size) * vocab_size, '\xff'),
        unigrams(vocab_size, '\xff'),
        backoffs(vocab_size, '\xff') {}

  void SetBigram(uint32_t previous, uint32_t word, uint8_t cost) {
    bigrams[static_cast<size_t>(previous) * vocab_size + word] = static_cast<char>(cost);
  }
  void SetUnigram(uint32_t word, uint8_t cost, uint8_t backoff = 255) {
    unigrams[word] = static_cast<char>(cost);
    backoffs[word] = static_cast<char>(backoff);
  }

  uint32_t vocab_size;
  std::string bigrams;
  std::string unigrams;
  std::string backoffs;
};

// The persisted table.
std::string ArrayBigramWordIdTableBytes(const i18n_input::engine::hmm::WordIDTable& table);
// The table followed by the three arrays as given (their sizes unchecked, so
// a test can write a model that does not fit its table).
std::string MakeArrayBigramModel(const i18n_input::engine::hmm::WordIDTable& table,
                                 const ArrayBigramCosts& costs);

}  // namespace tolva_testing

#endif  // TESTING_ARRAY_BIGRAM_MODEL_WRITER_H_
