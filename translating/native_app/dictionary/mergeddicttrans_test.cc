#include "translating/native_app/dictionary/mergeddicttrans.h"

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/check.h"
#include "absl/log/globals.h"
#include "absl/strings/ascii.h"
#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "absl/types/span.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/cjk/c2c/c2c_converter.h"
#include "nlp/parlux/decoder/parlux_decoder.h"
#include "nlp/preproc/pipeline/extended_preprocessor.h"
#include "testing/fixtures/log_capture.h"
#include "nlp/parlux/nmt_decoder/offline_batch_decoder_eigen.h"
#include "nlp/parlux/nmt_decoder/offline_decoder_specs.h"
#include "testing/translator_data/merged_dict_writer.h"
#include "testing/translator_data/nmt_graph_writer.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/packages/tiny_translator_package.h"
#include "thread/thread_pool.h"
#include "translating/native_app/dictionary/mergeddictstate.h"
#include "translating/offline/rapid_response/fallback_to_pb.h"
#include "translating/offline/rapid_response/fallback_to_pb_rules.pb.h"
#include "translating/offline/rapid_response/stt_rapid_response.h"
#include "translating/offline/rapid_response/stt_rapid_response_rules.pb.h"
#include "translating/offline/translator/api/translator.h"

namespace translating::native_app::mergeddict {
namespace {

namespace tdw = tolva_testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::translating::offline::service::Source;

// A state whose segment roles are set by hand from writer segments, in
// word-aligned storage as a loaded file holds them.
class TransTestState {
 public:
  const GenericSegment* Add(const std::string& bytes) {
    const GenericSegment* segment = segments_.Add(bytes);
    EXPECT_TRUE(ValidateSegment(reinterpret_cast<const char*>(segment), bytes.size()).ok());
    return segment;
  }
  MergedDictState state;

 private:
  tdw::AlignedSegments segments_;
};

// en -> de over hand-made segments: words, an n-gram node, phrases with
// lexicon categories, a translate segment and transliterations of de words.
class TransTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MergedDictState& s = t_.state;
    InitMergedDict("en", "de", "", "", "", "", "", dir_.Path("pkg"), &s);
    s.src_language = i18n::languages::ENGLISH;
    s.trg_language = i18n::languages::GERMAN;
    const auto* latin = reinterpret_cast<const EncodingSegment*>(
        t_.Add(tdw::MakeEncodingSegment(tdw::Latin1EncodingTables())));
    s.src_encoding = s.trg_encoding = latin;
    const GenericSegment* en_words =
        t_.Add(tdw::MakeWordSegment({.type = kSegSharedWordsLangB, .firstnum = 2},
                                    tdw::Latin1EncodingTables(),
                                    {"the", "house", "is", "hello", "big", "bighouse"}, &en_));
    const GenericSegment* de_words = t_.Add(tdw::MakeWordSegment(
        {.type = kSegSharedWordsLangA, .firstnum = 2}, tdw::Latin1EncodingTables(),
        {"das", "haus", "ist", "hallo", "gross", "_pos_noun_", "_pos_adj_", "a", "b", "c",
         "don't", "don", "t"},
        &de_));
    const uint32_t node = 40;
    const uint32_t listed = 50;      // list form: gross haus, 0, noun, adj
    const uint32_t das_haus = 51;
    const uint32_t described = 52;  // descriptor form: two options
    const GenericSegment* ngrams = t_.Add(tdw::MakeNgramSegment(
        {.type = kSegNgramsLangA, .firstnum = node}, 12, 23, 9,
        {{tdw::PackTarget(de("das"), 1), {{en("house"), tdw::PackTarget(das_haus, 2)}}}},
        nullptr));
    tdw::Phrase p0;
    p0.options = {{0, {de("gross"), de("haus"), 0, de("_pos_noun_"), de("_pos_adj_")}}};
    tdw::Phrase p1;
    p1.options = {{0, {de("das"), de("haus")}}};
    tdw::Phrase p2;
    p2.descriptor_form = true;
    p2.options = {{0, {de("gross"), 0, de("_pos_adj_")}}, {PackDeltaCost(40), {de("haus")}}};
    const GenericSegment* phrases = t_.Add(tdw::MakePhraseSegment(
        {.type = kSegPhrasesLangA, .firstnum = listed}, 12, 8, 4,
        tdw::FloatCostMap({0.5f, 0.5f, 0.5f, 0, 1, 1, 1, 0}), {p0, p1, p2}));
    s.cost_map = reinterpret_cast<const CostMap*>(reinterpret_cast<const char*>(phrases) +
                                                  kCostMapOffset);
    s.src_word_segments = {en_words};
    s.trg_definition_segments = {de_words, ngrams, phrases};
    s.translate_segments = {t_.Add(tdw::MakeTranslateSegment(
        {.type = kSegTranslatesLangB, .firstnum = 2, .nextnum = 8}, 23, 9,
        {{en("the"), tdw::PackTarget(node, 0)},
         {en("house"), tdw::PackTarget(de("haus"), 3)},
         {en("is"), tdw::PackTarget(de("ist"), 0)},
         {en("hello"), tdw::PackTarget(de("hallo"), 511)},
         {en("big"), tdw::PackTarget(described, 1)},
         {en("bighouse"), tdw::PackTarget(listed, 1)}}))};
    std::map<uint32_t, std::string> translits = {
        {de("a"), "A"},     {de("b"), "B"},         {de("c"), "C"},   {de("don"), "DON"},
        {de("t"), "T"},     {de("don't"), "DONT"},  {de("hallo"), "HALLO"},
        {de("haus"), "HAUS"}};
    s.translit_segments = {t_.Add(tdw::MakeTranslitSegment(
        {.type = kSegTransliterationLangA, .firstnum = 2}, translits, 20, nullptr))};
    // Loaded bytes make the dictionary usable; the roles above are what is read.
    s.memory_areas.push_back({reinterpret_cast<const uint8_t*>(latin), sizeof(EncodingSegment)});
    s.extended_preprocessor = std::make_unique<nlp::ExtendedPreprocessor>(
        kPreprocComponentSpecs, "", "", "", false, false);
    s.is_pbmt_supported = true;
    DecoderOptions options;
    options.src_lang = i18n::languages::ENGLISH;
    options.trg_lang = i18n::languages::GERMAN;
    DecoderModeOptions& text = options.mode_options[parlux::TEXT];
    // Lower dictionary costs are better.
    text.pt_weight = -1;
    text.beamsize_cardinality = 5;
    text.beamsize_coverage = 5;
    for (auto& decoder : s.pbmt_decoders) {
      decoder = std::make_unique<ParluxDecoder>(options);
      CHECK_OK(decoder->status());
    }
  }

  void SetSTTRules(const std::vector<std::pair<std::string, std::string>>& rules) {
    translating::offline::STTRapidResponseRules message;
    for (const auto& [source, target] : rules) {
      auto* rule = message.add_rules();
      rule->set_source(source);
      rule->set_target(target);
    }
    t_.state.stt_rapid_response =
        std::make_unique<translating::offline::STTRapidResponse>(message.SerializeAsString());
  }

