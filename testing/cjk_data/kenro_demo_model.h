// The Japanese romanizer's model file ("model.data") of the demo packages
// and of the tests that read Japanese: a reading dictionary of a few kanji
// words (日本 にほん, 東京 とうきょう, 語 ご; no kana keys, so kana read as
// themselves), 28 rule ids and range tables and a matrix of zero costs.
//
//   dir.Write("translit_ja/model.data", tolva_testing::KenroDemoModelData());
#ifndef TESTING_KENRO_DEMO_MODEL_H_
#define TESTING_KENRO_DEMO_MODEL_H_

#include <string>
#include <utility>
#include <vector>

namespace tolva_testing {

// (written form, reading) of the dictionary's words.
const std::vector<std::pair<std::string, std::string>>& KenroDemoWords();

// The same bytes on every call.
std::string KenroDemoModelData();

}  // namespace tolva_testing

#endif  // TESTING_KENRO_DEMO_MODEL_H_
