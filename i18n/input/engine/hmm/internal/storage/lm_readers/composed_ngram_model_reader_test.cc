/*
 * Builds small language models in memory, joins them into one composed chunk and checks the
 * reader's answers against the same sub-models loaded on their own. The Co* builders produce the
 * bytes, CoSpec joins them, and the fixture loads both the composed reader and the three separate
 * bigram readers. Most expected scores are therefore sums of direct lookups, with a few computed
 * from stored codes through CoQ. Tests outside the fixture load their own readers, because they
 * need a particular bit width, a trigram main model, damaged chunks or nested models.
 */
#include "i18n/input/engine/hmm/internal/storage/lm_readers/composed_ngram_model_reader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/bigram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_info.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_model_creator.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/registerer_model_factory.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/word_id_table.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/input_method_models/bigram_model_writer.h"
#include "testing/input_method_models/composed_ngram_model_writer.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_models/louds_ngram_model_writer.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::tolva_testing::ChunkOf;
using ::tolva_testing::WithNameHeader;

// Main vocabulary 0..59 with the class words of two ancillary ranges: cities
// 1000..1999 (class 50) and names 2000..2999 (class 51).
constexpr uint32_t kCoUnk = 2, kCoIn = 7, kCoNach = 8, kCoCityClass = 50, kCoNameClass = 51;
// Berlin and Bonn lie in the city range and Anna in the name range. All three ids lie beyond the
// main model's 60 words, so it can score them only through their class words.
constexpr uint32_t kCoBerlin = 1500, kCoBonn = 1501, kCoAnna = 2500;
// The city model's unknown id differs from the main model's.
constexpr uint32_t kCoCityUnk = 3;

// Codes 0 to 255 map evenly onto 0 to 20, and the tests compare scores with the negated value.
// Code 51 gives 4.0, so a stored 51 means a score of -4.0.
float CoQ(int code) { return static_cast<float>(code) * 20.0f / 255.0f; }

// The class words 50 and 51 have codes but an empty spelling, so no string looks them up. After
// "in" the model stores three bigrams, two of them to class words, which gives the next-word test
// something to filter. "nach" has no bigrams of its own and serves as the context without
// successors.
std::string CoMainModel() {
  tolva_testing::BigramModelSpec spec;
  spec.words.assign(60, "");
  spec.words[0] = "<s>";
  spec.words[kCoUnk] = "<unk>";
  spec.words[kCoIn] = "in";
  spec.words[kCoNach] = "nach";
  spec.sentence_start_id = 0;
  spec.unk_id = kCoUnk;
  spec.default_unigram = 100;
  spec.SetUnigram(kCoIn, 40, 10);
  spec.SetUnigram(kCoNach, 45);
  spec.SetUnigram(kCoCityClass, 30);
  spec.SetUnigram(kCoNameClass, 35);
  spec.AddBigram(kCoIn, kCoNach, 12);
  spec.AddBigram(kCoIn, kCoCityClass, 20);
  spec.AddBigram(kCoIn, kCoNameClass, 25);
  return tolva_testing::MakeBigramModel(spec);
}

// Word ids are shared between the models, so this one also stores n-grams for main id 7 ("in"),
// though it has no spelling for it. Berlin as a context has two successors, and the pair from "in"
// to Berlin supplies the ancillary part of a class-scored lookup.
std::string CoCityModel() {
  tolva_testing::BigramModelSpec spec;
  spec.words.assign(2000, "");
  spec.words[kCoCityUnk] = "<unk>";
  spec.words[kCoBerlin] = "berlin";
  spec.words[kCoBonn] = "bonn";
  spec.unk_id = kCoCityUnk;
  spec.default_unigram = 100;
  spec.SetUnigram(kCoIn, 50, 6);
  spec.SetUnigram(kCoBerlin, 60, 5);
  spec.SetUnigram(kCoBonn, 70);
  spec.AddBigram(kCoIn, kCoBerlin, 30);
  spec.AddBigram(kCoBerlin, kCoIn, 15);
  spec.AddBigram(kCoBerlin, kCoBonn, 10);
  return tolva_testing::MakeBigramModel(spec);
}

// The pair from Anna to Berlin crosses two ranges: the context belongs to this model and the last
// word to the cities. It shows that the context's model scores alone. The unknown id equals the
// main model's here, unlike in the city model.
std::string CoNameModel() {
  tolva_testing::BigramModelSpec spec;
  spec.words.assign(3000, "");
  spec.words[kCoUnk] = "<unk>";
  spec.words[kCoAnna] = "anna";
  spec.unk_id = kCoUnk;
  spec.default_unigram = 90;
  spec.SetUnigram(kCoAnna, 55, 4);
  spec.AddBigram(kCoIn, kCoAnna, 33);
  spec.AddBigram(kCoAnna, kCoBerlin, 21);
  return tolva_testing::MakeBigramModel(spec);
}

// The main and city models behind name headers (class name and alias), the
// name model bare.
tolva_testing::ComposedNGramModelSpec CoSpec() {
  // The order of the records matters to the tests: cities get index 0 and names index 1 in
  // GetAncillaryModelId and in the definitions.
  tolva_testing::ComposedNGramModelSpec spec;
  spec.main_model = WithNameHeader("BigramModelReader", CoMainModel());
  spec.ancillary_models.push_back(
      {1000, 1999, kCoCityClass, WithNameHeader("BigramModel", CoCityModel())});
  spec.ancillary_models.push_back({2000, 2999, kCoNameClass, CoNameModel()});
  return spec;
}

std::unique_ptr<BigramModelReader> CoBigram(const std::string& bytes) {
  auto reader = std::make_unique<BigramModelReader>();
  // EXPECT is used because the ASSERT macros return without a value and do not compile in a
  // function that returns a pointer.
  EXPECT_TRUE(reader->LoadFromMemoryChunk(ChunkOf(bytes), "").ok());
  return reader;
}

proto::ComposedNGramModelParams CoParams(int word_id_bits) {
  proto::ComposedNGramModelParams params;
  params.mutable_common_params()->set_word_id_bits(word_id_bits);
  return params;
}

// Holds the composed reader next to separate readers built from the same sub-model bytes, so a
// test can work out the expected score piece by piece. reader_ has default parameters and thus no
// bit width, which is why the history tests build their own readers.
class ComposedNGramModelReaderTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string file = tolva_testing::MakeComposedNGramModel(CoSpec());
    absl::StatusOr<uint64_t> consumed = reader_.LoadFromMemoryChunk(ChunkOf(file), "");
    ASSERT_TRUE(consumed.ok()) << consumed.status();
    // The load reports the whole file as consumed, not just the part the records and sub-models
    // take up.
    EXPECT_EQ(*consumed, file.size());
  }

  ComposedNGramModelReader reader_;
  std::unique_ptr<BigramModelReader> main_ = CoBigram(CoMainModel());
  std::unique_ptr<BigramModelReader> cities_ = CoBigram(CoCityModel());
  std::unique_ptr<BigramModelReader> names_ = CoBigram(CoNameModel());
};