  uint32_t en(const std::string& w) const { return en_.at(w); }
  uint32_t de(const std::string& w) const { return de_.at(w); }

  tdw::ScratchDir dir_;
  TransTestState t_;
  std::map<std::string, uint32_t> en_;
  std::map<std::string, uint32_t> de_;
};

TEST_F(TransTest, TransliterationPiecesAndPhrases) {
  const MergedDictState& s = t_.state;
  EXPECT_EQ(GetTransliteration(s, "a-b c"), "A B C");
  EXPECT_EQ(GetTransliteration(s, "don't"), "DONT");
  EXPECT_EQ(GetTransliteration(s, "a__b!!zzz"), "A B");
  EXPECT_EQ(GetTransliteration(s, ""), "");

  std::string out;
  TransliterateWithPhrases(s, "", {"a", "zzz", "c"}, &out);
  EXPECT_EQ(out, "A  C");
  TransliterateWithPhrases(s, "", {"b"}, &out);
  EXPECT_EQ(out, "A  C B");

  MergedDictState none;
  std::string untouched = "x";
  TransliterateWithPhrases(none, "", {"a"}, &untouched);
  EXPECT_EQ(untouched, "x");
}

TEST_F(TransTest, LexiconFromPhraseEntries) {
  const MergedDictState& s = t_.state;
  struct Case {
    const char* word;
    std::vector<std::pair<std::string, std::string>> lexicon;
  };
  const Case kCases[] = {
      // Words gross, haus, 0, noun, adj: the phrase under both categories.
      {"bighouse", {{"adj", "gross haus"}, {"noun", "gross haus"}}},
      // Two described options; only the first names a category.
      {"big", {{"adj", "gross"}}},
      // A word target, and an n-gram node whose default is a word.
      {"house", {}},
      {"the", {}},
      {"unknown", {}},
      {"", {}},
  };
  for (const Case& c : kCases) {
    Lexicon lexicon = {{"stale", "entry"}};
    GetLexicon(s, c.word, "de", &lexicon);
    const std::vector<std::pair<std::string, std::string>> got(lexicon.begin(), lexicon.end());
    EXPECT_EQ(got, c.lexicon)
        << c.word;
  }
}

TEST_F(TransTest, LexiconForTraditionalChineseConvertsThePhrase) {
  t_.state.c2c_converter.emplace();
  Lexicon lexicon;
  GetLexicon(t_.state, "bighouse", "zh-Hant", &lexicon);
  // Latin text passes the converter unchanged.
  EXPECT_EQ(lexicon.size(), 2u);
}

TEST_F(TransTest, PhraseDecoderInputIsTheDictionaryTable) {
  std::vector<std::string> internal;
  std::vector<std::pair<int, absl::string_view>> words;
  ParluxDecoder::PhraseTable phrases;
  BuildPhraseDecoderInput(t_.state, std::vector<std::string>{"The", "house", "zzz"}, &internal,
                          &words, &phrases);
  EXPECT_THAT(words, ElementsAre(std::pair<int, absl::string_view>(0, "the"),
                                 std::pair<int, absl::string_view>(1, "house"),
                                 std::pair<int, absl::string_view>(2, "zzz")));
  ASSERT_EQ(phrases.count("the house"), 1u);
  std::set<std::string> targets;
  for (const auto& option : phrases["the house"]) targets.insert(option.target);
  EXPECT_THAT(targets, ElementsAre("das haus"));
  ASSERT_EQ(phrases.count("house"), 1u);
  EXPECT_EQ(phrases["house"].begin()->target, "haus");

  // The decoder takes the phrase over its words and copies the unknown one.
  const absl::StatusOr<std::string> decoded = DoTranslateStringVec(
      t_.state, *t_.state.pbmt_decoders[0], std::vector<std::string>{"the", "house", "zzz"});
  ASSERT_TRUE(decoded.ok()) << decoded.status();
  EXPECT_EQ(*decoded, "das haus zzz");
}

TEST(PBMTDecoderRunsTest, RunsSplitTheIndicesInOrder) {
  using Runs = std::vector<std::pair<size_t, size_t>>;
  EXPECT_EQ(PBMTDecoderRuns(10, 4), (Runs{{0, 3}, {3, 6}, {6, 8}, {8, 10}}));
  EXPECT_EQ(PBMTDecoderRuns(2, 2), (Runs{{0, 1}, {1, 2}}));
  EXPECT_EQ(PBMTDecoderRuns(8, 4), (Runs{{0, 2}, {2, 4}, {4, 6}, {6, 8}}));
  EXPECT_DEATH(PBMTDecoderRuns(3, 1), "num_pbmt_decoders > 1");
  EXPECT_DEATH(PBMTDecoderRuns(1, 2), "batch_size >= 1");
}

TEST_F(TransTest, ParallelDecodersTakeRunsOfSentences) {
  ThreadPool pool(4);
  pool.StartWorkers();
  const int old_level = absl::SetGlobalVLogLevel(2);
  struct Case {
    int sentences;
    std::vector<std::string> runs;  // per decoder k: "k:count:first"
  };
  const Case kCases[] = {
      {10, {"0:3:0", "1:3:3", "2:2:6", "3:2:8"}},
      {2, {"0:1:0", "1:1:1"}},
  };
  for (const Case& c : kCases) {
    std::vector<absl::string_view> sentences(c.sentences, "hello");
    std::vector<int> indices;
    for (int i = 0; i < c.sentences; ++i) indices.push_back(i);
    std::vector<std::string> before(c.sentences, "stale");
    std::vector<std::string> after(c.sentences, "stale");
    LogCapture log;
    const absl::Status status = TranslateSentencesPB(t_.state, DecoderWorkerOption(&pool, 8),
                                                     sentences, indices, &before, &after);
    std::set<std::string> runs;
    for (const std::string& m : log.Messages()) {
      int k, count, first;
      if (std::sscanf(m.c_str(), "PBMT decoder #%d takes %d sentences from #%d.", &k, &count,
                      &first) == 3) {
        runs.insert(absl::StrCat(k, ":", count, ":", first));
      }
    }
    EXPECT_EQ(runs, std::set<std::string>(c.runs.begin(), c.runs.end())) << c.sentences;
    // Every decoder translated its run.
    EXPECT_TRUE(status.ok()) << status;
    EXPECT_EQ(after, std::vector<std::string>(c.sentences, "hallo")) << c.sentences;
  }
  absl::SetGlobalVLogLevel(old_level);
}

