/*
 * Builds small dictionary images in memory, loads them and checks scores, error messages and the
 * bytes written back. PolyphoneTestCharacters is the shared data: PolyphoneTestImage serialises it
 * whole, EditedPolyphoneImage serialises it with one table altered, and PolyphoneTablesOf gives
 * its raw tables for direct construction. The expected sizes, offsets and log text are worked out
 * from that data, so a changed record there means reworking them. Look-ups that should return
 * normally go through PolyphoneScore, which turns "no score" into nullopt.
 */
#include "i18n/input/engine/hmm/internal/storage/word_attributes/base_polyphone_word_dictionary.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/registerer_model_factory.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/polyphone_word_dictionary_writer.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using ::tolva_testing::ChunkBytes;
using ::tolva_testing::ChunkOf;
using ::tolva_testing::PolyphoneCharacter;
using ::tolva_testing::PolyphoneCharacterRecord;
using ::tolva_testing::PolyphoneDictionaryImage;
using ::tolva_testing::PolyphoneTables;
using ::tolva_testing::PolyphoneTablesOf;
using ::tolva_testing::PolyphoneWordRecord;

constexpr int kHang = 0x884C;   // 行
constexpr int kChang = 0x957F;  // 长
constexpr int kYi = 0x4E00;     // 一, not polyphone

// 行 reads hang or xing; 长 reads chang or zhang, and holds a reading of
// exactly eight bytes. Each character's tokens have a block of their own.
std::vector<PolyphoneCharacter> PolyphoneTestCharacters() {
  // Word records are numbered across characters: 行 owns 0 and 1, 长 owns 2 to 5. A token repeated
  // within a character is stored once, so the token blocks take 2 * 8 and 3 * 8 bytes and 长's
  // block starts at offset 16. The counts 7500 and 2500 share the context {1, 2, 3} between two
  // readings.
  return {{kHang, {{"hang", {1, 7, 8}, 5000}, {"xing", {1, 9, 8}, 10000}}},
          {kChang,
           {{"zhang", {1, 2, 3}, 7500},
            {"chang", {1, 2, 3}, 2500},
            {"abcdefgh", {4, 5, 6}, 100},
            {"chang", {4, 4, 4}, 10000}}}};
}

std::string PolyphoneTestImage() {
  return tolva_testing::MakePolyphoneWordDictionary(PolyphoneTestCharacters());
}

absl::Status LoadPolyphone(const std::string& bytes, BasePolyphoneWordDictionary* dict) {
  return dict->LoadFromMemoryChunk(ChunkOf(bytes), "").status();
}

std::optional<float> PolyphoneScore(const BasePolyphoneWordDictionary& dict, int character,
                                    const std::string& token, const std::vector<int>& context,
                                    float base = -3.0f) {
  // A sentinel: if the look-up returns false, the value must still be 42, which proves the output
  // was left alone.
  float score = 42.0f;
  if (!dict.GetGenerationScore(character, token, 2, base, context, &score)) {
    // EXPECT rather than ASSERT, because ASSERT macros return void and cannot be used in a
    // function that returns a value.
    EXPECT_EQ(score, 42.0f) << "a look-up without a score wrote one";
    return std::nullopt;
  }
  return score;
}

TEST(BasePolyphoneWordDictionaryTest, LoadsByRegisteredNameAndReportsItsConstants) {
  const std::string image = PolyphoneTestImage();
  ASSERT_EQ(*DataModelInterfaceRegisterer::ResolveName("BasePolyphoneWordDictionary"),
            "BasePolyphoneWordDictionary");
  std::unique_ptr<DataModelInterface> model(
      DataModelFactory::CreateByTypeName("BasePolyphoneWordDictionary"));
  // A borrowed view of the object that model owns, so model has to outlive it.
  PolyphoneWordDictionaryInterface* dict =
      PolyphoneWordDictionaryInterface::AsPolyphoneWordDictionary(model.get());
  ASSERT_NE(dict, nullptr);
  // The eight extra bytes show that the load returns the length of its own image and not the size
  // of the chunk, which lets a caller go on to whatever follows.
  absl::StatusOr<uint64_t> consumed = model->LoadFromMemoryChunk(ChunkOf(image + "trailing"), "");
  ASSERT_TRUE(consumed.ok()) << consumed.status();
  EXPECT_EQ(*consumed, image.size());
  EXPECT_EQ(dict->GetClassName(), "BasePolyphoneWordDictionary");
  EXPECT_EQ(dict->GetNgramOrder(), 3);
  EXPECT_EQ(dict->BeginOfSentence(), 1);
  // The cast is valid because the factory was asked for this very class by name.
  EXPECT_EQ(static_cast<BasePolyphoneWordDictionary*>(dict)->GetSentenceBegineID(), 1);
  EXPECT_EQ(dict->GetSerializedSizeInBytes(), image.size());

  // The dictionary's header declares no LoadFromFile, so this call reaches an inherited version
  // that answers with an error whatever the path.
  const absl::Status from_file = model->LoadFromFile("/nonexistent", "");
  EXPECT_EQ(from_file.code(), absl::StatusCode::kUnimplemented);
  EXPECT_EQ(from_file.message(), "LoadFromFile is not implemented for this data model.");
}

TEST(BasePolyphoneWordDictionaryTest, FindsOnlyItsCharacters) {
  BasePolyphoneWordDictionary dict;
  // Before a load the tables are null and the record count is 0, so a look-up has to come back
  // with -1 and not read anything.
  EXPECT_FALSE(dict.IsPolyphoneCharacter(kHang));
  EXPECT_EQ(dict.GetPolyphoneCharacterIndex(kHang), -1);
  ASSERT_TRUE(LoadPolyphone(PolyphoneTestImage(), &dict).ok());
  EXPECT_TRUE(dict.IsPolyphoneCharacter(kHang));
  EXPECT_TRUE(dict.IsPolyphoneCharacter(kChang));
  EXPECT_FALSE(dict.IsPolyphoneCharacter(kYi));
  EXPECT_FALSE(dict.IsPolyphoneCharacter(0));
  // The index is the position in the characters table, which follows the order of the test data.
  EXPECT_EQ(dict.GetPolyphoneCharacterIndex(kHang), 0);
  EXPECT_EQ(dict.GetPolyphoneCharacterIndex(kChang), 1);
  EXPECT_EQ(dict.GetPolyphoneCharacterIndex(kYi), -1);
}

TEST(BasePolyphoneWordDictionaryTest, ScoresReadingsByContext) {
  BasePolyphoneWordDictionary dict;
  ASSERT_TRUE(LoadPolyphone(PolyphoneTestImage(), &dict).ok());
  // About -1.204 - 3 = -4.204: the default factor 0.3 with the base score that PolyphoneScore
  // passes when none is given.
  const float fallback = std::log(0.3f) - 3.0f;
  struct Case {
    int character;
    std::string token;
    std::vector<int> context;
    std::optional<float> score;
  };
  // The rows separate three outcomes: a stored share, the fallback for a known context with
  // another reading, and nullopt for a context the character lacks. For example, 7500 out of 10000
  // gives ln(0.75), and a full 10000 gives ln(1) = 0.
  const Case cases[] = {
      {kHang, "hang", {1, 7, 8}, std::log(0.5f)},
      {kHang, "xing", {1, 9, 8}, 0.0f},
      {kHang, "hang", {2, 2, 2}, std::nullopt},   // no record has the context
      {kHang, "xing", {1, 7, 8}, fallback},       // the context knows only hang
      {kHang, "", {1, 7, 8}, fallback},
      {kHang, "han", {1, 7, 8}, fallback},        // a prefix is another reading
      {kHang, std::string("hang\0", 5), {1, 7, 8}, fallback},
      {kHang, "hang", {1, 7, 8, 5}, std::log(0.5f)},  // ids past the third are ignored
      {kHang, "hang", {1, 7}, std::nullopt},          // too short to compare
      {kHang, "hang", {}, std::nullopt},
      {kHang, "chang", {1, 2, 3}, std::nullopt},  // 长's context, not 行's
      {kChang, "zhang", {1, 2, 3}, std::log(0.75f)},
      {kChang, "chang", {1, 2, 3}, std::log(0.25f)},
      {kChang, "chang", {4, 4, 4}, 0.0f},         // a token used twice in a block
      {kChang, "hang", {1, 2, 3}, fallback},
      {kChang, "abcdefgh", {4, 5, 6}, std::log(0.01f)},  // eight bytes, no NUL
      {kChang, "abcdefghi", {4, 5, 6}, fallback},        // nine bytes never match
      {kChang, "abcdefg", {4, 5, 6}, fallback},
      {kYi, "yi", {1, 7, 8}, std::nullopt},
  };
  for (const Case& c : cases) {
    // std::hex prints the character as its code point, so a failure on 行 shows 884c.
    SCOPED_TRACE(testing::Message() << std::hex << c.character << " " << c.token << " "
                                    << testing::PrintToString(c.context));
    const std::optional<float> score = PolyphoneScore(dict, c.character, c.token, c.context);
    // ASSERT stops the test on a mismatch; going on would dereference an empty expected value in
    // the next line.
    ASSERT_EQ(score.has_value(), c.score.has_value());
    if (score) EXPECT_FLOAT_EQ(*score, *c.score);
  }
  // Literal values guard against an error shared by the code and the std::log expressions in the
  // table: ln(0.5) is -0.693147.
  EXPECT_NEAR(*PolyphoneScore(dict, kHang, "hang", {1, 7, 8}), -0.693147f, 1e-6);
  EXPECT_EQ(*PolyphoneScore(dict, kHang, "xing", {1, 9, 8}), 0.0f);
}

TEST(BasePolyphoneWordDictionaryTest, FallbackFollowsTheFactorAndTheBaseScore) {
  BasePolyphoneWordDictionary dict;
  // Set before the load: a load keeps the factor.
  dict.SetFallbackFactor(0.5f);
  ASSERT_TRUE(LoadPolyphone(PolyphoneTestImage(), &dict).ok());
  EXPECT_FLOAT_EQ(*PolyphoneScore(dict, kHang, "xing", {1, 7, 8}, -3.0f), std::log(0.5f) - 3.0f);
  EXPECT_FLOAT_EQ(*PolyphoneScore(dict, kHang, "xing", {1, 7, 8}, -10.0f),
                  std::log(0.5f) - 10.0f);
  // ln(1) is 0, so with this factor the fallback is exactly the caller's base score.
  dict.SetFallbackFactor(1.0f);
  EXPECT_EQ(*PolyphoneScore(dict, kHang, "xing", {1, 7, 8}, -7.5f), -7.5f);
  // Stored shares do not depend on the factor or the base score.
  EXPECT_FLOAT_EQ(*PolyphoneScore(dict, kHang, "hang", {1, 7, 8}, -10.0f), std::log(0.5f));
  // The factor only matters once a context has matched; an unknown context still yields no score.
  EXPECT_EQ(PolyphoneScore(dict, kHang, "xing", {2, 2, 2}), std::nullopt);

  // A second object that never had its factor set shows the default: ln(0.3) is -1.20397, with a
  // base score of 0.
  BasePolyphoneWordDictionary fresh;
  ASSERT_TRUE(LoadPolyphone(PolyphoneTestImage(), &fresh).ok());
  EXPECT_NEAR(*PolyphoneScore(fresh, kHang, "xing", {1, 7, 8}, 0.0f), -1.20397f, 1e-5);
}

TEST(BasePolyphoneWordDictionaryDeathTest, PositionMinusOneIsFatal) {
  BasePolyphoneWordDictionary dict;
  float score;
  // The dictionary is empty, so the process must die on the position itself and not on anything
  // found in the tables. The text is matched against the child process's error output.
  EXPECT_DEATH(dict.GetGenerationScore(kHang, "hang", -1, 0.0f, {1, 7, 8}, &score),
               "index != -1");
}

TEST(BasePolyphoneWordDictionaryTest, AnEmptyDictionaryLoadsAndScoresNothing) {
  const std::string image = tolva_testing::MakePolyphoneWordDictionary({});
  BasePolyphoneWordDictionary dict;
  absl::StatusOr<uint64_t> consumed = dict.LoadFromMemoryChunk(ChunkOf(image), "");
  ASSERT_TRUE(consumed.ok()) << consumed.status();
  EXPECT_EQ(*consumed, image.size());
  // Zeros throughout are the query most likely to match by accident if a look-up read zeroed or
  // absent records.
  EXPECT_EQ(PolyphoneScore(dict, 0, "", {0, 0, 0}), std::nullopt);
  // A character without words scores nothing either.
  ASSERT_TRUE(LoadPolyphone(tolva_testing::MakePolyphoneWordDictionary({{kYi, {}}}), &dict).ok());
  EXPECT_TRUE(dict.IsPolyphoneCharacter(kYi));
  EXPECT_EQ(PolyphoneScore(dict, kYi, "", {0, 0, 0}), std::nullopt);
}

// The test tables with one change.
template <typename Edit>
std::string EditedPolyphoneImage(Edit edit) {
  // The edit is made before the tables are joined into an image, whereas the substr cases below
  // cut the finished bytes.
  PolyphoneTables tables = PolyphoneTablesOf(PolyphoneTestCharacters());
  edit(tables);
  return PolyphoneDictionaryImage(tables);
}

TEST(BasePolyphoneWordDictionaryTest, RefusesImagesWhoseTablesDoNotHoldTheirRecords) {
  constexpr char kMeta[] = "[BasePolyphoneWordDictionary] Failed to load the meta data.";
  constexpr char kCharacters[] =
      "[BasePolyphoneWordDictionary] Failed to load the characters chunk.";
  constexpr char kWords[] = "[BasePolyphoneWordDictionary] Failed to load the Words chunk.";
  constexpr char kTokens[] = "[BasePolyphoneWordDictionary] Failed to load the token chunk.";
  const std::string whole = PolyphoneTestImage();
  const PolyphoneTables tables = PolyphoneTablesOf(PolyphoneTestCharacters());
  // Offsets in the whole image: metadata ends at 8, characters at 8 + 8 + 24 = 40, words at 40 + 8
  // + 120 = 168. The 8 in each later sum is the table's 64-bit length.
  const size_t meta_size = 8;  // 4 + 4 bytes of message, no padding
  // Guards the constant above: if the message grew past four bytes, the cuts below would fall in
  // the wrong part.
  ASSERT_EQ(tables.MetaData().ByteSizeLong(), 4u);
  const size_t characters_end = meta_size + 8 + 24;
  const size_t words_end = characters_end + 8 + 120;
  // Each image is paired with the message naming the part that must be refused. Literals with
  // embedded NULs carry an explicit length, since the string would otherwise end at the first NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"", kMeta},
      {std::string("\x10\0\0\0\x08\x02", 6), kMeta},           // shorter than its length
      {std::string("\x03\0\0\0\xff\xff\xff\0", 8), kMeta},     // not a message
      {whole.substr(0, 6), kMeta},                               // padding cut
      {whole.substr(0, meta_size), kCharacters},                 // the metadata alone
      {whole.substr(0, characters_end - 1), kCharacters},
      {EditedPolyphoneImage([](PolyphoneTables& t) { t.num_characters = 3; }), kCharacters},
      {EditedPolyphoneImage([](PolyphoneTables& t) { t.num_characters = -1; }), kCharacters},
      // A word range past num_words, or before the table.
      {EditedPolyphoneImage([](PolyphoneTables& t) {
         // Bytes 12 to 23 are the second character record. Its first word becomes 7, past the 6
         // words of the table, while its token offset stays right at 16.
         t.characters.replace(12, 12, PolyphoneCharacterRecord(kChang, 7, 16));
       }),
       kCharacters},
      {EditedPolyphoneImage([](PolyphoneTables& t) {
         // The first record, now starting at word -1.
         t.characters.replace(0, 12, PolyphoneCharacterRecord(kHang, -1, 0));
       }),
       kCharacters},
      {whole.substr(0, characters_end), kWords},
      {whole.substr(0, words_end - 1), kWords},
      {EditedPolyphoneImage([](PolyphoneTables& t) { t.num_words = 7; }), kWords},
      {EditedPolyphoneImage([](PolyphoneTables& t) { t.num_words = -1; }), kWords},
      {EditedPolyphoneImage([](PolyphoneTables& t) { t.words.pop_back(); }), kWords},
      {whole.substr(0, words_end), kTokens},
      {whole.substr(0, whole.size() - 1), kTokens},
      // A token block past the table, a token slot past the table, before
      // the block, and one that straddles the table's end.
      {EditedPolyphoneImage([](PolyphoneTables& t) {
         // Only the token offset is wrong here: 41 lies just past the 40-byte token table.
         t.characters.replace(12, 12, PolyphoneCharacterRecord(kChang, 2, 41));
       }),
       kTokens},
      {EditedPolyphoneImage([](PolyphoneTables& t) {
         // Byte 40 is word 2, 长's first. Token index 3 in a block at offset 16 gives 16 + 3 * 8 =
         // 40, exactly the table's end, so no byte of the slot exists.
         t.words.replace(40, 20, PolyphoneWordRecord(3, {1, 2, 3}, 7500));
       }),
       kTokens},
      {EditedPolyphoneImage([](PolyphoneTables& t) {
         // Word 0 belongs to 行, whose block starts at 0, so index -1 would put the slot at byte
         // -8.
         t.words.replace(0, 20, PolyphoneWordRecord(-1, {1, 7, 8}, 5000));
       }),
       kTokens},
      {EditedPolyphoneImage([](PolyphoneTables& t) { t.tokens.pop_back(); }), kTokens},
  };
  for (const auto& [bytes, message] : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    BasePolyphoneWordDictionary dict;
    // A good dictionary first: the failed load must leave nothing of it.
    ASSERT_TRUE(LoadPolyphone(whole, &dict).ok());
    const absl::Status status = LoadPolyphone(bytes, &dict);
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
    EXPECT_EQ(status.message(), message);
    EXPECT_FALSE(dict.IsPolyphoneCharacter(kHang));
    EXPECT_EQ(PolyphoneScore(dict, kHang, "hang", {1, 7, 8}), std::nullopt);
    // What an empty dictionary takes: the metadata's 32-bit length padded to 8, then three 64-bit
    // table lengths of zero.
    EXPECT_EQ(dict.GetSerializedSizeInBytes(), 8u + 24u);
  }
}

