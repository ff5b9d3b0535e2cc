#include "translating/native_app/dictionary/mergeddictlookup.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/translator_data/merged_dict_writer.h"
#include "translating/native_app/dictionary/mergeddictencoding.h"
#include "translating/native_app/dictionary/mergeddictstate.h"

namespace translating::native_app::mergeddict {
namespace {

namespace ldw = tolva_testing;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A state whose segment roles are set by hand from writer segments, kept in
// word-aligned storage as a loaded file would hold them.
class LookupTestState {
 public:
  const GenericSegment* Add(const std::string& bytes) {
    const GenericSegment* segment = segments_.Add(bytes);
    EXPECT_TRUE(ValidateSegment(reinterpret_cast<const char*>(segment), bytes.size()).ok());
    return segment;
  }
  const EncodingSegment* AddEncoding(const ldw::EncodingTables& tables) {
    return reinterpret_cast<const EncodingSegment*>(Add(ldw::MakeEncodingSegment(tables)));
  }
  void SetCostMapFrom(const GenericSegment* phrases) {
    state.cost_map = reinterpret_cast<const CostMap*>(reinterpret_cast<const char*>(phrases) +
                                                      kCostMapOffset);
  }

  MergedDictState state;

 private:
  ldw::AlignedSegments segments_;
};

// Source words, with the numbers the writer gave them.
struct LookupWords {
  const GenericSegment* segment;
  std::map<std::string, uint32_t> numbers;
};

LookupWords AddLookupWords(LookupTestState* t, uint16_t type, uint32_t firstnum,
                           const std::vector<std::string>& words) {
  LookupWords w;
  w.segment = t->Add(ldw::MakeWordSegment({.type = type, .firstnum = firstnum},
                                          ldw::Latin1EncodingTables(), words, &w.numbers));
  return w;
}

TEST(MergedDictLookupTest, NearbyMatchReportsCapitalisation) {
  LookupTestState t;
  const EncodingSegment* latin = t.AddEncoding(ldw::Latin1EncodingTables());
  t.state.src_encoding = t.state.trg_encoding = latin;
  const LookupWords only = AddLookupWords(&t, kSegSharedWordsLangA, 2, {"paris", "p", "caf\xE9", "r2d2"});
  const LookupWords both = AddLookupWords(&t, kSegSharedWordsLangA, 20, {"paris", "Paris"});
  const LookupWords two = AddLookupWords(&t, kSegSharedWordsLangA, 40, {"pAris", "paRis"});
  struct Case {
    const LookupWords* words;
    const char* query;
    const char* found;  // null: no match
    int capitalisation;
  };
  const Case kCases[] = {
      {&only, "paris", "paris", 0}, {&only, "Paris", "paris", 1}, {&only, "PARIS", "paris", 2},
      {&only, "P", "p", 1},         {&only, "pArIs", "paris", 0}, {&only, "cafe", "caf\xE9", 0},
      {&only, "CAF\xC9", "caf\xE9", 2},
      {&only, "parks", nullptr, 0},
      {&only, "r3d2", nullptr, 0},  // same hash classes, a digit off: never returned
      {&only, "", nullptr, 0},       {&only, "parisian", nullptr, 0},
      {&both, "Paris", "Paris", 0},  {&both, "paris", "paris", 0},
      {&both, "PARIS", "Paris", 2},  // cost 1 beats cost 2
      {&two, "paris", "pAris", 0},   // equal costs: the lower number
  };
  for (const Case& c : kCases) {
    int capitalisation = -1;
    const uint32_t n = LookupEncodedNearby(t.state, c.query, c.words->segment, *latin,
                                           &capitalisation);
    if (c.found == nullptr) {
      EXPECT_EQ(n, 0u) << c.query;
    } else {
      EXPECT_EQ(n, c.words->numbers.at(c.found)) << c.query;
    }
    EXPECT_EQ(capitalisation, c.capitalisation) << c.query;
  }
  EXPECT_LT(two.numbers.at("pAris"), two.numbers.at("paRis"));

  const uint8_t title[] = {'P', 'a'};
  const uint8_t caps[] = {'P', 'A'};
  EXPECT_TRUE(TitleCase(*latin, title, 2));
  EXPECT_FALSE(TitleCase(*latin, caps, 2));
  EXPECT_TRUE(AllCaps(*latin, caps, 2));
  EXPECT_FALSE(AllCaps(*latin, caps, 1));
  EXPECT_EQ(MatchCost(*latin, reinterpret_cast<const uint8_t*>("Caf\xE9"),
                      reinterpret_cast<const uint8_t*>("cAfe"), 4),
            2 | 1 | 4);

  // Word look-ups only search word segments of the state's lists.
  t.state.src_word_segments = {only.segment};
  t.state.trg_definition_segments = {both.segment};
  EXPECT_EQ(LookupSrc(t.state, "Paris"), only.numbers.at("paris"));
  EXPECT_EQ(LookupSrc(t.state, ""), 0u);
  EXPECT_EQ(LookupTarg(t.state, "Paris"), both.numbers.at("Paris"));
  EXPECT_EQ(LookupTargUTF8(t.state, "PARIS"), both.numbers.at("Paris"));
  t.state.src_word_segments.clear();
  EXPECT_EQ(LookupSrc(t.state, "paris"), 0u);
}

TEST(MergedDictLookupTest, TwoByteWordsMatchExactly) {
  LookupTestState t;
  const ldw::EncodingTables tables = ldw::PagedEncodingTables({0x00, 0x4E});
  const EncodingSegment* cjk = t.AddEncoding(tables);
  const std::string zhong("\x01\x2D", 2);
  const std::string a("\x00\x61", 2);
  std::map<std::string, uint32_t> numbers;
  const GenericSegment* words = t.Add(ldw::MakeWordSegment(
      {.type = kSegSharedWordsLangB, .firstnum = 2}, tables, {zhong, a, zhong + a}, &numbers));
  int capitalisation;
  EXPECT_EQ(LookupEncodedNearby(t.state, zhong + a, words, *cjk, &capitalisation),
            numbers[zhong + a]);
  EXPECT_EQ(LookupEncodedNearby(t.state, a, words, *cjk, &capitalisation), numbers[a]);
  EXPECT_EQ(LookupEncodedNearby(t.state, std::string("\x00\x41", 2), words, *cjk,
                                &capitalisation),
            0u);
}

// en → de: the → n-gram node (default das, child house → phrase "das
// haus"); house → haus; is → ist; hello → hallo at the sentinel cost; big →
// a phrase whose option is gross, 0, a tag word.
class LookupSentenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const EncodingSegment* latin = t_.AddEncoding(ldw::Latin1EncodingTables());
    t_.state.src_encoding = t_.state.trg_encoding = latin;
    en_ = AddLookupWords(&t_, kSegSharedWordsLangB, 2, {"the", "house", "is", "hello", "big"});
    de_ = AddLookupWords(&t_, kSegSharedWordsLangA, 2,
                         {"das", "haus", "ist", "hallo", "gross", "ADJ"});
    // A target-only word numbered 57.
    const LookupWords tag = AddLookupWords(&t_, kSegTargetOnlyWordsLangA, 57, {"tag"});
    const uint32_t node = 20;
    const uint32_t das_haus = 30;
    const uint32_t gross_tag = 31;
    const GenericSegment* ngrams = t_.Add(ldw::MakeNgramSegment(
        {.type = kSegNgramsLangA, .firstnum = node}, 12, 23, 9,
        {{ldw::PackTarget(de("das"), 1), {{en("house"), ldw::PackTarget(das_haus, 2)}}}},
        nullptr));
    ldw::Phrase p1;
    p1.options = {{0, {de("das"), de("haus")}}, {PackDeltaCost(40), {de("haus")}}};
    ldw::Phrase p2;
    p2.descriptor_form = true;
    p2.options = {{0, {de("gross"), 0, de("ADJ")}}};
    phrases_ = t_.Add(ldw::MakePhraseSegment(
        {.type = kSegPhrasesLangA, .firstnum = das_haus}, 12, 8, 4,
        ldw::FloatCostMap({0.5f, 0.5f, 0.5f, 0, 1, 1, 1, 0}), {p1, p2}));
    t_.SetCostMapFrom(phrases_);
    t_.state.src_word_segments = {en_.segment};
    t_.state.trg_definition_segments = {de_.segment, tag.segment, ngrams, phrases_};
    t_.state.translate_segments = {t_.Add(ldw::MakeTranslateSegment(
        {.type = kSegTranslatesLangB, .firstnum = 2, .nextnum = 7}, 23, 9,
        {{en("the"), ldw::PackTarget(node, 0)},
         {en("house"), ldw::PackTarget(de("haus"), 3)},
         {en("is"), ldw::PackTarget(de("ist"), 0)},
         {en("hello"), ldw::PackTarget(de("hallo"), 511)},
         {en("big"), ldw::PackTarget(gross_tag, 1)}}))};
  }