TEST_F(TransTest, RequestForm) {
  SetSTTRules({{"hello.", "hallo."},
               {"hello", "hallo"},
               {"bighouse", "grosshaus"},
               {"big house", "grosses haus"}});
  const MergedDictState& s = t_.state;
  std::string src_translit = "x";
  std::string translation = "x";
  std::string trg_translit = "x";
  ExecutionInfo info;
  Lexicon lexicon;

  // Two sentences: joined by one space, source 5 though both were STT.
  ASSERT_TRUE(DoTranslate(s, "en", "de", "hello. hello", true, &src_translit, &translation,
                          &trg_translit, &info, &lexicon)
                  .ok());
  EXPECT_EQ(translation, "hallo. hallo");
  EXPECT_EQ(info.source(), Source::SOURCE_MULTIPLE_SENTENCES);
  EXPECT_EQ(src_translit, "");  // no source model
  EXPECT_EQ(trg_translit, "HALLO HALLO");
  EXPECT_THAT(lexicon, IsEmpty());  // a space

  // Unsplit, the same text is one sentence for the phrase-based decoder:
  // "hello" alone is no whole sentence, and "hello." no word it knows, so
  // both are copied.
  ASSERT_TRUE(DoTranslate(s, "en", "de", "hello. hello", false, nullptr, &translation, nullptr,
                          &info, nullptr)
                  .ok());
  EXPECT_EQ(translation, "hello. hello");
  EXPECT_EQ(info.source(), Source::SOURCE_PBMT_PRIMARY);
  ASSERT_TRUE(
      DoTranslate(s, "en", "de", "hello", false, nullptr, &translation, nullptr, &info, nullptr)
          .ok());
  EXPECT_EQ(translation, "hallo");
  EXPECT_EQ(info.source(), Source::SOURCE_STT);

  // A single word gets its lexicon; the same words with a space get none.
  ASSERT_TRUE(
      DoTranslate(s, "en", "de", "bighouse", true, nullptr, &translation, nullptr, &info, &lexicon)
          .ok());
  EXPECT_EQ(lexicon.size(), 2u);
  ASSERT_TRUE(DoTranslate(s, "en", "de", "big house", true, nullptr, &translation, nullptr, &info,
                          &lexicon)
                  .ok());
  EXPECT_THAT(lexicon, IsEmpty());

  // Empty and invalid UTF-8 texts leave everything empty.
  for (const char* text : {"", "big\xff", "\xc3"}) {
    src_translit = translation = trg_translit = "x";
    lexicon = {{"a", "b"}};
    EXPECT_TRUE(DoTranslate(s, "en", "de", text, true, &src_translit, &translation,
                            &trg_translit, &info, &lexicon)
                    .ok());
    EXPECT_EQ(translation, "");
    EXPECT_EQ(src_translit, "");
    EXPECT_EQ(trg_translit, "");
    EXPECT_THAT(lexicon, IsEmpty());
  }

  // No output: nothing happens.
  EXPECT_FALSE(
      DoTranslate(s, "en", "de", "hello", true, &src_translit, nullptr, nullptr, nullptr, nullptr)
          .ok());

  // Without a usable dictionary the text is echoed.
  MergedDictState empty;
  EXPECT_TRUE(
      DoTranslate(empty, "en", "de", "hello", true, nullptr, &translation, nullptr, &info, nullptr)
          .ok());
  EXPECT_EQ(translation, "hello");
}

TEST_F(TransTest, ChineseScriptsAroundTheTranslation) {
  // 头发 (simplified) and 頭髮 (traditional).
  const std::string simplified = "\xE5\xA4\xB4\xE5\x8F\x91";
  const std::string traditional = "\xE9\xA0\xAD\xE9\xAB\xAE";
  SetSTTRules({{simplified, "hair"}, {"hair", simplified}});
  t_.state.c2c_converter.emplace();
  std::string translation;
  ExecutionInfo info;
  // A traditional source is looked up in simplified script.
  ASSERT_TRUE(DoTranslate(t_.state, "zh", "de", traditional, true, nullptr, &translation, nullptr,
                          &info, nullptr)
                  .ok());
  EXPECT_EQ(translation, "Hair");  // the German post-processor's capital
  // A traditional target is converted after the answer.
  ASSERT_TRUE(DoTranslate(t_.state, "en", "zh-Hant", "hair", true, nullptr, &translation, nullptr,
                          &info, nullptr)
                  .ok());
  EXPECT_EQ(translation, traditional);
  std::vector<std::string> outputs;
  ASSERT_TRUE(DoTranslate(t_.state, DecoderWorkerOption(nullptr, 1), "zh", "zh-Hant", false,
                          {traditional, "hair"}, &outputs)
                  .ok());
  EXPECT_THAT(outputs, ElementsAre("Hair", traditional));
}

TEST_F(TransTest, BatchFormJoinsEachInputsSentences) {
  SetSTTRules({{"hello.", "hallo."}, {"hello", "hallo"}});
  ThreadPool pool(2);
  pool.StartWorkers();
  std::vector<std::string> outputs = {"stale"};
  const std::vector<absl::string_view> inputs = {"hello. hello", "", "hello"};
  ASSERT_TRUE(
      DoTranslate(t_.state, DecoderWorkerOption(&pool, 2), "en", "de", true, inputs, &outputs)
          .ok());
  EXPECT_THAT(outputs, ElementsAre("hallo. hallo", "", "hallo"));
  ASSERT_TRUE(
      DoTranslate(t_.state, DecoderWorkerOption(&pool, 2), "en", "de", false, {"hello"}, &outputs)
          .ok());
  EXPECT_THAT(outputs, ElementsAre("hallo"));
  ASSERT_TRUE(
      DoTranslate(t_.state, DecoderWorkerOption(nullptr, 1), "en", "de", true, {}, &outputs).ok());
  EXPECT_THAT(outputs, IsEmpty());
  // A sentence that no rule answers goes to the phrase search.
  outputs = {"stale"};
  ASSERT_TRUE(DoTranslate(t_.state, DecoderWorkerOption(&pool, 2), "en", "de", true,
                          {"hello", "big house"}, &outputs)
                  .ok());
  EXPECT_THAT(outputs, ElementsAre("hallo", "gross haus"));
}

// Lines and the breaks after them.
struct LinedText {
  std::vector<std::string> lines;
  std::vector<std::string> breaks;
};

// Each text of `cases` is answered with every line break and tab where it
// stood and each line as it is answered alone, in both forms, with sentence
// splitting on and off.
void ExpectLinesKept(const MergedDictState& state, absl::string_view source,
                     absl::string_view target, absl::Span<const LinedText> cases) {
  for (const bool split : {true, false}) {
    SCOPED_TRACE(split ? "split" : "not split");
    std::vector<std::string> texts;
    std::vector<std::string> expected;
    for (const LinedText& c : cases) {
      std::string text, answer;
      for (size_t i = 0; i < c.lines.size(); ++i) {
        std::string line;
        ASSERT_TRUE(DoTranslate(state, source, target, c.lines[i], split, nullptr, &line, nullptr,
                                nullptr, nullptr)
                        .ok());
        ASSERT_EQ(line.empty(), c.lines[i].empty()) << c.lines[i];
        const std::string after = i < c.breaks.size() ? c.breaks[i] : "";
        absl::StrAppend(&text, c.lines[i], after);
        absl::StrAppend(&answer, line, after);
      }
      SCOPED_TRACE(absl::CHexEscape(text));
      std::string translation;
      ASSERT_TRUE(DoTranslate(state, source, target, text, split, nullptr, &translation, nullptr,
                              nullptr, nullptr)
                      .ok());
      EXPECT_EQ(absl::CHexEscape(translation), absl::CHexEscape(answer));
      texts.push_back(text);
      expected.push_back(answer);
    }
    std::vector<std::string> outputs;
    ASSERT_TRUE(DoTranslate(state, DecoderWorkerOption(nullptr, 1), source, target, split,
                            std::vector<absl::string_view>(texts.begin(), texts.end()), &outputs)
                    .ok());
    EXPECT_EQ(outputs, expected);
  }
}

