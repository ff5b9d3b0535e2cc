/*
 * Checks the table through its public calls, both as built in memory and after a round trip
 * through its stored bytes. Persisted and Reloaded carry that trip and hold assertions of their
 * own about sizes and consumed bytes, so the tests that use them check the layout as well. The
 * later tests cut or splice stored bytes to reach the error paths of the load. They depend on
 * exact offsets and packed table sizes, so a change to the format has to be followed here.
 */
#include "i18n/input/engine/hmm/internal/storage/lm_readers/word_id_table.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/registerer_model_factory.h"
#include "i18n/input/engine/lib/flat_vector.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::HasSubstr;
using ::tolva_testing::ChunkBytes;
using ::tolva_testing::ChunkOf;

constexpr uint32_t kUnset = WordIDTable::kUnsetId;
const std::string kPrefix(WordIDTable::kWordClassPrefix);

// Compares the written length with GetSerializedSizeInBytes on every use, so the two cannot drift
// apart unnoticed.
std::string Persisted(const WordIDTable& table) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_TRUE(table.Persist(&persister));
  EXPECT_EQ(out.GetSize(), table.GetSerializedSizeInBytes());
  return ChunkBytes(out);
}

std::string Spelling(const WordIDTable& table, uint32_t id) {
  // The marker tells a refused id apart from a word that is spelled as empty text.
  std::string word;
  return table.GetWordString(id, &word) ? word : "<none>";
}

// A table made by name and loaded back from what `table` persists.
std::unique_ptr<WordIDTable> Reloaded(const WordIDTable& table) {
  std::unique_ptr<DataModelInterface> model(DataModelFactory::CreateByTypeName("WordIDTable"));
  auto* loaded = dynamic_cast<WordIDTable*>(model.get());
  EXPECT_NE(loaded, nullptr);
  if (loaded == nullptr) return nullptr;
  const std::string bytes = Persisted(table);
  auto consumed = loaded->LoadFromMemoryChunk(ChunkOf(bytes), "");
  EXPECT_TRUE(consumed.ok()) << consumed.status();
  // A table that is last in its chunk must consume all of it, trailing padding included.
  if (consumed.ok()) EXPECT_EQ(*consumed, bytes.size());
  // model and loaded point to the same object, so the first owner has to let go before the typed
  // pointer takes over; otherwise it would be deleted twice.
  model.release();
  return std::unique_ptr<WordIDTable>(loaded);
}

TEST(WordIDTableTest, ANewTableHasEveryIdUnsetAndSpellsNothing) {
  WordIDTable table;
  // The loop runs on into the two class slots, which a six-id table lacks; they must read as unset
  // too.
  for (int type = WordIDTable::MAX_TERM_ID; type <= WordIDTable::LAST_CLASS_ID; ++type) {
    EXPECT_EQ(table.GetSpecialWordID(static_cast<WordIDTable::SpecialWordIDType>(type)), kUnset);
  }
  EXPECT_FALSE(table.SetSpecialWordID(WordIDTable::FIRST_CLASS_ID, 100));
  EXPECT_FALSE(table.IsSpecialWordID(kUnset)) << "unset slots hold this value";
  // With no trie the answer is the unknown word's id, which is itself unset here.
  EXPECT_EQ(table.GetWordId("haus"), kUnset);
  EXPECT_EQ(Spelling(table, 0), "<none>");
  // 24 bytes of special ids plus two four-byte flags.
  EXPECT_EQ(table.GetSerializedSizeInBytes(), 32u);
}

TEST(WordIDTableTest, SequentialIdsStartAtTheStartingId) {
  WordIDTable table;
  ASSERT_TRUE(table.SetWords(10, std::vector<std::string>{"haus", "ist", "klein"}));
  ASSERT_TRUE(table.SetSpecialWordID(WordIDTable::UNK_ID, 3));
  const std::unique_ptr<WordIDTable> reloaded = Reloaded(table);
  ASSERT_NE(reloaded, nullptr);
  const WordIDTable* const both[] = {&table, reloaded.get()};
  for (const WordIDTable* t : both) {
    std::vector<uint32_t> ids;
    for (const char* word : {"haus", "ist", "klein"}) {
      const uint32_t id = t->GetWordId(word);
      // Which word gets which id is up to the trie, so the test pins down the range and the set of
      // ids but not their order.
      EXPECT_GE(id, 10u);
      EXPECT_LE(id, 12u);
      EXPECT_EQ(Spelling(*t, id), word);
      ids.push_back(id);
    }
    EXPECT_THAT(ids, testing::UnorderedElementsAre(10u, 11u, 12u));
    EXPECT_EQ(t->GetWordId("gross"), 3u);
    // 9 lies below the starting id, and 13 would be key id 3 of a trie with keys 0 to 2.
    EXPECT_EQ(Spelling(*t, 9), "<none>");
    EXPECT_EQ(Spelling(*t, 13), "<none>");
  }
}