  uint32_t en(const std::string& w) const { return en_.numbers.at(w); }
  uint32_t de(const std::string& w) const { return de_.numbers.at(w); }
  static uint32_t Span(uint32_t start, uint32_t length) { return start << 16 | length; }

  std::vector<uint32_t> Records(const std::vector<uint32_t>& ids) {
    std::vector<uint32_t> records;
    DoTranslateSrcnumVec(t_.state, ids, &records);
    return records;
  }

  LookupTestState t_;
  LookupWords en_, de_;
  const GenericSegment* phrases_ = nullptr;
};

TEST_F(LookupSentenceTest, RecordsFollowTheNgramTrie) {
  EXPECT_THAT(Records({en("the"), en("house"), en("is")}),
              ElementsAreArray<uint32_t>({Span(0, 1), 8, 1, de("das"),
                                          Span(0, 2), 16, 2, de("das"), de("haus"),
                                          Span(0, 2), 16 + 40, 1, de("haus"),
                                          Span(1, 1), 24, 1, de("haus"),
                                          Span(2, 1), 0, 1, de("ist")}));
  // A tag word after a 0 belongs to the lexicon, not to the translation.
  EXPECT_THAT(Records({en("big")}), ElementsAre(Span(0, 1), 8, 1, de("gross")));
  // An unknown word: an empty target at cost 0.
  EXPECT_THAT(Records({0}), ElementsAre(Span(0, 1), 0, 1, 0));
  EXPECT_EQ(GetTransTarget(t_.state, 99), 0u);
  EXPECT_EQ(GetTransTarget(t_.state, en("is")), ldw::PackTarget(de("ist"), 0));

  testing::internal::CaptureStdout();
  std::vector<uint32_t> records;
  EXPECT_EQ(AppendAllTrans(t_.state, {en("is")}, 1, &records), 1);
  EXPECT_EQ(AppendTerminalTarg(t_.state, {en("is")}, 0, 1, 999, &records), 0);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "AppendAllTrans consumed 1, BAD off end\n  FindContainingSegment(t999) failed\n");
  EXPECT_THAT(records, IsEmpty());
}

