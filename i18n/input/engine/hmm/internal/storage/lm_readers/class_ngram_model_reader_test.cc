/*
 * Checks the class n-gram reader against small models built in memory. One spec describes the
 * internal bigram model and another wraps it with the word-to-class map; the tests turn them into
 * bytes and load those through LoadClassNGram or the data model creator. Expected scores are sums
 * of stored codes passed through CnQ, so each case can be traced back to the tables in the two
 * specs. The last test loads a good model before each broken one, to show that a failed load wipes
 * the reader.
 */
#include "i18n/input/engine/hmm/internal/storage/lm_readers/class_ngram_model_reader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_info.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_model_creator.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/registerer_model_factory.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/input_method_models/bigram_model_writer.h"
#include "testing/input_method_models/class_ngram_model_writer.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::Pointwise;
using ::testing::FloatNear;
using ::tolva_testing::ChunkOf;
using ::tolva_testing::ClassCodedWordId;
using ::tolva_testing::ClassNGramModelSpec;

constexpr uint32_t kCnNoId = WordIDTable::kUnsetId;
// The internal vocabulary: words, then the class tokens <c0> .. <c3>.
constexpr uint32_t kCnStart = 0, kCnEnd = 1, kCnUnk = 2, kCnDas = 3, kCnHaus = 4, kCnIst = 5, kCnKlein = 6;
// The class tokens take ids 7 to 10, so the largest id is 10 and the none id 11 lies just past the
// vocabulary.
constexpr uint32_t kCnFirstClass = 7, kCnClassNum = 4, kCnMaxTermId = 10, kCnNone = 11;
// Higher than every code in the unigram table, so a score that uses it cannot be mistaken for a
// listed word's.
constexpr uint8_t kCnDefaultUnigram = 100;

// A stored cost as both quantizers decode it.
float CnQ(int code) { return static_cast<float>(code) * 20.0f / 255.0f; }

// The internal class bigram model: 11 ids, the last four class tokens.
tolva_testing::BigramModelSpec ClassNGramInternalSpec() {
  tolva_testing::BigramModelSpec spec;
  spec.with_class_ids = true;
  spec.words = {"<s>", "</s>", "<unk>", "das", "haus", "ist", "klein", "", "", "", ""};
  spec.sentence_start_id = kCnStart;
  spec.sentence_end_id = kCnEnd;
  spec.unk_id = kCnUnk;
  spec.none_id = kCnNone;
  spec.first_class_id = kCnFirstClass;
  spec.last_class_id = kCnFirstClass + kCnClassNum - 1;
  spec.default_unigram = kCnDefaultUnigram;
  // Both tables are indexed by id. Backing off from das to ist costs 10 + 35 = 45.
  spec.unigrams = {50, 60, 90, 40, 30, 35, 45, 20, 21, 22, 23};
  spec.backoffs = {8, 0, 20, 10, 15, 5, 12, 0, 0, 0, 0};
  spec.AddBigram(kCnStart, kCnDas, 12);
  spec.AddBigram(kCnStart, kCnFirstClass, 15);
  // The direct pairs are cheaper than their class routes: das to haus costs 25 directly but 50 +
  // 12 = 62 through its class, so a test can tell which route was taken.
  spec.AddBigram(kCnDas, kCnHaus, 25);
  spec.AddBigram(kCnDas, kCnKlein, 30);
  spec.AddBigram(kCnDas, kCnFirstClass + 1, 50);
  spec.AddBigram(kCnDas, kCnFirstClass + 2, 0);
  spec.AddBigram(kCnDas, kCnFirstClass + 3, 40);
  // Neither klein nor the unknown word has a direct bigram after ist, and both belong to this
  // class, so this one entry serves both class cases.
  spec.AddBigram(kCnIst, kCnFirstClass + 3, 35);
  return spec;
}

ClassNGramModelSpec ClassNGramTestSpec() {
  ClassNGramModelSpec spec;
  spec.first_class_id = kCnFirstClass;
  spec.class_num = kCnClassNum;
  // Gives every id, class tokens included, an entry first, so the map covers 0 to 10 without gaps.
  // The calls below then replace single entries.
  for (uint32_t w = 0; w <= kCnMaxTermId; ++w) spec.SetWordClass(w, kCnFirstClass, 0);
  spec.SetWordClass(kCnDas, kCnFirstClass, 10);
  spec.SetWordClass(kCnHaus, kCnFirstClass + 1, 12);
  spec.SetWordClass(kCnIst, kCnFirstClass + 2, 14);
  spec.SetWordClass(kCnKlein, kCnFirstClass + 3, 16);
  // The unknown word's own code is never read: it always costs 20.
  spec.SetWordClass(kCnUnk, kCnFirstClass + 3, 200);
  spec.internal_model = ClassNGramInternalSpec();
  return spec;
}