// The answer keeps every line break and tab of the text where it stood:
// each line is translated as it is alone, and the sentences of one line are
// joined with one space. The phrase-based decoder copies words it does not
// know, so a word cut by a lone carriage return comes back cut.
TEST_F(TransTest, LineBreaksAndTabsStayWhereTheyStand) {
  const LinedText cases[] = {
      {{"the house", "hello"}, {"\n"}},
      {{"the house", "hello"}, {"\r\n"}},
      {{"the house", "hello"}, {"\t"}},
      {{"hel", "lo"}, {"\r"}},
      {{"the house is big", "", "hello"}, {"\n\n", "\r\r"}},
      {{"", "the house", ""}, {"\n", "\n"}},
      {{"the house. hello.", "big house"}, {" \n "}},
      {{"hello", "house"}, {"\u2028"}},
  };
  ExpectLinesKept(t_.state, "en", "de", cases);
}

// Every sentence with something in it comes back translated or the call
// fails: an empty answer is never a success.
TEST_F(TransTest, ASentenceLeftEmptyFailsTheCall) {
  SetSTTRules({{"hello", "hallo"}, {"qwzx", ""}});
  struct Case {
    std::vector<absl::string_view> sentences;
    bool ok;
  };
  const Case cases[] = {
      {{"hello"}, true},
      // Nothing to translate in the second: white space, a zero-width space.
      {{"hello", " \t"}, true},
      {{"hello", "\xE2\x80\x8B"}, true},
      {{"qwzx"}, false},
      {{"hello", "qwzx"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentences.back());
    std::vector<std::string> before;
    std::vector<std::string> after;
    std::vector<ExecutionInfo> infos;
    EXPECT_EQ(TranslateSentences(t_.state, DecoderWorkerOption(nullptr, 1), c.sentences, &before,
                                 &after, &infos)
                  .ok(),
              c.ok);
  }
  std::string translation;
  EXPECT_FALSE(DoTranslate(t_.state, "en", "de", "qwzx", true, nullptr, &translation, nullptr,
                           nullptr, nullptr)
                   .ok());
}

TEST_F(TransTest, PreprocessingFailureFailsThePhraseSentence) {
  t_.state.extended_preprocessor.reset();
  LogCapture log;
  std::vector<std::string> before;
  std::vector<std::string> after;
  std::vector<ExecutionInfo> infos;
  EXPECT_FALSE(TranslateSentences(t_.state, DecoderWorkerOption(nullptr, 1), {"big house"},
                                  &before, &after, &infos)
                   .ok());
  EXPECT_THAT(after, ElementsAre(""));
  EXPECT_EQ(infos[0].source(), Source::SOURCE_PBMT_PRIMARY);
  EXPECT_FALSE(log.Messages(absl::LogSeverity::kError).empty());
}

// A word the dictionary lacks comes back as it was written, case and
// all; a mark or word written against another stays against it, and a
// word the dictionary knows is parted from the sign written against it.
// What stands between words is the source's.
TEST_F(TransTest, PhraseSentencesKeepCopiesAsWrittenAndMarksAgainstTheirWords) {
  DecoderOptions options = t_.state.pbmt_decoders[0]->GetOptions();
  options.mode_options[parlux::TEXT].preproc_todo = "upp:lc";
  const ParluxDecoder decoder(options);
  ASSERT_TRUE(decoder.status().ok()) << decoder.status();
  const struct {
    const char* sentence;
    const char* translation;
  } cases[] = {
      {"Big ZzZ", "gross ZzZ"},
      {"Is GPU big", "ist GPU gross"},
      {"(house) is big", "(haus) ist gross"},
      {"\"house\" is", "\"haus\" ist"},
      {"C++ house", "C++ haus"},
      {"-house #house house- @house", "-haus #haus haus- @haus"},
      {"write to me@house.org", "write to me@house.org"},
      // Marks come back as written, where the source has them and with
      // the spaces it has beside them.
      {"\u201Chouse\u201D is \u2014 big\u2026", "\u201Chaus\u201D ist \u2014 gross\u2026"},
      {"\u3002house big\u3002is", "\u3002haus gross\u3002ist"},
      {".house . big", ".haus . gross"},
      // A dot between letters or digits is part of a name, copied whole.
      {"Node.js is house.big v1.2", "Node.js ist house.big v1.2"},
      // Space separators part words and stand between them as written;
      // inside a phrase's translation ("das haus") the target's spaces.
      {"house\u202Fis\u00A0big \u3000(is\u2009big)",
       "haus\u202Fist\u00A0gross \u3000(ist\u2009gross)"},
      {"the\u2009house", "das haus"},
  };
  for (const auto& c : cases) {
    std::string output;
    ASSERT_TRUE(TranslateOneSentencePB(t_.state, decoder, c.sentence, &output).ok()) << c.sentence;
    EXPECT_EQ(output, c.translation) << c.sentence;
  }
}

// The word-start mark of word pieces.
#define kWs "\xE2\x96\x81"

// A legacy decoder over a random graph whose end-of-sentence bias decides
// whether it says anything.
struct TransLegacyModel {
  explicit TransLegacyModel(float end_bias) {
    tdw::NmtGraphFloats floats = tdw::RandomNmtGraphFloats(4, 7, 7, 11);
    floats.softmax_b[2] = end_bias;
    blob = tdw::MakeNmtGraph(floats);
    vocab = tdw::MakeNmtVocab({kWs "hello", kWs "world", kWs "big", kWs "house"});
    kestrin_nmt::OfflineBatchDecoderSpec spec;
    spec.greedy_spec.graph_spec.graph_data = blob.data();
    spec.greedy_spec.graph_spec.graph_data_size = blob.size();
    spec.greedy_spec.graph_spec.num_lstms = 2;
    spec.greedy_spec.graph_spec.num_nodes = floats.num_nodes;
    spec.greedy_spec.graph_spec.src_vocab_size = floats.src_vocab_size;
    spec.greedy_spec.graph_spec.trg_vocab_size = floats.trg_vocab_size;
    spec.greedy_spec.src_vocab_data = vocab.data();
    spec.greedy_spec.src_vocab_size = vocab.size();
    spec.greedy_spec.trg_vocab_data = vocab.data();
    spec.greedy_spec.trg_vocab_size = vocab.size();
    spec.greedy_spec.max_length_factor = 1.5f;
    spec.num_buckets = 4;
    spec.min_length = 4;
    spec.log_length_factor = 1.0f;
    spec.max_batch_size = 2;
    auto created = kestrin_nmt::OfflineBatchDecoderEigen::Create(spec);
    EXPECT_TRUE(created.ok()) << created.status();
    if (created.ok()) decoder = *std::move(created);
  }
  std::string blob;
  std::string vocab;
  std::unique_ptr<kestrin_nmt::OfflineBatchDecoderEigen> decoder;
};

TEST_F(TransTest, LegacyDecoderPath) {
  MergedDictState& s = t_.state;
  s.nmt_decoder_options.set_src_lang(i18n::languages::ENGLISH);
  s.nmt_decoder_options.set_preproc_todo("lc");
  const std::vector<absl::string_view> sentences = {kWs "Hello " kWs "World", "skip",
                                                    kWs "big " kWs "house"};
  {
    // The end marker always wins: the source, lower-cased, is copied.
    TransLegacyModel silent(50.0f);
    s.nmt_batch_decoder = std::move(silent.decoder);
    std::vector<std::string> before = {"", "kept", ""};
    std::vector<std::string> after = {"", "kept", ""};
    ASSERT_TRUE(
        TranslateSentencesVNMTV1(s, nullptr, sentences, std::vector<int>{0, 2}, &before, &after)
            .ok());
    EXPECT_THAT(before, ElementsAre("hello world", "kept", "big house"));
    EXPECT_EQ(after[1], "kept");
    EXPECT_FALSE(after[0].empty());
    // A sentence that cannot be pre-processed fails the call.
    std::unique_ptr<nlp::ExtendedPreprocessor> preprocessor = std::move(s.extended_preprocessor);
    EXPECT_FALSE(
        TranslateSentencesVNMTV1(s, nullptr, sentences, std::vector<int>{0}, &before, &after).ok());
    s.extended_preprocessor = std::move(preprocessor);
    s.nmt_batch_decoder.reset();
  }
  {
    // The end marker never wins: vocabulary words come out, and the
    // routing gives the legacy source.
    TransLegacyModel talking(-50.0f);
    s.nmt_batch_decoder = std::move(talking.decoder);
    ThreadPool pool(2);
    pool.StartWorkers();
    std::vector<std::string> before;
    std::vector<std::string> after;
    std::vector<ExecutionInfo> infos;
    ASSERT_TRUE(TranslateSentences(s, DecoderWorkerOption(&pool, 2), {sentences[0], sentences[2]},
                                   &before, &after, &infos)
                    .ok());
    ASSERT_EQ(before.size(), 2u);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(infos[i].source(), Source::SOURCE_JORRA);
      EXPECT_FALSE(before[i].empty());
      EXPECT_FALSE(after[i].empty());
    }
    // The diagnostic query answers with the dictionary time stamp.
    ASSERT_TRUE(TranslateSentences(s, DecoderWorkerOption(nullptr, 1), {kTimestampQuery}, &before,
                                   &after, &infos)
                    .ok());
    EXPECT_THAT(after, ElementsAre("20171219-0730_N"));
    EXPECT_FALSE(infos[0].has_source());
    s.nmt_batch_decoder.reset();
  }
}