TEST_F(LookupSentenceTest, SentinelCostOnlyForTheWholeSentence) {
  EXPECT_THAT(Records({en("hello")}), ElementsAre(Span(0, 1), 4088, 1, de("hallo")));
  EXPECT_THAT(Records({en("hello"), en("is")}), ElementsAre(Span(1, 1), 0, 1, de("ist")));

  PhraseTable phrases;
  TextTranslatePiece(t_.state, {en("hello")}, &phrases);
  ASSERT_EQ(phrases.count("hello"), 1u);
  EXPECT_EQ(phrases["hello"].begin()->cost, -999999.0f);
  EXPECT_EQ(phrases["hello"].begin()->target, "hallo");

  std::string translation;
  EXPECT_TRUE(GetSTT(t_.state, "Hello", &translation));
  EXPECT_EQ(translation, "hallo");
  EXPECT_FALSE(GetSTT(t_.state, "house", &translation));  // ordinary costs only
  EXPECT_FALSE(GetSTT(t_.state, "hello is", &translation));
  EXPECT_FALSE(GetSTT(t_.state, "", &translation));
}

// A word is looked up composed, and a word the dictionary lacks -- one with
// a mark no precomposed letter holds, or a mark on no base -- is copied
// with every mark it was written with: stacked, before a word, alone,
// twenty of them.
TEST_F(LookupSentenceTest, CopiedWordsKeepTheirMarks) {
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "\u0301";
  const struct {
    std::string token;
    std::string internal;
    bool known;
  } cases[] = {
      {"house", "house", true},
      {"HOUSE", "house", true},
      {"ho\u0301use", "house", true},  // composes into a letter the encoding holds
      {"Ad\u00E9b\u00E1y\u1ECD\u0300", "Ad\u00E9b\u00E1y\u1ECD\u0300", false},
      {"\u1ECC\u0300y\u1ECD\u0301", "\u1ECC\u0300y\u1ECD\u0301", false},
      {"g\u0303", "g\u0303", false},
      {"hous\u0303e", "hous\u0303e", false},
      {"is\u0301\u0300\u0302", "is\u0301\u0300\u0302", false},
      {"a\u0323\u0300\u0301", "a\u0323\u0300\u0301", false},
      {"\u0301the", "\u0301the", false},
      {"\u0301", "\u0301", false},
      {twenty, twenty, false},
      {"the" + twenty, "the" + twenty, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    std::vector<std::string> tokens;
    std::vector<uint32_t> ids;
    ConvertSourceToInternal(t_.state, {c.token}, &tokens, &ids);
    EXPECT_THAT(tokens, ElementsAre(c.internal));
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], c.known ? en(c.internal) : 0u);
  }
}

