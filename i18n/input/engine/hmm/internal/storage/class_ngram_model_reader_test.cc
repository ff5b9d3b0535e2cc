/*
 * Checks a language model that joins a word-to-class map with an internal bigram model holding
 * both words and class tokens. One small vocabulary with hand-picked cost codes is serialized into
 * bytes, loaded through the reader, and queried, so an expected score can be worked out from the
 * tables here. A word pair is scored by its direct bigram, or by the class bigram plus the word's
 * emission cost, or by backoff plus unigram. The last test damages each section of the file in
 * turn and checks that a failed load also wipes the model loaded before it.
 */
#include "i18n/input/engine/hmm/internal/storage/class_ngram_model_reader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_info.h"
#include "i18n/input/engine/hmm/internal/storage/data_model_creator.h"
#include "i18n/input/engine/hmm/internal/storage/registerer_model_factory.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/bigram_model_writer.h"
#include "testing/class_ngram_model_writer.h"
#include "testing/memory_chunk_bytes.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::Pointwise;
using ::testing::FloatNear;
using ::tolva_testing::ChunkOf;
using ::tolva_testing::ClassCodedWordId;
using ::tolva_testing::ClassNGramModelSpec;

// What lookups give when there is no id to return, such as the class of word 11, one past the
// largest id.
constexpr uint32_t kNoId = WordIDTable::kUnsetId;
// The internal vocabulary: words, then the class tokens <c0> .. <c3>.
constexpr uint32_t kStart = 0, kEnd = 1, kUnk = 2, kDas = 3, kHaus = 4, kIst = 5, kKlein = 6;
// The four class tokens take ids 7 to 10, so the largest id is 7 + 4 - 1 = 10, and kNone at 11
// lies just outside the vocabulary.
constexpr uint32_t kFirstClass = 7, kClassNum = 4, kMaxTermId = 10, kNone = 11;
constexpr uint8_t kDefaultUnigram = 100;

// A stored cost as both quantizers decode it.
float Q(int code) { return static_cast<float>(code) * 20.0f / 255.0f; }

// The internal class bigram model; `max_term_id` overrides its largest id.
std::string ClassNGramInternalImage(uint32_t max_term_id = kMaxTermId) {
  tolva_testing::BigramModelSpec spec;
  spec.with_class_ids = true;
  spec.words = {"<s>", "</s>", "<unk>", "das", "haus", "ist", "klein",
                "<c0>", "<c1>", "<c2>", "<c3>"};
  // Overriding this changes only the stored largest id; the word list and cost tables keep their
  // eleven entries.
  spec.max_term_id = max_term_id;
  spec.sentence_start_id = kStart;
  spec.sentence_end_id = kEnd;
  spec.unk_id = kUnk;
  spec.none_id = kNone;
  spec.default_unigram = kDefaultUnigram;
  spec.default_backoff = 0;
  // Unigrams and backoffs run parallel to the word list: das has id 3, so its unigram code is 40
  // and its backoff code is 10.
  spec.unigrams = {50, 60, 90, 40, 30, 35, 45, 20, 21, 22, 23};
  spec.backoffs = {8, 0, 20, 10, 15, 5, 12, 0, 0, 0, 0};
  // Each entry is context, next word, cost code. The pair (das, <c2>) is stored with code 0 on
  // purpose: scoring treats it as missing, yet the next-word list still counts it.
  spec.bigrams = {{kStart, kDas, 12},         {kStart, kFirstClass, 15},
                  {kDas, kHaus, 25},          {kDas, kKlein, 30},
                  {kDas, kFirstClass + 1, 50}, {kDas, kFirstClass + 2, 0},
                  {kDas, kFirstClass + 3, 40}, {kIst, kFirstClass + 3, 35}};
  return tolva_testing::MakeBigramModel(spec);
}

ClassNGramModelSpec ClassNGramTestSpec() {
  ClassNGramModelSpec spec;
  spec.first_class_id = kFirstClass;
  spec.class_num = kClassNum;
  // Gives each id from 0 to 10 an entry first, so that the map covers exactly the internal
  // vocabulary; the calls below then replace the entries of the words under test.
  for (uint32_t w = 0; w <= kMaxTermId; ++w) spec.SetWordClass(w, kFirstClass, 0);
  spec.SetWordClass(kDas, kFirstClass, 10);
  spec.SetWordClass(kHaus, kFirstClass + 1, 12);
  spec.SetWordClass(kIst, kFirstClass + 2, 14);
  spec.SetWordClass(kKlein, kFirstClass + 3, 16);
  // The unknown word's own code is never read: it always costs 20.
  spec.SetWordClass(kUnk, kFirstClass + 3, 200);
  spec.internal_model = ClassNGramInternalImage();
  return spec;
}

absl::StatusOr<uint64_t> LoadClassNGram(const std::string& bytes, ClassNGramModelReader* reader) {
  return reader->LoadFromMemoryChunk(ChunkOf(bytes), "");
}

TEST(ClassNGramModelReaderTest, LoadsByNameAndThroughTheDataTypeTable) {
  ClassNGramModelSpec spec = ClassNGramTestSpec();
  spec.metadata.set_field_2(true);
  // The three extra bytes stand for data that follows the model in the same chunk, and loading
  // must still succeed with them there.
  const std::string bytes = tolva_testing::MakeClassNGramModel(spec) + "xyz";
  ASSERT_EQ(*DataModelInterfaceRegisterer::ResolveName("ClassNGramModel"),
            "ClassNGramModelReader");
  // Both the alias and the class name must create the same reader type.
  for (const char* name : {"ClassNGramModel", "ClassNGramModelReader"}) {
    std::unique_ptr<DataModelInterface> model(DataModelFactory::CreateByTypeName(name));
    ASSERT_NE(dynamic_cast<ClassNGramModelReader*>(model.get()), nullptr) << name;
  }

  GenericDataModelCreator creator(nullptr);
  const DataInfo info(proto::CLASS_NGRAM_MODEL, ChunkOf(bytes));
  std::unique_ptr<DataModelInterface> model(creator.Create("id", &info));
  const auto* reader = dynamic_cast<const ClassNGramModelReader*>(model.get());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->LMType(), "i18n_input.engine.hmm.ClassNgramModelReader");
  EXPECT_TRUE(reader->metadata().field_2());
  EXPECT_EQ(reader->MaxTermID(), kMaxTermId);
  EXPECT_EQ(reader->VocSize(), kMaxTermId + 1);
  EXPECT_EQ(reader->SentenceStartID(), kStart);
  EXPECT_EQ(reader->SentenceEndID(), kEnd);
  EXPECT_EQ(reader->UnkID(), kUnk);
  EXPECT_EQ(reader->NoneID(), kNone);
  EXPECT_EQ(reader->StoredMaxOrder(), 2);
  EXPECT_TRUE(reader->has_lookup_nextwords());
  EXPECT_FALSE(reader->IsHistorySupported());
  EXPECT_FALSE(reader->IsValidWordId(kNone));
  EXPECT_TRUE(reader->IsValidWordId(kDas));
  EXPECT_EQ(reader->StringPiece2WordID("haus"), kHaus);
  EXPECT_EQ(reader->WordID2String(kKlein), "klein");
  EXPECT_EQ(reader->GetWordClassId(kHaus), kFirstClass + 1);
  EXPECT_EQ(reader->GetWordClassId(kMaxTermId + 1), kNoId);
  uint32_t class_id = 0;
  float score = 1;
  // The coded id carries class index 3 and emission code 5. Decoding adds the first class id, 7 +
  // 3 = 10, and returns the cost as a negative score, -Q(5), about -0.392.
  reader->DecodeClassID(ClassCodedWordId(3, 5), &class_id, &score);
  EXPECT_EQ(class_id, kFirstClass + 3);
  EXPECT_NEAR(score, -Q(5), 1e-5);

  ClassNGramModelReader direct;
  absl::StatusOr<uint64_t> consumed = LoadClassNGram(bytes, &direct);
  ASSERT_TRUE(consumed.ok()) << consumed.status();
  // The consumed size is the whole chunk rounded up to a multiple of 8, the tail included: 101
  // bytes would count as 104.
  EXPECT_EQ(*consumed, (bytes.size() + 7) / 8 * 8);
  const absl::Status from_file = direct.LoadFromFile("/nonexistent", "");
  EXPECT_EQ(from_file.code(), absl::StatusCode::kUnimplemented);
  EXPECT_EQ(from_file.message(), "[ClassNGramModelReader] LoadFromFile not implemented.");
}