TEST_F(ComposedNGramModelReaderTest, CreatedByNameAndDataTypeAnswersWithTheMainModelsIds) {
  std::unique_ptr<DataModelInterface> by_name(
      DataModelFactory::CreateByTypeName("ComposedNGramModelReader"));
  // The cast checks the concrete class, since a factory returning some other model would also give
  // a non-null pointer.
  ASSERT_NE(dynamic_cast<ComposedNGramModelReader*>(by_name.get()), nullptr);
  GenericDataModelCreator creator(nullptr);
  const DataInfo info(proto::COMPOSED_NGRAM_MODEL_DATA,
                      ChunkOf(tolva_testing::MakeComposedNGramModel(CoSpec())));
  std::unique_ptr<DataModelInterface> model(creator.Create("id", &info));
  const auto* reader = dynamic_cast<const ComposedNGramModelReader*>(model.get());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->LMType(), "i18n_input.engine.hmm.ComposedNGramModelReader");
  EXPECT_EQ(reader->MaxTermID(), 59u);
  EXPECT_EQ(reader->VocSize(), 60u);
  EXPECT_EQ(reader->UnkID(), kCoUnk);
  EXPECT_EQ(reader->SentenceStartID(), 0u);
  EXPECT_EQ(reader->StoredMaxOrder(), 2);
  EXPECT_EQ(reader->UsedMaxOrder(), -1);
  EXPECT_EQ(reader->SentenceStartHistory(), 0u);
  // Default parameters carry no common_params, so histories are refused whatever the order is.
  EXPECT_FALSE(reader->IsHistorySupported());
  ASSERT_EQ(reader->ancillary_model_definitions().size(), 2u);
  EXPECT_EQ(reader->ancillary_model_definitions()[1].class_word_id, kCoNameClass);
  const uint32_t words[] = {kCoIn, kCoAnna, kCoBerlin};
  EXPECT_EQ(reader->GetAncillaryModelId(kCoIn), -1);
  // 1999 is the last city id and still belongs to the range, because the bounds are inclusive.
  EXPECT_EQ(reader->GetAncillaryModelId(1999), 0);
  // Of 7, 2500 and 1500 the first ancillary word is Anna, giving index 1 although Berlin's index
  // is lower. With n = 1 only "in" is seen and the result is -1.
  EXPECT_EQ(reader->GetAncillaryModelId(words, 3), 1);
  EXPECT_EQ(reader->GetAncillaryModelId(words, 1), -1);

  // The capture must exist before LoadFromFile runs, or the info line would be missed.
  LogCapture log;
  ComposedNGramModelReader unloaded;
  const absl::Status from_file = unloaded.LoadFromFile("/nonexistent", "");
  EXPECT_EQ(from_file.code(), absl::StatusCode::kUnimplemented);
  EXPECT_EQ(from_file.message(), "[ComposedNGramModelReader] LoadFromFile not implemented.");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo),
              ElementsAre("[ComposedNGramModelReader::LoadModelFromFile] Starting loading "
                          "composed ngram model."));
}

TEST_F(ComposedNGramModelReaderTest, AncillaryWordsScoreThroughTheirClassAndOwnModel) {
  const auto score = [](const LanguageModelReaderBase& lm, std::vector<uint32_t> words) {
    return lm.LookupNGram(words.data(), static_cast<int>(words.size()), nullptr, nullptr);
  };
  struct CoCase {
    std::vector<uint32_t> words;
    float expected;
  };
  // Covers the three routes: an ancillary last word adds the class score to its own model's score,
  // an ancillary context word hands everything to its model, and plain words stay with the main
  // model. A lone Berlin takes the first route with an empty context.
  const CoCase cases[] = {
      {{kCoIn, kCoBerlin}, score(*main_, {kCoIn, kCoCityClass}) + score(*cities_, {kCoIn, kCoBerlin})},
      {{kCoBerlin, kCoIn}, score(*cities_, {kCoBerlin, kCoIn})},
      {{kCoIn, kCoNach}, score(*main_, {kCoIn, kCoNach})},
      {{kCoBerlin}, score(*main_, {kCoCityClass}) + score(*cities_, {kCoBerlin})},
      {{kCoIn, kCoAnna}, score(*main_, {kCoIn, kCoNameClass}) + score(*names_, {kCoIn, kCoAnna})},
      // The first ancillary word of the context picks the model.
      {{kCoAnna, kCoBerlin}, score(*names_, {kCoAnna, kCoBerlin})},
  };
  for (const CoCase& c : cases) {
    EXPECT_FLOAT_EQ(score(reader_, c.words), c.expected) << testing::PrintToString(c.words);
  }
  // The class bigram and the ancillary bigram, from their stored codes.
  EXPECT_NEAR(cases[0].expected, -CoQ(20) - CoQ(30), 1e-5);
  // Code 15 alone gives about -1.176, with no class part, because Berlin stands in the context.
  // The case before it adds codes 20 and 30 to about -3.922.
  EXPECT_NEAR(cases[1].expected, -CoQ(15), 1e-5);

  // History and order are those of the ancillary model.
  const uint32_t words[] = {kCoIn, kCoBerlin};
  uint64_t history = 0;
  int order = -1;
  reader_.LookupNGram(words, 2, &history, &order);
  // The bigram reader's history is the plain id of the last word, so 1500 shows that the ancillary
  // call wrote last. The class word 50 went through the main model first and must not remain.
  EXPECT_EQ(history, kCoBerlin);
  EXPECT_EQ(order, 2);
}

TEST_F(ComposedNGramModelReaderTest, NextWordsComeFromTheContextsModelWithoutClassWords) {
  struct CoNextCase {
    std::vector<uint32_t> context;
    std::vector<uint32_t> ids;
    std::vector<float> scores;
  };
  // Expected ids are in the order returned, not in id order: after Berlin, Bonn with code 10 comes
  // before "in" with code 15.
  const CoNextCase cases[] = {
      // The main model's 8, 50 and 51 without the class words.
      {{kCoIn}, {kCoNach}, {-CoQ(12)}},
      // Only the last word counts for a bigram main model.
      {{kCoBerlin, kCoIn}, {kCoNach}, {-CoQ(12)}},
      {{kCoIn, kCoBerlin}, {kCoBonn, kCoIn}, {-CoQ(10), -CoQ(15)}},
      {{kCoAnna}, {kCoBerlin}, {-CoQ(21)}},
      {{kCoNach}, {}, {}},
  };
  for (const CoNextCase& c : cases) {
    // The outputs start with leftovers of different lengths, so a reader that appended, or that
    // cleared only some of them, would fail the exact comparisons below.
    std::vector<uint32_t> ids = {99, 98};
    std::vector<float> scores = {1.0f};
    std::vector<int> orders = {7, 7, 7};
    int found = -1;
    reader_.LookupNGramNextWordsContinuedBackoff(c.context.data(),
                                                 static_cast<int>(c.context.size()), 0, &found,
                                                 &ids, &scores, &orders);
    SCOPED_TRACE(testing::PrintToString(c.context));
    EXPECT_EQ(ids, c.ids);
    EXPECT_THAT(scores, testing::Pointwise(testing::FloatNear(1e-5), c.scores));
    // Each successor comes from a stored bigram, hence order 2 throughout. In the case without
    // successors the vector must be empty.
    EXPECT_EQ(orders, std::vector<int>(c.ids.size(), 2));
    EXPECT_EQ(found, static_cast<int>(c.ids.size()));
  }
  int found = -1;
  std::vector<uint32_t> ids;
  // With n = 0 the reader returns before it touches the null word pointer, but found has already
  // been set to 0.
  reader_.LookupNGramNextWordsContinuedBackoff(nullptr, 0, 3, &found, &ids, nullptr, nullptr);
  EXPECT_EQ(found, 0);
}

TEST_F(ComposedNGramModelReaderTest, WordsAndSpellingsFallBackToTheAncillaryModels) {
  EXPECT_EQ(reader_.StringPiece2WordID("in"), kCoIn);
  EXPECT_EQ(reader_.StringPiece2WordID("berlin"), kCoBerlin);
  // The city model answers with its own unknown id, which is not taken.
  EXPECT_EQ(cities_->StringPiece2WordID("anna"), kCoCityUnk);
  // The main model gives 2 and the city model 3, each its own unknown id, so the search goes on to
  // the name model and finds 2500.
  EXPECT_EQ(reader_.StringPiece2WordID("anna"), kCoAnna);
  // No model knows the word, so the answer is the main model's unknown id and not the 3 of the
  // city model.
  EXPECT_EQ(reader_.StringPiece2WordID("paris"), kCoUnk);
  EXPECT_EQ(reader_.WordID2String(kCoNach), "nach");
  EXPECT_EQ(reader_.WordID2String(kCoBerlin), "berlin");
  EXPECT_EQ(reader_.WordID2String(kCoAnna), "anna");
  // 4000 lies past the word tables of all three models, which have 60, 2000 and 3000 entries.
  EXPECT_EQ(reader_.WordID2String(4000), "");
}

TEST(ComposedNGramModelHistoryTest, HistoriesNeedABitWidthThatFitsTheOrder) {
  const std::string file = tolva_testing::MakeComposedNGramModel(CoSpec());
  proto::ComposedNGramModelParams without_bits;
  // Creates the sub-message but leaves the width unset, so this case reaches the second presence
  // check, while entirely empty parameters stop at the first.
  without_bits.mutable_common_params();
  struct CoHistoryCase {
    proto::ComposedNGramModelParams params;
    bool supported;
  };
  // The main model has order 2, so one word must fit: 64 bits just do and 65 do not.
  const CoHistoryCase cases[] = {
      {proto::ComposedNGramModelParams(), false},
      {without_bits, false},
      {CoParams(16), true},
      {CoParams(64), true},
      {CoParams(65), false},
  };
  for (const CoHistoryCase& c : cases) {
    ComposedNGramModelReader reader(c.params);
    ASSERT_TRUE(reader.LoadFromMemoryChunk(ChunkOf(file), "").ok());
    EXPECT_EQ(reader.IsHistorySupported(), c.supported) << c.params.ShortDebugString();
  }
}

TEST(ComposedNGramModelHistoryTest, LookupCarriesPackedWordsAndRefusesIdsWithoutRoom) {
  const std::string file = tolva_testing::MakeComposedNGramModel(CoSpec());
  ComposedNGramModelReader reader(CoParams(16));
  ASSERT_TRUE(reader.LoadFromMemoryChunk(ChunkOf(file), "").ok());
  const auto ngram = [&reader](std::vector<uint32_t> words) {
    return reader.LookupNGram(words.data(), static_cast<int>(words.size()), nullptr, nullptr);
  };
  uint64_t history = reader.SentenceStartHistory();
  int order = -5;
  // The same variable is passed as old and new history, so the reader must finish unpacking before
  // it writes.
  EXPECT_FLOAT_EQ(reader.Lookup(history, kCoIn, &history, &order), ngram({kCoIn}));
  EXPECT_EQ(history, kCoIn + 1);
  EXPECT_FLOAT_EQ(reader.Lookup(history, kCoBerlin, &history, &order), ngram({kCoIn, kCoBerlin}));
  // Order 2 keeps one word of context, so "in" has dropped out and only 1500 + 1 remains.
  EXPECT_EQ(history, kCoBerlin + 1);
  EXPECT_FLOAT_EQ(reader.Lookup(history, kCoIn, &history, &order), ngram({kCoBerlin, kCoIn}));
  EXPECT_EQ(history, kCoIn + 1);
  // Lookup leaves its order argument alone, so the starting value of -5 survives all three calls.
  EXPECT_EQ(order, -5);

  // 10 bits hold ids below 1023; no bits hold none.
  struct CoRefusedCase {
    int bits;
    uint32_t word;
    const char* message;
  };
  // 1500 is not below the 1023 of ten bits, and a width of 0 has a limit of 0, which refuses even
  // id 7.
  for (const CoRefusedCase& c : {CoRefusedCase{10, kCoBerlin, "Word ID is not less than 1023"},
                                 CoRefusedCase{0, kCoIn, "Word ID is not less than 0"}}) {
    ComposedNGramModelReader narrow(CoParams(c.bits));
    ASSERT_TRUE(narrow.LoadFromMemoryChunk(ChunkOf(file), "").ok());
    LogCapture log;
    uint64_t next = 77;
    // The refusal concerns the history alone, so the score is still correct. The 77 set above must
    // be replaced by the empty history.
    EXPECT_FLOAT_EQ(narrow.Lookup(0, c.word, &next, nullptr), ngram({c.word}));
    EXPECT_EQ(next, 0u);
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre(c.message));
    log.Clear();
    // Without next_history the reader returns before packing, so the same id causes no error
    // message.
    narrow.Lookup(0, c.word, nullptr, nullptr);
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), IsEmpty());
  }
}

// Order 3 carries two words, which makes the packing order visible. The only trigram is {1, 2, 3}
// with code 8, so a history unpacked in the wrong order would miss it.
TEST(ComposedNGramModelHistoryTest, ATrigramMainModelUnpacksItsTwoWordsOldestFirst) {
  tolva_testing::LoudsNgramModelSpec louds;
  louds.words = {"<s>", "a", "b", "c"};
  louds.sentence_start_id = 0;
  louds.ngrams = {{{1}, 30, 10}, {{2}, 35, 12}, {{3}, 40}, {{1, 2}, 20, 5}, {{1, 2, 3}, 8}};
  tolva_testing::ComposedNGramModelSpec spec;
  spec.main_model = WithNameHeader(
      "Louds16NgramModel",
      tolva_testing::MakeLoudsNgramModel(louds, tolva_testing::LoudsLabels::k16));
  const std::string file = tolva_testing::MakeComposedNGramModel(spec);
  // Two context words of 32 bits fill the 64 bits exactly, while 33 bits would need 66.
  for (const auto& [bits, supported] : {std::pair{32, true}, std::pair{33, false}}) {
    ComposedNGramModelReader reader(CoParams(bits));
    ASSERT_TRUE(reader.LoadFromMemoryChunk(ChunkOf(file), "").ok());
    EXPECT_EQ(reader.IsHistorySupported(), supported) << bits;
  }

  ComposedNGramModelReader reader(CoParams(16));
  ASSERT_TRUE(reader.LoadFromMemoryChunk(ChunkOf(file), "").ok());
  ASSERT_EQ(reader.StoredMaxOrder(), 3);
  uint64_t history = 0;
  EXPECT_NEAR(reader.Lookup(history, 1, &history, nullptr), -CoQ(30), 1e-5);
  EXPECT_EQ(history, 2u);
  EXPECT_NEAR(reader.Lookup(history, 2, &history, nullptr), -CoQ(20), 1e-5);
  // Word 1 is stored as 2 in the upper field and word 2 as 3 in the lower one. The next lookup
  // reads 3 and then 2, turns them round to {1, 2} and adds word 3.
  EXPECT_EQ(history, (uint64_t{2} << 16) | 3);
  EXPECT_NEAR(reader.Lookup(history, 3, &history, nullptr), -CoQ(8), 1e-5);
  // Word 1 has dropped out: words 2 and 3 remain, stored as 3 and 4.
  EXPECT_EQ(history, (uint64_t{3} << 16) | 4);
}

TEST(ComposedNGramModelLoadTest, RefusesChunksWhoseRecordsOrModelsDoNotFit) {
  const std::string good = tolva_testing::MakeComposedNGramModel(CoSpec());
  // Changes one header word of an otherwise valid file. Word 0 is the count and words 1 and 2
  // locate the main model. Record 1 starts at word 8, so 8 is its offset and 9 its size.
  const auto patched = [&good](size_t word, uint32_t value) {
    std::string file = good;
    tolva_testing::SetComposedHeaderWord(word, value, &file);
    return file;
  };
  tolva_testing::ComposedNGramModelSpec unreadable = CoSpec();
  unreadable.main_model = WithNameHeader("NoSuchModel", "12345678");
  struct CoLoadCase {
    std::string file;
    std::string message;
  };
  // Each message is compared in full, which also fixes the order of the checks: 12 zero bytes fail
  // on alignment, while 8 zero bytes pass that and fail on the 12-byte header.
  const CoLoadCase cases[] = {
      {"", "[ComposedNGramModelReader] Empty chunk."},
      {std::string(12, '\0'), "[ComposedNGramModelReader] Chunk size is not aligned by 8 bytes."},
      {std::string(8, '\0'), "[ComposedNGramModelReader] Chunk too short for its header."},
      {patched(0, 0xFFFFFFFF),
       "[ComposedNGramModelReader] Records of 4294967295 ancillary models exceed the chunk."},
      {patched(1, static_cast<uint32_t>(good.size()) - 8),
       "[ComposedNGramModelReader] Main model lies outside the chunk."},
      // Offset and size that wrap in 32 bits.
      {patched(9, 0xFFFFFFFF), "[ComposedNGramModelReader] Ancillary model 1 lies outside the chunk."},
      {patched(8, 0xFFFFFFF8), "[ComposedNGramModelReader] Ancillary model 1 lies outside the chunk."},
  };
  for (const CoLoadCase& c : cases) {
    ComposedNGramModelReader reader;
    const absl::StatusOr<uint64_t> loaded = reader.LoadFromMemoryChunk(ChunkOf(c.file), "");
    ASSERT_FALSE(loaded.ok()) << c.message;
    EXPECT_EQ(loaded.status().code(), absl::StatusCode::kInternal);
    EXPECT_EQ(loaded.status().message(), c.message);
  }

  // A sub-chunk without a usable name header is read as a bare bigram model,
  // whose refusal is the load's. A failed load leaves nothing behind.
  ComposedNGramModelReader reader;
  // A good load comes first so that there is something to lose. The failed one must then clear the
  // words, ids and ranges, as the last three checks show.
  ASSERT_TRUE(reader.LoadFromMemoryChunk(ChunkOf(good), "").ok());
  const absl::StatusOr<uint64_t> loaded = reader.LoadFromMemoryChunk(
      ChunkOf(tolva_testing::MakeComposedNGramModel(unreadable)), "");
  ASSERT_FALSE(loaded.ok());
  // The name is not a registered one, so the bytes go to the bigram reader and the error carries
  // that reader's prefix.
  EXPECT_THAT(loaded.status().message(), HasSubstr("[BigramModelReader] "));
  EXPECT_EQ(reader.MaxTermID(), WordIDTable::kUnsetId);
  EXPECT_EQ(reader.StringPiece2WordID("in"), WordIDTable::kUnsetId);
  EXPECT_EQ(reader.GetAncillaryModelId(kCoBerlin), -1);
}

TEST(ComposedNGramModelLoadTest, ComposedModelsNestOnlyAFewLevelsDeep) {
  // Wraps a bigram model in the given number of composed layers, each behind a name header so that
  // the layer outside recognises it. The outermost header is cut off at the end, because the test
  // calls LoadFromMemoryChunk directly and that function expects the record count first.
  const auto nested = [](int levels) {
    std::string model = WithNameHeader("BigramModelReader", CoMainModel());
    for (int i = 0; i < levels; ++i) {
      tolva_testing::ComposedNGramModelSpec spec;
      spec.main_model = model;
      model = WithNameHeader("ComposedNGramModelReader",
                             tolva_testing::MakeComposedNGramModel(spec));
    }
    return model.substr(WithNameHeader("ComposedNGramModelReader", "").size());
  };
  const uint32_t words[] = {kCoIn, kCoNach};
  ComposedNGramModelReader shallow;
  ASSERT_TRUE(shallow.LoadFromMemoryChunk(ChunkOf(nested(3)), "").ok());
  // The layers have no ancillary models, so each passes the lookup on and the score equals that of
  // the innermost bigram model.
  EXPECT_FLOAT_EQ(shallow.LookupNGram(words, 2, nullptr, nullptr),
                  CoBigram(CoMainModel())->LookupNGram(words, 2, nullptr, nullptr));
  ComposedNGramModelReader deep;
  // The exact limit is left open here: 3 layers must load and 40 must be refused.
  EXPECT_FALSE(deep.LoadFromMemoryChunk(ChunkOf(nested(40)), "").ok());
}

}  // namespace
}  // namespace i18n_input::engine::hmm