// A sentence that continues the one before it (a piece of a long one) is
// answered as the inside of a sentence on every path that writes a
// sentence's start (its first word in capitals): the whole-sentence
// answers, the phrase decoders and the legacy neural decoder.
TEST_F(TransTest, AContinuingSentenceHasNoSentenceStart) {
  MergedDictState& s = t_.state;
  SetSTTRules({{"hello", "hallo"}});
  s.nmt_decoder_options.set_src_lang(i18n::languages::ENGLISH);
  s.nmt_decoder_options.set_preproc_todo("lc");
  const struct {
    const char* path;
    bool legacy;
    std::string sentence;
    std::string start;
    std::string inside;
  } cases[] = {
      {"whole sentence", false, "Hello", "Hallo", "hallo"},
      {"phrase decoders", false, "The house", "Das haus", "das haus"},
      // The end marker always wins: the source, lower-cased, is copied.
      {"legacy decoder", true, kWs "Hello " kWs "World", "Hello world", "hello world"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TransLegacyModel silent(50.0f);
    if (c.legacy) s.nmt_batch_decoder = std::move(silent.decoder);
    std::vector<std::string> before;
    std::vector<std::string> after;
    std::vector<ExecutionInfo> infos;
    ASSERT_TRUE(TranslateSentences(s, DecoderWorkerOption(nullptr, 1), {c.sentence, c.sentence},
                                   &before, &after, &infos, {false, true})
                    .ok());
    EXPECT_THAT(after, ElementsAre(c.start, c.inside));
    s.nmt_batch_decoder.reset();
  }
}

// de -> en with the offline translator of the test package.
class TranslatorPathTest : public TransTest {
 protected:
  void SetUp() override {
    TransTest::SetUp();
    const tdw::TinyTranslatorPackage package =
        tdw::WriteTinyTranslatorPackage(dir_.Path("translate_deen"), {});
    auto translator = translating::offline::translator::Translator::Create(
        package.model_spec, package.processor_spec, dir_.Path("translate_deen"), "", 1);
    ASSERT_TRUE(translator.ok()) << translator.status();
    MergedDictState& s = t_.state;
    s.offline_translator = *std::move(translator);
    s.src_lang_code = "de";
    s.trg_lang_code = "en";
    s.src_language = i18n::languages::GERMAN;
    s.trg_language = i18n::languages::ENGLISH;
    translating::offline::FallbackToPBRules rules;
    auto* rule = rules.add_rules()->mutable_sub_str_match();
    rule->set_source_pattern("tag");
    s.fallback_to_pb = std::make_unique<translating::offline::FallbackToPB>(rules.SerializeAsString());
  }
};

TEST_F(TranslatorPathTest, FallbackSentenceGoesToThePhraseDecoders) {
  // The package's rule sends "Guten Tag." to the phrase-based decoders, the
  // other sentence to the translator.
  std::vector<std::string> before;
  std::vector<std::string> after;
  std::vector<ExecutionInfo> infos;
  ASSERT_TRUE(TranslateSentences(t_.state, DecoderWorkerOption(nullptr, 1),
                                 {"Guten Tag.", "Guten Morgen."}, &before, &after, &infos)
                  .ok());
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].source(), Source::SOURCE_PBMT_FALLBACK);
  EXPECT_EQ(infos[1].source(), Source::SOURCE_SARVIK);
  EXPECT_FALSE(after[0].empty());
  EXPECT_EQ(absl::AsciiStrToLower(after[1]), tdw::TinyTranslation("guten morgen ."));
  EXPECT_FALSE(before[1].empty());
}

TEST_F(TranslatorPathTest, ATranslatorFailureFailsTheCall) {
  t_.state.src_lang_code = "fr";  // not served by the package
  std::vector<std::string> before = {"kept", "", "kept"};
  std::vector<std::string> after = {"kept", "", "kept"};
  EXPECT_FALSE(TranslateSentencesVNMTV2(t_.state,
                                        std::vector<absl::string_view>{"a", "Guten Morgen.", "b"},
                                        std::vector<int>{1}, &before, &after)
                   .ok());
  EXPECT_THAT(after, ElementsAre("kept", "", "kept"));
  std::string translation = "x";
  EXPECT_FALSE(DoTranslate(t_.state, "fr", "en", "Guten Morgen.", true, nullptr, &translation,
                           nullptr, nullptr, nullptr)
                   .ok());
  std::vector<std::string> outputs;
  EXPECT_FALSE(DoTranslate(t_.state, DecoderWorkerOption(nullptr, 1), "fr", "en", true,
                           {"Guten Morgen."}, &outputs)
                   .ok());
}

// A byte-order mark before the text reaches neither the engines nor the
// transliteration and lexicon, in both forms and on both paths.
TEST_F(TranslatorPathTest, ALeadingByteOrderMarkIsDropped) {
  const std::string bom = "\xEF\xBB\xBF";
  for (const char* text : {"Guten Morgen.", "Guten Tag."}) {
    SCOPED_TRACE(text);
    std::string expected;
    ExecutionInfo expected_info;
    ASSERT_TRUE(DoTranslate(t_.state, "de", "en", text, true, nullptr, &expected, nullptr,
                            &expected_info, nullptr)
                    .ok());
    ASSERT_FALSE(expected.empty());
    for (const std::string& marked : {bom + text, bom + bom + text}) {
      std::string translation;
      ExecutionInfo info;
      ASSERT_TRUE(DoTranslate(t_.state, "de", "en", marked, true, nullptr, &translation, nullptr,
                              &info, nullptr)
                      .ok());
      EXPECT_EQ(translation, expected);
      EXPECT_EQ(info.source(), expected_info.source());
      std::vector<std::string> outputs;
      ASSERT_TRUE(DoTranslate(t_.state, DecoderWorkerOption(nullptr, 1), "de", "en", true,
                              {marked, text}, &outputs)
                      .ok());
      EXPECT_THAT(outputs, ElementsAre(expected, expected));
    }
  }
}

// `text` with `mark` at each of its character boundaries in turn (before
// the first character, inside and between words, after the last), and at
// all of them at once.
std::vector<std::string> MarkedEverywhere(const std::string& text, const std::string& mark) {
  std::vector<std::string> marked;
  std::string everywhere;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    marked.push_back(text.substr(0, i) + mark + text.substr(i));
    everywhere += mark + text.substr(i, 1);
  }
  marked.push_back(everywhere);
  return marked;
}

// Invisible marks beside Latin letters, spaces, punctuation or the text's
// ends -- zero-width spaces, joiners and the word joiner, direction marks
// and controls, invisible operators, the grapheme joiner, the soft hyphen,
// Hangul fillers, variation selectors, Mongolian marks, tags -- each
// wherever it stands and all together, reach neither the engines nor the
// transliteration: the text answers as without them, in both forms and on
// both paths. Bytes that are not UTF-8 stay untranslated, whatever marks
// they hold.
TEST_F(TranslatorPathTest, ZeroWidthMarksAreDroppedWhereverTheyStand) {
  const std::string bom = "\xEF\xBB\xBF", zwsp = "\xE2\x80\x8B";
  const std::string marks[] = {bom,      zwsp,     "\u2060",     "\u200C",     "\u200D",
                               "\u200E", "\u200F", "\u061C",     "\u202E",     "\u2067",
                               "\u2062", "\u034F", "\u00AD",     "\u3164",     "\u180E",
                               "\u180B", "\uFE0F", "\U000E0101", "\U000E0067", "\U000E007F"};
  for (const std::string text : {"Guten Morgen.", "Guten Tag."}) {
    SCOPED_TRACE(text);
    std::string expected, expected_translit;
    ExecutionInfo expected_info;
    ASSERT_TRUE(DoTranslate(t_.state, "de", "en", text, true, &expected_translit, &expected,
                            nullptr, &expected_info, nullptr)
                    .ok());
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> variants;
    for (const std::string& mark : marks) {
      for (std::string& marked : MarkedEverywhere(text, mark)) {
        variants.push_back(std::move(marked));
      }
    }
    variants.push_back(
        absl::StrCat(zwsp, bom, "\u200D\u2060\u200C", text, "\u200C\u2060\u200D", bom, zwsp));
    for (const std::string& marked : variants) {
      SCOPED_TRACE(absl::CHexEscape(marked));
      std::string translation, translit;
      ExecutionInfo info;
      ASSERT_TRUE(DoTranslate(t_.state, "de", "en", marked, true, &translit, &translation, nullptr,
                              &info, nullptr)
                      .ok());
      EXPECT_EQ(translation, expected);
      EXPECT_EQ(translit, expected_translit);
      EXPECT_EQ(info.source(), expected_info.source());
    }
    std::vector<absl::string_view> inputs(variants.begin(), variants.end());
    std::vector<std::string> outputs;
    ASSERT_TRUE(
        DoTranslate(t_.state, DecoderWorkerOption(nullptr, 1), "de", "en", true, inputs, &outputs)
            .ok());
    EXPECT_EQ(outputs, std::vector<std::string>(variants.size(), expected));
  }
  // A lone lead byte before a zero-width space stays what it was: dropping
  // the mark there would join the bytes around it into a valid character.
  std::string translation = "x";
  ASSERT_TRUE(DoTranslate(t_.state, "de", "en", "\xE2" + zwsp + "\x80\x8BGuten Morgen.", true,
                          nullptr, &translation, nullptr, nullptr, nullptr)
                  .ok());
  EXPECT_EQ(translation, "");
}

// A zero-width space read as `as`, where `other` is the reading it is not.
struct ZeroWidthSpaceCase {
  std::string text;
  std::string as;
  std::string other;
};

// Each text answers as its `as` reading does, which the engine answers
// otherwise than the `other` reading, in both forms.
void ExpectZeroWidthSpacesRead(const MergedDictState& state, absl::string_view source,
                               absl::string_view target,
                               absl::Span<const ZeroWidthSpaceCase> cases) {
  const auto translate = [&](absl::string_view text) {
    std::string translation;
    EXPECT_TRUE(DoTranslate(state, source, target, text, true, nullptr, &translation, nullptr,
                            nullptr, nullptr)
                    .ok());
    return translation;
  };
  std::vector<absl::string_view> texts;
  std::vector<std::string> expected;
  for (const ZeroWidthSpaceCase& c : cases) {
    SCOPED_TRACE(absl::CHexEscape(c.text));
    const std::string as = translate(c.as);
    ASSERT_NE(as, translate(c.other));
    EXPECT_EQ(translate(c.text), as);
    texts.push_back(c.text);
    expected.push_back(as);
  }
  std::vector<std::string> outputs;
  ASSERT_TRUE(
      DoTranslate(state, DecoderWorkerOption(nullptr, 1), source, target, true, texts, &outputs)
          .ok());
  EXPECT_EQ(outputs, expected);
}

// A zero-width space between two words the model knows whose joined form
// it does not know parts them as a space does; inside a word the model
// knows it is a break hint and goes, and beside anything else it is
// dropped. The model knows words as its pre-processing gives them to it
// (lower-cased here).
TEST_F(TranslatorPathTest, AZeroWidthSpacePartsTwoWordsButNoWord) {
  const std::string zwsp = "\u200B";
  const ZeroWidthSpaceCase cases[] = {
      {"Guten" + zwsp + "Morgen.", "Guten Morgen.", "GutenMorgen."},
      {"Guten" + zwsp + zwsp + "Tag.", "Guten Tag.", "GutenTag."},
      {"Guten" + zwsp + "\u2060Morgen.", "Guten Morgen.", "GutenMorgen."},
      {"Guten Morgen" + zwsp + ".", "Guten Morgen.", "Guten Mor gen."},
      {zwsp + "Guten " + zwsp + "Tag." + zwsp, "Guten Tag.", "Gu ten Tag."},
      {"Gu" + zwsp + "ten Morgen.", "Guten Morgen.", "Gu ten Morgen."},
      {"Guten Mor" + zwsp + "gen.", "Guten Morgen.", "Guten Mor gen."},
      {"GU" + zwsp + "TEN" + zwsp + "Morgen.", "GUTEN Morgen.", "GU TEN Morgen."},
      {"Guten\u200DMorgen.", "Guten Morgen.", "GutenMorgen."},
      {"Guten\u200CTag.", "Guten Tag.", "GutenTag."},
      // The other marks that shape nothing between two letters read alike.
      {"Guten\u2060Morgen.", "Guten Morgen.", "GutenMorgen."},
      {"Guten\u00ADTag.", "Guten Tag.", "GutenTag."},
      {"Guten\u034FMorgen.", "Guten Morgen.", "GutenMorgen."},
      {"Guten\uFEFFTag.", "Guten Tag.", "GutenTag."},
      {"Guten\uFE0FMorgen.", "Guten Morgen.", "GutenMorgen."},
      {"Gu\u00ADten Mor\u2060gen.", "Guten Morgen.", "Gu ten Mor gen."},
  };
  ExpectZeroWidthSpacesRead(t_.state, "de", "en", cases);
}

// The same on the phrase-based path, which copies the words it does not
// know whole: a number keeps its digits together, two known words are
// parted, and a known word is parted from an unknown one only where the
// letters show a word's start (a capital after a small letter, a digit,
// another script); elsewhere the run is one word, copied whole, as a
// foreign word a hint cut into pieces the pair knows by chance is. A
// joiner, or any other mark, between letters it shapes nothing in reads as
// a zero-width space does.
TEST_F(TransTest, AZeroWidthSpacePartsTwoWordsButNoWord) {
  // "bighouse" is a word, and "big house" two: only the word has this answer.
  SetSTTRules({{"bighouse", "grosshaus"}});
  const std::string zwsp = "\u200B";
  const ZeroWidthSpaceCase cases[] = {
      {"the" + zwsp + "house", "the house", "thehouse"},
      {"ho" + zwsp + "use", "house", "ho use"},
      {"the ho" + zwsp + "use is big", "the house is big", "the ho use is big"},
      {"big" + zwsp + "house", "bighouse", "big house"},
      // Hints one after another: each reads with the rest of the word.
      {"h" + zwsp + "o" + zwsp + "u" + zwsp + "s" + zwsp + "e", "house", "h o u s e"},
      {"the ho" + zwsp + "use" + zwsp + "is big", "the house is big", "the ho use is big"},
      {"hel" + zwsp + zwsp + "lo", "hello", "hel lo"},
      {"the house 1" + zwsp + "000", "the house 1000", "the house 1 000"},
      {"12" + zwsp + "34" + zwsp + "56", "123456", "12 34 56"},
      {"\u0663" + zwsp + "\u0664", "\u0663\u0664", "\u0663 \u0664"},
      {"the" + zwsp + "xyzzy", "thexyzzy", "the xyzzy"},
      {"THE" + zwsp + "XYZZY", "THEXYZZY", "THE XYZZY"},
      {"the" + zwsp + "\u0449\u0437\u0445", "the \u0449\u0437\u0445", "the\u0449\u0437\u0445"},
      {"xyzzy" + zwsp + "house", "xyzzyhouse", "xyzzy house"},
      {"house" + zwsp + "xyzzy", "housexyzzy", "house xyzzy"},
      {"xyzzy" + zwsp + "is", "xyzzyis", "xyzzy is"},
      {"th" + zwsp + "is", "this", "th is"},
      {"TH" + zwsp + "IS", "THIS", "TH IS"},
      {"th" + zwsp + "Is", "th Is", "thIs"},
      {"\u0449\u0437" + zwsp + "is", "\u0449\u0437 is", "\u0449\u0437is"},
      {"xy" + zwsp + "zzy", "xyzzy", "xy zzy"},
      {"hello" + zwsp + "1", "hello 1", "hello1"},
      {"xyzzy" + zwsp + "1", "xyzzy1", "xyzzy 1"},
      {"the\u200Dhouse", "the house", "thehouse"},
      {"the\u200Chouse", "the house", "thehouse"},
      {"the\u200Dxyzzy", "thexyzzy", "the xyzzy"},
      {"th\u200Dis", "this", "th is"},
      {"ho\u200Cuse", "house", "ho use"},
      {"xy\u200Dzzy", "xyzzy", "xy zzy"},
      {"the\u2060house is big", "the house is big", "thehouse is big"},
      {"the\u00ADXyzzy", "the Xyzzy", "theXyzzy"},
      {"th\u034Fis", "this", "th is"},
      {"ho\uFEFFuse", "house", "ho use"},
      {"hello\uFE0F1", "hello 1", "hello1"},
      {"the\u2060\u00ADhouse", "the house", "thehouse"},
  };
  ExpectZeroWidthSpacesRead(t_.state, "en", "de", cases);
}

// The neural path keeps the lines as the phrase-based one does.
TEST_F(TranslatorPathTest, LineBreaksAndTabsStayWhereTheyStand) {
  const LinedText cases[] = {
      {{"Guten Morgen", "Guten Tag"}, {"\n"}},
      {{"Guten Morgen.", "Guten Tag."}, {"\r\n"}},
      {{"Guten Morgen", "Guten Tag"}, {"\t"}},
      {{"Guten", "Morgen"}, {"\r"}},
      {{"Guten Morgen. Guten Tag.", "Guten Tag"}, {" \n\n "}},
      {{"", "Guten Morgen", ""}, {"\r\n", "\t"}},
  };
  ExpectLinesKept(t_.state, "de", "en", cases);
}