TEST(ClassNGramModelReaderTest, ScoresDirectlyThroughClassesAndByBackoff) {
  ClassNGramModelReader reader;
  ASSERT_TRUE(LoadClassNGram(tolva_testing::MakeClassNGramModel(ClassNGramTestSpec()), &reader)
                  .ok());
  struct Case {
    std::vector<uint32_t> words;
    float score;
    int order;
  };
  // Codes add up before decoding because Q is linear. For (das, ist) the class bigram has code 0,
  // so the score falls back to das's backoff 10 plus ist's unigram 35: Q(45), about 3.53, at order
  // 1. For (ist, klein) there is no direct bigram, so the class pair (ist, <c3>) gives 35 and
  // klein's emission 16, at order 2. A coded class id has no unigram of its own, so its backoff
  // uses the default 100, and its emission code 7 does not enter the score.
  const Case cases[] = {
      {{}, 0.0f, 0},
      {{kDas}, -Q(40), 1},
      // A direct bigram wins over the class bigram (das, <c1>).
      {{kDas, kHaus}, -Q(25), 2},
      // Class index 3, emission code 5.
      {{kDas, ClassCodedWordId(3, 5)}, -Q(40) - Q(5), 2},
      // Above the vocabulary without bit 23: class index 0 at no cost.
      {{kStart, 1000}, -Q(15), 2},
      {{kIst, kKlein}, -Q(35) - Q(16), 2},
      // The unknown word through its class loses exactly 20.
      {{kIst, kUnk}, -Q(35) - 20.0f, 2},
      // (das, <c2>) is stored with code 0: it counts as missing.
      {{kDas, kIst}, -Q(10 + 35), 1},
      {{kDas, ClassCodedWordId(2, 7)}, -Q(10 + kDefaultUnigram), 1},
      {{kHaus, kDas}, -Q(15 + 40), 1},
      // Only the first word is the context: (<s>, das) is not the score of
      // haus.
      {{kStart, kDas, kHaus}, -Q(8 + 30), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    // An arbitrary starting value: this reader supports no history, so the lookups must leave the
    // variable as they found it.
    uint64_t history = 77;
    int order = -1;
    EXPECT_NEAR(reader.LookupNGram(c.words.data(), static_cast<int>(c.words.size()), &history,
                                   &order),
                c.score, 1e-4);
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(history, 77u);
    // A two-word query must score the same through Lookup, which is also given a null order
    // pointer here to show that the output is optional.
    if (c.words.size() == 2) {
      EXPECT_NEAR(reader.Lookup(c.words[0], c.words[1], &history, nullptr), c.score, 1e-4);
    }
  }
}

TEST(ClassNGramModelReaderTest, NextWordsLeaveOutClassTokensAndAppend) {
  ClassNGramModelReader reader;
  ASSERT_TRUE(LoadClassNGram(tolva_testing::MakeClassNGramModel(ClassNGramTestSpec()), &reader)
                  .ok());
  // das: <c2> 0, haus 25, klein 30, <c3> 40, <c1> 50.
  const uint32_t context[] = {kDas};
  // The output vectors start with one entry each, so the checks can tell appending from
  // overwriting; only the found count starts anew on each call.
  std::vector<uint32_t> ids = {99};
  std::vector<float> scores = {-1.0f};
  std::vector<int> orders = {7};
  int found = -1;
  // A count of 0 sets no limit. Of the five stored successors, three are class tokens, which
  // leaves haus and klein in order of rising cost.
  reader.LookupNGramNextWordsContinuedBackoff(context, 1, 0, &found, &ids, &scores, &orders);
  EXPECT_EQ(found, 2);
  EXPECT_THAT(ids, ElementsAre(99, kHaus, kKlein));
  EXPECT_THAT(scores, Pointwise(FloatNear(1e-5), std::vector<float>{-1.0f, -Q(25), -Q(30)}));
  EXPECT_THAT(orders, ElementsAre(7, 2, 2));

  // The count limits the internal list, before the class tokens go.
  ids.clear();
  // The two cheapest successors are <c2> with code 0 and haus with 25. Once the class token is
  // removed only haus remains, so a caller can get fewer words than it asked for although klein is
  // also stored.
  reader.LookupNGramNextWordsContinuedBackoff(context, 1, 2, &found, &ids, nullptr, nullptr);
  EXPECT_EQ(found, 1);
  EXPECT_THAT(ids, ElementsAre(kHaus));
  // Without an id vector there is nowhere to put words, and the found count is 0 rather than 2.
  reader.LookupNGramNextWordsContinuedBackoff(context, 1, 0, &found, nullptr, nullptr, nullptr);
  EXPECT_EQ(found, 0);
}

TEST(ClassNGramModelReaderTest, RefusesBrokenFilesAndKeepsNothingOfAnEarlierModel) {
  constexpr char kMapFailed[] = "[ClassNGramModelReader] Load word to class map failed.";
  const ClassNGramModelSpec good = ClassNGramTestSpec();
  const std::string whole = tolva_testing::MakeClassNGramModel(good);
  const std::string metadata = tolva_testing::ClassNGramMetadataBytes(good.metadata);
  const std::string map = tolva_testing::ClassNGramMapBytes(good);

  ClassNGramModelSpec wrong_type = good;
  // This is the class that the oracle below uses to load the same internal bytes, yet its name is
  // refused here: the metadata string itself is compared.
  wrong_type.metadata.set_internal_model_type("ClassBigramModelReader");
  ClassNGramModelSpec no_type = good;
  no_type.metadata.clear_internal_model_type();
  // Maps one entry short of and one beyond the internal model's largest id.
  ClassNGramModelSpec short_map = good;
  // Offsets and emission codes are parallel arrays, so both lose their last entry to keep the map
  // well formed but one word short.
  short_map.class_offsets.pop_back();
  short_map.emission_codes.pop_back();
  ClassNGramModelSpec long_map = good;
  long_map.SetWordClass(kMaxTermId + 1, kFirstClass, 0);
  // A header that claims more entries than the file holds.
  ClassNGramModelSpec huge_map = good;
  // One more than this value wraps to 0 in 32 bits, so a size computed that way would look tiny.
  // With the internal model emptied, the map error also shows that the map is refused before the
  // internal model is reported.
  huge_map.max_term_id = 0xFFFFFFFFu;
  huge_map.internal_model.clear();
  std::string bad_magic = whole;
  // The last byte of the file belongs to the internal model, so metadata and map stay intact and
  // the failure comes from the internal loader.
  bad_magic.back() = 'x';
  const std::string no_internal = metadata + map;
  const std::string damaged_internal = good.internal_model.substr(0, 16);

  // The internal model's own refusal comes back unchanged.
  const auto internal_status = [](const std::string& internal) {
    // A fresh internal reader is given the same damaged bytes and its message becomes the expected
    // one, so these cases hold even if the wording of that reader changes.
    ClassBigramModelReader oracle;
    return std::string(oracle.LoadFromMemoryChunk(ChunkOf(internal), "").status().message());
  };
  // Ordered by how far loading gets: unreadable metadata, unparsable metadata, a bad map, a wrong
  // internal type, and last a bad internal model.
  const std::pair<std::string, std::string> cases[] = {
      {"", "[ClassNGramModelReader] Can't read meta data string."},
      {std::string("\x40\0\0\0abcd", 8), "[ClassNGramModelReader] Can't read meta data string."},
      {std::string("\x02\0\0\0\x0a\x05\0\0", 8), "[ClassNGramModelReader] Can't parse meta data."},
      {metadata + std::string(8, '\0'), kMapFailed},
      {metadata + map.substr(0, 30), kMapFailed},
      {tolva_testing::MakeClassNGramModel(huge_map), kMapFailed},
      {tolva_testing::MakeClassNGramModel(short_map), kMapFailed},
      {tolva_testing::MakeClassNGramModel(long_map), kMapFailed},
      {tolva_testing::MakeClassNGramModel(wrong_type),
       "[ClassNGramModelReader] Incorrect internal model type."},
      {tolva_testing::MakeClassNGramModel(no_type),
       "[ClassNGramModelReader] Incorrect internal model type."},
      {bad_magic, internal_status(bad_magic.substr(metadata.size() + map.size()))},
      {no_internal, internal_status("")},
      {no_internal + damaged_internal, internal_status(damaged_internal)},
  };
  for (const auto& [bytes, message] : cases) {
    SCOPED_TRACE(message);
    ClassNGramModelReader reader;
    // The good model is loaded first into the same reader, so that anything the failed load leaves
    // behind shows up in the checks below.
    ASSERT_TRUE(LoadClassNGram(whole, &reader).ok());
    const absl::StatusOr<uint64_t> status = LoadClassNGram(bytes, &reader);
    EXPECT_EQ(status.status().code(), absl::StatusCode::kInternal);
    EXPECT_EQ(status.status().message(), message);
    // Nothing of the good model is left to read.
    EXPECT_EQ(reader.MaxTermID(), 0u);
    EXPECT_EQ(reader.VocSize(), 0u);
    EXPECT_EQ(reader.UnkID(), kNoId);
    EXPECT_EQ(reader.GetWordClassId(kDas), kNoId);
    EXPECT_EQ(reader.metadata().internal_model_type(), "");
    const uint32_t pair[] = {kDas, kHaus};
    int order = -1;
    // This pair scores -Q(25) in the good model. After the failed load it must give 0 at order 0,
    // and must not touch the null history pointer.
    EXPECT_EQ(reader.LookupNGram(pair, 2, nullptr, &order), 0.0f);
    EXPECT_EQ(order, 0);
    std::vector<uint32_t> ids;
    int found = -1;
    reader.LookupNGramNextWordsContinuedBackoff(pair, 1, 0, &found, &ids, nullptr, nullptr);
    EXPECT_EQ(found, 0);
    EXPECT_TRUE(ids.empty());
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm
