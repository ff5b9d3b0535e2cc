// Seed inputs of kenro_tokenizer_fuzzer: reading models with kanji words,
// an accent, a split reading and a kanji-number model, with texts that
// reach them.
#include <cstdint>
#include <string>

#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/cjk_data/kenro_data_set_writer.h"
#include "testing/cjk_data/kenro_model_writer.h"

// Two reading-model images are built from one data set and written as an encoded field followed by
// line-separated texts. The first has a small vocabulary and texts mixing its words with kana,
// ASCII, numbers and a malformed byte. The second keeps the data set but changes the number of
// rule ids.
TOLVA_FUZZ_SEEDS(KenroTokenizerSeeds) {
  using tolva_testing::KenroDataSet;
  const auto seed = [](const std::string& name, const std::string& image,
                       const std::string& texts) {
    tolva_fuzz::Seed("i18n/cjk/ja/i18n_kenro/tokenizer", "kenro_tokenizer_fuzzer", name,
                     tolva_fuzz::EncodeField(image) + texts);
  };

  KenroDataSet d;
  for (int i = 0; i < 28; ++i) d.pos_strings.push_back("pos" + std::to_string(i));
  d.pos_range_tables[0] = {{10, 10}};
  d.pos_range_tables[27] = {{12, 12}};
  d.counter_suffix_pronunciation_types = {{"語\tご", "ゴ"}};
  d.kanji_number_digits = {{"二", d.Reading("に")}, {"三", d.Reading("さん")}};
  d.kanji_number_small_units = {{"千", d.Reading("せん")}};
  d.kanji_number_big_units = {{"万", d.Reading("まん")}};
  d.kanji_number_counter_suffixes = {{"本", d.Reading("ほん")}};
  const std::string words = tolva_testing::KenroReadingModelImage(
      {
          {"日本", "にほん", 3000, 10, 10},
          {"東京", "とうきょう", 3000, 10, 10},
          {"東", "ひがし", 4000, 10, 10},
          {"京", "きょう", 4000, 10, 10},
          {"語", "ご", 2000, 12, 12},
          {"箸", "はし", 2500, 10, 10, 2},
          {"一昨日", "おと|とい", 2000, 10, 11},
      },
      d);
  seed("words", words,
       "東京\n日本語\nきょうは\nカー・テレビ\n2024年ab\n三本\n二万三千\n千葉\n一昨日\n箸 東\n"
       "\x80\xE6\x9D\xB1");

  KenroDataSet few = d;
  // This leaves 27 rule ids beside the 28 POS strings.
  few.rule_ids.resize(27);
  seed("few_rules", tolva_testing::KenroReadingModelImage({{"日本", "にほん", 3000, 10, 10}}, few),
       "日本");
}
