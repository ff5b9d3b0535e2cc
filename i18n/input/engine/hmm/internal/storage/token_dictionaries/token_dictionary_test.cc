/*
 * Exercises a token dictionary end to end: encoding ids, finding tokens by source or target text,
 * decoding, and reloading a persisted body. The dictionaries are built in memory from pairs of
 * stored key and token id, and look-ups follow the iterator's order of push, Done, then read.
 * Expected encodings are literal bytes, so they fix the byte format and not merely a round trip.
 * The load tests cut a good body at offsets that depend on its layout of trie, two tables and
 * three words.
 */
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/storage_utils.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

namespace i18n_input::engine::hmm {
namespace token_dictionary_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::tolva_testing::BuildTokenTrie;
using ::tolva_testing::ChunkOf;
using ::tolva_testing::PersistedBytes;

constexpr int kCategory = 2;
constexpr int kLanguage = 14;

uint64_t Id(uint32_t index) { return token_utils::WithCategory(index, kCategory); }

// Keys are stored reversed: "cba" is the token abc.
std::unique_ptr<TokenDictionary> MakeDictionary(
    const std::vector<std::pair<std::string, uint64_t>>& tokens, bool case_sensitive = true) {
  tolva_testing::TokenTrie parts = BuildTokenTrie(tokens);
  return std::make_unique<TokenDictionary>(kCategory, case_sensitive, kLanguage,
                                           parts.trie.release(), parts.token_ids.release(),
                                           parts.token_node_ids.release());
}

// The pairs are not in index order, while the id table has to ascend (5, 7, 8, 100) for its
// lower-bound search. The truncation test relies on there being four keys.
std::unique_ptr<TokenDictionary> Standard() {
  return MakeDictionary({{"cba", Id(5)}, {"x", Id(100)}, {"%", Id(7)}, {"y", Id(8)}});
}

// The token value of one pushed source segment.
bool LookUp(const TokenDictionaryInterface& dict, int category, int language,
            const std::string& segment, TokenValue* value) {
  // False covers a null iterator, a refused push and a segment that is only a prefix of a key; in
  // these cases `value` is left unwritten.
  scoped_destroyable_ptr<TokenDictionaryIterator> it(dict.GetIterator());
  if (it == nullptr || !it->PushSource(category, language, segment) || it->Done()) return false;
  return it->GetTokenValue(value);
}

TEST(TokenDictionaryTest, EncodedStringIsTheVarintOfTheTokenCode) {
  std::unique_ptr<TokenDictionary> dict = MakeDictionary({{"cba", Id(5)}});
  // The code is twice the index, plus one for a character token, written seven bits at a time,
  // lowest first, with the top bit set while more bytes follow. Index 100 gives 200, so 0xC8 0x01;
  // character 0xE9 gives 2 * 233 + 1 = 467, so 0xD3 0x03.
  const struct {
    uint64_t id;
    std::string encoded;
  } cases[] = {
      {Id(5), "\x0A"},
      {Id(100), "\xC8\x01"},
      {token_utils::MakeCharacterTokenId(0xE9, kCategory), "\xD3\x03"},
      {Id(0x1FFFFF), "\xFE\xFF\xFF\x01"},
  };
  for (const auto& c : cases) {
    TokenValue value("stale", c.id);
    ASSERT_TRUE(dict->UpdateEncodedString(&value));
    EXPECT_EQ(value.string(), c.encoded);
  }
  // Without a key "%" no real token gets the empty encoded string.
  EXPECT_EQ(dict->empty_token_id(), 0u);
  TokenValue zero("stale", 0);
  ASSERT_TRUE(dict->UpdateEncodedString(&zero));
  // Built by length because the literal "\0" would convert to an empty string, which is the result
  // to be told apart from one zero byte.
  EXPECT_EQ(zero.string(), std::string(1, '\0'));
}

TEST(TokenDictionaryTest, SourceSegmentsFindTheirTokenWithItsEncodedString) {
  std::unique_ptr<TokenDictionary> dict = Standard();
  ASSERT_EQ(dict->GetCategory(), kCategory);
  scoped_destroyable_ptr<TokenDictionaryIterator> it(dict->GetIterator());
  // The push succeeds because "cb" begins the key "cba", yet Done() holds since no key ends there.
  // The next segment extends the same search to the whole key.
  ASSERT_TRUE(it->PushSource(-1, kUnknownLanguage, "cb"));
  EXPECT_TRUE(it->Done());
  ASSERT_TRUE(it->PushSource(-1, kUnknownLanguage, "a"));
  EXPECT_EQ(it->GetNumQuerySegments(), 2u);
  TokenValue value;
  ASSERT_FALSE(it->Done());
  ASSERT_TRUE(it->GetTokenValue(&value));
  EXPECT_EQ(value.token_id(), Id(5));
  EXPECT_EQ(value.language(), kLanguage);
  EXPECT_EQ(value.string(), "\x0A");
  std::string token;
  ASSERT_TRUE(dict->GetToken(value, &token));
  EXPECT_EQ(token, "cba");
  it->Next();
  EXPECT_TRUE(it->Done());
  EXPECT_FALSE(it->PushSource(-1, kUnknownLanguage, "q"));
  // The empty token "%" has the empty encoded string.
  EXPECT_EQ(dict->empty_token_id(), Id(7));
  ASSERT_TRUE(LookUp(*dict, -1, kUnknownLanguage, "%", &value));
  EXPECT_EQ(value.string(), "");
}

TEST(TokenDictionaryTest, CategoryAndLanguageMustMatchUnlessAny) {
  std::unique_ptr<TokenDictionary> dict = Standard();
  // Here -1 stands for any category and 26 for any language. The value -2, which an unloaded
  // dictionary reports as its category, is no wildcard, and 3 and 15 differ from the dictionary's
  // 2 and 14.
  const struct {
    int category;
    int language;
    bool found;
  } cases[] = {
      {kCategory, kLanguage, true}, {-1, kLanguage, true},          {3, kLanguage, false},
      {kCategory, 26, true},        {kCategory, kLanguage + 1, false}, {-2, 26, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.category << " " << c.language);
    TokenValue value;
    EXPECT_EQ(LookUp(*dict, c.category, c.language, "x", &value), c.found);
    scoped_destroyable_ptr<TokenDictionaryIterator> it(dict->GetIterator());
    EXPECT_EQ(it->PushTarget(c.category, c.language, "y"), c.found);
  }
}

TEST(TokenDictionaryTest, CaseInsensitiveDictionaryLowersOnlyAsciiLetters) {
  std::unique_ptr<TokenDictionary> dict =
      MakeDictionary({{"abc", Id(1)}, {"\xC3\x89t", Id(2)}}, /*case_sensitive=*/false);
  TokenValue value;
  ASSERT_TRUE(LookUp(*dict, -1, 26, "AbC", &value));
  EXPECT_EQ(value.token_id(), Id(1));
  // Bytes 0xC3 0x89 are a capital E with acute and 0xC3 0xA9 the small one. Lowering only the T
  // reaches the key; the small accented letter below is a different key and is not found.
  ASSERT_TRUE(LookUp(*dict, -1, 26, "\xC3\x89T", &value));
  EXPECT_EQ(value.token_id(), Id(2));
  EXPECT_FALSE(LookUp(*dict, -1, 26, "\xC3\xA9t", &value));
  EXPECT_FALSE(LookUp(*Standard(), -1, 26, "X", &value));
}

TEST(TokenDictionaryTest, TargetOfOneCharacterIsItsCharacterToken) {
  std::unique_ptr<TokenDictionary> dict = Standard();
  scoped_destroyable_ptr<TokenDictionaryIterator> it(dict->GetIterator());
  // The literal is split so that the "e" is not read as another hex digit of the escape. The three
  // refused texts are two characters, none, and a lead byte without its continuation; the iterator
  // stays usable after them.
  EXPECT_FALSE(it->PushTarget(-1, 26, "\xC3\xA9" "e"));
  EXPECT_FALSE(it->PushTarget(-1, 26, ""));
  EXPECT_FALSE(it->PushTarget(-1, 26, "\xC3"));
  ASSERT_TRUE(it->PushTarget(-1, 26, "\xC3\xA9"));
  EXPECT_FALSE(it->PushSource(-1, 26, "x"));
  EXPECT_FALSE(it->PushTarget(-1, 26, "x"));
  EXPECT_EQ(it->GetNumQuerySegments(), 1u);
  TokenValue value;
  ASSERT_TRUE(it->GetTokenValue(&value));
  EXPECT_TRUE(token_utils::IsCharacterToken(value.token_id()));
  EXPECT_EQ(token_utils::GetIndex(value.token_id()), 0xE9u);
  // The category is the dictionary's own although -1 was pushed, whereas the language is the
  // pushed 26 and not the dictionary's 14.
  EXPECT_EQ(token_utils::GetCategory(value.token_id()), kCategory);
  EXPECT_EQ(value.language(), 26);
  EXPECT_EQ(value.string(), "\xD3\x03");
  std::string token;
  // This character is not among the keys, so its text has to come from the code point in the id,
  // not from the trie.
  ASSERT_TRUE(dict->GetToken(value, &token));
  EXPECT_EQ(token, "\xC3\xA9");
  it->Next();
  EXPECT_TRUE(it->Done());
  // Pop must also end the target state, or the source push below would be refused as it was above.
  ASSERT_TRUE(it->Pop());
  EXPECT_EQ(it->GetNumQuerySegments(), 0u);
  // A target needs an iterator holding no source segment.
  ASSERT_TRUE(it->PushSource(-1, 26, "x"));
  EXPECT_FALSE(it->PushTarget(-1, 26, "y"));
}

TEST(TokenDictionaryTest, DecodesEncodedStringsUpToTheFirstUnknownCode) {
  std::unique_ptr<TokenDictionary> dict = Standard();
  std::vector<std::string> tokens;
  std::vector<int> languages;
  int position = 0;
  EXPECT_TRUE(dict->GetTokenStringsFromEncodedString(0, "", &position, &tokens, &languages));
  EXPECT_THAT(tokens, IsEmpty());
  // Index 5, then index 6 (no token), then index 100.
  const std::string encoded = "\x0A\x0C\xC8\x01";
  // Code 10 reads as index 5; the next code, 12, names no token. The position therefore stays at
  // 1, where that code starts, and the token already decoded is kept.
  EXPECT_FALSE(dict->GetTokenStringsFromEncodedString(0, encoded, &position, &tokens, &languages));
  EXPECT_THAT(tokens, ElementsAre("cba"));
  EXPECT_THAT(languages, ElementsAre(kLanguage));
  EXPECT_EQ(position, 1);
  // Steps over the one-byte code 0x0C so that decoding resumes at 0xC8. The appended character
  // code decodes although no key holds that character.
  position = 2;
  tokens.clear();
  EXPECT_TRUE(dict->GetTokenStringsFromEncodedString(0, encoded + "\xD3\x03", &position, &tokens,
                                                     &languages));
  EXPECT_THAT(tokens, ElementsAre("x", "\xC3\xA9"));
  // A varint cut short stops there.
  position = 0;
  EXPECT_FALSE(dict->GetTokenStringsFromEncodedString(0, "\x0A\xC8", &position, &tokens,
                                                      &languages));
  EXPECT_EQ(position, 1);
}

TEST(TokenDictionaryTest, PersistedBodyReloadsThroughTheRegistryName) {
  std::unique_ptr<TokenDictionary> dict = Standard();
  const std::string body = PersistedBytes(*dict);
  ASSERT_EQ(body.size(), dict->GetSerializedSizeInBytes());
  TokenDictionary loaded;
  // The extra bytes check that the load reports the end of its own body and does not count what
  // follows.
  absl::StatusOr<uint64_t> consumed = loaded.LoadFromMemoryChunk(ChunkOf(body + "tail"), "");
  ASSERT_TRUE(consumed.ok()) << consumed.status();
  EXPECT_EQ(*consumed, body.size());
  EXPECT_EQ(PersistedBytes(loaded), body);
  EXPECT_EQ(loaded.empty_token_id(), Id(7));

  // The class name in the header resolves through the alias.
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  ASSERT_TRUE(storage_utils::PersistModelWithNameHeader8BytesAligned(*dict, &persister));
  size_t read = 0;
  std::unique_ptr<DataModelInterface> model(
      storage_utils::CreateModelWithNameHeader(image, "", &read));
  auto* by_name = dynamic_cast<TokenDictionary*>(model.get());
  ASSERT_NE(by_name, nullptr);
  TokenValue value;
  ASSERT_TRUE(LookUp(*by_name, -1, 26, "x", &value));
  EXPECT_EQ(value.token_id(), Id(100));
}

TEST(TokenDictionaryTest, ABadBodyFailsAtItsItemAndKeepsTheDictionary) {
  std::unique_ptr<TokenDictionary> dict = Standard();
  const std::string body = PersistedBytes(*dict);
  // The trie, then the id table and the node-id table (16 bytes each here),
  // then three words.
  const size_t words = body.size() - 12;
  // One entry for each key of Standard(); only the size is used, to work back to where the node-id
  // table starts.
  const size_t node_table = PersistedBytes(FlatVector<32>({0, 1, 2, 3})).size();
  // Each length stops before the named item is complete: words + 7 leaves the category whole but
  // only three of the language's four bytes, and words + 11 leaves three bytes of the last word.
  const struct {
    size_t length;
    std::string message;
  } cases[] = {
      {10, "[TokenDictionary] Failed to load the underlying trie."},
      {words - node_table - 1, "[TokenDictionary] Failed to load the token IDs table."},
      {words - 1, "[TokenDictionary] Failed to load the token node IDs table."},
      {words, "[TokenDictionary] Failed to read in the category."},
      {words + 7, "[TokenDictionary] Failed to read in the language id."},
      {words + 11, "[TokenDictionary] Failed to read in the case_sensitive."},
  };
  for (const auto& c : cases) {
    // The same dictionary receives the bad bodies in turn, so a load that changed it partway would
    // show in the byte comparison at the end.
    absl::StatusOr<uint64_t> consumed =
        dict->LoadFromMemoryChunk(ChunkOf(body.substr(0, c.length)), "");
    EXPECT_EQ(consumed.status(), absl::InternalError(c.message));
  }
  // One token id more than the trie has keys.
  tolva_testing::TokenTrie parts = BuildTokenTrie({{"cba", 5}});
  // Rounds up to a multiple of 8, where the first table has to start: a trie of 41 bytes would
  // give 48, and so seven zero bytes of padding.
  const size_t trie_size = (parts.trie->GetSerializedSizeInBytes() + 7) / 8 * 8;
  FlatVector<64> ids(std::vector<uint64_t>{1, 2});
  FlatVector<32> nodes(std::vector<uint32_t>{0, 0});
  std::string unmatched = PersistedBytes(*parts.trie) +
                          std::string(trie_size - parts.trie->GetSerializedSizeInBytes(), '\0') +
                          PersistedBytes(ids) + PersistedBytes(nodes) + std::string(12, '\0');
  EXPECT_EQ(dict->LoadFromMemoryChunk(ChunkOf(unmatched), "").status(),
            absl::InternalError("[TokenDictionary] Unmatched trie and tables."));
  EXPECT_EQ(PersistedBytes(*dict), body);
  TokenValue value;
  EXPECT_TRUE(LookUp(*dict, -1, 26, "cba", &value));
}

TEST(TokenDictionaryTest, PartsOfDifferentSizesLeaveItUnloaded) {
  tolva_testing::TokenTrie parts = BuildTokenTrie({{"a", 1}, {"b", 2}});
  // Two keys stand against one entry in either table. A constructor has no status to return, so
  // the mismatch shows only through the unloaded answers checked below.
  TokenDictionary dict(0, true, 0, parts.trie.release(), new FlatVector<64>({1}),
                       new FlatVector<32>({0}));
  EXPECT_EQ(dict.GetCategory(), -2);
  EXPECT_EQ(dict.GetLanguage(), 26);
  EXPECT_EQ(dict.GetIterator(), nullptr);
  EXPECT_EQ(dict.GetBFSIterator(), nullptr);
  EXPECT_EQ(dict.GetSerializedSizeInBytes(), 0u);
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_FALSE(dict.Persist(&persister));
  std::string token;
  // Even a character token, whose text needs no trie, is refused while the dictionary is unloaded.
  EXPECT_FALSE(dict.GetToken(TokenValue("", token_utils::MakeCharacterTokenId('a', 0)), &token));
}

}  // namespace token_dictionary_test
}  // namespace i18n_input::engine::hmm
