/*
 * Checks the table dictionary on three characters: 'a', 'b' and U+00E9. Texts go in through both
 * iterators and the expected bytes are spelled out, so a change to the code format shows up here.
 * The last test loads good, unequal, oversized and cut bodies into one object and checks what
 * state or error results.
 */
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/simple_mapping_token_dictionary.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

namespace i18n_input::engine::hmm {
namespace simple_mapping_token_dictionary_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::tolva_testing::ChunkOf;
using ::tolva_testing::PersistedBytes;
using Input = TokenDictionaryBFSIterator::TokenDictBFSIteratorInput;

constexpr int kCategory = 4;
constexpr uint64_t kIdA = 0x80000011;  // category 4, index 0x11
// An index big enough for a two-byte varint: its code is 0x200 << 1 = 0x400, written 80 08.
constexpr uint64_t kIdB = 0x80000200;
// As a mapped token this gives the code 0x66, while U+00E9 as a character token gives 0x1D3, so
// the tests can tell the two apart.
constexpr uint64_t kIdE = 0x80000033;  // for U+00E9

// Ignores case unless told otherwise. The two vectors pass into the dictionary's ownership and
// must stay equal in length, or it would come out unloaded.
std::unique_ptr<SimpleMappingTokenDictionary> MakeDictionary(bool case_sensitive = false) {
  SimpleMappingTokenDictionary::MetaData meta;
  meta.category = kCategory;
  meta.language = 20;
  meta.case_sensitive = case_sensitive ? 1 : 0;
  return std::make_unique<SimpleMappingTokenDictionary>(
      meta, new FlatVector<32>({'a', 'b', 0xE9}), new FlatVector<64>({kIdA, kIdB, kIdE}));
}

TEST(SimpleMappingTokenDictionaryTest, SourceCharactersMapThroughTheTable) {
  std::unique_ptr<SimpleMappingTokenDictionary> dict = MakeDictionary();
  scoped_destroyable_ptr<TokenDictionaryIterator> it(dict->GetIterator());
  TokenValue value;
  // Category and language are not tested.
  ASSERT_TRUE(it->PushSource(kCategory + 1, 99, "A"));
  ASSERT_TRUE(it->GetTokenValue(&value));
  // The capital is lowered before the look-up, so it finds the row of 'a'. One character keeps its
  // table id, and its string is the code 0x11 << 1 = 0x22.
  EXPECT_EQ(value.token_id(), kIdA);
  EXPECT_EQ(value.string(), "\x22");
  // The dictionary's language, not the 99 that was pushed.
  EXPECT_EQ(value.language(), 20);
  std::string token;
  ASSERT_TRUE(dict->GetToken(value, &token));
  EXPECT_EQ(token, "a");
  // The iterator holds one segment, so the next push needs this one gone.
  ASSERT_TRUE(it->Pop());

  ASSERT_TRUE(it->PushSource(-1, 26, "ab\u00E9"));
  ASSERT_TRUE(it->GetTokenValue(&value));
  // Three codes in a row: 22 for 'a', 80 08 for 'b' and 66 for U+00E9.
  EXPECT_EQ(value.string(), "\x22\x80\x08\x66");
  // The mask removes the low 21 bits, where the private value sits, and leaves the marker bit and
  // the category.
  EXPECT_EQ(value.token_id() & ~uint64_t{0x1FFFFF},
            token_utils::kCompleteSyllableBit | uint64_t{kCategory} << 29);
  // The first private value: the single "A" before it drew none.
  EXPECT_EQ(token_utils::GetIndex(value.token_id()), 0xF0000u);
  ASSERT_TRUE(dict->GetToken(value, &token));
  // Recovered from the string in `value`, as the dictionary keeps no record of private ids.
  EXPECT_EQ(token, "ab\u00E9");
  ASSERT_TRUE(it->Pop());
  EXPECT_FALSE(it->PushSource(-1, 26, "ac"));
  EXPECT_FALSE(it->PushSource(-1, 26, ""));
  // Neither failed push left a segment behind.
  EXPECT_TRUE(it->Done());
}

TEST(SimpleMappingTokenDictionaryTest, TargetOfOneCharacterIsItsCharacterToken) {
  std::unique_ptr<SimpleMappingTokenDictionary> dict = MakeDictionary();
  scoped_destroyable_ptr<TokenDictionaryIterator> it(dict->GetIterator());
  // A target must be one character. The refusal leaves the iterator free for the push that
  // follows.
  EXPECT_FALSE(it->PushTarget(-1, 26, "ab"));
  ASSERT_TRUE(it->PushTarget(-1, 5, "\u00E9"));
  TokenValue value;
  ASSERT_TRUE(it->GetTokenValue(&value));
  // 0x1D3 in base 128: the low seven bits 0x53 with the continuation bit give D3, the rest gives
  // 03.
  EXPECT_EQ(value.string(), "\xD3\x03");
  EXPECT_EQ(value.token_id(), token_utils::MakeCharacterTokenId(0xE9, kCategory));
  // A target keeps the language it was pushed with, where a source takes the dictionary's.
  EXPECT_EQ(value.language(), 5);
  // The id of a character token is enough to write its string again.
  TokenValue again("", value.token_id());
  ASSERT_TRUE(dict->UpdateEncodedString(&again));
  EXPECT_EQ(again.string(), "\xD3\x03");
  again.set_token_id(kCategory << 29 | 0x12);
  EXPECT_FALSE(dict->UpdateEncodedString(&again));
}

TEST(SimpleMappingTokenDictionaryTest, DecodesCodesOfMappedAndCharacterTokens) {
  std::unique_ptr<SimpleMappingTokenDictionary> dict = MakeDictionary();
  std::vector<std::string> tokens;
  std::vector<int> languages;
  int position = 0;
  // a, U+00E9 as a character code, then index 0x12 (no token).
  const std::string encoded = "\x22\xD3\x03\x24";
  // The call fails, yet the tokens before the unknown code stay in the vectors and the position
  // rests on that code, after one byte for 'a' and two for U+00E9.
  EXPECT_FALSE(dict->GetTokenStringsFromEncodedString(0, encoded, &position, &tokens, &languages));
  EXPECT_THAT(tokens, ElementsAre("a", "\u00E9"));
  EXPECT_EQ(position, 3);
  std::string token = "stale";
  // Here the result is all or nothing: the two good codes are not handed back, and the old content
  // is gone as well.
  EXPECT_FALSE(dict->GetTokenStringFromEncodedString(encoded, &token));
  EXPECT_EQ(token, "");
  // No codes at all is a valid, empty token.
  EXPECT_TRUE(dict->GetTokenStringFromEncodedString("", &token));
}

TEST(SimpleMappingTokenDictionaryTest, BreadthFirstMapsSourceEdgesOnly) {
  std::unique_ptr<SimpleMappingTokenDictionary> dict = MakeDictionary(true);
  // The overload with options gives null even though the dictionary is loaded.
  EXPECT_EQ(dict->GetBFSIterator(DictionaryIteratorOptions::Defaults()), nullptr);
  scoped_destroyable_ptr<TokenDictionaryBFSIterator> it(dict->GetBFSIterator());
  // The edge id is built from both ends, so the edge from 1 to 2 is 12 and can be recognised in a
  // path.
  auto edge = [](uint32_t from, int32_t to, absl::string_view text, float weight) {
    Input input;
    input.from = from;
    input.to = to;
    input.text = text;
    input.weight = weight;
    input.edge_id = static_cast<int32_t>(from * 10 + to);
    return input;
  };
  // Has to be in place before Add, which logs the refused target at once.
  LogCapture log;
  Input target = edge(0, 1, "a", 0);
  target.input_type = TokenDictionaryBFSIterator::kTargetInput;
  it->Add(target);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("TargetToken is not supported in BFS iterator by now."));
  it->Add(edge(0, 2, "ab", -1));
  it->Add(edge(1, 2, "b", -2));
  it->Add(edge(1, 2, "A", -3));  // not mapped: the table is case-sensitive
  // Both stored edges end at vertex 2 and are walked in the order they were added.
  it->PrepareEntries(2);
  std::vector<uint64_t> ids;
  std::vector<float> scores;
  uint64_t last_status = 0;
  for (; !it->Done(); it->Next()) {
    TokenValue value;
    ASSERT_TRUE(it->GetTokenValue(&value));
    ASSERT_TRUE(it->GetStatusId(&last_status));
    ids.push_back(value.token_id());
    scores.push_back(it->GetScore());
  }
  ASSERT_EQ(ids.size(), 2u);
  // The two-character edge gets a private id, the one-character edge its table id.
  EXPECT_EQ(token_utils::GetIndex(ids[0]), 0xF0000u);
  EXPECT_EQ(ids[1], kIdB);
  EXPECT_THAT(scores, ElementsAre(-1, -2));
  // Entry 1 in the upper part, vertex 2 in the low 16 bits. The id is used below after the walk
  // has ended, which is allowed as long as the edge is stored.
  EXPECT_EQ(last_status, uint64_t{1} << 16 | 2);
  std::vector<lib::lattice::EdgeStub> path;
  ASSERT_TRUE(it->GetReversedLatticeEdgePath(last_status, &path));
  EXPECT_THAT(path, ElementsAre(lib::lattice::EdgeStub{2, 12}));
  lib::lattice::Range range;
  ASSERT_TRUE(it->GetPathRange(last_status, &range));
  EXPECT_EQ(range, lib::lattice::Range(1, 2));
  float weight;
  // There is no entry 2 at this vertex, because the "A" edge was not stored.
  EXPECT_FALSE(it->GetPathWeight(uint64_t{2} << 16 | 2, &weight));
  it->ResetFrom(0);
  // Resetting from 0 removes the edge, so the id that resolved a moment ago now fails.
  EXPECT_FALSE(it->GetPathWeight(last_status, &weight));
}

TEST(SimpleMappingTokenDictionaryTest, UnequalTablesLoadButLeaveTheDictionaryUnloaded) {
  std::unique_ptr<SimpleMappingTokenDictionary> dict = MakeDictionary();
  const std::string body = PersistedBytes(*dict);
  ASSERT_EQ(body.size(), dict->GetSerializedSizeInBytes());
  SimpleMappingTokenDictionary loaded;
  ASSERT_EQ(*loaded.LoadFromMemoryChunk(ChunkOf(body), ""), body.size());
  EXPECT_EQ(PersistedBytes(loaded), body);
  EXPECT_EQ(loaded.GetCategory(), kCategory);

  // The valid metadata is reused below, so the failures come from the tables that follow it.
  const std::string meta = body.substr(0, 16);
  const std::string keys = PersistedBytes(FlatVector<32>({1, 2, 3}));
  const std::string values = PersistedBytes(FlatVector<64>({1, 2}));
  // Three keys against two values: the load succeeds, but it replaces the good content and leaves
  // the object unloaded, with the category and language of an empty dictionary and null iterators.
  ASSERT_TRUE(loaded.LoadFromMemoryChunk(ChunkOf(meta + keys + values), "").ok());
  EXPECT_EQ(loaded.GetCategory(), -2);
  EXPECT_EQ(loaded.GetLanguage(), 26);
  EXPECT_EQ(loaded.GetIterator(), nullptr);
  EXPECT_EQ(loaded.GetBFSIterator(), nullptr);
  std::vector<std::string> tokens;
  std::vector<int> languages;
  int position = 0;
  EXPECT_FALSE(loaded.GetTokenStringsFromEncodedString(0, "\x22", &position, &tokens, &languages));
  EXPECT_THAT(tokens, IsEmpty());

  // More entries than there are code points, declared in a few bytes.
  const std::string many = std::string("\x01\x00\x11\x00\x00\x00\x00\x00", 8);
  EXPECT_EQ(loaded.LoadFromMemoryChunk(ChunkOf(meta + many + many), "").status(),
            absl::InternalError("[SimpleMappingTokenDictionary] Failed to load token data table."));
  // The key table is whole and the value table absent, which yields the same message as tables
  // that are too long.
  EXPECT_EQ(loaded.LoadFromMemoryChunk(ChunkOf(meta + keys), "").status(),
            absl::InternalError("[SimpleMappingTokenDictionary] Failed to load token data table."));
  // Too short for the 16 bytes of metadata, so the error names that part instead.
  EXPECT_EQ(loaded.LoadFromMemoryChunk(ChunkOf(meta.substr(0, 4)), "").status(),
            absl::InternalError("[SimpleMappingTokenDictionary] Failed to load the meta data table."));
}

}  // namespace simple_mapping_token_dictionary_test
}  // namespace i18n_input::engine::hmm
