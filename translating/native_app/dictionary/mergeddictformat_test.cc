#include "translating/native_app/dictionary/mergeddictformat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/inputs/guarded_buffer.h"
#include "testing/translator_data/merged_dict_writer.h"

namespace translating::native_app::mergeddict {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
namespace mdw = tolva_testing;

// Bit i of a stream, read one bit at a time: the reference for GetField.
uint32_t FormatRefField(const std::vector<uint32_t>& stream, uint64_t pos, uint32_t width) {
  if (width == 0 || width > 32 || pos + width > stream[0]) return 0;
  uint32_t value = 0;
  for (uint32_t i = 0; i < width; ++i) {
    const uint64_t bit = pos + i;
    value |= (stream[1 + bit / 32] >> (bit % 32) & 1u) << i;
  }
  return value;
}

TEST(MergedDictFormatTest, GetFieldAtWordBoundariesAndStreamEnd) {
  const std::vector<uint32_t> stream = {96, 0x89ABCDEF, 0x01234567, 0xFFFFFFFF};
  EXPECT_EQ(GetField(stream.data(), 0, 32), 0x89ABCDEFu);
  EXPECT_EQ(GetField(stream.data(), 32, 32), 0x01234567u);
  // Bits 1-31 of one word with bit 0 of the next as the top bit.
  EXPECT_EQ(GetField(stream.data(), 33, 32), (0x01234567u >> 1) | (0xFFFFFFFFu << 31));
  EXPECT_EQ(GetField(stream.data(), 64, 32), 0xFFFFFFFFu);
  // One bit past the count reads 0 though 31 bits are inside.
  EXPECT_EQ(GetField(stream.data(), 65, 32), 0u);
  EXPECT_EQ(GetField(stream.data(), 5, 0), 0u);
  EXPECT_EQ(GetField(stream.data(), 0, 33), 0u);

  uint32_t pos = 90;
  EXPECT_EQ(GetFieldIncr(stream.data(), &pos, 8), 0u);  // outside, still advances
  EXPECT_EQ(pos, 98u);
}

TEST(MergedDictFormatTest, GetFieldBoundDoesNotWrap) {
  // A bit count near 2^32 over three real words: a position near 2^32 plus
  // a width wraps in 32 bits to a small sum and must still read nothing.
  std::string bytes(16, '\0');
  mdw::SetU32(&bytes, 0, 0xFFFFFFFF);
  GuardedBuffer buffer(bytes);
  const uint32_t* stream = reinterpret_cast<const uint32_t*>(buffer.data());
  EXPECT_EQ(GetField(stream, 0xFFFFFFF0u, 32), 0u);
  EXPECT_EQ(GetField(stream, 0xFFFFFFFFu, 1), 0u);
}

TEST(MergedDictFormatTest, BitStringAgreesWithBitByBitReference) {
  std::mt19937 rng(7);
  BitString bits;
  std::vector<std::pair<uint32_t, uint32_t>> fields;  // value, width
  for (int i = 0; i < 500; ++i) {
    const uint32_t width = rng() % 33;
    const uint32_t value = width == 32 ? rng() : rng() & ((1u << width) - 1);
    fields.emplace_back(value, width);
    bits.append(value, width);
  }
  uint32_t pos = 0;
  for (const auto& [value, width] : fields) {
    ASSERT_EQ(FormatRefField(bits.words(), pos, width), width == 0 ? 0 : value);
    ASSERT_EQ(bits.GetFieldIncr(&pos, width), width == 0 ? 0 : value);
  }
  EXPECT_EQ(pos, bits.bit_count());
  for (int i = 0; i < 2000; ++i) {
    const uint32_t p = rng() % (bits.bit_count() + 40);
    const uint32_t w = rng() % 34;
    ASSERT_EQ(bits.GetField(p, w), FormatRefField(bits.words(), p, w)) << p << " " << w;
  }

  // Appending from a start bit copies exactly the tail.
  BitString tail;
  tail.append(5, 3);
  tail.append(bits, 77);
  ASSERT_EQ(tail.bit_count(), 3 + bits.bit_count() - 77);
  for (uint32_t i = 0; i + 3 < tail.bit_count(); ++i) {
    ASSERT_EQ(tail.GetField(3 + i, 1), bits.GetField(77 + i, 1)) << i;
  }
  BitString unchanged = tail;
  unchanged.append(bits, bits.bit_count() + 1);
  EXPECT_EQ(unchanged.words(), tail.words());
}

TEST(MergedDictFormatTest, SetFieldOverwritesOnlyItsBits) {
  BitString bits;
  for (int i = 0; i < 4; ++i) bits.append(0xFFFFFFFF, 32);
  bits.SetField(0, 30, 10);  // straddles words 0 and 1
  EXPECT_EQ(bits.words()[1], 0x3FFFFFFFu);
  EXPECT_EQ(bits.words()[2], 0xFFFFFF00u);
  bits.SetField(0x2A5, 30, 10);
  EXPECT_EQ(bits.GetField(30, 10), 0x2A5u);
  EXPECT_EQ(bits.GetField(0, 30), 0x3FFFFFFFu);
  EXPECT_EQ(bits.GetField(40, 24), 0xFFFFFFu);
  const std::vector<uint32_t> before = bits.words();
  bits.SetField(1, 120, 9);  // would pass the bit count
  bits.SetField(1, 0, 0);
  EXPECT_EQ(bits.words(), before);

  char text[128] = {};
  FILE* out = fmemopen(text, sizeof(text), "w");
  BitString small;
  small.append(0xAB, 8);
  small.DumpBitString(out);
  std::fclose(out);
  EXPECT_STREQ(text, "[8] 000000AB \n");
}

TEST(MergedDictFormatTest, BitWidthsAndDeltaCosts) {
  EXPECT_EQ(PackBitWidths(1, 2, 3, 4, 5, 6), 0x0C520C41u);
  uint32_t w[6];
  UnpackBitWidths(0x0C520C41, &w[0], &w[1], &w[2], &w[3], &w[4], &w[5]);
  EXPECT_THAT(w, ElementsAre(1, 2, 3, 4, 5, 6));

  const struct {
    uint32_t code, cost;
  } kUnpack[] = {{0, 1}, {127, 128}, {128, 128}, {129, 132}, {254, 632}, {255, 4088}};
  for (const auto& c : kUnpack) EXPECT_EQ(UnpackDeltaCost(c.code), c.cost) << c.code;
  const struct {
    int delta;
    uint32_t code;
  } kPack[] = {{-5, 0}, {1, 0}, {2, 1}, {128, 127}, {129, 128}, {131, 128}, {132, 129},
               {635, 254}, {636, 254}, {10000, 254}};
  for (const auto& c : kPack) EXPECT_EQ(PackDeltaCost(c.delta), c.code) << c.delta;
  // Packing rounds down: unpacking never gives more than the delta.
  for (int delta = 1; delta < 700; ++delta) {
    EXPECT_LE(UnpackDeltaCost(PackDeltaCost(delta)), static_cast<uint32_t>(std::max(delta, 1)));
  }
}

TEST(MergedDictFormatTest, CostFloatPiecesAndSentinel) {
  const mdw::CostMapBytes fbytes = mdw::FloatCostMap({1, 2, 3, 0, 10, 20, 30, 0});
  CostMap f;
  std::memcpy(f.bytes, fbytes.data(), 32);
  EXPECT_EQ(CostFloat(f, 4088), -999999.0f);
  EXPECT_EQ(CostFloat(f, 0), 10.0f);
  EXPECT_EQ(CostFloat(f, 511), 511 * 1.0f + 10);
  EXPECT_EQ(CostFloat(f, 512), 512 * 2.0f + 20);
  EXPECT_EQ(CostFloat(f, 3583), 3583 * 2.0f + 20);
  EXPECT_EQ(CostFloat(f, 3584), 3584 * 3.0f + 30);
  // Past 4095 the last piece goes on.
  EXPECT_EQ(CostFloat(f, 4096), 4096 * 3.0f + 30);
  EXPECT_EQ(CostFloat(f, 9000), 9000 * 3.0f + 30);

  // The first piece inverts; absurd inputs clamp instead of overflowing.
  EXPECT_EQ(Cost12(f, 511 * 1.0f + 10), 511u);
  EXPECT_EQ(Cost12(f, 5.0f), 0u);
  EXPECT_EQ(Cost12(f, 1e20f), 0xFFFFFFFFu);
  EXPECT_EQ(Cost16(f, 1234), 1234u);

  const mdw::CostMapBytes ibytes = mdw::IntCostMap({4, 8, 12, 16, 20, 24, 28, 32},
                                         {100, 200, 300, 400, 500, 600, 700, 800});
  CostMap m;
  std::memcpy(m.bytes, ibytes.data(), 32);
  EXPECT_EQ(CostFloat(m, 10), 100 + 10 * 4 / 4);
  EXPECT_EQ(CostFloat(m, 513), 200 + 1 * 8 / 4);
  EXPECT_EQ(CostFloat(m, 4095), 800 + 511 * 32 / 4);
  EXPECT_EQ(CostFloat(m, 4096), 800 + 512 * 32 / 4);  // not back to the piece's start
  EXPECT_EQ(CostFloat(m, 4088), -999999.0f);
}

TEST(MergedDictFormatTest, ChecksumsOverWholeWords) {
  const uint8_t bytes[] = {1, 0, 0, 0, 2, 0, 0, 9, 9, 9};
  EXPECT_EQ(CalcChecksum(bytes, 3), 0u);
  EXPECT_EQ(CreateChecksum(bytes, 3), 0xFFFFFFFFu);
  EXPECT_EQ(CalcChecksum(bytes, 7), 1u);
  EXPECT_EQ(CalcChecksum(bytes, 8), 0x09000003u);
  EXPECT_EQ(CreateChecksum(bytes, 8), ~0x09000003u);

  // The vector paths against a plain sum, at every alignment and for
  // lengths around their block sizes.
  std::mt19937 rng(3);
  std::vector<uint8_t> big(4096 + 8);
  for (auto& b : big) b = static_cast<uint8_t>(rng());
  for (uint32_t start = 0; start < 4; ++start) {
    for (uint32_t length : {0u, 60u, 64u, 124u, 128u, 252u, 256u, 1000u, 4096u}) {
      uint32_t expected = 0;
      for (uint32_t i = 0; i + 4 <= length; i += 4) {
        uint32_t w;
        std::memcpy(&w, big.data() + start + i, 4);
        expected += w;
      }
      ASSERT_EQ(CalcChecksum(big.data() + start, length), expected) << start << " " << length;
    }
  }
}

TEST(MergedDictFormatTest, SideTableSearch) {
  // Runs for lengths 1 to 5; lengths 3 and 4 both start at 500, so 500
  // belongs to length 4. The end marker shares its number with nothing.
  std::vector<uint32_t> table = {5, 0};
  const uint32_t nums[] = {100, 300, 500, 500, 700, 900};
  for (uint32_t i = 0; i < 6; ++i) {
    table.insert(table.end(), {nums[i], i * 8, 8 * (i + 1), 0});
  }
  const SideTable* t = reinterpret_cast<const SideTable*>(table.data());
  const struct {
    uint32_t n;
    int index;
  } kCases[] = {{99, -1}, {100, 0}, {299, 0}, {300, 1}, {499, 1}, {500, 3}, {501, 3},
                {700, 4}, {899, 4}, {900, 4}, {5000, 4}};
  for (const auto& c : kCases) {
    EXPECT_EQ(BinarySearchSideTableNum(t, c.n), c.index) << c.n;
    EXPECT_EQ(BinarySearchSideTable(t, static_cast<int>(c.n)), c.index) << c.n;
  }
  // The end marker is reached only by stepping over equal numbers.
  std::vector<uint32_t> empty = {0, 0, 1, 0, 8, 0};
  EXPECT_EQ(BinarySearchSideTableNum(reinterpret_cast<const SideTable*>(empty.data()), 1), -1);
  std::vector<uint32_t> negative = {0x80000000u, 0};
  EXPECT_EQ(BinarySearchSideTableNum(reinterpret_cast<const SideTable*>(negative.data()), 1), -1);
}

// A segment of the writer, validated, as the readers see it.
struct FormatSegmentView {
  explicit FormatSegmentView(const std::string& bytes) : bytes(bytes) {}
  const GenericSegment* segment() const {
    return reinterpret_cast<const GenericSegment*>(bytes.data());
  }
  GenericSegmentAnchor anchor() const {
    GenericSegmentAnchor a;
    GenericSegToAnchor(segment(), &a);
    return a;
  }
  std::string bytes;
};

TEST(MergedDictFormatTest, ReadsPhraseOptionsInBothForms) {
  std::vector<mdw::Phrase> phrases(4);
  // Descriptor form: three options of 2, 1 and 3 words.
  phrases[0].descriptor_form = true;
  phrases[0].options = {{0, {10, 11}}, {PackDeltaCost(16), {12}}, {255, {13, 0, 14}}};
  // List form: a first word 0 is a word; the third option's delta of 4088
  // sticks at 4088.
  phrases[1].options = {{0, {0, 21}}, {PackDeltaCost(100), {22}}, {255, {23}}, {0, {24}}};
  // A descriptor announcing six options is read as four.
  phrases[2].descriptor_form = true;
  phrases[2].options = {{0, {1}}, {0, {2}}, {0, {3}}, {0, {4}}};
  phrases[3].options = {{0, {}}};
  const std::string bytes = mdw::MakePhraseSegment({.type = kSegPhrasesLangA, .firstnum = 40}, 12, 8,
                                              4, mdw::FloatCostMap({1, 1, 1, 0, 0, 0, 0, 0}), phrases);
  ASSERT_TRUE(ValidateSegment(bytes.data(), bytes.size()).ok());
  FormatSegmentView view(bytes);
  std::string six = bytes;
  // Entry 2's descriptor (side table at 80, entries of 16 bytes, ex last).
  mdw::SetU32(&six, 80 + 8 + 2 * 16 + 12, mdw::GetU32(six, 80 + 8 + 2 * 16 + 12) + (2 << 8));
  FormatSegmentView six_view(six);

  std::vector<uint32_t> out;
  ASSERT_TRUE(ReadPhraseOptions(view.anchor(), 40, 100, &out));
  EXPECT_THAT(out, ElementsAre(100, 2, 10, 11, 116, 1, 12, 4088, 3, 13, 0, 14));
  out.clear();
  ASSERT_TRUE(ReadPhraseOptions(view.anchor(), 41, 8, &out));
  EXPECT_THAT(out, ElementsAre(8, 2, 0, 21, 108, 1, 22, 4088, 1, 23, 4089, 1, 24));
  out.clear();
  ASSERT_TRUE(ReadPhraseOptions(six_view.anchor(), 42, 0, &out));
  EXPECT_THAT(out, ElementsAre(0, 1, 1, 1, 1, 2, 2, 1, 3, 3, 1, 4));
  out.clear();
  ASSERT_TRUE(ReadPhraseOptions(view.anchor(), 43, 0, &out));
  EXPECT_THAT(out, ElementsAre(0, 0));
  EXPECT_FALSE(ReadPhraseOptions(view.anchor(), 39, 0, &out));
}

TEST(MergedDictFormatTest, WordsAndCompoundSplitterHeader) {
  const mdw::EncodingTables latin = mdw::Latin1EncodingTables();
  std::map<std::string, uint32_t> numbers;
  const std::string bytes = mdw::MakeWordSegment({.type = kSegSharedWordsLangA, .firstnum = 10},
                                            latin, {"bb", "a", "Ab", "ab", "abc"}, &numbers);
  ASSERT_TRUE(ValidateSegment(bytes.data(), bytes.size()).ok());
  const auto* segment = reinterpret_cast<const GenericSegment*>(bytes.data());
  EXPECT_EQ(segment->header.nextnum, 15u);
  for (const auto& [word, n] : numbers) {
    const uint8_t* p;
    uint32_t size;
    ASSERT_TRUE(WordSegmentWord(segment, n, &p, &size)) << word;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), size), word);
  }
  // "Ab" and "ab" share their hash classes and stand together before "bb".
  EXPECT_LT(numbers["ab"], numbers["bb"]);
  EXPECT_LT(numbers["Ab"], numbers["bb"]);
  EXPECT_FALSE(WordSegmentWord(segment, 9, nullptr, nullptr));

  const std::string good = mdw::MakeCompoundSplitterSegment(kSegCompoundSplitterModelA, "modelbytes!!");
  CompoundSplitterHeader h = ParseCompoundSplitterHeader(good.data(), good.size());
  ASSERT_EQ(h.result, CompoundSplitterHeader::kOk);
  EXPECT_EQ(h.count, 12);
  EXPECT_EQ(good.substr(h.data_offset, 12), "modelbytes!!");
  std::string other = good;
  other.replace(16, 7, "size=12");
  EXPECT_EQ(ParseCompoundSplitterHeader(other.data(), other.size()).result,
            CompoundSplitterHeader::kNoPrefix);
  other.replace(16, 7, "length=");
  other.replace(other.find(':', 16), 1, ";");
  EXPECT_EQ(ParseCompoundSplitterHeader(other.data(), other.size()).result,
            CompoundSplitterHeader::kBadNumber);
}

TEST(MergedDictFormatTest, ValidateSegmentAcceptsEveryKindTheWriterMakes) {
  const mdw::EncodingTables latin = mdw::Latin1EncodingTables();
  std::map<std::string, uint32_t> words;
  const std::string word_segment =
      mdw::MakeWordSegment({.type = kSegSharedWordsLangB, .firstnum = 2}, latin, {"x", "yy"}, &words);
  const std::string translate = mdw::MakeTranslateSegment(
      {.type = kSegTranslatesLangB, .firstnum = 2, .nextnum = 4}, 12, 9, {{2, mdw::PackTarget(5, 1)}});
  const std::vector<std::string> good = {
      mdw::MakeEncodingSegment(latin),
      mdw::MakeEncodingSegment(mdw::PagedEncodingTables({0x00, 0x4E})),
      word_segment,
      mdw::MakeTranslitSegment({.type = kSegTransliterationLangA, .firstnum = 2}, {{2, "iks"}}, 3,
                          nullptr),
      translate,
      mdw::MakeUpdateSegment({.type = kSegUpdateLangB, .firstnum = 2, .nextnum = 4}, translate, 12, 9,
                        {{3, mdw::PackTarget(6, 2)}}),
      mdw::MakeNgramSegment({.type = kSegNgramsLangA, .firstnum = 50}, 12, 12, 9,
                       {{mdw::PackTarget(5, 0), {{3, mdw::PackTarget(6, 0)}}}}, nullptr),
      mdw::MakePhraseSegment({.type = kSegPhrasesLangA, .firstnum = 60}, 12, 8, 4,
                        mdw::FloatCostMap({1, 1, 1, 0, 0, 0, 0, 0}), {{{{0, {5}}}, false}}),
      mdw::MakeDataSegment({.type = kSegTargetLangModelLangA}, "model"),
      mdw::MakeDataSegment({.type = kSegDecoderOptionsLangB}, "upp:lc"),
      mdw::MakeBlobSegment({.type = kSegNMTGraphLangB}, "graph"),
      mdw::MakeBlobSegment({.type = kSegReorderModelLangA}, ""),
      mdw::MakeCompoundSplitterSegment(kSegCompoundSplitterModelB, "split"),
      mdw::MakeRawSegment({.type = kSegC2CLangA}, "abcdef"),
      mdw::MakeEndSegment(),
  };
  for (const std::string& s : good) {
    EXPECT_TRUE(ValidateSegment(s.data(), s.size()).ok())
        << SegmentTypeName(mdw::GetU32(s, 0) & 0xFFFF) << ": " << ValidateSegment(s.data(), s.size());
  }
}

TEST(MergedDictFormatTest, ValidateSegmentRefusesOffsetsOutsideTheSegment) {
  const mdw::EncodingTables latin = mdw::Latin1EncodingTables();
  const std::string encoding = mdw::MakeEncodingSegment(latin);
  const std::string words = mdw::MakeWordSegment({.type = kSegSharedWordsLangA, .firstnum = 2}, latin,
                                            {"a", "bc", "de"}, nullptr);
  const std::string translit = mdw::MakeTranslitSegment({.type = kSegTransliterationLangB},
                                                   {{1, "x"}}, 2, nullptr);
  const std::string translate = mdw::MakeTranslateSegment(
      {.type = kSegTranslatesLangA, .firstnum = 2, .nextnum = 40}, 12, 9, {});
  const std::string ngrams = mdw::MakeNgramSegment({.type = kSegNgramsLangB, .firstnum = 9}, 10, 12,
                                              9, {{0, {}}}, nullptr);
  const std::string phrases = mdw::MakePhraseSegment({.type = kSegPhrasesLangB, .firstnum = 9}, 12, 8,
                                                4, mdw::FloatCostMap({}), {{{{0, {5}}}, false}});
  const std::string blob = mdw::MakeBlobSegment({.type = kSegSrcWPMVocabLangA}, "vocab");
  const std::string splitter = mdw::MakeCompoundSplitterSegment(kSegCompoundSplitterModelA, "xy");
  const uint32_t big = 0x7FFFFFF0;
  struct Case {
    const char* name;
    std::string segment;
    size_t offset;
    uint32_t value;
  };
  const Case kCases[] = {
      {"charactersize 0", encoding, 16, 0},
      {"charactersize 3", encoding, 16, 3},
      {"fromunicount 257", encoding, 20, 257},
      {"side table past the end", words, 32, static_cast<uint32_t>(words.size()) - 4},
      {"side table unaligned", words, 32, 50},
      {"side table count", words, 48, 1000},
      {"word data offset", words, 36, static_cast<uint32_t>(words.size()) + 4},
      {"word run past the data", words, 48 + 8 + 16 * 2 + 4, big},
      {"word run order", words, 48 + 8 + 16 * 2 + 4, 0},
      {"translit map", translit, 40, static_cast<uint32_t>(translit.size()) + 4},
      {"bit count", translate, mdw::GetU32(translate, 36), big},
      {"data offset", translate, 36, static_cast<uint32_t>(translate.size())},
      {"packed target width", translate, 40, PackBitWidths(0, 20, 13, 0, 0, 0)},
      {"ngram side table", ngrams, 48, 1000},
      {"ngram bit count", ngrams, mdw::GetU32(ngrams, 36), big},
      {"phrase word width", phrases, 40, PackBitWidths(0, 0, 0, 8, 4, 0)},
      {"phrase data offset", phrases, 36, 2},
      {"blob count", blob, 32, 6 + 4},
  };
  for (const Case& c : kCases) {
    std::string s = c.segment;
    mdw::SetU32(&s, c.offset, c.value);
    EXPECT_FALSE(ValidateSegment(s.data(), s.size()).ok()) << c.name;
  }
  // The compound splitter's signed count, negative or past the end.
  for (const char* count : {"-1", "99"}) {
    std::string s = splitter;
    const std::string text = std::string("length=") + count + ":xy";
    s.replace(16, text.size(), text);
    EXPECT_FALSE(ValidateSegment(s.data(), s.size()).ok()) << count;
  }
  const std::string shortened = words.substr(0, 40);
  EXPECT_THAT(ValidateSegment(shortened.data(), shortened.size()).message(),
              HasSubstr("SharedWordsLangA"));
}

}  // namespace
}  // namespace translating::native_app::mergeddict
