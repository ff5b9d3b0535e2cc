/*
 * Builds two tiny bigram models, one of words and one of syllables, packs them into a double level
 * file and checks the loaded reader against the same two models loaded on their own. Expected
 * scores are thus taken from the inner readers and not written as numbers, while ids and histories
 * are computed by small helpers independent of the reader. The later tests feed it bad widths,
 * damaged files, excessive nesting and ready-made holders. Log output is captured where a message,
 * or its absence, is part of the behaviour.
 */
#include "i18n/input/engine/hmm/internal/storage/lm_readers/double_level_language_model_reader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/bigram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_model_creator.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/registerer_model_factory.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/storage_utils.h"
#include "testing/input_method_models/bigram_model_writer.h"
#include "testing/input_method_models/double_level_language_model_writer.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::tolva_testing::BigramModelSpec;
using ::tolva_testing::ChunkOf;
using ::tolva_testing::MakeBigramModel;
using ::tolva_testing::MakeDoubleLevelLanguageModel;

// Inner ids. Words: <s> 0, </s> 1, <unk> 2, das 3, haus 4, ja 5. Syllables:
// begin of word 0, end of word 1, <unk> 2, ha 3, us 4, ja 5.
constexpr uint32_t kDlDas = 3, kDlHaus = 4, kDlJa = 5;
// The unknown id 2 and "ja" with id 5 are the same in both vocabularies, so these constants serve
// both specs.
constexpr uint32_t kDlBow = 0, kDlEow = 1, kDlUnk = 2, kDlHa = 3, kDlUs = 4;
// Both inner models are bigram readers, so this value is also the expected null of the high part,
// despite its name.
constexpr uint64_t kDlLowNull = BigramModelReader::kNullHistory;

// The id mapping written out a second time, so the tests don't depend on the reader's own
// arithmetic: inner id 4 is 9 as a word and 8 as a syllable.
uint32_t HighId(uint32_t id) { return 2 * id + 1; }
uint32_t LowId(uint32_t id) { return 2 * id; }

// The bigrams are chosen for the paths the tests walk. "das" has exactly two successors, which
// fixes the next-word result.
BigramModelSpec WordSpec() {
  BigramModelSpec spec;
  spec.words = {"<s>", "</s>", "<unk>", "das", "haus", "ja"};
  spec.sentence_start_id = 0;
  spec.sentence_end_id = 1;
  spec.unk_id = kDlUnk;
  spec.SetUnigram(0, 10, 4);
  spec.SetUnigram(1, 30);
  spec.SetUnigram(kDlUnk, 120, 9);
  spec.SetUnigram(kDlDas, 40, 6);
  spec.SetUnigram(kDlHaus, 50, 3);
  spec.SetUnigram(kDlJa, 60, 2);
  spec.AddBigram(0, kDlDas, 5);
  spec.AddBigram(kDlDas, kDlHaus, 8);
  // Gives the begin of word after "das" a bigram of its own, since that step is scored as the
  // unknown word.
  spec.AddBigram(kDlDas, kDlUnk, 25);
  // Lets the word after a spelled one show that its context is the unknown word.
  spec.AddBigram(kDlUnk, kDlJa, 33);
  return spec;
}

// The sentence start and end of this model act as begin and end of word. Its bigrams form one
// chain from begin of word through "ha" and "us" to end of word, the spelling the tests use. "ja"
// is here too, so that a word known to both models can be looked up.
BigramModelSpec SyllableSpec() {
  BigramModelSpec spec;
  spec.words = {"<w>", "</w>", "<unk>", "ha", "us", "ja"};
  spec.sentence_start_id = kDlBow;
  spec.sentence_end_id = kDlEow;
  spec.unk_id = kDlUnk;
  spec.SetUnigram(kDlBow, 5, 1);
  spec.SetUnigram(kDlEow, 15);
  spec.SetUnigram(kDlUnk, 150);
  spec.SetUnigram(kDlHa, 70, 7);
  spec.SetUnigram(kDlUs, 80, 11);
  spec.SetUnigram(kDlJa, 90);
  spec.AddBigram(kDlBow, kDlHa, 12);
  spec.AddBigram(kDlHa, kDlUs, 14);
  spec.AddBigram(kDlUs, kDlEow, 3);
  return spec;
}

// Sets only the two type names. The history widths stay at their defaults, which have to be 32 and
// 32 for the fixture's Compose to match.
proto::DoubleLevelLanguageModelParams DlParams() {
  proto::DoubleLevelLanguageModelParams params;
  params.set_high_level_model_type("BigramModel");
  params.set_low_level_model_type("SimpleBigramModel");
  return params;
}

std::string DlFile(const proto::DoubleLevelLanguageModelParams& params = DlParams()) {
  return MakeDoubleLevelLanguageModel(params, MakeBigramModel(WordSpec()),
                                      MakeBigramModel(SyllableSpec()));
}

// The reader loaded from `file`, and its two inner models loaded on their
// own as the oracle.
struct DlFixture {
  explicit DlFixture(const std::string& file = DlFile()) {
    // The result is stored and not asserted, because the width test also uses this fixture for
    // files that must be refused.
    consumed = reader.LoadFromMemoryChunk(ChunkOf(file), "");
    EXPECT_TRUE(words.LoadFromMemoryChunk(ChunkOf(MakeBigramModel(WordSpec())), "").ok());
    EXPECT_TRUE(syllables.LoadFromMemoryChunk(ChunkOf(MakeBigramModel(SyllableSpec())), "").ok());
  }
  // Fixed at a 32-bit low part, so it fits only files with the default widths.
  uint64_t Compose(uint64_t high, uint64_t low) const { return (high << 32) | low; }

  DoubleLevelLanguageModelReader reader;
  absl::StatusOr<uint64_t> consumed;
  BigramModelReader words;
  BigramModelReader syllables;
};

TEST(DoubleLevelLanguageModelReaderTest, LoadsByRegisteredNameAndMapsIdsByParity) {
  // Two steps lead to the class: the creator's number 18 gives the alias, and the registry
  // resolves the alias to the class name.
  EXPECT_EQ(*GenericDataModelCreator::TypeName(18), "DoubleLevelLanguageModel");
  EXPECT_EQ(*DataModelInterfaceRegisterer::ResolveName("DoubleLevelLanguageModel"),
            "DoubleLevelLanguageModelReader");
  const std::string file = DlFile();
  size_t read = 0;
  std::unique_ptr<DataModelInterface> model(storage_utils::CreateModelFromMemoryChunkByName(
      ChunkOf(file), "DoubleLevelLanguageModel", "", &read));
  ASSERT_NE(model, nullptr);
  // The reader returns the end of its last item, so this shows that no bytes are left over.
  EXPECT_EQ(read, file.size());
  const LanguageModelReaderBase* lm = LanguageModelReaderBase::AsLanguageModel(model.get());
  ASSERT_NE(lm, nullptr);
  EXPECT_EQ(lm->LMType(), "i18n_input.engine.hmm.DoubleLevelLanguageModelReader");
  EXPECT_EQ(lm->SentenceStartID(), HighId(0));
  EXPECT_EQ(lm->SentenceEndID(), HighId(1));
  EXPECT_EQ(lm->UnkID(), HighId(kDlUnk));
  EXPECT_EQ(lm->NoneID(), 0u);
  EXPECT_EQ(lm->VocSize(), 0u);
  EXPECT_EQ(lm->MaxTermID(), 0u);
  // The larger of the two inner orders, and both models are bigrams.
  EXPECT_EQ(lm->StoredMaxOrder(), 2);
  EXPECT_EQ(lm->UsedMaxOrder(), 0);
  EXPECT_TRUE(lm->IsHistorySupported());
  EXPECT_TRUE(lm->has_lookup_nextwords());
  EXPECT_FALSE(lm->FindHistory(0, nullptr, nullptr));
  // A word in both models is the word model's; one in neither is unknown.
  struct Case {
    const char* text;
    uint32_t id;
  };
  // "das" is only a word and gives 7; "ja" is in both and gives the word id 11; "ha" and "</w>"
  // are only syllables and give 6 and 2; "zelt" is in neither and gives the unknown id 5.
  for (const Case& c : {Case{"das", HighId(kDlDas)}, Case{"ja", HighId(kDlJa)},
                        Case{"ha", LowId(kDlHa)}, Case{"</w>", LowId(kDlEow)},
                        Case{"zelt", HighId(kDlUnk)}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lm->StringPiece2WordID(c.text), c.id);
  }
  EXPECT_EQ(lm->WordID2String(HighId(kDlHaus)), "haus");
  EXPECT_EQ(lm->WordID2String(LowId(kDlUs)), "us");
  EXPECT_EQ(lm->WordID2String(LowId(kDlHa)), "ha");
}

TEST(DoubleLevelLanguageModelReaderTest, SpellsAnUnknownWordInSyllablesBetweenWords) {
  DlFixture f;
  ASSERT_TRUE(f.consumed.ok()) << f.consumed.status();
  const DoubleLevelLanguageModelReader& r = f.reader;
  ASSERT_EQ(r.NullHistory(), f.Compose(kDlLowNull, kDlLowNull));
  EXPECT_EQ(r.SentenceStartHistory(), r.NullHistory());
  LogCapture log;
  // Passed as both input and output of each look-up below, the way a decoder would advance it, so
  // the test also covers the two being the same variable.
  uint64_t h = r.NullHistory();
  int order = -1;
  uint64_t inner = 0;
  // "das", then an unknown word spelled "ha us", then "ja".
  EXPECT_EQ(r.Lookup(h, HighId(kDlDas), &h, &order),
            f.words.Lookup(kDlLowNull, kDlDas, &inner, nullptr));
  // Order 1, because the null history offers no bigram context for "das".
  EXPECT_EQ(order, 1);
  EXPECT_EQ(h, f.Compose(kDlDas, kDlLowNull));
  // Begin of word: the unknown word's score after "das" in the word model.
  int inner_order = -1;
  EXPECT_EQ(r.Lookup(h, LowId(kDlBow), &h, &order),
            f.words.Lookup(kDlDas, kDlUnk, &inner, &inner_order));
  EXPECT_EQ(order, inner_order);
  // The high part has moved from "das" to the unknown word, and the low part now stands at the
  // begin of word.
  EXPECT_EQ(h, f.Compose(kDlUnk, f.syllables.SentenceStartHistory()));
  EXPECT_EQ(r.Lookup(h, LowId(kDlHa), &h, &order),
            f.syllables.Lookup(kDlBow, kDlHa, &inner, nullptr));
  // Only the low part advances during the spelling; the high part remains the unknown word.
  EXPECT_EQ(h, f.Compose(kDlUnk, kDlHa));
  EXPECT_EQ(r.Lookup(h, LowId(kDlUs), &h, nullptr),
            f.syllables.Lookup(kDlHa, kDlUs, &inner, nullptr));
  // End of word: the syllable part returns to null, ready for a word.
  EXPECT_EQ(r.Lookup(h, LowId(kDlEow), &h, nullptr),
            f.syllables.Lookup(kDlUs, kDlEow, &inner, nullptr));
  EXPECT_EQ(h, f.Compose(kDlUnk, kDlLowNull));
  // The expected score uses the unknown word as context and not "us", since the syllables never
  // reach the high part.
  EXPECT_EQ(r.Lookup(h, HighId(kDlJa), &h, nullptr),
            f.words.Lookup(kDlUnk, kDlJa, &inner, nullptr));
  EXPECT_EQ(h, f.Compose(kDlJa, kDlLowNull));
  // Each look-up in this sequence met a history of its own level, so none of the mismatch messages
  // may appear.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo), IsEmpty());
}

