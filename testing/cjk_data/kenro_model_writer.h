// Writes a whole reading model ("model.data") for tests, seeds and demo
// data: the words go into a dictionary image written with the reverse
// codec (keys are written forms, values readings), which becomes the
// dictionary chunk of a data set.
//
//   tolva_testing::KenroDataSet data_set;  // 28 rules and tables, 28 x 28 matrix
//   std::string image = tolva_testing::KenroReadingModelImage(
//       {{"東京", "とうきょう", 3000, 10, 10}, {"語", "ご", 2000, 12, 12}}, data_set);
//
// The same words and data set give the same bytes.
#ifndef TESTING_KENRO_MODEL_WRITER_H_
#define TESTING_KENRO_MODEL_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "testing/cjk_data/kenro_data_set_writer.h"

namespace tolva_testing {

struct KenroReadingWord {
  std::string surface;
  std::string reading;
  int cost = 0;
  uint16_t lid = 0;
  uint16_t rid = 0;
  int accent = -1;  // 0 ... 7 appends "_" and the number to the reading
};

// The dictionary image of `words` under the reverse codec.
std::string KenroReadingDictionaryImage(const std::vector<KenroReadingWord>& words);

// `data_set` with its dictionary replaced by that of `words`, serialized.
std::string KenroReadingModelImage(const std::vector<KenroReadingWord>& words,
                                   KenroDataSet data_set = KenroDataSet());

}  // namespace tolva_testing

#endif  // TESTING_KENRO_MODEL_WRITER_H_
