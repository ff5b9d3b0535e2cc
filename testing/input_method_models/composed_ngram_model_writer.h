// Test writer of composed n-gram model files, as the input-method engine's
// ComposedNGramModelReader loads them: the header of 32-bit words (the
// ancillary model count, the main model's offset and size, then per
// ancillary model its offset, size, first and last word id and class word
// id), then the sub-chunks in order, each padded to 8.
//
//   tolva_testing::ComposedNGramModelSpec spec;
//   spec.main_model = tolva_testing::WithNameHeader("BigramModelReader", main_bytes);
//   spec.ancillary_models.push_back({1000, 1999, 50, city_model_bytes});
//   std::string file = tolva_testing::MakeComposedNGramModel(spec);
//
// A sub-chunk's bytes go in as given: a bare bigram model, or any model
// behind its name header (WithNameHeader). To damage a file, patch the
// header word i at byte 4 * i (SetComposedHeaderWord).
#ifndef TESTING_COMPOSED_NGRAM_MODEL_WRITER_H_
#define TESTING_COMPOSED_NGRAM_MODEL_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/input_method_dictionaries/token_expander_writer.h"

namespace tolva_testing {

struct ComposedNGramAncillaryModel {
  uint32_t first_word_id = 0;
  uint32_t last_word_id = 0;
  uint32_t class_word_id = 0;
  std::string model;
};

struct ComposedNGramModelSpec {
  std::string main_model;
  std::vector<ComposedNGramAncillaryModel> ancillary_models;
};

std::string MakeComposedNGramModel(const ComposedNGramModelSpec& spec);

// Overwrites the 32-bit header word `index` of a composed file.
void SetComposedHeaderWord(size_t index, uint32_t value, std::string* file);

}  // namespace tolva_testing

#endif  // TESTING_COMPOSED_NGRAM_MODEL_WRITER_H_
