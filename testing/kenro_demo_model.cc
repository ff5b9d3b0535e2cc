/*
 * Builds a small dictionary image for tests: each demo word pair becomes a token in the writer,
 * and the built dictionary goes into a data set returned as bytes.
 */
#include "testing/kenro_demo_model.h"

#include "i18n/cjk/ja/i18n_kenro/tokenizer/reverse_dictionary_codec.h"
#include "testing/kenro_data_set_writer.h"
#include "testing/kenro_dictionary_writer.h"

namespace tolva_testing {
namespace {

// One POS id for every word, below the matrix size.
constexpr int kNounPosId = 10;
constexpr int kWordCost = 3000;

}  // namespace

const std::vector<std::pair<std::string, std::string>>& KenroDemoWords() {
  // Allocated once and never freed, so the returned reference stays valid even during static
  // destruction.
  static const auto* words = new std::vector<std::pair<std::string, std::string>>{
      {"日本", "にほん"}, {"東京", "とうきょう"}, {"語", "ご"}};
  return *words;
}

std::string KenroDemoModelData() {
  const i18n_kenro::tokenizer::ReverseDictionaryCodec codec;
  KenroDictionaryWriter writer(&codec, /*values_by_id=*/true);
  for (const auto& [surface, reading] : KenroDemoWords()) {
    writer.Add(MakeKenroToken(surface, reading, kWordCost, kNounPosId, kNounPosId));
  }
  // Fields other than the dictionary keep their defaults.
  KenroDataSet data_set;
  data_set.dictionary = writer.Build();
  return KenroDataSetImage(data_set);
}

}  // namespace tolva_testing