absl::StatusOr<uint64_t> LoadClassNGram(const std::string& bytes, ClassNGramModelReader* reader) {
  return reader->LoadFromMemoryChunk(ChunkOf(bytes), "");
}

TEST(ClassNGramModelReaderTest, LoadsByNameAndThroughTheDataTypeTable) {
  ClassNGramModelSpec spec = ClassNGramTestSpec();
  // A marker that is read back later to show that the metadata survives the load.
  spec.metadata.set_field_2(true);
  // The three extra bytes follow the internal model and must not make the load fail.
  const std::string bytes = tolva_testing::MakeClassNGramModel(spec) + "xyz";
  ASSERT_EQ(*DataModelInterfaceRegisterer::ResolveName("ClassNGramModel"),
            "ClassNGramModelReader");
  for (const char* name : {"ClassNGramModel", "ClassNGramModelReader"}) {
    std::unique_ptr<DataModelInterface> model(DataModelFactory::CreateByTypeName(name));
    ASSERT_NE(dynamic_cast<ClassNGramModelReader*>(model.get()), nullptr) << name;
  }

  // The creator picks the reader from the data type in DataInfo, with no class name given by the
  // test.
  GenericDataModelCreator creator(nullptr);
  const DataInfo info(proto::CLASS_NGRAM_MODEL, ChunkOf(bytes));
  std::unique_ptr<DataModelInterface> model(creator.Create("id", &info));
  // The cast gives null both for a failed creation and for a reader of another type, so the
  // assertion below covers both.
  const auto* reader = dynamic_cast<const ClassNGramModelReader*>(model.get());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->LMType(), "i18n_input.engine.hmm.ClassNgramModelReader");
  EXPECT_TRUE(reader->metadata().field_2());
  EXPECT_EQ(reader->MaxTermID(), kCnMaxTermId);
  EXPECT_EQ(reader->VocSize(), kCnMaxTermId + 1);
  EXPECT_EQ(reader->SentenceStartID(), kCnStart);
  EXPECT_EQ(reader->SentenceEndID(), kCnEnd);
  EXPECT_EQ(reader->UnkID(), kCnUnk);
  EXPECT_EQ(reader->NoneID(), kCnNone);
  EXPECT_EQ(reader->StoredMaxOrder(), 2);
  EXPECT_TRUE(reader->has_lookup_nextwords());
  EXPECT_FALSE(reader->IsHistorySupported());
  EXPECT_FALSE(reader->IsValidWordId(kCnNone));
  EXPECT_TRUE(reader->IsValidWordId(kCnDas));
  EXPECT_EQ(reader->StringPiece2WordID("haus"), kCnHaus);
  EXPECT_EQ(reader->WordID2String(kCnKlein), "klein");
  EXPECT_EQ(reader->GetWordClassId(kCnHaus), kCnFirstClass + 1);
  // The first id past the map, which checks the bound at its exact edge.
  EXPECT_EQ(reader->GetWordClassId(kCnMaxTermId + 1), kCnNoId);
  uint32_t class_id = 0;
  float score = 1;
  // Class index 3 and code 5 must come back as token 7 + 3 = 10 and a negative score. The starting
  // values 0 and 1 differ from both results.
  reader->DecodeClassID(ClassCodedWordId(3, 5), &class_id, &score);
  EXPECT_EQ(class_id, kCnFirstClass + 3);
  EXPECT_NEAR(score, -CnQ(5), 1e-5);

  // The creator hands back only the model, so a direct load is needed to see the byte count.
  ClassNGramModelReader direct;
  absl::StatusOr<uint64_t> consumed = LoadClassNGram(bytes, &direct);
  ASSERT_TRUE(consumed.ok()) << consumed.status();
  // The trailing bytes count as consumed and the sum is rounded up to 8, so the result can exceed
  // the buffer size: 203 bytes would give 208.
  EXPECT_EQ(*consumed, (bytes.size() + 7) / 8 * 8);
  const absl::Status from_file = direct.LoadFromFile("/nonexistent", "");
  EXPECT_EQ(from_file.code(), absl::StatusCode::kUnimplemented);
  EXPECT_EQ(from_file.message(), "[ClassNGramModelReader] LoadFromFile not implemented.");
}

TEST(ClassNGramModelReaderTest, ScoresDirectlyThroughClassesAndByBackoff) {
  ClassNGramModelReader reader;
  ASSERT_TRUE(LoadClassNGram(tolva_testing::MakeClassNGramModel(ClassNGramTestSpec()), &reader)
                  .ok());
  struct ClassNGramCase {
    std::vector<uint32_t> words;
    float score;
    // The expected order is 2 for a pair found directly or through a class, 1 for a single word or
    // a backoff, and 0 for empty input.
    int order;
  };
  // CnQ is linear, so CnQ(10 + 35) equals the sum of the backoff and the unigram cost. In the
  // three-word case neither (<s>, haus) nor (<s>, <c1>) is stored, which leaves 8 + 30 = 38.
  const ClassNGramCase cases[] = {
      {{}, 0.0f, 0},
      {{kCnDas}, -CnQ(40), 1},
      // A direct bigram wins over the class bigram (das, <c1>).
      {{kCnDas, kCnHaus}, -CnQ(25), 2},
      // Class index 3, emission code 5.
      {{kCnDas, ClassCodedWordId(3, 5)}, -CnQ(40) - CnQ(5), 2},
      // Above the vocabulary without bit 23: class index 0 at no cost.
      {{kCnStart, 1000}, -CnQ(15), 2},
      {{kCnIst, kCnKlein}, -CnQ(35) - CnQ(16), 2},
      // The unknown word through its class loses exactly 20.
      {{kCnIst, kCnUnk}, -CnQ(35) - 20.0f, 2},
      // (das, <c2>) is stored with code 0: it counts as missing.
      {{kCnDas, kCnIst}, -CnQ(10 + 35), 1},
      {{kCnDas, ClassCodedWordId(2, 7)}, -CnQ(10 + kCnDefaultUnigram), 1},
      {{kCnHaus, kCnDas}, -CnQ(15 + 40), 1},
      // Only the first word is the context: (<s>, das) is not the score of
      // haus.
      {{kCnStart, kCnDas, kCnHaus}, -CnQ(8 + 30), 1},
  };
  for (const ClassNGramCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    // A value no lookup would produce by chance; it must still be there afterwards, because the
    // history output is not written.
    uint64_t history = 77;
    int order = -1;
    EXPECT_NEAR(reader.LookupNGram(c.words.data(), static_cast<int>(c.words.size()), &history,
                                   &order),
                c.score, 1e-4);
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(history, 77u);
    if (c.words.size() == 2) {
      // Runs the same pair through the two-word call, this time with a null order pointer.
      EXPECT_NEAR(reader.Lookup(c.words[0], c.words[1], &history, nullptr), c.score, 1e-4);
    }
  }
}

TEST(ClassNGramModelReaderTest, NextWordsLeaveOutClassTokensAndAppend) {
  ClassNGramModelReader reader;
  ASSERT_TRUE(LoadClassNGram(tolva_testing::MakeClassNGramModel(ClassNGramTestSpec()), &reader)
                  .ok());
  // das: <c2> 0, haus 25, klein 30, <c3> 40, <c1> 50.
  const uint32_t context[] = {kCnDas};
  // The vectors start with one entry each, so clearing them instead of appending would show.
  std::vector<uint32_t> ids = {99};
  std::vector<float> scores = {-1.0f};
  std::vector<int> orders = {7};
  int found = -1;
  // A count of 0 sets no limit here. Of the five stored successors the three class tokens drop
  // out, and found counts the two new words, not the vector's length.
  reader.LookupNGramNextWordsContinuedBackoff(context, 1, 0, &found, &ids, &scores, &orders);
  EXPECT_EQ(found, 2);
  EXPECT_THAT(ids, ElementsAre(99, kCnHaus, kCnKlein));
  EXPECT_THAT(scores, Pointwise(FloatNear(1e-5), std::vector<float>{-1.0f, -CnQ(25), -CnQ(30)}));
  EXPECT_THAT(orders, ElementsAre(7, 2, 2));

  // The count limits the internal list, before the class tokens go.
  ids.clear();
  // The two cheapest successors are <c2> and haus; the first is a class token, so one word
  // remains. Scores and orders may be null.
  reader.LookupNGramNextWordsContinuedBackoff(context, 1, 2, &found, &ids, nullptr, nullptr);
  EXPECT_EQ(found, 1);
  EXPECT_THAT(ids, ElementsAre(kCnHaus));
  // found still holds 1 from the call above, so reading 0 shows that it is reset even when ids is
  // null.
  reader.LookupNGramNextWordsContinuedBackoff(context, 1, 0, &found, nullptr, nullptr, nullptr);
  EXPECT_EQ(found, 0);
}

TEST(ClassNGramModelReaderTest, RefusesBrokenFilesAndKeepsNothingOfAnEarlierModel) {
  constexpr char kCnMapFailed[] = "[ClassNGramModelReader] Load word to class map failed.";
  const ClassNGramModelSpec good = ClassNGramTestSpec();
  // The bytes are metadata, map and internal model in that order. The lengths of the first two
  // parts are used below to cut the file at its borders.
  const std::string whole = tolva_testing::MakeClassNGramModel(good);
  const std::string metadata = tolva_testing::ClassNGramMetadataBytes(good.metadata);
  const std::string map = tolva_testing::ClassNGramMapBytes(good);

  ClassNGramModelSpec wrong_type = good;
  // Close to the expected "ClassBigramModel" but longer: the type must match exactly, not just by
  // prefix.
  wrong_type.metadata.set_internal_model_type("ClassBigramModelReader");
  ClassNGramModelSpec no_type = good;
  no_type.metadata.clear_internal_model_type();
  // Maps one entry short of and one beyond the internal model's largest id.
  ClassNGramModelSpec short_map = good;
  // Both arrays shrink together, because the reader takes the length of both from the same M.
  short_map.class_offsets.pop_back();
  short_map.emission_codes.pop_back();
  ClassNGramModelSpec long_map = good;
  long_map.SetWordClass(kCnMaxTermId + 1, kCnFirstClass, 0);
  // A header that claims more entries than the file holds.
  ClassNGramModelSpec huge_map = good;
  // This gives 2^32 entries and three times as many bytes. Computed in 32 bits the count would be
  // 0 and the map would seem to fit.
  huge_map.max_term_id = 0xFFFFFFFFu;
  std::string bad_magic = whole;
  // The last byte belongs to the internal model, so metadata and map still load and the refusal
  // comes from the internal reader.
  bad_magic.back() = 'x';
  // The file ends where the internal model should begin, so the internal loader receives an empty
  // chunk.
  const std::string no_internal = metadata + map;
  const std::string damaged_internal = whole.substr(metadata.size() + map.size(), 16);

  // The internal model's own refusal comes back unchanged.
  const auto internal_status = [](const std::string& internal) {
    // Loading the same bytes directly supplies the expected message, so the test does not repeat
    // the internal reader's wording.
    ClassBigramModelReader oracle;
    return std::string(oracle.LoadFromMemoryChunk(ChunkOf(internal), "").status().message());
  };
  // The cases follow the order of the load steps. The first nonempty one claims 64 bytes but holds
  // 4; the next has its 2 bytes, but they are no complete message. Eight zero bytes are too few
  // for the 12-byte map header, and 30 bytes of map cover the header but not the 33 bytes of
  // entries. Explicit lengths keep the zero bytes inside the literals.
  const std::pair<std::string, std::string> cases[] = {
      {"", "[ClassNGramModelReader] Can't read meta data string."},
      {std::string("\x40\0\0\0abcd", 8), "[ClassNGramModelReader] Can't read meta data string."},
      {std::string("\x02\0\0\0\x0a\x05\0\0", 8), "[ClassNGramModelReader] Can't parse meta data."},
      {metadata + std::string(8, '\0'), kCnMapFailed},
      {metadata + map.substr(0, 30), kCnMapFailed},
      {metadata + tolva_testing::ClassNGramMapBytes(huge_map), kCnMapFailed},
      {tolva_testing::MakeClassNGramModel(short_map), kCnMapFailed},
      {tolva_testing::MakeClassNGramModel(long_map), kCnMapFailed},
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
    // Each case starts from a loaded reader; on a new one the checks below would pass even if
    // nothing were cleared.
    ASSERT_TRUE(LoadClassNGram(whole, &reader).ok());
    const absl::StatusOr<uint64_t> status = LoadClassNGram(bytes, &reader);
    // Refusals by the internal reader must carry this code too, since its status is passed on as
    // it is.
    EXPECT_EQ(status.status().code(), absl::StatusCode::kInternal);
    EXPECT_EQ(status.status().message(), message);
    // Nothing of the good model is left to read.
    EXPECT_EQ(reader.MaxTermID(), 0u);
    EXPECT_EQ(reader.VocSize(), 0u);
    EXPECT_EQ(reader.UnkID(), kCnNoId);
    EXPECT_EQ(reader.GetWordClassId(kCnDas), kCnNoId);
    EXPECT_EQ(reader.metadata().internal_model_type(), "");
    // The good model scores this pair with -CnQ(25), so a result of 0 shows that its bigrams are
    // gone.
    const uint32_t pair[] = {kCnDas, kCnHaus};
    int order = -1;
    EXPECT_EQ(reader.LookupNGram(pair, 2, nullptr, &order), 0.0f);
    EXPECT_EQ(order, 0);
    std::vector<uint32_t> ids;
    int found = -1;
    // With no internal model the call returns early, yet found must change from -1 to 0.
    reader.LookupNGramNextWordsContinuedBackoff(pair, 1, 0, &found, &ids, nullptr, nullptr);
    EXPECT_EQ(found, 0);
    EXPECT_TRUE(ids.empty());
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm
