// Seed inputs of kenro_data_set_fuzzer: data sets with a kanji-number model
// and matrices of both value widths, with texts that reach them.
#include <cstdint>
#include <string>

#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/cjk_data/kenro_data_set_writer.h"

// Three images are built and each goes out as an encoded image field with its texts behind it, the
// order in which the fuzz target reads Field() and then Rest(). The matrix sizes pick the
// connector check: 28 is within the limit of 48 and has every pair compared, while 61 takes its
// pairs from the bytes of the texts.
TOLVA_FUZZ_SEEDS(KenroDataSetSeeds) {
  using tolva_testing::KenroConnectionMatrix;
  using tolva_testing::KenroDataSet;
  const auto seed = [](const std::string& name, const KenroDataSet& set,
                       const std::string& texts) {
    tolva_fuzz::Seed("i18n/cjk/ja/i18n_kenro/tokenizer", "kenro_data_set_fuzzer", name,
                     tolva_fuzz::EncodeField(tolva_testing::KenroDataSetImage(set)) + texts);
  };

  KenroDataSet numbers;
  numbers.dictionary = "dict5";
  numbers.pos_strings = {"名詞,数", "接尾"};
  numbers.pos_range_tables[0] = {{1, 3}, {10, 0xFFFF}};
  numbers.counter_suffix_pronunciation_types = {{"本", "ほん"}, {"月", "がつ"}};
  const uint16_t san = numbers.Reading("さん");
  const uint16_t sen = numbers.Reading("せん");
  numbers.kanji_number_digits = {{"二", numbers.Reading("に")}, {"三", san}};
  // 千 and 阡 share one reading id, so a euphonic rule keyed on that id covers both characters.
  numbers.kanji_number_small_units = {{"千", sen}, {"阡", sen}, {"百", numbers.Reading("ひゃく")}};
  numbers.kanji_number_big_units = {{"億", numbers.Reading("おく")},
                                    {"万", numbers.Reading("まん")}};
  numbers.kanji_number_counter_suffixes = {{"月", numbers.Reading("がつ")}};
  // A rule packs two reading ids into 32 bits, the left one in the upper half: the pair さん, せん
  // becomes さん, ぜん.
  numbers.kanji_number_euphonic_rules = {
      {static_cast<uint32_t>(san) << 16 | sen, san << 16 | numbers.Reading("ぜん")}};
  KenroConnectionMatrix small(28, 1, 500);
  small.values[0][1] = 40000;
  small.values[27][27] = 3;
  numbers.connection_data = tolva_testing::KenroConnectionMatrixImage(small);
  seed("numbers", numbers, "二万三千円\n三月曜\n三百三\n千阡\n三月");

  KenroDataSet wide;
  KenroConnectionMatrix scaled(61, 3, 7);
  for (int r = 0; r < 61; ++r) {
    // Row 1 starts at column 7 % 5 = 2 and sets it to 31 + 2 = 33; the modulus keeps these values
    // within a byte.
    for (int c = (r * 7) % 5; c < 61; c += 5) scaled.values[r][c] = (r * 31 + c) % 256;
  }
  wide.connection_data = tolva_testing::KenroConnectionMatrixImage(scaled);
  // The length is given because the literal starts with a NUL. Each four bytes make one pair
  // modulo 61: (1, 60), (60, 2) and, from 0x1020 and 0x3040, (41, 30).
  seed("scaled", wide, std::string("\x00\x01\x00\x3c\x00\x3c\x00\x02\x10\x20\x30\x40", 12));

  KenroDataSet empty;
  empty.connection_data.clear();
  empty.rule_ids.clear();
  empty.pos_range_tables.clear();
  // Splitting empty texts still yields one empty string, so an accepted image gets one round of
  // look-ups.
  seed("empty", empty, "");
}