// Accepts `budget` bytes, then refuses.
class PolyphoneShortPersister : public StoragePersisterInterface {
 public:
  explicit PolyphoneShortPersister(size_t budget) : budget_(budget) {}
  bool Append(const void*, size_t n) override {
    // A write that does not fit is refused whole and the budget stays as it was, so a smaller
    // write could still succeed afterwards. Persist must therefore report the first refusal
    // itself.
    if (n > budget_) return false;
    budget_ -= n;
    return true;
  }
  // Flush and Close succeed, so a false from Persist can only come from a refused Append.
  bool Flush() override { return true; }
  bool Close() override { return true; }

 private:
  size_t budget_;
};

TEST(BasePolyphoneWordDictionaryTest, PersistWritesTheLoadedImage) {
  const std::string image = PolyphoneTestImage();
  BasePolyphoneWordDictionary dict;
  ASSERT_TRUE(LoadPolyphone(image, &dict).ok());
  // Capture starts after the load, so the list checked below holds only what Persist logs.
  LogCapture log;
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  ASSERT_TRUE(dict.Persist(&persister));
  EXPECT_EQ(ChunkBytes(out), image);
  EXPECT_EQ(dict.GetSerializedSizeInBytes(), image.size());
  // The sizes follow from the records: 2 * 12, 6 * 20 and 5 * 8 bytes.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo),
              ElementsAre("In persist, the metadata: 2 6",
                          "In Persist, characters_chunk_: 24 words_chunk_: 120 "
                          "src_tokens_chunk_: 40"));
  // The budgets fail at different depths: 0 at the first byte, 8 once the metadata has gone
  // through, and one byte short of the image near the very end.
  for (size_t budget : {size_t{0}, size_t{8}, image.size() - 1}) {
    PolyphoneShortPersister short_persister(budget);
    EXPECT_FALSE(dict.Persist(&short_persister)) << budget;
  }
}

TEST(BasePolyphoneWordDictionaryTest, BuildsFromTablesAndCutsCountsToThem) {
  const PolyphoneTables tables = PolyphoneTablesOf(PolyphoneTestCharacters());
  // This constructor takes bare tables without their length prefixes; persisting the result must
  // still give the same bytes as the complete image.
  BasePolyphoneWordDictionary dict(tables.MetaData(), ChunkOf(tables.characters),
                                   ChunkOf(tables.words), ChunkOf(tables.tokens));
  EXPECT_FLOAT_EQ(*PolyphoneScore(dict, kChang, "chang", {1, 2, 3}), std::log(0.25f));
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  ASSERT_TRUE(dict.Persist(&persister));
  EXPECT_EQ(ChunkBytes(out), PolyphoneTestImage());

  // Counts past the tables: only the records the tables hold are read.
  PolyphoneTables over = tables;
  // Nine characters and 99 words are claimed, but the tables passed below hold 24 / 12 = 2
  // characters and 60 / 20 = 3 words.
  over.num_characters = 9;
  over.num_words = 99;
  BasePolyphoneWordDictionary cut(over.MetaData(), ChunkOf(tables.characters),
                                  ChunkOf(tables.words.substr(0, 60)), ChunkOf(tables.tokens));
  EXPECT_FLOAT_EQ(*PolyphoneScore(cut, kHang, "hang", {1, 7, 8}), std::log(0.5f));
  EXPECT_TRUE(cut.IsPolyphoneCharacter(kChang));
  // 长's range starts at word 2 of the 3 the table holds.
  EXPECT_EQ(PolyphoneScore(cut, kChang, "zhang", {1, 2, 3}), std::log(0.75f));
  // This reading is word 5, beyond the three that are left, so its context is unknown and not even
  // the fallback applies.
  EXPECT_EQ(PolyphoneScore(cut, kChang, "chang", {4, 4, 4}), std::nullopt);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