TEST(DoubleLevelLanguageModelReaderTest, HistoriesOfTheWrongLevelAreLoggedAndStillScored) {
  DlFixture f;
  ASSERT_TRUE(f.consumed.ok());
  const DoubleLevelLanguageModelReader& r = f.reader;
  LogCapture log;
  uint64_t inner = 0;
  // A history in the middle of a spelling: "das" in the high part and the syllable "ha" in the low
  // part.
  const uint64_t spelling = f.Compose(kDlDas, kDlHa);
  // Seven rounds against a limit of five messages show that the log stops while the scores go on.
  // LOG_FIRST_N counts per call site for the whole process, so the expected number holds only if
  // no earlier test has triggered the same message.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(r.Lookup(spelling, HighId(kDlHaus), nullptr, nullptr),
              f.words.Lookup(kDlDas, kDlHaus, &inner, nullptr));
  }
  // The begin of word ignores the open spelling and is still scored in the word model after "das".
  EXPECT_EQ(r.Lookup(spelling, LowId(kDlBow), nullptr, nullptr),
            f.words.Lookup(kDlDas, kDlUnk, &inner, nullptr));
  // The opposite mismatch: a syllable without a begin of word is scored in the low model from its
  // null history.
  EXPECT_EQ(r.Lookup(f.Compose(kDlDas, kDlLowNull), LowId(kDlUs), nullptr, nullptr),
            f.syllables.Lookup(kDlLowNull, kDlUs, &inner, nullptr));
  const std::vector<std::string> word_logs(
      5, "Next state is word but low level history is not null.");
  std::vector<std::string> expected = word_logs;
  expected.push_back("Next state is BOW but low level history is not null.");
  expected.push_back("Next state is syllable but low level history is null.");
  EXPECT_EQ(log.Messages(absl::LogSeverity::kInfo), expected);
}

TEST(DoubleLevelLanguageModelReaderTest, NGramsAndNextWordsAreForWordsOnly) {
  DlFixture f;
  ASSERT_TRUE(f.consumed.ok());
  const DoubleLevelLanguageModelReader& r = f.reader;
  const uint32_t words[] = {HighId(kDlDas), HighId(kDlHaus)};
  const uint32_t inner_words[] = {kDlDas, kDlHaus};
  uint64_t history = 0, inner_history = 0;
  int order = -1, inner_order = -1;
  EXPECT_EQ(r.LookupNGram(words, 2, &history, &order),
            f.words.LookupNGram(inner_words, 2, &inner_history, &inner_order));
  // The history comes back as the word model wrote it, not shifted into the high part, so it can't
  // be passed to Lookup as it stands.
  EXPECT_EQ(history, inner_history);
  EXPECT_EQ(order, 2);

  LogCapture log;
  const uint32_t mixed[] = {HighId(kDlDas), LowId(kDlHa)};
  // 77 is a marker: finding it afterwards proves that the refused call wrote neither output.
  history = 77;
  order = 77;
  EXPECT_EQ(r.LookupNGram(mixed, 2, &history, &order), 0.0f);
  EXPECT_EQ(history, 77u);
  EXPECT_EQ(order, 77);
  // The message lists the ids as the caller passed them, here 7 and 6, and not the inner ids.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre(absl::StrCat("DoubleLevelLanguageModelReader::LookupNGram only supports "
                                       "lookup for a sequence high level words: ",
                                       HighId(kDlDas), ",", LowId(kDlHa))));

  int count = -1;
  std::vector<uint32_t> ids;
  std::vector<float> scores;
  std::vector<int> orders;
  // With n = 1 only "das" is the context. Its two bigram successors, "haus" and the unknown word,
  // come back as ids 9 and 5; the limit of 5 leaves room for both.
  r.LookupNGramNextWordsContinuedBackoff(words, 1, 5, &count, &ids, &scores, &orders);
  EXPECT_EQ(count, 2);
  EXPECT_THAT(ids, ElementsAre(HighId(kDlHaus), HighId(kDlUnk)));
  EXPECT_THAT(orders, ElementsAre(2, 2));
  // Starts at -1 so that the 0 below must have been written by the call.
  count = -1;
  r.LookupNGramNextWordsContinuedBackoff(mixed, 2, 5, &count, &ids, &scores, &orders);
  EXPECT_EQ(count, 0);
}

TEST(DoubleLevelLanguageModelReaderTest, SentenceStartHistoryFollowsTheParameters) {
  proto::DoubleLevelLanguageModelParams params = DlParams();
  params.mutable_common_params()->set_use_sentence_start_history(true);
  DlFixture f(DlFile(params));
  ASSERT_TRUE(f.consumed.ok());
  EXPECT_EQ(f.reader.SentenceStartHistory(),
            f.Compose(f.words.SentenceStartHistory(), kDlLowNull));
  // Without this the check above could pass even if the parameter were ignored, should the two
  // histories happen to be equal.
  EXPECT_NE(f.reader.SentenceStartHistory(), f.reader.NullHistory());
}

TEST(DoubleLevelLanguageModelReaderTest, HistoryWidthsMustSplitSixtyFourBits) {
  struct Case {
    int high;
    int low;
    bool ok;
  };
  // 16/32 and 33/32 have allowed widths but the wrong sum, 48 and 65. The last four sum to 64 and
  // fail only because a width lies outside 1 to 63.
  for (const Case& c : {Case{32, 32, true}, Case{40, 24, true}, Case{63, 1, true},
                        Case{16, 32, false}, Case{33, 32, false}, Case{64, 0, false},
                        Case{0, 64, false}, Case{-1, 65, false}, Case{96, -32, false}}) {
    SCOPED_TRACE(absl::StrCat(c.high, "/", c.low));
    proto::DoubleLevelLanguageModelParams params = DlParams();
    params.set_high_level_history_bits(c.high);
    params.set_low_level_history_bits(c.low);
    DlFixture f(DlFile(params));
    EXPECT_EQ(f.consumed.ok(), c.ok) << f.consumed.status();
    if (c.ok) continue;
    EXPECT_EQ(f.consumed.status().message(),
              absl::StrCat("[DoubleLevelLanguageModelReader] History widths high ", c.high,
                           " and low ", c.low,
                           " do not split 64 bits (each 1 to 63, summing to 64)."));
    // The widths are checked before any inner model is built, so the reader remains empty although
    // both models in the file are sound.
    EXPECT_EQ(f.reader.high_level_model(), nullptr);
  }
}

TEST(DoubleLevelLanguageModelReaderTest, RefusesBrokenFilesWithTheirReason) {
  const std::string words = MakeBigramModel(WordSpec());
  const std::string syllables = MakeBigramModel(SyllableSpec());
  const std::string params = DlParams().SerializeAsString();
  proto::DoubleLevelLanguageModelParams unknown_high = DlParams();
  unknown_high.set_high_level_model_type("NoSuchModel");
  proto::DoubleLevelLanguageModelParams table_low = DlParams();
  table_low.set_low_level_model_type("WordIDTable");
  const std::string whole = DlFile();
  // Two empty models follow the record as two 8-byte lengths.
  std::string params_record = tolva_testing::DoubleLevelModelBytes(params, "", "");
  // Cutting those 16 bytes leaves the parameters alone, so the load parses them and then fails on
  // the high model's length.
  params_record.resize(params_record.size() - 16);
  struct Case {
    std::string name;
    std::string bytes;
    std::string message;
  };
  // The cases follow the order of the load steps, from the parameters through the high part to the
  // low part. Each message belongs to one step, so a case also shows that the steps before it
  // succeeded.
  const std::vector<Case> cases = {
      {"empty", "", "Can't read meta data string."},
      {"bad params", tolva_testing::DoubleLevelModelBytes("\xff\xff", words, syllables),
       "Can't parse meta data."},
      {"no high chunk", params_record, "Failed to load high level model chunk."},
      {"unknown high type", MakeDoubleLevelLanguageModel(unknown_high, words, syllables),
       "Failed to create high level model NoSuchModel"},
      {"broken high model", tolva_testing::DoubleLevelModelBytes(params, "", syllables),
       "Failed to load high level model:\n[BigramModelReader] Empty chunk."},
      {"no low chunk", whole.substr(0, whole.size() - syllables.size() - 8),
       "Failed to load low level model."},
      {"low chunk cut short", whole.substr(0, whole.size() - 8),
       "Failed to load low level model."},
      {"not a language model", MakeDoubleLevelLanguageModel(table_low, words, syllables),
       "Failed to create low level model WordIDTable (not a language model)"},
      {"broken low model", tolva_testing::DoubleLevelModelBytes(params, words, "x"),
       "Failed to load low level model:\n[BigramModelReader] Empty chunk."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh reader for each case, so the null model below can't be left from another one.
    DoubleLevelLanguageModelReader reader;
    const absl::StatusOr<uint64_t> loaded = reader.LoadFromMemoryChunk(ChunkOf(c.bytes), "");
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.status().code(), absl::StatusCode::kInternal);
    EXPECT_EQ(loaded.status().message(), "[DoubleLevelLanguageModelReader] " + c.message);
    // Holds for the low level cases too, where the high model had already loaded: the pair is
    // installed together or not at all.
    EXPECT_EQ(reader.high_level_model(), nullptr);
  }
  DoubleLevelLanguageModelReader reader;
  EXPECT_EQ(reader.LoadFromFile("/nonexistent", ""),
            absl::UnimplementedError("[DoubleLevelLanguageModelReader] LoadFromFile not implemented."));
}

TEST(DoubleLevelLanguageModelReaderTest, NestsItselfOnlySoDeep) {
  proto::DoubleLevelLanguageModelParams nested = DlParams();
  nested.set_high_level_model_type("DoubleLevelLanguageModelReader");
  const std::string syllables = MakeBigramModel(SyllableSpec());
  // Depth 1: one double level reader over two bigram models. Each round of the loop wraps the file
  // so far as the high part of another one.
  std::string file = DlFile();
  for (int depth = 2; depth <= DoubleLevelLanguageModelReader::kMaxNesting + 1; ++depth) {
    file = MakeDoubleLevelLanguageModel(nested, file, syllables);
    DoubleLevelLanguageModelReader reader;
    const absl::StatusOr<uint64_t> loaded = reader.LoadFromMemoryChunk(ChunkOf(file), "");
    SCOPED_TRACE(depth);
    // With a limit of 8, the files of depth 2 to 8 load and the one of depth 9 is refused.
    if (depth <= DoubleLevelLanguageModelReader::kMaxNesting) {
      ASSERT_TRUE(loaded.ok()) << loaded.status();
      EXPECT_EQ(*loaded, file.size());
      EXPECT_NE(reader.high_level_model(), nullptr);
    } else {
      ASSERT_FALSE(loaded.ok());
      // Only a substring is compared, because the innermost reader raises the error and each
      // enclosing one puts its own "Failed to load high level model" text in front.
      EXPECT_THAT(loaded.status().message(), HasSubstr("Models nested deeper than 8."));
    }
  }
}

TEST(DoubleLevelLanguageModelReaderTest, TakesOverHoldersGivenToTheConstructor) {
  auto* words = new BigramModelReader;
  auto* syllables = new BigramModelReader;
  ASSERT_TRUE(words->LoadFromMemoryChunk(ChunkOf(MakeBigramModel(WordSpec())), "").ok());
  ASSERT_TRUE(syllables->LoadFromMemoryChunk(ChunkOf(MakeBigramModel(SyllableSpec())), "").ok());
  auto* high = new DoubleLevelLanguageModelReader::ModelHolder(words);
  auto* low = new DoubleLevelLanguageModelReader::ModelHolder(syllables);
  // An extra reference keeps this holder alive after the reader is gone, so that its count can
  // still be read. The low holder has none and goes with the reader.
  high->IncRef();
  {
    DoubleLevelLanguageModelReader reader(DlParams(), high, low);
    // One reference is the test's and one the reader's: the constructor took over the given
    // reference and added none.
    EXPECT_EQ(high->ref_count(), 2);
    EXPECT_EQ(reader.params().high_level_model_type(), "BigramModel");
    EXPECT_EQ(reader.StringPiece2WordID("haus"), HighId(kDlHaus));
    EXPECT_EQ(reader.StringPiece2WordID("us"), LowId(kDlUs));
  }
  // The reader has released exactly the one reference it took over, which leaves the test's own
  // for the DecRef below.
  EXPECT_EQ(high->ref_count(), 1);
  EXPECT_TRUE(high->DecRef());

  LogCapture log;
  EXPECT_EQ(DoubleLevelLanguageModelReader::CreateModelWithParams("", nullptr, nullptr), nullptr);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("[DoubleLevelLanguageModelReader::CreateModelWithParams] Not implemented."));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