TEST_F(LookupSentenceTest, PhraseTableTexts) {
  std::vector<std::string> tokens;
  std::vector<uint32_t> ids;
  ConvertSourceToInternal(t_.state, {"The", "HOUSE", "zzz"}, &tokens, &ids);
  EXPECT_THAT(tokens, ElementsAre("the", "house", "zzz"));
  EXPECT_THAT(ids, ElementsAre(en("the"), en("house"), 0));

  PhraseTable phrases;
  TextTranslatePiece(t_.state, ids, &phrases);
  std::map<std::string, std::vector<std::pair<std::string, float>>> texts;
  for (const auto& [source, options] : phrases) {
    for (const auto& o : options) texts[source].emplace_back(o.target, o.cost);
  }
  using Options = std::vector<std::pair<std::string, float>>;
  EXPECT_EQ(texts["the"], (Options{{"das", 8 * 0.5f + 1}}));
  EXPECT_EQ(texts["the house"], (Options{{"das haus", 16 * 0.5f + 1}, {"haus", 56 * 0.5f + 1}}));
  EXPECT_EQ(texts["house"], (Options{{"haus", 24 * 0.5f + 1}}));
  EXPECT_EQ(texts[""], (Options{{"", 0 * 0.5f + 1}}));
  EXPECT_EQ(texts.size(), 4u);

  // Identity records: 1 alone and 1, 57 are dropped; 57, 1 stays.
  const std::vector<uint32_t> records = {Span(0, 1), 0, 1, 1,      Span(0, 1), 0, 2, 1,  57,
                                         Span(0, 1), 0, 2, 57, 1, Span(0, 1), 0, 0};
  phrases.clear();
  AppendTargetVecToPhrases(t_.state, {en("is")}, records, &phrases);
  ASSERT_EQ(phrases.size(), 1u);
  std::vector<std::string> targets;
  for (const auto& o : phrases["is"]) targets.push_back(o.target);
  EXPECT_THAT(targets, ElementsAre("", "tag is"));
}

TEST_F(LookupSentenceTest, WithoutACostMapCostsAreNotConverted) {
  t_.state.cost_map = nullptr;
  PhraseTable phrases;
  AppendTargetVecToPhrases(t_.state, {en("is")},
                           {Span(0, 1), 4088, 1, de("ist"), Span(0, 1), 64, 1, de("haus")},
                           &phrases);
  std::vector<float> costs;
  for (const auto& o : phrases["is"]) costs.push_back(o.cost);
  EXPECT_THAT(costs, ElementsAre(0.0f, -999999.0f));
}

TEST_F(LookupSentenceTest, NumbersToText) {
  EXPECT_EQ(SrcNumToInternal(t_.state, en("house")), "house");
  EXPECT_EQ(SrcNumToUTF8(t_.state, 1), "-IDENTITY-");
  EXPECT_EQ(TargNumToInternal(t_.state, 0), "");
  EXPECT_EQ(TargNumToUTF8(t_.state, de("haus")), "haus");
  EXPECT_EQ(TargNumToUTF8(t_.state, de("haus"), 1), "Haus");
  EXPECT_EQ(TargNumToUTF8(t_.state, de("haus"), 2), "HAUS");
  EXPECT_EQ(TargNumToUTF8(t_.state, 0, 2), "");
  EXPECT_EQ(TargNumToUTF8(t_.state, 5000), "-bogus-");
  EXPECT_EQ(GetNmtDictTimestamp(t_.state), "20171219-0730_N");
  t_.state.nmt_decoder_options.set_dict_timestamp("20240101-1200");
  EXPECT_EQ(GetNmtDictTimestamp(t_.state), "20240101-1200_N");

  // Two children keyed 3 and 9 of 4 + 8 bits.
  BitString bits;
  bits.append(0x3, 4);
  bits.append(0x11, 8);
  bits.append(0x9, 4);
  bits.append(0x22, 8);
  EXPECT_EQ(BinarySearchNgram(bits.data(), 0, 2, 4, 8, 9), 0x22u);
  EXPECT_EQ(BinarySearchNgram(bits.data(), 0, 2, 4, 8, 3), 0x11u);
  EXPECT_EQ(BinarySearchNgram(bits.data(), 0, 2, 4, 8, 4), 0u);
  EXPECT_EQ(BinarySearchNgram(bits.data(), 0, 0x7FFFFFFF, 4, 8, 4), 0u);
}

TEST(MergedDictLookupTest, Transliteration) {
  LookupTestState t;
  EXPECT_EQ(LookupTranslit(t.state, 3), 0u);
  std::map<std::string, uint32_t> own;
  t.state.translit_segments = {
      t.Add(ldw::MakeTranslitSegment({.type = kSegTransliterationLangA, .firstnum = 2},
                                     {{3, "\xD0\xB4\xD0\xB0"}, {5, "nein"}}, 6, &own))};
  EXPECT_EQ(LookupTranslit(t.state, 3), own["\xD0\xB4\xD0\xB0"]);
  EXPECT_EQ(LookupTranslit(t.state, 4), 0u);
  EXPECT_EQ(LookupTranslit(t.state, 0), 0u);
  EXPECT_EQ(LookupTranslit(t.state, 100000), 0u);
  EXPECT_EQ(TranslitToUTF8(t.state, LookupTranslit(t.state, 5)), "nein");
  EXPECT_EQ(TranslitToUTF8(t.state, LookupTranslit(t.state, 3)), "\xD0\xB4\xD0\xB0");

  GenericSegmentAnchor anchor;
  EXPECT_FALSE(IsWordSegment(static_cast<const GenericSegmentAnchor*>(nullptr)));
  EXPECT_FALSE(IsPhraseSegment(&anchor));
  GenericSegToAnchor(t.state.translit_segments[0], &anchor);
  EXPECT_FALSE(IsWordSegment(&anchor));
  EXPECT_FALSE(IsWordSegment(t.state.translit_segments[0]));
}

}  // namespace
}  // namespace translating::native_app::mergeddict
