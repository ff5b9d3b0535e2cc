/*
 * Builds a reading model from a fixed three-word table, giving every word the same cost and the
 * same left and right POS id.
 */
#include "testing/cjk_data/kenro_demo_model.h"

#include "testing/cjk_data/kenro_model_writer.h"

namespace tolva_testing {
namespace {

// One POS id for every word, below the matrix size.
constexpr uint16_t kNounPosId = 10;
constexpr int kWordCost = 3000;

}  // namespace

const std::vector<std::pair<std::string, std::string>>& KenroDemoWords() {
  // Allocated once and not deleted, so the returned reference stays valid even during static
  // destruction.
  static const auto* words = new std::vector<std::pair<std::string, std::string>>{
      {"日本", "にほん"}, {"東京", "とうきょう"}, {"語", "ご"}};
  return *words;
}

std::string KenroDemoModelData() {
  std::vector<KenroReadingWord> words;
  for (const auto& [surface, reading] : KenroDemoWords()) {
    words.push_back({surface, reading, kWordCost, kNounPosId, kNounPosId});
  }
  return KenroReadingModelImage(words);
}

}  // namespace tolva_testing
