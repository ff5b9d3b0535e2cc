/*
 * Builds bigram model images in memory, loads them into a reader and compares scores, orders and
 * histories with values worked out by hand from one seven-word fixture. BigramTestSpec is the
 * common source: a test takes a copy, sometimes changes it, has the writer turn it into bytes and
 * loads those through LoadBigram, the model factory or a scratch file. Expected scores go through
 * BigramQ, so the codes in the fixture can be read straight into the expectations. The damage test
 * patches fields at fixed positions in the data section and so depends on the fixture's word and
 * bigram counts. Readers are local to their tests, and no model state passes between them.
 */
#include "i18n/input/engine/hmm/internal/storage/lm_readers/bigram_model_reader.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_model_creator.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/registerer_model_factory.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/storage_utils.h"
#include "testing/input_method_models/bigram_model_writer.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/fixtures/scratch_dir.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::tolva_testing::BigramModelSpec;
using ::tolva_testing::ChunkOf;

// Stands both for an unset special id and for the null history, which has the same value once
// widened to 64 bits.
constexpr uint32_t kBgNoId = 0xFFFFFFFFu;
// Word ids of the test vocabulary: ids below kBgN have codes; "klein" and
// the sentence end have none.
constexpr uint32_t kBgStart = 0, kBgUnk = 1, kBgDas = 2, kBgHaus = 3, kBgIst = 4, kBgKlein = 5,
                   kBgEnd = 6, kBgNone = 7;
// Must stay one above the highest id given to SetUnigram in the fixture, here "ist" with 4. The
// damage test also computes field positions from it.
constexpr uint32_t kBgN = 5;
// Lies above the largest term id (6) and the none id (7), so it has neither codes nor a spelling.
constexpr uint32_t kBgBeyond = 99;

// A code as the reader's quantizer decodes it: 20 / 255 per step.
float BigramQ(int code) { return 20.0f / 255.0f * static_cast<float>(code); }

// The eight bigrams form runs of 2, 1, 2, 0 and 3 entries for words 0 to 4. "haus" has codes but
// an empty run, which separates "no bigrams" from "no codes". Adding a bigram or a unigram shifts
// the section layout that the damage test relies on.
BigramModelSpec BigramTestSpec() {
  BigramModelSpec spec;
  spec.words = {"<s>", "<unk>", "das", "haus", "ist", "klein", "</s>"};
  spec.sentence_start_id = kBgStart;
  spec.sentence_end_id = kBgEnd;
  spec.unk_id = kBgUnk;
  spec.none_id = kBgNone;
  // No word below has 90 as its unigram code or 15 as its backoff code, so a score shows whether a
  // default was used.
  spec.default_unigram = 90;
  spec.default_backoff = 15;
  // The arguments are the word, its unigram code and its backoff code.
  spec.SetUnigram(kBgStart, 20, 5);
  spec.SetUnigram(kBgUnk, 100, 30);
  // Backoff 200 plus unigram 250 is 450, more than one byte holds. A sum cut to 8 bits would give
  // 194 and a score near -15.2 instead of -35.29.
  spec.SetUnigram(kBgDas, 250, 200);
  spec.SetUnigram(kBgHaus, 250, 0);
  spec.SetUnigram(kBgIst, 60, 0);
  spec.AddBigram(kBgStart, kBgDas, 12);
  // Code 0 scores 0, the same number a missing bigram yields, so only the order (2 against 0)
  // tells a hit from a miss.
  spec.AddBigram(kBgDas, kBgIst, 0);
  // Stored, but "klein" has no codes: never found.
  spec.AddBigram(kBgDas, kBgKlein, 7);
  // "haus" and "<s>" share code 40 so that the next-words test can check that ties are ordered by
  // id.
  spec.AddBigram(kBgIst, kBgHaus, 40);
  spec.AddBigram(kBgIst, kBgStart, 40);
  spec.AddBigram(kBgIst, kBgDas, 9);
  // This pair and the last one involve the unknown word. Both are in the image, yet lookups must
  // pass over them: (<unk>, haus) scores 30 + 250 from the backoff, not 3.
  spec.AddBigram(kBgUnk, kBgHaus, 3);
  spec.AddBigram(kBgStart, kBgUnk, 4);
  return spec;
}

// Drops the consumed byte count and keeps the status; tests that need the count load through the
// factory path instead.
absl::Status LoadBigram(const std::string& bytes, BigramModelReader* reader) {
  return reader->LoadFromMemoryChunk(ChunkOf(bytes), "").status();
}

// Copies the value in the host's byte order, which matches the little-endian image only on a
// little-endian machine. The four bytes from `at` must lie inside the string, as nothing here
// checks it.
void PatchBigram32(std::string* bytes, size_t at, uint32_t value) {
  std::memcpy(bytes->data() + at, &value, 4);
}

// Loads one image under the reader's own name and both aliases, then reads the table's ids through
// the base interface, so the virtual overrides are exercised too.
TEST(BigramModelReaderTest, LoadsByEveryRegisteredNameAndReportsTheTable) {
  EXPECT_EQ(*GenericDataModelCreator::TypeName(29), "SimpleBigramModel");
  const std::string image = tolva_testing::MakeBigramModel(BigramTestSpec());
  // Bytes after the magic are read over: the whole chunk is consumed.
  const std::string bytes = image + "tail";
  const uint64_t table = tolva_testing::BigramWordIdTableBytes(BigramTestSpec()).size();
  // Rounds the section plus the tail up to 8 bytes. The fixture's entries end at byte 60, padding
  // brings that to 64 and the magic to 72; the four tail bytes make 76, so the section counts as
  // 80.
  const uint64_t consumed = table + (bytes.size() - table + 7) / 8 * 8;
  for (const char* name : {"BigramModelReader", "BigramModel", "SimpleBigramModel"}) {
    SCOPED_TRACE(name);
    size_t read = 0;
    std::unique_ptr<DataModelInterface> model(
        storage_utils::CreateModelFromMemoryChunkByName(ChunkOf(bytes), name, "", &read));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(read, consumed);
    // The result is a view of the same object; `model` keeps ownership and must outlive it.
    const LanguageModelReaderBase* lm = LanguageModelReaderBase::AsLanguageModel(model.get());
    ASSERT_NE(lm, nullptr);
    EXPECT_EQ(lm->LMType(), "i18n_input.engine.hmm.BigramModelReader");
    EXPECT_EQ(lm->MaxTermID(), kBgEnd);
    EXPECT_EQ(lm->VocSize(), kBgEnd + 1);
    EXPECT_EQ(lm->SentenceStartID(), kBgStart);
    EXPECT_EQ(lm->SentenceEndID(), kBgEnd);
    EXPECT_EQ(lm->UnkID(), kBgUnk);
    EXPECT_EQ(lm->NoneID(), kBgNone);
    // The fixture sets no such id, so the reader reports the unset value rather than falling back
    // to the unknown word's id.
    EXPECT_EQ(lm->UnkNotInTestvocID(), kBgNoId);
    EXPECT_EQ(lm->StoredMaxOrder(), 2);
    EXPECT_EQ(lm->UsedMaxOrder(), -1);
    EXPECT_TRUE(lm->IsHistorySupported());
    EXPECT_TRUE(lm->has_lookup_nextwords());
    EXPECT_FALSE(lm->IsValidWordId(kBgNone));
    EXPECT_TRUE(lm->IsValidWordId(kBgKlein));
    EXPECT_EQ(lm->String2WordID("haus"), kBgHaus);
    // An unlisted spelling maps to the unknown word's id, while an id without a spelling gives an
    // empty string.
    EXPECT_EQ(lm->StringPiece2WordID("gross"), kBgUnk);
    EXPECT_EQ(lm->WordID2String(kBgKlein), "klein");
    EXPECT_EQ(lm->WordID2String(kBgBeyond), "");
    const uint32_t pair[] = {kBgDas, kBgIst};
    int order = -1;
    EXPECT_EQ(lm->LookupNGram(pair, 2, nullptr, &order), 0.0f);
    EXPECT_EQ(order, 2);
  }
  EXPECT_EQ(*DataModelInterfaceRegisterer::ResolveName("SimpleBigramModel"), "BigramModelReader");
  EXPECT_EQ(*DataModelInterfaceRegisterer::ResolveName("ClassBigramModel"),
            "ClassBigramModelReader");
}

// VocSize is MaxTermID + 1, so the unset id 0xFFFFFFFF wraps to 0 and an unloaded reader reports
// an empty vocabulary.
TEST(BigramModelReaderTest, BeforeALoadEverySpecialIdIsUnset) {
  BigramModelReader reader;
  EXPECT_EQ(reader.MaxTermID(), kBgNoId);
  EXPECT_EQ(reader.UnkID(), kBgNoId);
  EXPECT_EQ(reader.VocSize(), 0u);
  EXPECT_EQ(reader.bigram_num_limit(), 0u);
}

// Covers the choice between stored bigram, backoff and defaults. The order follows the first word
// in a backoff: 1 when it has codes, 0 when it does not, whatever the second word has.
TEST(BigramModelReaderTest, LookupNGramScoresBigramsAndBacksOff) {
  BigramModelReader reader;
  ASSERT_TRUE(LoadBigram(tolva_testing::MakeBigramModel(BigramTestSpec()), &reader).ok());
  ASSERT_EQ(reader.bigram_num_limit(), kBgN);
  struct Case {
    std::vector<uint32_t> words;
    float score;
    int order;
  };
  const Case cases[] = {
      {{kBgDas}, -BigramQ(250), 1},
      {{kBgKlein}, -BigramQ(90), 0},                // no codes: the default
      {{kBgBeyond}, -BigramQ(90), 0},
      {{kBgDas, kBgHaus}, -35.2941f, 1},            // backoff 200 + unigram 250
      {{kBgDas, kBgIst}, 0.0f, 2},                  // stored with code 0
      {{kBgStart, kBgDas}, -BigramQ(12), 2},
      {{kBgIst, kBgDas}, -BigramQ(9), 2},
      {{kBgDas, kBgKlein}, -BigramQ(200 + 90), 1},  // stored, but "klein" has no codes
      {{kBgUnk, kBgHaus}, -BigramQ(30 + 250), 1},   // the unknown word finds no bigram
      {{kBgStart, kBgUnk}, -BigramQ(5 + 100), 1},   // nor does it follow one
      {{kBgKlein, kBgDas}, -BigramQ(15 + 250), 0},  // default backoff
      {{kBgDas, kBgEnd}, -BigramQ(200 + 20), 1},    // the sentence start's unigram
      {{kBgDas, kBgBeyond}, -BigramQ(200 + 90), 1},
      {{kBgStart, kBgDas, kBgIst}, 0.0f, 0},        // three words: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const int n = static_cast<int>(c.words.size());
    // 77 and -1 are values no scored case returns, so an output left unwritten shows up. With
    // three words the history must still be 77, although the order is set to 0.
    uint64_t history = 77;
    int order = -1;
    EXPECT_NEAR(reader.LookupNGram(c.words.data(), n, &history, &order), c.score, 1e-4);
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(history, n <= 2 ? c.words.back() : 77u);
    // Both outputs are optional: null pointers must be accepted and must not change the score.
    EXPECT_NEAR(reader.LookupNGram(c.words.data(), n, nullptr, nullptr), c.score, 1e-4);
  }
}

// Calls the pieces one by one, since a derived reader may combine them differently from
// LookupNGram.
TEST(BigramModelReaderTest, ScorePartsForReadersBuiltOnIt) {
  BigramModelReader reader;
  ASSERT_TRUE(LoadBigram(tolva_testing::MakeBigramModel(BigramTestSpec()), &reader).ok());
  const uint32_t found[] = {kBgDas, kBgIst}, stored[] = {kBgIst, kBgHaus},
                 missing[] = {kBgDas, kBgHaus}, end[] = {kBgKlein, kBgEnd};
  int order = -1;
  EXPECT_EQ(reader.GetScaledConnectScoreNoBackoff(found, 2, nullptr, &order), 0.0f);
  EXPECT_EQ(order, 2);
  EXPECT_NEAR(reader.GetScaledConnectScoreNoBackoff(stored, 2, nullptr, &order), -BigramQ(40),
              1e-4);
  EXPECT_EQ(order, 2);
  // Same score as the code 0 bigram above, but order 0: callers must test the order, not the
  // score, to learn whether the pair was stored.
  EXPECT_EQ(reader.GetScaledConnectScoreNoBackoff(missing, 2, nullptr, &order), 0.0f);
  EXPECT_EQ(order, 0);
  // The pair is stored with code 40, yet the result is 0 + 250: this part computes the backoff
  // without looking for a bigram.
  EXPECT_NEAR(reader.GetScaledBackoffScore(stored, 2, nullptr, &order), -BigramQ(0 + 250), 1e-4);
  EXPECT_EQ(order, 1);
  // Both words lack codes. The first takes the default backoff 15, the second, being the sentence
  // end, takes the sentence start's unigram 20, and the order is 0 because of the first word.
  EXPECT_NEAR(reader.GetScaledBackoffScore(end, 2, nullptr, &order), -BigramQ(15 + 20), 1e-4);
  EXPECT_EQ(order, 0);
  EXPECT_NEAR(reader.GetScaledConnectScore(missing, 2, &order), -BigramQ(450), 1e-4);
  EXPECT_EQ(order, 1);
  uint8_t code = 99;
  EXPECT_TRUE(reader.GetScaledBigramScore(kBgIst, kBgDas, &code));
  EXPECT_EQ(code, 9);
  EXPECT_FALSE(reader.GetScaledBigramScore(kBgIst, kBgIst, &code));
  // The pair is stored with code 3; the unknown word is refused at this level too, not just in
  // LookupNGram.
  EXPECT_FALSE(reader.GetScaledBigramScore(kBgUnk, kBgHaus, &code));
  // A word without codes leaves the order alone.
  order = -1;
  // LookupNGram reports order 0 for this same word, so a caller of this part has to give the order
  // a value itself.
  EXPECT_NEAR(reader.GetScaledUnigramScore(kBgKlein, &order), -BigramQ(90), 1e-4);
  EXPECT_EQ(order, -1);
  EXPECT_NEAR(reader.GetScaledUnigramScore(kBgIst, &order), -BigramQ(60), 1e-4);
  EXPECT_EQ(order, 1);
}

// The sentence end borrows the start's unigram code only if the start has one. Here the start is
// "klein", which has no codes, so the default 90 is used and the sum is 290.
TEST(BigramModelReaderTest, SentenceEndWithoutAKnownSentenceStartTakesTheDefault) {
  BigramModelSpec spec = BigramTestSpec();
  spec.sentence_start_id = kBgKlein;
  BigramModelReader reader;
  ASSERT_TRUE(LoadBigram(tolva_testing::MakeBigramModel(spec), &reader).ok());
  const uint32_t words[] = {kBgDas, kBgEnd};
  EXPECT_NEAR(reader.LookupNGram(words, 2, nullptr, nullptr), -BigramQ(200 + 90), 1e-4);
}

TEST(BigramModelReaderTest, HistoriesCarryThePreviousWord) {
  BigramModelReader reader;
  ASSERT_TRUE(LoadBigram(tolva_testing::MakeBigramModel(BigramTestSpec()), &reader).ok());
  uint64_t next = 0;
  int order = -1;
  EXPECT_EQ(reader.NullHistory(), kBgNoId);
  EXPECT_NEAR(reader.Lookup(reader.NullHistory(), kBgDas, &next, &order), -BigramQ(250), 1e-4);
  EXPECT_EQ(next, kBgDas);
  EXPECT_EQ(order, 1);
  // `next` is both the history read and the history written. Lookup takes the history by
  // reference, so it must finish reading it before it stores the new one.
  EXPECT_EQ(reader.Lookup(next, kBgIst, &next, &order), 0.0f);
  EXPECT_EQ(next, kBgIst);
  EXPECT_EQ(order, 2);
  EXPECT_NEAR(reader.Lookup(reader.SentenceStartHistory(), kBgDas, &next, &order),
              -BigramQ(12), 1e-4);
  EXPECT_EQ(order, 2);
  // Only the low 32 bits name the previous word.
  EXPECT_EQ(reader.Lookup((uint64_t{1} << 32) | kBgDas, kBgIst, &next, &order), 0.0f);
  EXPECT_EQ(order, 2);
  EXPECT_NEAR(reader.Lookup(kBgDas, kBgHaus, nullptr, &order), -BigramQ(450), 1e-4);
  EXPECT_EQ(order, 1);

  uint32_t words[1] = {0};
  int n = -1;
  // The null history is valid and stands for zero words, so success comes with n = 0; a false
  // result is kept for ids above the largest term id.
  EXPECT_TRUE(reader.FindHistory(reader.NullHistory(), words, &n));
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(reader.FindHistory(kBgEnd, words, &n));
  EXPECT_EQ(n, 1);
  EXPECT_EQ(words[0], kBgEnd);
  EXPECT_FALSE(reader.FindHistory(kBgEnd + 1, words, &n));
  const uint32_t sequence[] = {kBgDas, kBgHaus};
  EXPECT_EQ(reader.GetHistoryFromNGram(sequence, 2), kBgHaus);
  EXPECT_EQ(reader.GetHistoryFromNGram(sequence, 0), kBgNoId);
  // From the sentence start to the sentence end, which takes the start's
  // unigram code.
  EXPECT_NEAR(reader.LookupSequence(sequence, 2, true, true),
              -BigramQ(12) - BigramQ(450) - BigramQ(0 + 20), 1e-4);
}

// The listing depends on the last word alone and returns the run as stored. That is why "klein"
// follows "das" here, although LookupNGram never finds that pair.
TEST(BigramModelReaderTest, NextWordsAreTheRunBestFirst) {
  BigramModelReader reader;
  ASSERT_TRUE(LoadBigram(tolva_testing::MakeBigramModel(BigramTestSpec()), &reader).ok());
  struct Case {
    uint32_t word;
    int k;
    std::vector<uint32_t> ids;
  };
  // "ist": das (9), then <s> and haus (both 40) by id.
  const Case cases[] = {
      {kBgIst, 0, {kBgDas, kBgStart, kBgHaus}},
      {kBgIst, -1, {kBgDas, kBgStart, kBgHaus}},
      {kBgIst, 2, {kBgDas, kBgStart}},
      {kBgIst, 5, {kBgDas, kBgStart, kBgHaus}},
      {kBgDas, 0, {kBgIst, kBgKlein}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.word) + " k=" + std::to_string(c.k));
    const uint32_t words[] = {kBgStart, c.word};
    int count = -1;
    // Starts with stale content to show that results replace what the vectors held instead of
    // being appended.
    std::vector<uint32_t> ids = {42};
    std::vector<float> scores = {1.0f};
    std::vector<int> orders;
    reader.LookupNGramNextWordsContinuedBackoff(words, 2, c.k, &count, &ids, &scores, &orders);
    EXPECT_EQ(count, static_cast<int>(c.ids.size()));
    EXPECT_EQ(ids, c.ids);
    ASSERT_EQ(scores.size(), c.ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      uint8_t code = 0;
      ASSERT_TRUE(reader.GetScaledBigramScore(c.word, ids[i], &code));
      // Exact comparison holds because BigramQ does the same float arithmetic as the quantizer;
      // changing the order of its operations could break this by a rounding step.
      EXPECT_EQ(scores[i], -BigramQ(code));
    }
    EXPECT_EQ(orders, std::vector<int>(c.ids.size(), 2));
  }
  // No run: the unknown word, a word with codes but no bigrams, one without
  // codes, and no words at all.
  for (const std::vector<uint32_t>& words :
       std::vector<std::vector<uint32_t>>{{kBgUnk}, {kBgIst, kBgHaus}, {kBgKlein}, {}}) {
    SCOPED_TRACE(testing::PrintToString(words));
    int count = -1;
    std::vector<uint32_t> ids = {42};
    std::vector<float> scores = {1.0f};
    std::vector<int> orders = {7};
    // For {ist, haus} the run of "ist" must not be used: "haus" comes last and its run is empty.
    reader.LookupNGramNextWordsContinuedBackoff(words.data(), static_cast<int>(words.size()), 0,
                                                &count, &ids, &scores, &orders);
    EXPECT_EQ(count, 0);
    EXPECT_THAT(ids, ElementsAre(42));
    EXPECT_THAT(scores, ElementsAre(1.0f));
    EXPECT_THAT(orders, ElementsAre(7));
  }
}

// Cuts or patches a good image so that each loading stage fails in turn: table, word count, code
// tables, entries, magic and offset order. Sizes must be computed in 64 bits, or the two wrapping
// cases would pass the length checks.
TEST(BigramModelReaderTest, RefusesDamagedImagesAndKeepsNothingOfThem) {
  const BigramModelSpec spec = BigramTestSpec();
  const std::string table = tolva_testing::BigramWordIdTableBytes(spec);
  const std::string data = tolva_testing::BigramDataSection(spec);
  const std::string whole = table + data;
  const size_t t = table.size();
  // Section layout for n = 5: offsets at 4, codes at 24, second words at 36.
  constexpr uint32_t kM = 8;
  // An entry takes three bytes, two for the second word and one for its code, so the entries end
  // at 36 + 24 = 60, before the padding.
  const size_t entries_end = 36 + 3 * kM;
  // `at` counts from the start of the data section, not of the image. Each call patches a fresh
  // copy, so the cases stay independent.
  auto with = [&](size_t at, uint32_t value) {
    std::string bytes = whole;
    PatchBigram32(&bytes, t + at, value);
    return bytes;
  };
  // The explicit length 8 keeps the two zero bytes, which a plain C string would drop.
  std::string bad_magic = whole;
  bad_magic.replace(bad_magic.size() - 8, 8, "bigram\0\0", 8);
  // A section of n = 0 is only its header, defaults and magic.
  const std::string empty_model = table + std::string("\0\0\0\0\x05\x06\0\0", 8) + std::string("margib\0\0", 8);
  struct Case {
    std::string bytes;
    std::string message;
    // The logged pairs are available and needed bytes, both counted from the start of the data
    // section.
    std::vector<std::string> logged;
  };
  const Case cases[] = {
      {"", "[BigramModelReader] Empty chunk.", {}},
      {whole.substr(0, 10), "[BigramModelReader] Empty chunk.", {}},
      {table,
       "[BigramModelReader] Insufficient data to load bigram num limit.",
       {"chunk doesn't have enough data: 0:4"}},
      {table + "abc",
       "[BigramModelReader] Insufficient data to load bigram num limit.",
       {"chunk doesn't have enough data: 3:4"}},
      {whole.substr(0, t + 35),
       "[BigramModelReader] Insufficient data to load offset, unigram and backoff tables.",
       {"chunk doesn't have enough data: 35:36"}},
      // 6n + 6 wraps to 0 in 32 bits.
      {with(0, 0xFFFFFFFFu),
       "[BigramModelReader] Insufficient data to load offset, unigram and backoff tables.",
       {"chunk doesn't have enough data: " + std::to_string(data.size()) + ":25769803776"}},
      {whole.substr(0, t + entries_end - 1),
       "[BigramModelReader] Insufficient data to load w2 index and conditional prob table.",
       {"chunk doesn't have enough data: " + std::to_string(entries_end - 1) + ":" +
        std::to_string(entries_end)}},
      // m = 0x55555556: 3m wraps to 2 in 32 bits.
      {with(4 + 4 * (kBgN - 1), 0x55555556u),
       "[BigramModelReader] Insufficient data to load w2 index and conditional prob table.",
       {"chunk doesn't have enough data: " + std::to_string(data.size()) + ":" +
        std::to_string(36 + 3 * uint64_t{0x55555556})}},
      {whole.substr(0, whole.size() - 1),
       "[BigramModelReader] Insufficient data to load magic number.", {}},
      {bad_magic, "[BigramModelReader] Unexpected bigram model magic string.", {}},
      // The run of word 1 would start at 6 and end at 2.
      {with(4 + 4 * 0, 6), "[BigramModelReader] Bigram offsets are out of order.", {}},
      {with(4 + 4 * 2, kM + 1), "[BigramModelReader] Bigram offsets are out of order.", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message + " at " + std::to_string(c.bytes.size()));
    BigramModelReader reader;
    // A good model first: the failed load must not leave its tables behind.
    ASSERT_TRUE(LoadBigram(whole, &reader).ok());
    // Created after the good load, so the messages compared below belong to the failing load.
    LogCapture log;
    const absl::Status status = LoadBigram(c.bytes, &reader);
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
    EXPECT_EQ(status.message(), c.message);
    EXPECT_EQ(log.Messages(absl::LogSeverity::kError), c.logged);
    EXPECT_EQ(reader.bigram_num_limit(), 0u);
    EXPECT_EQ(reader.MaxTermID(), kBgNoId);
    // The good model gives this pair code 9 with order 2, and leftover defaults would give 15 +
    // 90. A score of 0 with order 0 therefore shows that the word count and both default codes
    // were reset.
    const uint32_t pair[] = {kBgIst, kBgDas};
    int order = -1;
    EXPECT_EQ(reader.LookupNGram(pair, 2, nullptr, &order), 0.0f);
    EXPECT_EQ(order, 0);
    int count = -1;
    // The output vectors may be null here because a reader without runs sets the count and touches
    // nothing else.
    reader.LookupNGramNextWordsContinuedBackoff(pair, 1, 0, &count, nullptr, nullptr, nullptr);
    EXPECT_EQ(count, 0);
  }
  BigramModelReader reader;
  // Zero words with codes is a valid model, unlike the damaged ones. Any pair then scores the
  // defaults, here backoff 6 plus unigram 5.
  ASSERT_TRUE(LoadBigram(empty_model, &reader).ok());
  EXPECT_EQ(reader.bigram_num_limit(), 0u);
  const uint32_t pair[] = {kBgIst, kBgDas};
  EXPECT_NEAR(reader.LookupNGram(pair, 2, nullptr, nullptr), -BigramQ(6 + 5), 1e-4);
}

TEST(BigramModelReaderTest, LoadsFromAFile) {
  tolva_testing::ScratchDir dir;
  const std::string path = dir.Write("bigram.bin", tolva_testing::MakeBigramModel(BigramTestSpec()));
  BigramModelReader reader;
  ASSERT_TRUE(reader.LoadFromFile(path, "").ok());
  const uint32_t pair[] = {kBgStart, kBgDas};
  EXPECT_NEAR(reader.LookupNGram(pair, 2, nullptr, nullptr), -BigramQ(12), 1e-4);
  // The missing file is reported with its own message, from the step that creates the chunk,
  // before any image is parsed.
  const absl::Status missing = reader.LoadFromFile(dir.Path("none.bin"), "");
  EXPECT_EQ(missing.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(missing.message(), "[BigramModelReader] Create memory chunk from file failed.");
}

TEST(ClassBigramModelReaderTest, ReadsATableWithClassIds) {
  BigramModelSpec spec = BigramTestSpec();
  spec.with_class_ids = true;
  // Class ids 10 to 12 have codes and no spellings.
  spec.max_term_id = 12;
  spec.first_class_id = 10;
  spec.last_class_id = 12;
  // Giving codes to id 11 raises the word count from 5 to 12, as checked below.
  spec.SetUnigram(11, 70, 8);
  spec.AddBigram(kBgDas, 11, 17);
  spec.AddBigram(11, kBgHaus, 21);
  const std::string bytes = tolva_testing::MakeBigramModel(spec);
  std::unique_ptr<DataModelInterface> model(DataModelFactory::CreateByTypeName("ClassBigramModel"));
  // Proves the concrete type that the alias creates, which the later static_cast relies on.
  ASSERT_NE(dynamic_cast<ClassBigramModelReader*>(model.get()), nullptr);
  ASSERT_TRUE(model->LoadFromMemoryChunk(ChunkOf(bytes), "").ok());
  auto* reader = static_cast<ClassBigramModelReader*>(model.get());
  EXPECT_EQ(reader->LMType(), "i18n_input.engine.hmm.BigramModelReader");
  EXPECT_EQ(reader->bigram_num_limit(), 12u);
  // The last number in a class spelling is the id's distance from the first class id: 11 - 10 = 1.
  EXPECT_EQ(reader->StringPiece2WordID("!!!CLSTR_-0-1"), 11u);
  EXPECT_EQ(reader->WordID2String(12), "!!!CLSTR_-0-2");
  EXPECT_EQ(reader->StringPiece2WordID("haus"), kBgHaus);
  int order = -1;
  const uint32_t into_class[] = {kBgDas, 11}, out_of_class[] = {11, kBgHaus},
                 class_backoff[] = {11, kBgIst};
  EXPECT_NEAR(reader->GetScaledConnectScoreNoBackoff(into_class, 2, nullptr, &order),
              -BigramQ(17), 1e-4);
  EXPECT_EQ(order, 2);
  EXPECT_NEAR(reader->LookupNGram(out_of_class, 2, nullptr, &order), -BigramQ(21), 1e-4);
  EXPECT_EQ(order, 2);
  EXPECT_NEAR(reader->LookupNGram(class_backoff, 2, nullptr, &order), -BigramQ(8 + 60), 1e-4);
  EXPECT_EQ(order, 1);
  // The plain reader reads 6 special ids, so the class table's are not its
  // own: the same image is no plain bigram model.
  BigramModelReader plain;
  EXPECT_FALSE(LoadBigram(bytes, &plain).ok());
}

}  // namespace
}  // namespace i18n_input::engine::hmm
