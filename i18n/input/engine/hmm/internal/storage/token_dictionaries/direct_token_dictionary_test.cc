/*
 * Checks the direct dictionary through its public methods and both iterators, mostly on one small
 * dictionary of three ranges. The cases cover range borders, the bits of the ids, lowering,
 * decoding from a byte position, epsilon edges in the breadth-first iterator, and loading from
 * persisted bytes. Ids of multi-character texts depend on how many were drawn before, so each test
 * builds its own dictionary.
 */
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/direct_token_dictionary.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

namespace i18n_input::engine::hmm {
namespace direct_token_dictionary_test {

using ::testing::ElementsAre;
using ::tolva_testing::ChunkOf;
using ::tolva_testing::PersistedBytes;
using Input = TokenDictionaryBFSIterator::TokenDictBFSIteratorInput;

constexpr int kCategory = 3;

// a-z, hiragana U+3041-U+3096, and à-ÿ (two UTF-8 bytes each).
std::unique_ptr<DirectTokenDictionary> MakeDictionary(bool case_sensitive = true) {
  DirectTokenDictionary::MetaData meta;
  meta.category = kCategory;
  meta.language = 11;
  meta.case_sensitive = case_sensitive ? 1 : 0;
  meta.token_string_reversed = 0;
  // The ranges are start plus length: 0xE0 + 32 ends just after 0xFF, and 0x3041 + 86 just after
  // 0x3096.
  return std::make_unique<DirectTokenDictionary>(
      meta, new FlatVector<32>({0x61, 0xE0, 0x3041}), new FlatVector<32>({26, 32, 86}));
}

// Leaves the category, language and input type at their defaults, so these edges act as sources
// that match the dictionary.
Input Edge(uint32_t from, int32_t to, absl::string_view text, int32_t edge_id, float weight) {
  Input input;
  input.from = from;
  input.to = to;
  input.text = text;
  input.edge_id = edge_id;
  input.weight = weight;
  return input;
}

TEST(DirectTokenDictionaryTest, RangesAdmitExactlyTheirCodePoints) {
  std::unique_ptr<DirectTokenDictionary> dict = MakeDictionary();
  // Values on both sides of the range borders. 0xFFFFFFFF lies far beyond the last start, so its
  // distance must exceed that range's length.
  const struct {
    uint32_t c;
    bool valid;
  } cases[] = {{0x60, false},   {0x61, true},    {0x7A, true},   {0x7B, false},
               {0xDF, false},   {0xFF, true},    {0x100, false}, {0x3041, true},
               {0x3096, true},  {0x3097, false}, {0, false},     {0xFFFFFFFF, false}};
  for (const auto& c : cases) EXPECT_EQ(dict->IsValidCodepoint(c.c), c.valid) << c.c;
  EXPECT_TRUE(dict->IsValidString(""));
  EXPECT_TRUE(dict->IsValidString("a\u3042\u00E9"));
  EXPECT_FALSE(dict->IsValidString("aB"));
  // 0xC3 opens a two-byte character that never ends, so the text is malformed rather than out of
  // range.
  EXPECT_FALSE(dict->IsValidString("a\xC3"));
}

TEST(DirectTokenDictionaryTest, PushesMakeCodePointAndPrivateUseIds) {
  std::unique_ptr<DirectTokenDictionary> dict = MakeDictionary();
  scoped_destroyable_ptr<TokenDictionaryIterator> it(dict->GetIterator());
  const uint64_t category = uint64_t{kCategory} << 29;
  TokenValue value;
  ASSERT_TRUE(it->PushSource(-1, 26, "\u3042"));
  // Refused although "a" is valid, because the iterator already holds a segment.
  EXPECT_FALSE(it->PushSource(-1, 26, "a"));
  ASSERT_TRUE(it->GetTokenValue(&value));
  EXPECT_EQ(value.token_id(), 0x3042 | uint64_t{1} << 23 | category);
  EXPECT_EQ(value.string(), "\u3042");
  EXPECT_EQ(value.language(), 11);
  ASSERT_TRUE(it->Pop());
  EXPECT_FALSE(it->Pop());
  ASSERT_TRUE(it->PushTarget(-1, 26, "\u3042"));
  ASSERT_TRUE(it->GetTokenValue(&value));
  // A target carries bit 24 where the source had bit 23, and the language given by the caller
  // instead of the dictionary's 11.
  EXPECT_EQ(value.token_id(), 0x3042 | uint64_t{1} << 24 | category);
  EXPECT_EQ(value.language(), 26);
  // Moving past the single value does not remove the segment, so the Pop below still succeeds.
  it->Next();
  EXPECT_FALSE(it->GetTokenValue(&value));
  ASSERT_TRUE(it->Pop());
  std::vector<uint64_t> private_values;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(it->PushSource(-1, 26, "abc"));
    ASSERT_TRUE(it->GetTokenValue(&value));
    // Clearing the low 21 bits removes the index and leaves the kind bit and the category.
    EXPECT_EQ(value.token_id() & ~uint64_t{0x1FFFFF}, uint64_t{1} << 23 | category);
    private_values.push_back(token_utils::GetIndex(value.token_id()));
    ASSERT_TRUE(it->Pop());
  }
  // The same text gets consecutive values, since the counter moves on with each lookup.
  EXPECT_THAT(private_values, ElementsAre(0xF0000, 0xF0001));
  // Four separate reasons for refusal: a character outside the ranges, an empty text, another
  // category and another language.
  EXPECT_FALSE(it->PushSource(-1, 26, "aB"));
  EXPECT_FALSE(it->PushSource(-1, 26, ""));
  EXPECT_FALSE(it->PushSource(kCategory + 1, 26, "a"));
  EXPECT_FALSE(it->PushSource(-1, 12, "a"));
  EXPECT_TRUE(it->Done());
}

TEST(DirectTokenDictionaryTest, CaseInsensitiveSourcesAreLowered) {
  std::unique_ptr<DirectTokenDictionary> dict = MakeDictionary(false);
  scoped_destroyable_ptr<TokenDictionaryIterator> it(dict->GetIterator());
  // "B" is in no range; it passes because it is lowered before the check.
  ASSERT_TRUE(it->PushSource(-1, 26, "B"));
  TokenValue value;
  ASSERT_TRUE(it->GetTokenValue(&value));
  EXPECT_EQ(token_utils::GetIndex(value.token_id()), uint32_t{'b'});
  EXPECT_EQ(value.string(), "b");
  ASSERT_TRUE(it->Pop());
  // A target is taken as given, in a range or not.
  ASSERT_TRUE(it->PushTarget(-1, 26, "B"));
  ASSERT_TRUE(it->GetTokenValue(&value));
  EXPECT_EQ(token_utils::GetIndex(value.token_id()), uint32_t{'B'});
}

TEST(DirectTokenDictionaryTest, EncodedStringsAreTheCharacters) {
  std::unique_ptr<DirectTokenDictionary> dict = MakeDictionary();
  std::vector<std::string> tokens;
  std::vector<int> languages;
  // Starts after the "x". Three characters of two bytes each then end at 1 + 6 = 7.
  int position = 1;
  const std::string encoded = "x\u00E0\u00E9\u00FF";
  ASSERT_TRUE(dict->GetTokenStringsFromEncodedString(0, encoded, &position, &tokens, &languages));
  EXPECT_THAT(tokens, ElementsAre("\u00E0", "\u00E9", "\u00FF"));
  EXPECT_EQ(position, 7);
  position = 0;
  tokens.clear();
  EXPECT_FALSE(dict->GetTokenStringsFromEncodedString(0, "aZb", &position, &tokens, &languages));
  // The position stays on the refused "Z", one byte in.
  EXPECT_EQ(position, 1);
  TokenValue value("", token_utils::WithCategory(0x7A | token_utils::kCompleteSyllableBit, 3));
  ASSERT_TRUE(dict->UpdateEncodedString(&value));
  EXPECT_EQ(value.string(), "z");
  // Without a kind bit the index is checked against the ranges, and 0x7B is one past "z".
  value.set_token_id(0x7B);
  EXPECT_FALSE(dict->UpdateEncodedString(&value));
  value.set_token_id(0x7B | token_utils::kCharacterTokenBit);
  // Emptied so that GetToken has to derive the text from the id.
  value.set_string("");
  std::string token;
  ASSERT_TRUE(dict->GetToken(value, &token));
  EXPECT_EQ(token, "{");
}

TEST(DirectTokenDictionaryTest, EpsilonEdgeYieldsTheEdgesEndingAtItsStart) {
  std::unique_ptr<DirectTokenDictionary> dict = MakeDictionary();
  scoped_destroyable_ptr<TokenDictionaryBFSIterator> it(
      dict->GetBFSIterator(DictionaryIteratorOptions::Defaults()));
  ASSERT_NE(it, nullptr);
  // Two usable edges end at vertex 2, and the epsilon edge 2-3 repeats them at vertex 3. The other
  // epsilon edge starts at 0 and is skipped.
  it->Add(Edge(0, 2, "ab", 1, -1));
  it->Add(Edge(1, 2, "c", 2, -2));
  it->Add(Edge(1, 2, "Q", 9, -9));  // not in a range
  it->Add(Edge(0, 3, "", 8, -0.5f));  // epsilon from the start: nothing before it
  it->Add(Edge(2, 3, "", 3, -4));
  it->PrepareEntries(3);
  std::vector<std::string> texts;
  for (; !it->Done(); it->Next()) {
    TokenValue value;
    uint64_t status;
    ASSERT_TRUE(it->GetTokenValue(&value));
    ASSERT_TRUE(it->GetStatusId(&status));
    texts.push_back(value.string());
    std::vector<lib::lattice::EdgeStub> path;
    ASSERT_TRUE(it->GetReversedLatticeEdgePath(status, &path));
    lib::lattice::Range range;
    ASSERT_TRUE(it->GetPathRange(status, &range));
    float weight;
    ASSERT_TRUE(it->GetPathWeight(status, &weight));
    // The weights of both edges add up: -4 - 1 = -5 for "ab" and -4 - 2 = -6 for "c".
    if (value.string() == "ab") {
      EXPECT_THAT(path, ElementsAre(lib::lattice::EdgeStub{3, 3}, lib::lattice::EdgeStub{2, 1}));
      EXPECT_EQ(range, lib::lattice::Range(0, 3));
      EXPECT_FLOAT_EQ(weight, -5);
    } else {
      EXPECT_THAT(path, ElementsAre(lib::lattice::EdgeStub{3, 3}, lib::lattice::EdgeStub{2, 2}));
      EXPECT_EQ(range, lib::lattice::Range(1, 3));
      EXPECT_FLOAT_EQ(weight, -6);
    }
  }
  EXPECT_THAT(texts, ElementsAre("ab", "c"));
  // An edge added at or before the prepared vertex rewinds the iteration.
  it->PrepareEntries(2);
  ASSERT_FALSE(it->Done());
  it->Add(Edge(2, 2, "a", 5, 0));
  EXPECT_TRUE(it->Done());
  // After the reset vertex 3 has nothing left to yield, even when it is prepared again.
  it->ResetFrom(2);
  it->PrepareEntries(3);
  EXPECT_TRUE(it->Done());
}

TEST(DirectTokenDictionaryTest, BodyRoundTripsAndRefusesUnusableRanges) {
  std::unique_ptr<DirectTokenDictionary> dict = MakeDictionary();
  const std::string body = PersistedBytes(*dict);
  ASSERT_EQ(body.size(), dict->GetSerializedSizeInBytes());
  DirectTokenDictionary loaded;
  EXPECT_EQ(loaded.GetIterator(), nullptr);
  ASSERT_EQ(*loaded.LoadFromMemoryChunk(ChunkOf(body), ""), body.size());
  EXPECT_EQ(PersistedBytes(loaded), body);
  EXPECT_TRUE(loaded.IsValidCodepoint(0x3096));
  EXPECT_FALSE(loaded.IsTokenStringReversed());

  const std::string meta = body.substr(0, 16);
  // Each bad body keeps valid metadata, apart from the one cut to 15 bytes, so the range tables
  // cause the other failures.
  const std::string empty = PersistedBytes(FlatVector<32>());
  const std::string one = PersistedBytes(FlatVector<32>({0x61}));
  const std::string two = PersistedBytes(FlatVector<32>({0x61, 0x70}));
  const std::string ranges_error =
      "[DirectTokenDictionary] Failed to load the valid codepoint ranges table.";
  const struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      {meta.substr(0, 15), "[DirectTokenDictionary] Failed to load the meta data table."},
      {meta + one, ranges_error},
      {meta + empty + empty, ranges_error},
      {meta + one + two, ranges_error},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(loaded.LoadFromMemoryChunk(ChunkOf(c.bytes), "").status(),
              absl::InternalError(c.message));
  }
  // The failed loads ran on the loaded dictionary, whose contents must have survived them.
  EXPECT_EQ(PersistedBytes(loaded), body);
}

}  // namespace direct_token_dictionary_test
}  // namespace i18n_input::engine::hmm
