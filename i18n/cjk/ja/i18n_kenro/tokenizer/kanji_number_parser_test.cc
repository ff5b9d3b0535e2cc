#include "i18n/cjk/ja/i18n_kenro/tokenizer/kanji_number_parser.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/string_view.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/embedded_data_set.h"
#include "testing/cjk_data/kenro_data_set_writer.h"

namespace i18n_kenro {
namespace tokenizer {
namespace {

using tolva_testing::AlignedBytes;
using tolva_testing::KenroDataSet;

// A parser over a deserialized image of `set`.
class ParserOver {
 public:
  explicit ParserOver(const KenroDataSet& set)
      : image_(tolva_testing::KenroDataSetImage(set)) {
    ok_ = DeserializeEmbeddedDataSet(image_.view(), &allocated_, &data_set_);
    parser_ = KanjiNumberParser(data_set_);
  }
  bool ok() const { return ok_; }
  const KanjiNumberParser& parser() const { return parser_; }

  // "surface/reading" per piece, "+" after a counter suffix; "none" when no
  // number starts the text.
  std::string Parse(absl::string_view text) const {
    KanjiNumberParser::Output pieces = {{"untouched", "x"}};
    bool has_counter_suffix = false;
    if (!parser_.Parse(text, &pieces, &has_counter_suffix)) {
      EXPECT_EQ(pieces.size(), 1u) << "output written on failure";
      return "none";
    }
    std::vector<std::string> parts;
    const char* next = text.data();
    for (const auto& [surface, reading] : pieces) {
      EXPECT_EQ(surface.data(), next) << "surface not the next bytes of the text";
      next = surface.data() + surface.size();
      parts.push_back(absl::StrCat(surface, "/", reading));
    }
    return absl::StrCat(absl::StrJoin(parts, " "), has_counter_suffix ? " +" : "");
  }

 private:
  AlignedBytes image_;
  AllocatedDataSet allocated_;
  EmbeddedDataSet data_set_;
  KanjiNumberParser parser_;
  bool ok_ = false;
};

// The digits 二 and 三, the small units 千 (also spelt 阡) and 百, the big
// units 億 and 万, the counter suffix 月; 三 before 千 and 百 reads
// differently, and the changed 百 changes the 三 after it.
KenroDataSet Numbers() {
  KenroDataSet d;
  const uint16_t ni = d.Reading("に");
  const uint16_t san = d.Reading("さん");
  const uint16_t sen = d.Reading("せん");
  const uint16_t hyaku = d.Reading("ひゃく");
  d.kanji_number_digits = {{"二", ni}, {"三", san}};
  d.kanji_number_small_units = {{"千", sen}, {"阡", sen}, {"百", hyaku}};
  d.kanji_number_big_units = {{"億", d.Reading("おく")}, {"万", d.Reading("まん")}};
  d.kanji_number_counter_suffixes = {{"月", d.Reading("がつ")}};
  const auto pair = [](uint16_t a, uint16_t b) { return static_cast<uint32_t>(a) << 16 | b; };
  const uint16_t zen = d.Reading("ぜん");
  const uint16_t byaku = d.Reading("びゃく");
  const uint16_t zan = d.Reading("ざん");
  d.kanji_number_euphonic_rules = {
      {pair(san, sen), pair(san, zen)},
      {pair(san, hyaku), pair(san, byaku)},
      // Only reached when the previous rewrite has already happened.
      {pair(byaku, san), pair(byaku, zan)},
  };
  return d;
}

TEST(KanjiNumberParserTest, Parse) {
  ParserOver p(Numbers());
  ASSERT_TRUE(p.ok());
  const std::pair<const char*, const char*> cases[] = {
      {"千", "千/せん"},
      {"三千", "三/さん 千/ぜん"},
      {"二千", "二/に 千/せん"},
      {"二万三千", "二/に 万/まん 三/さん 千/ぜん"},
      {"二万三千円", "二/に 万/まん 三/さん 千/ぜん"},
      {"万", "none"},
      {"億万", "none"},
      {"x三", "none"},
      {"", "none"},
      // A lone digit ends a group.
      {"二三", "二/に"},
      {"千二", "千/せん 二/に"},
      // Units only in falling order: the second 千 is not taken.
      {"千千", "千/せん"},
      {"千百", "千/せん 百/ひゃく"},
      {"百千", "百/ひゃく"},
      // Two spellings of one unit cannot both be taken in one group.
      {"千阡", "千/せん"},
      {"阡百", "阡/せん 百/ひゃく"},
      // Big units in falling order, each after a group.
      {"二億三万", "二/に 億/おく 三/さん 万/まん"},
      {"二万三億", "二/に 万/まん 三/さん"},
      // The rewritten 百 takes part in the next pair.
      {"三百三", "三/さん 百/びゃく 三/ざん"},
      {"三月", "三/さん 月/がつ +"},
      {"三月曜", "三/さん"},
      {"三日曜", "三/さん"},
      {"千月", "千/せん 月/がつ +"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(p.Parse(text), expected) << text;
  }
}

TEST(KanjiNumberParserTest, PrefixMatchLengths) {
  ParserOver p(Numbers());
  ASSERT_TRUE(p.ok());
  const struct {
    const char* text;
    size_t number;       // PrefixMatchKanjiNumber
    size_t below_10000;  // PrefixMatchKanjiNumberLessThan10000
    size_t pieces;
  } cases[] = {
      {"二万三千円", 12, 3, 4},
      {"三百三x", 9, 9, 3},
      {"万", 0, 0, 0},
      {"千", 3, 3, 1},
      {"x", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<KanjiNumberParser::Piece> pieces;
    EXPECT_EQ(p.parser().PrefixMatchKanjiNumber(c.text, &pieces), c.number);
    EXPECT_EQ(pieces.size(), c.pieces);
    pieces.clear();
    EXPECT_EQ(p.parser().PrefixMatchKanjiNumberLessThan10000(c.text, &pieces), c.below_10000);
  }
}

TEST(KanjiNumberParserTest, EmptyModelFindsNothing) {
  KenroDataSet set;
  ParserOver p(set);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p.Parse("二万"), "none");
  EXPECT_EQ(KanjiNumberParser().Parse("二", nullptr, nullptr), false);
}

}  // namespace
}  // namespace tokenizer
}  // namespace i18n_kenro