// Invisible marks stay where they shape text and go where they shape
// nothing, as the phrase-based decoder shows: it copies words it does not
// know as they reach it.
TEST_F(TransTest, MarksStayOnlyWhereTheyShapeText) {
  const struct {
    const char* text;
    const char* answer;
  } cases[] = {
      // Beside Latin, Cyrillic, Han, kana and Hangul letters, spaces,
      // punctuation and the text's ends they join nothing.
      {"the \u200chouse", "das haus"},
      {"the\u200d house", "das haus"},
      {"Дом\u200cдом", "Домдом"},
      {"東京\u200d日本", "東京日本"},
      {"すし\u200cです", "すしです"},
      {"한국\u200d서울", "한국서울"},
      {"Cafe\u0301\u200cx", "Caf\u00E9x"},  // past the accent, a Latin letter
      {"\u200cمی\u200cخواهم\u200c", "می\u200cخواهم"},
      {"سلام\u200c خواهم.", "سلام خواهم."},
      {"\u200dب\u200d", "ب\u200d"},
      {"\U0001F44D\u200dhello", "\U0001F44Dhello"},
      {"\U0001F468\u200c\U0001F469", "\U0001F468\U0001F469"},
      // Persian and Arabic words, Devanagari conjuncts and half forms, a
      // Malayalam chillu before a space, emoji sequences: they stay.
      {"می\u200cخواهم", "می\u200cخواهم"},
      {"بَ\u200cا", "بَ\u200cا"},
      {"می\u200c\u2060خواهم", "می\u200cخواهم"},
      {"क्\u200cष", "क्\u200cष"},
      {"क्\u200dष", "क्\u200dष"},
      {"അവന്\u200d വന്നു", "അവന്\u200d വന്നു"},
      {"\U0001F468\u200d\U0001F469\u200d\U0001F467", "\U0001F468\u200d\U0001F469\u200d\U0001F467"},
      {"\U0001F469\U0001F3FD\u200d\U0001F4BB", "\U0001F469\U0001F3FD\u200d\U0001F4BB"},
      {"\u2764\uFE0F\u200d\U0001F525", "\u2764\uFE0F\u200d\U0001F525"},
      // An emoji's style, a keycap, a flag's tags and Mongolian letter forms
      // stay.
      {"\u2764\uFE0F", "\u2764\uFE0F"},
      {"\u263A\uFE0E", "\u263A\uFE0E"},
      {"#\uFE0F\u20E3", "#\uFE0F\u20E3"},
      {"\U0001F3F4\U000E0067\U000E0062\U000E0077\U000E006C\U000E0073\U000E007F",
       "\U0001F3F4\U000E0067\U000E0062\U000E0077\U000E006C\U000E0073\U000E007F"},
      {"\U0001F3F4\u200B\U000E0067\U000E0062\u2060\U000E007F",
       "\U0001F3F4\U000E0067\U000E0062\U000E007F"},
      {"\u182C\u1820\u1837\u180E\u1820", "\u182C\u1820\u1837\u180E\u1820"},
      {"\u182D\u180B\u1820", "\u182D\u180B\u1820"},
      // A selector on a letter of a joining script, the grapheme joiner
      // between or before combining marks, Hangul fillers that fill out a
      // syllable spelled in jamo, and the controls of shorthand and music
      // beside their notation stay.
      {"\u1000\uFE00 \uA85C\uFE00", "\u1000\uFE00 \uA85C\uFE00"},
      {"\u05D1\u05B8\u034F\u05B7 u\u034F\u0308", "\u05D1\u05B8\u034F\u05B7 u\u034F\u0308"},
      {"\u115F\u1161 \u1100\u1160\u11A8", "\u115F\u1161 \u1100\u1160\u11A8"},
      {"\u3164\u3131\u314F\u3164 \uFFA0\uFFA1\uFFC2",
       "\u3164\u3131\u314F\u3164 \uFFA0\uFFA1\uFFC2"},
      {"\U0001BC02\U0001BCA0\U0001BC03 \U0001D173\U0001D13D\U0001D13D\U0001D174",
       "\U0001BC02\U0001BCA0\U0001BC03 \U0001D173\U0001D13D\U0001D13D\U0001D174"},
      // Elsewhere they go: a selector after a Latin letter, a digit without
      // a keycap, a Han ideograph (a glyph of the same character) or another
      // selector; tags outside a whole tag sequence after the black flag;
      // Mongolian marks beside other letters or at a word's end; the
      // grapheme joiner before no combining mark.
      {"the\uFE0F house\uFE0E", "das haus"},
      {"\u2764\uFE0F\uFE0F", "\u2764\uFE0F"},
      {"1\uFE0F", "1"},
      {"\u6771\U000E0100\u4EAC\uFE00", "\u6771\u4EAC"},
      {"the\U000E0067\U000E007F house", "das haus"},
      {"\U0001F3F4\U000E0067\U000E0062", "\U0001F3F4"},
      {"\U0001F3F4\U000E007F", "\U0001F3F4"},
      {"\U0001F3F4\U000E0067\U000E007F\uFE0F", "\U0001F3F4\U000E0067\U000E007F"},
      {"\U0001F3F4\U000E0067\U000E007F\U000E007F\uFE0F", "\U0001F3F4\uFE0F"},
      {"the\u180E \u180Bhouse", "das haus"},
      {"\u182D\u180B\u180C\u1820\u180E", "\u182D\u180B\u1820"},
      // Marks of display only go wherever they stand, and fillers and the
      // controls of a notation beside ordinary words.
      {"\u200Ethe\u200F \u061Chou\u00ADse\u034F\u2066", "das haus"},
      {"\u202Bمی\u200cخواهم\u202C\u2061", "می\u200cخواهم"},
      {"\u3164\u1100\u1160\uFFA0\u115F", "\u1100\u1160"},
      {"\u115Fthe\u1160 \u3164house\u034F \u115F\u3131", "das haus \u3131"},
      {"\U0001BCA0the\U0001D173 house\U0001D17A", "das haus"},
  };
  std::vector<absl::string_view> texts;
  std::vector<std::string> answers;
  for (const auto& c : cases) {
    SCOPED_TRACE(absl::CHexEscape(c.text));
    std::string translation;
    ASSERT_TRUE(DoTranslate(t_.state, "en", "de", c.text, true, nullptr, &translation, nullptr,
                            nullptr, nullptr)
                    .ok());
    EXPECT_EQ(absl::CHexEscape(translation), absl::CHexEscape(c.answer));
    texts.push_back(c.text);
    answers.push_back(c.answer);
  }
  std::vector<std::string> outputs;
  ASSERT_TRUE(
      DoTranslate(t_.state, DecoderWorkerOption(nullptr, 1), "en", "de", true, texts, &outputs)
          .ok());
  EXPECT_EQ(outputs, answers);
}

TEST_F(TranslatorPathTest, DiagnosticQueryWithoutStampGoesToAnEngine) {
  std::vector<std::string> before;
  std::vector<std::string> after;
  std::vector<ExecutionInfo> infos;
  ASSERT_TRUE(TranslateSentences(t_.state, DecoderWorkerOption(nullptr, 1), {kTimestampQuery},
                                 &before, &after, &infos)
                  .ok());
  // Without a stamp the phrase-based decoders take it.
  EXPECT_EQ(infos[0].source(), Source::SOURCE_PBMT_FALLBACK);
  EXPECT_EQ(std::string(kTimestampQuery).size(), 14u);
}

}  // namespace
}  // namespace translating::native_app::mergeddict