TEST(WordIDTableTest, MappedIdsRoundTripAndRefuseSpecialIds) {
  WordIDTable table;
  ASSERT_TRUE(table.SetSpecialWordID(WordIDTable::UNK_ID, 0));
  ASSERT_TRUE(table.SetSpecialWordID(WordIDTable::SENTENCE_START_ID, 1));
  // Id 0 already belongs to the unknown word, so the whole set is refused, including the
  // acceptable first pair.
  EXPECT_FALSE(table.SetWordsWithID(std::vector<std::pair<std::string, uint32_t>>{
      {"haus", 7}, {"<unk>", 0}}));
  EXPECT_EQ(table.GetWordId("haus"), 0u) << "a refused set changes nothing";
  ASSERT_TRUE(table.SetWordsWithID(
      std::vector<std::pair<std::string, uint32_t>>{{"haus", 7}, {"ist", 3}, {"klein", 40}}));
  const std::unique_ptr<WordIDTable> reloaded = Reloaded(table);
  ASSERT_NE(reloaded, nullptr);
  const WordIDTable* const both[] = {&table, reloaded.get()};
  for (const WordIDTable* t : both) {
    EXPECT_EQ(t->word_id_policy(), WordIDTable::MAPPED_IDS);
    EXPECT_EQ(t->GetWordId("haus"), 7u);
    EXPECT_EQ(t->GetWordId("klein"), 40u);
    EXPECT_EQ(t->GetWordId("gross"), 0u);
    EXPECT_EQ(Spelling(*t, 3), "ist");
    // The largest id is 40, so the reverse table has 41 entries and 41 is the first index outside
    // it.
    EXPECT_EQ(Spelling(*t, 41), "<none>") << "past every stored id";
    // Id 1 is within the reverse table but is the sentence start, which is tested before the table
    // is read.
    EXPECT_EQ(Spelling(*t, 1), "<none>") << "a special id";
  }
}

TEST(WordIDTableTest, ClassIdsAreSpelledWithThePrefix) {
  WordIDTable table(/*with_class_ids=*/true);
  // These words look like class spellings on purpose: number 21 lies just past the range set below
  // and the bare prefix has no number, so both must be found in the trie.
  ASSERT_TRUE(table.SetWordsWithID(std::vector<std::pair<std::string, uint32_t>>{
      {kPrefix + "21", 5}, {kPrefix, 6}}));
  ASSERT_TRUE(table.SetSpecialWordID(WordIDTable::UNK_ID, 0));
  ASSERT_TRUE(table.SetSpecialWordID(WordIDTable::FIRST_CLASS_ID, 100));
  ASSERT_TRUE(table.SetSpecialWordID(WordIDTable::LAST_CLASS_ID, 120));
  struct Case {
    std::string word;
    uint32_t id;
  };
  // The range 100 to 120 admits the numbers 0 to 20. The last three spellings fail as negative or
  // not a whole number, go on to the trie, are missing there and so give the unknown id 0.
  const Case cases[] = {
      {kPrefix + "0", 100},  {kPrefix + "20", 120}, {kPrefix + "21", 5},  // 21: the trie's
      {kPrefix, 6},          {kPrefix + "-1", 0},   {kPrefix + "x", 0},
      {kPrefix + "5x", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(table.GetWordId(c.word), c.id) << c.word;
  EXPECT_EQ(Spelling(table, 105), kPrefix + "5");
  // 99 is just below the class range and also past the reverse table, whose largest id is 6.
  EXPECT_EQ(Spelling(table, 99), "<none>");
  EXPECT_EQ(Spelling(table, 5), kPrefix + "21");

  // One class: it is still found by spelling, but never spelled.
  ASSERT_TRUE(table.SetSpecialWordID(WordIDTable::LAST_CLASS_ID, 100));
  // The range is now 100 to 100: number 0 still satisfies 0 <= 100 - 100, while the way back
  // demands a first id strictly below the last.
  EXPECT_EQ(table.GetWordId(kPrefix + "0"), 100u);
  EXPECT_EQ(Spelling(table, 100), "<none>");

  // A six-id table knows no classes: the spelling goes to the trie.
  WordIDTable plain;
  ASSERT_TRUE(plain.SetWordsWithID(std::vector<std::pair<std::string, uint32_t>>{{kPrefix + "0", 9}}));
  ASSERT_TRUE(plain.SetSpecialWordID(WordIDTable::UNK_ID, 0));
  EXPECT_EQ(plain.GetWordId(kPrefix + "0"), 9u);
  EXPECT_EQ(plain.GetWordId(kPrefix + "1"), 0u);
}

TEST(WordIDTableTest, LoadReportsEachMissingPart) {
  WordIDTable mapped;
  ASSERT_TRUE(mapped.SetWordsWithID(
      std::vector<std::pair<std::string, uint32_t>>{{"haus", 7}, {"ist", 3}}));
  const std::string bytes = Persisted(mapped);
  // Each id table takes 16 bytes at the end of the stored form, so what precedes them ends with
  // the trie and its padding.
  const size_t trie_end = bytes.size() - 16 - 16;  // two one-word id tables
  struct Case {
    size_t size;
    const char* message;
  };
  // The special ids fill bytes 0 to 23, the flags 24 to 31 and the starting id 32 to 39, with the
  // trie from 40 on. Each size stops inside or right before one part, so the load must name that
  // part: 31 lacks the last byte of the policy, and trie_end + 8 holds half of the word id table.
  const Case cases[] = {
      {23, "[WordIDTable] chunk doesn't have enough data."},
      {24, "[WordIDTable] Failed to read in the has_word_trie flag."},
      {31, "[WordIDTable] Failed to read in the word_id_policy."},
      {39, "[WordIDTable] Failed to read in the starting_word_id."},
      {48, "[WordIDTable] Failed to load the word string trie."},
      {trie_end + 8, "[WordIDTable] Failed to load word id table."},
      {bytes.size() - 1, "[WordIDTable] Failed to load trie id table."},
  };
  for (const Case& c : cases) {
    WordIDTable table;
    EXPECT_EQ(table.LoadFromMemoryChunk(ChunkOf(bytes.substr(0, c.size)), "").status(),
              absl::InternalError(c.message))
        << c.size;
  }
}

TEST(WordIDTableTest, ATableWithoutTrieReadsNoIdTables) {
  std::string bytes(24, '\x01');
  // The explicit length of 8 is needed because the text starts with zero bytes, which would
  // otherwise end it at once.
  bytes += std::string("\0\0\0\0\x01\0\0\0", 8);  // no trie, MAPPED_IDS
  bytes += "junk that is not a table";
  WordIDTable table;
  auto consumed = table.LoadFromMemoryChunk(ChunkOf(bytes), "");
  ASSERT_TRUE(consumed.ok()) << consumed.status();
  // The load must stop after the flags; reading on under the mapped policy would take the junk for
  // tables.
  EXPECT_EQ(*consumed, 32u);
  EXPECT_EQ(table.GetSpecialWordID(WordIDTable::UNK_ID), 0x01010101u);
  EXPECT_EQ(table.GetWordId("x"), 0x01010101u);
  EXPECT_EQ(Spelling(table, 5), "<none>");
  // The mapped policy survives the round trip even though there are no words, and the junk is not
  // written back.
  EXPECT_EQ(Persisted(table), bytes.substr(0, 32));
}

// Mapped tables come from files: they must cover the trie's keys and name
// only keys it has, or look-ups would read past them.
TEST(WordIDTableTest, MappedTablesThatDoNotFitTheTrieAreRefused) {
  WordIDTable mapped;
  ASSERT_TRUE(mapped.SetWordsWithID(
      std::vector<std::pair<std::string, uint32_t>>{{"haus", 7}, {"ist", 3}, {"klein", 1}}));
  const std::string good = Persisted(mapped);
  // The trie and its padding end where the word id table (3 ids of 3 bits:
  // 16 bytes) begins; the trie id table (8 ids of 2 bits) follows.
  const size_t tables = good.size() - 32;
  // Keeps the good header, flags and trie, and replaces just the two id tables behind them.
  auto with_tables = [&](const std::vector<uint32_t>& word_ids,
                         const std::vector<uint32_t>& trie_ids) {
    MemoryChunk out;
    MemoryChunkStoragePersister persister(&out);
    FlatVector<32> w(word_ids);
    FlatVector<32> t(trie_ids);
    EXPECT_TRUE(w.Persist(&persister) && t.Persist(&persister));
    return good.substr(0, tables) + ChunkBytes(out);
  };
  // Tables with the same lengths and bit widths must restore the original size; this confirms the
  // cut position before the broken variants rely on it.
  ASSERT_EQ(with_tables({1, 7, 3}, {0, 0, 0, 1, 0, 0, 0, 2}).size(), good.size());
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // Each case breaks one rule: the first leaves a key without a word id, and the second names key
  // 3 when the keys are 0 to 2.
  const Case cases[] = {
      {"two ids for three words", with_tables({1, 7}, {0, 0, 0, 1, 0, 0, 0, 2}),
       "has 2 ids for 3 words"},
      {"a key id past the keys", with_tables({1, 7, 3}, {0, 0, 0, 1, 0, 0, 0, 3}),
       "names word 3 of 3"},
  };
  for (const Case& c : cases) {
    WordIDTable table;
    const absl::Status status = table.LoadFromMemoryChunk(ChunkOf(c.bytes), "").status();
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal) << c.name;
    EXPECT_THAT(status.message(), HasSubstr(c.message)) << c.name;
    // The refused tables have been dropped and this file's unknown id was never set, so even a
    // word in the trie gives the unset id.
    EXPECT_EQ(table.GetWordId("haus"), kUnset) << c.name;
    EXPECT_EQ(Spelling(table, 7), "<none>") << c.name;
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm
