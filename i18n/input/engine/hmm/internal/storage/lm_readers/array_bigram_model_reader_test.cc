/*
 * Checks the dense bigram reader against small models built in memory. ArrayBigramImage writes a
 * word id table and, if given, the cost arrays; ArrayBigramTestModel combines it with the costs of
 * ArrayBigramTestCosts, and LoadArrayBigram feeds the bytes to a reader. The tests cover creation
 * by registered name, scores and orders for hits and misses, refused images, and a table without
 * an unknown-word id. Expected scores are written as Q(code) of the stored codes, so changing a
 * cost in the shared model means changing the expectations too.
 */
#include "i18n/input/engine/hmm/internal/storage/lm_readers/array_bigram_model_reader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/registerer_model_factory.h"
#include "testing/input_method_models/array_bigram_model_writer.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace i18n_input::engine::hmm {
namespace array_bigram_model_reader_test {

using ::tolva_testing::ArrayBigramCosts;
using ::tolva_testing::ChunkOf;

// What the reader reports for a special id the table does not define; as the unknown-word id it
// lies outside the vocabulary.
constexpr uint32_t kNoId = 0xFFFFFFFFu;
// Word ids of the test vocabulary; V = 6.
constexpr uint32_t kStart = 0, kEnd = 1, kUnk = 2, kDas = 3, kHaus = 4, kIst = 5, kNone = 6;
// Above the largest id, 5, so the reader replaces it with the unknown word's id.
constexpr uint32_t kBeyond = 99;

// A stored cost as the reader's quantizer decodes it.
float Q(int code) { return static_cast<float>(code) * 20.0f / 255.0f; }

// The test vocabulary's table, persisted, followed by `costs` when given.
std::string ArrayBigramImage(std::optional<uint32_t> max_term_id, uint32_t unk_id,
                             const std::optional<ArrayBigramCosts>& costs) {
  WordIDTable table;
  EXPECT_TRUE(table.SetWordsWithID(std::vector<std::pair<std::string, uint32_t>>{
      {"<s>", kStart}, {"</s>", kEnd}, {"<unk>", kUnk}, {"das", kDas}, {"haus", kHaus},
      {"ist", kIst}}));
  // Left unset, the max term id reads as 2^32 - 1, and adding 1 in 32 bits makes the reader's V
  // equal 0.
  if (max_term_id) table.SetSpecialWordID(WordIDTable::MAX_TERM_ID, *max_term_id);
  table.SetSpecialWordID(WordIDTable::SENTENCE_START_ID, kStart);
  table.SetSpecialWordID(WordIDTable::SENTENCE_END_ID, kEnd);
  table.SetSpecialWordID(WordIDTable::UNK_ID, unk_id);
  table.SetSpecialWordID(WordIDTable::NONE_ID, kNone);
  // Without costs the image ends right after the table, which lets a test append bytes of its own.
  return costs ? tolva_testing::MakeArrayBigramModel(table, *costs)
               : tolva_testing::ArrayBigramWordIdTableBytes(table);
}

// "ist" and "<s>" have no unigram; "haus" no backoff; the unknown word has a
// row and a column of its own.
ArrayBigramCosts ArrayBigramTestCosts() {
  ArrayBigramCosts costs(6);
  // The arguments are id, unigram code and backoff code; passing 255 stores a backoff while the
  // unigram stays missing.
  costs.SetUnigram(kStart, 255, 8);
  costs.SetUnigram(kUnk, 60, 20);
  costs.SetUnigram(kDas, 40, 10);
  costs.SetUnigram(kHaus, 30);
  costs.SetUnigram(kIst, 255, 5);
  costs.SetBigram(kStart, kDas, 12);
  costs.SetBigram(kDas, kHaus, 25);
  costs.SetBigram(kUnk, kHaus, 50);
  costs.SetBigram(kDas, kUnk, 70);
  return costs;
}

std::string ArrayBigramTestModel() {
  // A max term id of 5 gives V = 6, which has to match the dimension of the costs, since the
  // reader finds the arrays from V alone.
  return ArrayBigramImage(kIst, kUnk, ArrayBigramTestCosts());
}

absl::Status LoadArrayBigram(const std::string& bytes, ArrayBigramModelReader* reader) {
  // Reduces the result to its status; the consumed size is checked in the registration test.
  absl::StatusOr<uint64_t> consumed = reader->LoadFromMemoryChunk(ChunkOf(bytes), "");
  return consumed.status();
}

TEST(ArrayBigramModelReaderTest, LoadsByRegisteredNameAndReportsTheTable) {
  // Eight extra bytes behind the arrays show that the reader accepts a longer chunk and leaves
  // them out of the consumed size.
  const std::string bytes = ArrayBigramTestModel() + "trailing";
  ASSERT_EQ(*DataModelInterfaceRegisterer::ResolveName("ArrayBigramModel"),
            "ArrayBigramModelReader");
  std::unique_ptr<DataModelInterface> model(
      DataModelFactory::CreateByTypeName("ArrayBigramModel"));
  ASSERT_NE(model, nullptr);
  absl::StatusOr<uint64_t> consumed = model->LoadFromMemoryChunk(ChunkOf(bytes), "");
  ASSERT_TRUE(consumed.ok()) << consumed.status();
  EXPECT_EQ(*consumed, bytes.size() - 8);

  const LanguageModelReaderBase* lm = LanguageModelReaderBase::AsLanguageModel(model.get());
  ASSERT_NE(lm, nullptr);
  EXPECT_EQ(lm->LMType(), "i18n_input.engine.hmm.ArrayBigramModelReader");
  EXPECT_EQ(lm->VocSize(), 6u);
  EXPECT_EQ(lm->MaxTermID(), kIst);
  EXPECT_EQ(lm->SentenceStartID(), kStart);
  EXPECT_EQ(lm->SentenceEndID(), kEnd);
  EXPECT_EQ(lm->UnkID(), kUnk);
  EXPECT_EQ(lm->NoneID(), kNone);
  // ArrayBigramImage never sets this special id, so the unset value comes back.
  EXPECT_EQ(lm->UnkNotInTestvocID(), kNoId);
  EXPECT_EQ(lm->StoredMaxOrder(), 2);
  EXPECT_FALSE(lm->IsHistorySupported());
  EXPECT_FALSE(lm->IsValidWordId(kNone));
  EXPECT_TRUE(lm->IsValidWordId(kDas));
  EXPECT_EQ(lm->StringPiece2WordID("haus"), kHaus);
  // A word missing from the table gets the unknown word's id, not an error.
  EXPECT_EQ(lm->StringPiece2WordID("klein"), kUnk);
  EXPECT_EQ(lm->WordID2String(kDas), "das");
  EXPECT_EQ(lm->WordID2String(kBeyond), "");

  const absl::Status from_file = model->LoadFromFile("/nonexistent", "");
  // The reader ignores the path, so this outcome does not depend on whether the file exists.
  EXPECT_EQ(from_file.code(), absl::StatusCode::kUnimplemented);
  EXPECT_EQ(from_file.message(), "[ArrayBigramModelReader] LoadFromFile is not supported.");
}

TEST(ArrayBigramModelReaderTest, LookupNGramHitsBacksOffAndMapsUnknownWords) {
  ArrayBigramModelReader reader;
  ASSERT_TRUE(LoadArrayBigram(ArrayBigramTestModel(), &reader).ok());
  struct Case {
    std::vector<uint32_t> words;
    float score;
    int order;
  };
  // For {kDas, kIst} the cell is missing, the backoff code 10 gives about -0.784 and the missing
  // unigram gives -100, in sum -100.784 with order 0. For {kBeyond, kBeyond} both ids become 2,
  // whose cell with itself is missing, so codes 20 and 60 give about -1.569 - 4.706 = -6.275.
  const Case cases[] = {
      {{kDas}, -Q(40), 1},
      {{kIst}, -100.0f, 0},                     // no unigram
      {{kUnk}, -Q(60), 0},                      // the unknown word scores, order 0
      {{kBeyond}, -Q(60), 0},                   // above the max term id: unknown
      {{kStart, kDas}, -Q(12), 2},
      {{kDas, kHaus}, -Q(25), 2},
      {{kBeyond, kHaus}, -Q(50), 1},            // the unknown word's row
      {{kDas, kBeyond}, -Q(70), 0},             // the unknown word's column
      {{kBeyond, kBeyond}, -Q(20) - Q(60), 0},  // miss: unk backoff + unk unigram
      {{kHaus, kDas}, -Q(40), 1},               // miss without a backoff cost
      {{kDas, kIst}, -Q(10) - 100.0f, 0},       // miss without a unigram
      {{kIst, kDas, kHaus}, -Q(25), 2},         // only the last two words count
      {{kStart, kHaus, kDas}, -Q(40), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    // An arbitrary marker: it has to survive the call, since the reader never writes the history.
    // The -1 below is an order the look-up does not return, so a skipped write would show.
    uint64_t history = 77;
    int order = -1;
    EXPECT_NEAR(reader.LookupNGram(c.words.data(), static_cast<int>(c.words.size()), &history,
                                   &order),
                c.score, 1e-4);
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(history, 77u);
    // Both outputs are optional, and leaving them out must not change the score.
    EXPECT_NEAR(reader.LookupNGram(c.words.data(), static_cast<int>(c.words.size()), nullptr,
                                   nullptr),
                c.score, 1e-4);
  }
}

TEST(ArrayBigramModelReaderTest, RefusesImagesThatDoNotHoldTheirArrays) {
  // The trailing space belongs to the message, which is compared exactly.
  constexpr char kInsufficient[] =
      "[ArrayBigramModelReader] Insufficient chunk to load language model. ";
  const std::string whole = ArrayBigramTestModel();
  // A complete table with no bytes behind it, while V = 6 needs 48.
  const std::string table = ArrayBigramImage(kIst, kUnk, std::nullopt);
  // A table of V = 0 (no max term id) and one of V = 2^32 - 1, whose
  // V × (V + 2) is 2^64 - 1: neither may wrap to a size that fits.
  const std::string no_vocabulary =
      ArrayBigramImage(std::nullopt, kUnk, std::nullopt) + std::string(64, '\0');
  const std::string huge_vocabulary =
      ArrayBigramImage(0xFFFFFFFEu, kUnk, std::nullopt) + std::string(64, '\0');
  // Arrays for V = 4 behind a table of V = 6.
  const std::string short_arrays = ArrayBigramImage(kIst, kUnk, ArrayBigramCosts(4));
  // The first case drops a single byte and so tests the exact size limit; the last two fail
  // earlier, while the table is read.
  const std::pair<std::string, std::string> cases[] = {
      {whole.substr(0, whole.size() - 1), kInsufficient},
      {table, kInsufficient},
      {no_vocabulary, kInsufficient},
      {huge_vocabulary, kInsufficient},
      {short_arrays, kInsufficient},
      {"", "[ArrayBigramModelReader] Failed to load word id table."},
      {whole.substr(0, 10), "[ArrayBigramModelReader] Failed to load word id table."},
  };
  for (const auto& [bytes, message] : cases) {
    // The images are binary, so a failing case is identified by its length.
    SCOPED_TRACE(bytes.size());
    ArrayBigramModelReader reader;
    // A good model first: the failed load must not leave its arrays behind.
    ASSERT_TRUE(LoadArrayBigram(whole, &reader).ok());
    const absl::Status status = LoadArrayBigram(bytes, &reader);
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
    EXPECT_EQ(status.message(), message);
    // This pair scores -Q(25) in the good model. After the failed load V is 0, so both ids become
    // the unset unknown id, the cell, backoff and unigram all count as missing, and the result is
    // 0 - 100 exactly.
    const uint32_t pair[] = {kDas, kHaus};
    int order = -1;
    EXPECT_EQ(reader.LookupNGram(pair, 2, nullptr, &order), -100.0f);
    EXPECT_EQ(order, 0);
  }
}

TEST(ArrayBigramModelReaderTest, WordsOutsideAVocabularyWithoutUnknownIdAreMissing) {
  ArrayBigramModelReader reader;
  // The arrays still hold a row and a column for id 2, but nothing maps to them because the table
  // names no unknown word.
  ASSERT_TRUE(LoadArrayBigram(ArrayBigramImage(kIst, kNoId, ArrayBigramTestCosts()), &reader).ok());
  const uint32_t words[] = {kDas, kBeyond};
  int order = -1;
  // The second word has no column, so the score is the backoff of "das" plus the missing-unigram
  // score, about -100.784.
  EXPECT_NEAR(reader.LookupNGram(words, 2, nullptr, &order), -Q(10) - 100.0f, 1e-4);
  EXPECT_EQ(order, 0);
  EXPECT_EQ(reader.LookupNGram(words + 1, 1, nullptr, &order), -100.0f);
  EXPECT_EQ(order, 0);
  const uint32_t reversed[] = {kBeyond, kDas};
  // Here the unmapped word comes first: its backoff counts as missing and adds 0, which leaves the
  // unigram of "das", about -3.137, with order 1.
  EXPECT_NEAR(reader.LookupNGram(reversed, 2, nullptr, &order), -Q(40), 1e-4);
  EXPECT_EQ(order, 1);
}

}  // namespace array_bigram_model_reader_test
}  // namespace i18n_input::engine::hmm
