/*
 * Checks how the Korean dictionary turns syllables into jamo, looks texts up, encodes tokens and
 * persists itself. MakeDictionary builds a small trie whose stored keys run forwards or backwards,
 * and the look-up test runs on both kinds, so results must come out in reading order either way.
 * The other tests split encoded strings, walk lattice edges breadth first, and load whole and cut
 * bodies.
 */
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/korean_token_dictionary.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

namespace i18n_input::engine::hmm {
namespace korean_token_dictionary_test {

using ::testing::ElementsAre;
using ::tolva_testing::BuildTokenTrie;
using ::tolva_testing::ChunkOf;
using ::tolva_testing::PersistedBytes;

constexpr int kCategory = 1;
constexpr int kKorean = 9;
// Spelled as two compatibility jamo, three UTF-8 bytes apiece, because that is how the trie stores
// a token made of syllables.
const std::string kGa = "\u3131\u314F";  // the jamo of U+AC00

uint64_t Id(uint32_t index) { return token_utils::WithCategory(index, kCategory); }

// Builds the dictionary from four keys. With `reversed` the caller must store the keys backwards
// itself, so "ab" goes in as "ba"; "%" reads the same both ways. The mixed key keeps its syllable
// whole, since a text with a letter in it is not decomposed.
std::unique_ptr<KoreanTokenDictionary> MakeDictionary(bool reversed) {
  auto key = [&](const std::string& s) {
    return reversed ? string_utils::ReverseUTF8String(s) : s;
  };
  tolva_testing::TokenTrie parts = BuildTokenTrie(
      {{key(kGa), Id(3)}, {key("\uAC00a"), Id(4)}, {"%", Id(9)}, {key("ab"), Id(12)}});
  // The constructor takes ownership of raw pointers, hence the three release() calls; keeping the
  // parts here too would free them twice.
  return std::make_unique<KoreanTokenDictionary>(kCategory, kKorean, reversed,
                                                 parts.trie.release(), parts.token_ids.release(),
                                                 parts.token_node_ids.release());
}

// The expected jamo follow from the syllable's offset from U+AC00, with 588 syllables to an
// initial and 28 to a vowel. U+B2ED is offset 1773 = 3 * 588 + 0 * 28 + 9: initial 3, vowel 0 and
// final 9, a cluster written as two letters.
TEST(KoreanTokenDictionaryTest, SyllablesDecomposeIntoCompatibilityJamo) {
  const struct {
    std::string text;
    std::string jamo;
  } cases[] = {
      {"\uAC00", "\u3131\u314F"},
      {"\uAC01", "\u3131\u314F\u3131"},
      {"\uACFC", "\u3131\u3157\u314F"},
      {"\uD7A3", "\u314E\u3163\u314E"},
      {"\uB2ED", "\u3137\u314F\u3139\u3131"},  // a final cluster
      {"", ""},
  };
  for (const auto& c : cases) {
    // The old content shows that the result is replaced, not appended to, even for the empty text.
    std::string jamo = "stale";
    ASSERT_TRUE(KoreanTokenDictionary::GetJamoFromHangul(c.text, &jamo)) << c.text;
    EXPECT_EQ(jamo, c.jamo);
  }
  // Refused are a mixed text, a bare jamo, the code points next to both ends of the syllable
  // range, and the first two bytes of a three-byte character.
  for (const std::string text : {"\uAC00a", "\u3131", "\uABFF", "\uD7A4", "\xEA\xB0"}) {
    std::string jamo;
    EXPECT_FALSE(KoreanTokenDictionary::GetJamoFromHangul(text, &jamo)) << text;
  }
}

TEST(KoreanTokenDictionaryTest, SegmentsOfSyllablesAreLookedUpAsJamoOthersAsTyped) {
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    std::unique_ptr<KoreanTokenDictionary> dict = MakeDictionary(reversed);
    const struct {
      std::string segment;
      uint64_t id;
      std::string encoded;
    } cases[] = {
        {"\uAC00", Id(3), " " + kGa},
        {kGa, Id(3), " " + kGa},
        {"\uAC00a", Id(4), " \uAC00a"},  // mixed: pushed unchanged
        {"%", Id(9), ""},
    };
    for (const auto& c : cases) {
      scoped_destroyable_ptr<TokenDictionaryIterator> it(dict->GetIterator());
      // The dictionary reverses only what it decomposes.
      std::string jamo;
      const bool syllables = KoreanTokenDictionary::GetJamoFromHangul(c.segment, &jamo);
      ASSERT_TRUE(it->PushSource(-1, 26, reversed && !syllables
                                             ? string_utils::ReverseUTF8String(c.segment)
                                             : c.segment));
      TokenValue value;
      ASSERT_TRUE(it->GetTokenValue(&value)) << c.segment;
      EXPECT_EQ(value.token_id(), c.id);
      EXPECT_EQ(value.language(), kKorean);
      // Both dictionaries must give the same string, so the encoding cannot depend on the stored
      // key order.
      EXPECT_EQ(value.string(), c.encoded);
      // The dictionary writes the same string for the id.
      TokenValue again("", c.id);
      ASSERT_TRUE(dict->UpdateEncodedString(&again));
      EXPECT_EQ(again.string(), c.encoded);
    }
    std::string token;
    // The reversed dictionary stores "ba" for this id, yet the token comes back in reading order.
    ASSERT_TRUE(dict->GetToken(TokenValue("", Id(12)), &token));
    EXPECT_EQ(token, "ab");
  }
}

TEST(KoreanTokenDictionaryTest, EncodedStringsAreSpaceLedJamoOrTheCharacter) {
  std::unique_ptr<KoreanTokenDictionary> dict = MakeDictionary(false);
  // A character token needs no trie entry: its id carries the code point, and its string has no
  // leading space.
  TokenValue character("", token_utils::MakeCharacterTokenId(0xAC00, kCategory));
  ASSERT_TRUE(dict->UpdateEncodedString(&character));
  EXPECT_EQ(character.string(), "\uAC00");
  // No key has this id. The failed update must leave the caller's string as it was.
  TokenValue unknown("keep", Id(77));
  EXPECT_FALSE(dict->UpdateEncodedString(&unknown));
  EXPECT_EQ(unknown.string(), "keep");
  std::vector<std::string> tokens = {"replaced"};
  std::vector<int> languages;
  // The start position is ignored: the split covers the whole string, and the position ends at its
  // size, 12 bytes here. The doubled and the trailing space give no empty tokens.
  int position = 3;
  const std::string encoded = " " + kGa + "  ab ";
  ASSERT_TRUE(dict->GetTokenStringsFromEncodedString(0, encoded, &position, &tokens, &languages));
  EXPECT_THAT(tokens, ElementsAre(kGa, "ab"));
  EXPECT_THAT(languages, ElementsAre(kKorean, kKorean));
  EXPECT_EQ(position, static_cast<int>(encoded.size()));
}

TEST(KoreanTokenDictionaryTest, BreadthFirstGivesTargetsThenTrieTokens) {
  std::unique_ptr<KoreanTokenDictionary> dict = MakeDictionary(false);
  EXPECT_EQ(dict->GetBFSIterator(DictionaryIteratorOptions::Defaults()), nullptr);
  scoped_destroyable_ptr<TokenDictionaryBFSIterator> it(dict->GetBFSIterator());
  ASSERT_NE(it, nullptr);
  TokenDictionaryBFSIterator::TokenDictBFSIteratorInput syllable;
  syllable.from = 0;
  syllable.to = 1;
  syllable.weight = -1.5f;
  syllable.text = "\uAC00";
  syllable.input_units = 1;
  syllable.edge_id = 4;
  // Copies the syllable's range and weight, so the edges differ just in what is set below.
  TokenDictionaryBFSIterator::TokenDictBFSIteratorInput target = syllable;
  target.text = "x";
  target.edge_id = 6;
  target.input_type = TokenDictionaryBFSIterator::kTargetInput;
  TokenDictionaryBFSIterator::TokenDictBFSIteratorInput wrong = target;
  wrong.category = kCategory + 1;
  TokenDictionaryBFSIterator::TokenDictBFSIteratorInput long_target = target;
  long_target.text = "xy";
  // The syllable goes in first but comes out last, because targets are listed before trie tokens.
  // The edge of the other category leaves no entry, which makes three entries from four edges.
  for (const auto& input : {syllable, target, wrong, long_target}) it->Add(input);
  it->PrepareEntries(1);

  std::vector<uint64_t> ids;
  std::vector<uint64_t> statuses;
  // Must exist before the loop, since the error for the two-character target is logged while the
  // entries are walked.
  LogCapture log;
  for (; !it->Done(); it->Next()) {
    TokenValue value;
    uint64_t status;
    ASSERT_TRUE(it->GetStatusId(&status));
    statuses.push_back(status);
    // The two-character target still takes an entry with a status id, but has no token value; it
    // is recorded as 0 to keep both vectors in step.
    ids.push_back(it->GetTokenValue(&value) ? value.token_id() : 0);
  }
  EXPECT_THAT(ids, ElementsAre(token_utils::MakeCharacterTokenId('x', kCategory), 0, Id(3)));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Only support target token of 1 character"));
  ASSERT_EQ(statuses.size(), 3u);
  EXPECT_EQ(statuses[0], 1 | uint64_t{1} << 32);
  std::vector<lib::lattice::EdgeStub> path;
  ASSERT_TRUE(it->GetReversedLatticeEdgePath(statuses[0], &path));
  EXPECT_THAT(path, ElementsAre(lib::lattice::EdgeStub{1, 6}));
  // Emptied so that the next check sees the second path alone.
  path.clear();
  ASSERT_TRUE(it->GetReversedLatticeEdgePath(statuses[2], &path));
  EXPECT_THAT(path, ElementsAre(lib::lattice::EdgeStub{1, 4}));
  float weight;
  ASSERT_TRUE(it->GetPathWeight(statuses[2], &weight));
  EXPECT_FLOAT_EQ(weight, -1.5f);
  lib::lattice::Range range;
  // The range resolves even for the entry that gave no token value.
  ASSERT_TRUE(it->GetPathRange(statuses[1], &range));
  EXPECT_EQ(range, lib::lattice::Range(0, 1));

  // All edges end at vertex 1, so resetting from there removes them, and status ids handed out
  // earlier stop resolving.
  it->ResetFrom(1);
  it->PrepareEntries(1);
  EXPECT_TRUE(it->Done());
  EXPECT_FALSE(it->GetReversedLatticeEdgePath(statuses[0], &path));
}

TEST(KoreanTokenDictionaryTest, BodyKeepsTheFlagsWordAndNamesItsFailures) {
  std::unique_ptr<KoreanTokenDictionary> dict = MakeDictionary(true);
  const std::string body = PersistedBytes(*dict);
  ASSERT_EQ(body.size(), dict->GetSerializedSizeInBytes());
  KoreanTokenDictionary loaded;
  ASSERT_EQ(*loaded.LoadFromMemoryChunk(ChunkOf(body), ""), body.size());
  EXPECT_TRUE(loaded.reversed());
  EXPECT_EQ(loaded.GetLanguage(), kKorean);
  EXPECT_EQ(PersistedBytes(loaded), body);
  // One missing byte is enough to fail on the flags word, which closes the body; three bytes do
  // not even hold the trie.
  EXPECT_EQ(loaded.LoadFromMemoryChunk(ChunkOf(body.substr(0, body.size() - 1)), "").status(),
            absl::InternalError("[KoreanTokenDictionary] Failed to read in the flags."));
  EXPECT_EQ(loaded.LoadFromMemoryChunk(ChunkOf(body.substr(0, 3)), "").status(),
            absl::InternalError("[KoreanTokenDictionary] Failed to load the underlying trie."));
  // The two failed loads left the earlier content in place.
  EXPECT_TRUE(loaded.reversed());
  EXPECT_EQ(KoreanTokenDictionary().GetCategory(), -2);
}

}  // namespace korean_token_dictionary_test
}  // namespace i18n_input::engine::hmm
