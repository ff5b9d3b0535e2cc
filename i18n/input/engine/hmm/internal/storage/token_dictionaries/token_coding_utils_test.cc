/*
 * Checks single-token look-up, the coding helpers, the conversion of iterator options and the
 * category query against small dictionaries built in memory or written to a scratch directory. Two
 * fixtures cover the two iterator kinds: a trie dictionary with reversed strings for depth-first
 * look-up, and a letter-range dictionary with unreversed strings for breadth-first. Many tests run
 * several look-ups on one iterator, so the order of their steps matters: a later look-up also
 * proves that the earlier one left nothing behind.
 */
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_coding_utils.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/direct_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/static_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_category.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dict_utils.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/input_method_dictionaries/token_dictionary_images.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

namespace i18n_input::engine::hmm {
namespace token_coding_utils_test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Both fixtures share this category and language, so the expected ids and languages hold for
// either.
constexpr int kCategory = 1;
constexpr int kLanguage = 5;

// Token ids carry their category, so a bare index would not equal the id a look-up returns.
uint64_t Id(uint32_t index) { return token_utils::WithCategory(index, kCategory); }

// Keys are stored reversed: "cba" is the token "abc".
std::unique_ptr<TokenDictionary> Standard() {
  // By the same rule "yx" is the token "xy". "x" is also the token "x", which lets tests tell a
  // fresh look-up from one that continues another.
  tolva_testing::TokenTrie parts =
      tolva_testing::BuildTokenTrie({{"cba", Id(5)}, {"x", Id(6)}, {"yx", Id(7)}});
  // release() gives up the ownership held by `parts`, which is about to go out of scope.
  return std::make_unique<TokenDictionary>(kCategory, true, kLanguage, parts.trie.release(),
                                           parts.token_ids.release(),
                                           parts.token_node_ids.release());
}

// Lower-case ASCII letters, each its own token; strings kept in order.
std::unique_ptr<DirectTokenDictionary> Letters() {
  DirectTokenDictionary::MetaData meta;
  meta.category = kCategory;
  meta.language = kLanguage;
  // Strings are stored in reading direction, so look-ups in this dictionary pass false for
  // `reverse`.
  meta.token_string_reversed = 0;
  // One range that starts at 0x61, 'a', and covers 26 characters, so it ends at 0x7A, 'z'.
  return std::make_unique<DirectTokenDictionary>(meta, new FlatVector<32>({0x61}),
                                                 new FlatVector<32>({26}));
}

// Gives the encoded string the dictionary assigns to a token id, from which tests build keys. A
// failed expectation is recorded, but the string is still returned.
std::string Encoded(const TokenDictionaryInterface& dict, uint64_t id) {
  TokenValue value("", id, kLanguage);
  EXPECT_TRUE(dict.UpdateEncodedString(&value));
  return value.string();
}

// Keeps the order of the list, so the callers check the ordering along with the ids.
std::vector<uint64_t> Ids(const std::vector<TokenValue>& values) {
  std::vector<uint64_t> ids;
  for (const TokenValue& value : values) ids.push_back(value.token_id());
  return ids;
}

TEST(TokenDictUtilsTest, DepthFirstLookUpReversesFindsAndLeavesTheIteratorReady) {
  std::unique_ptr<TokenDictionary> dict = Standard();
  // Declared after the dictionary, so it is destroyed before it.
  scoped_destroyable_ptr<TokenDictionaryIterator> it(dict->GetIterator());
  TokenValue value;
  // Reversal turns "abc" into the stored key "cba", whose id has index 5.
  ASSERT_TRUE(token_dict_utils::GetTokenValue(it.get(), "abc", true, 26, true, &value));
  EXPECT_EQ(value.token_id(), Id(5));
  // The look-up asked for language 26, yet the value carries the dictionary's own language, 5.
  EXPECT_EQ(value.language(), kLanguage);
  // Unreversed, the same text is no key.
  LogCapture log;
  EXPECT_FALSE(token_dict_utils::GetTokenValue(it.get(), "abc", false, 26, true, &value));
  // The typed text stays out of the warning.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("Failed to look up a token, language: 26, is_source: 1"));
  // The missed look-up reset the iterator, and nothing is left pushed after
  // a found one.
  ASSERT_TRUE(token_dict_utils::GetTokenValue(it.get(), "xy", true, kLanguage, true, nullptr));
  // If the characters of "xy" were still pushed, "x" would extend them and not be found as a token
  // by itself. The null output above is allowed: the call then only reports whether the token
  // exists.
  ASSERT_TRUE(token_dict_utils::GetTokenValue(it.get(), "x", true, kLanguage, true, &value));
  EXPECT_EQ(value.token_id(), Id(6));
  // The count is unsigned, hence 0u.
  EXPECT_EQ(it->GetNumQuerySegments(), 0u);
  // Another language is no match; a target of one character is its
  // character token.
  EXPECT_FALSE(token_dict_utils::GetTokenValue(it.get(), "x", true, 9, true, &value));
  // "q" is none of the three stored keys, so the id can only come from the character itself.
  ASSERT_TRUE(token_dict_utils::GetTokenValue(it.get(), "q", true, 26, false, &value));
  EXPECT_EQ(value.token_id(), token_utils::MakeCharacterTokenId('q', kCategory));
  // The cast selects the depth-first overload; a bare nullptr would fit the breadth-first one
  // equally well.
  EXPECT_FALSE(token_dict_utils::GetTokenValue(static_cast<TokenDictionaryIterator*>(nullptr),
                                               "x", true, 26, true, &value));
}

TEST(TokenDictUtilsTest, OverloadsWithoutReversalFollowTheFlag) {
  std::unique_ptr<TokenDictionary> dict = Standard();
  scoped_destroyable_ptr<TokenDictionaryIterator> it(dict->GetIterator());
  // Restores the flag when the test ends, so that the change below does not reach other tests.
  absl::FlagSaver saver;
  EXPECT_TRUE(absl::GetFlag(FLAGS_uses_reverse_token_dict));
  // With the flag set, "abc" is reversed to the stored key "cba".
  EXPECT_TRUE(token_dict_utils::GetTokenValue(it.get(), "abc", 26, true, nullptr));
  absl::SetFlag(&FLAGS_uses_reverse_token_dict, false);
  // With the flag cleared the text is sought as given: "abc" is no key, while "cba" is.
  EXPECT_FALSE(token_dict_utils::GetTokenValue(it.get(), "abc", 26, true, nullptr));
  EXPECT_TRUE(token_dict_utils::GetTokenValue(it.get(), "cba", 26, true, nullptr));
}

TEST(TokenDictUtilsTest, BreadthFirstLookUpAddsOneEdgePerCharacter) {
  std::unique_ptr<DirectTokenDictionary> dict = Letters();
  scoped_destroyable_ptr<TokenDictionaryBFSIterator> it(dict->GetBFSIterator());
  // The test stops here if the dictionary offers no breadth-first iterator, before the pointer is
  // used.
  ASSERT_NE(it, nullptr);
  TokenValue value;
  ASSERT_TRUE(token_dict_utils::GetTokenValue(it.get(), "k", false, kLanguage, true, &value));
  // In this dictionary the index of a token is its character code, 107 for 'k'.
  EXPECT_EQ(token_utils::GetIndex(value.token_id()), static_cast<uint32_t>('k'));
  EXPECT_EQ(value.string(), "k");
  LogCapture log;
  // 'K' is 0x4B, below the start of the range at 0x61.
  EXPECT_FALSE(token_dict_utils::GetTokenValue(it.get(), "K", false, kLanguage, true, &value));
  // One matcher in ElementsAre also demands that exactly one warning was logged.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning), ElementsAre(Not(HasSubstr("K,"))));
  // Reset by the miss: the next look-up starts from nothing.
  ASSERT_TRUE(token_dict_utils::GetTokenValue(it.get(), "m", false, 26, true, &value));
  EXPECT_EQ(value.string(), "m");
  // As with the depth-first iterator, language 26 finds a token of language 5 and language 9 does
  // not.
  EXPECT_FALSE(token_dict_utils::GetTokenValue(it.get(), "m", false, 9, true, &value));
}

TEST(TokenCodingUtilsTest, EncodingJoinsTheValuesInReadingOrderUnlessAskedNotTo) {
  // Listed last token first, as the look-ups produce them. The strings differ, so each order gives
  // a different key.
  const std::vector<TokenValue> values = {TokenValue("3", 3), TokenValue("22", 2),
                                          TokenValue("1", 1)};
  // The old content shows that the key is replaced, not appended to.
  std::string key = "stale";
  token_coding_utils::EncodeReversedTokenValuesToKeyString(values, false, &key);
  // Read from the back: "1", then "22", then "3".
  EXPECT_EQ(key, "1223");
  token_coding_utils::EncodeReversedTokenValuesToKeyString(values, true, &key);
  EXPECT_EQ(key, "3221");
  // An empty list still clears the key, which holds "3221" from the call before.
  token_coding_utils::EncodeReversedTokenValuesToKeyString({}, true, &key);
  EXPECT_EQ(key, "");
}

TEST(TokenCodingUtilsTest, DecodingGivesTokensInReadingDirectionAndOrder) {
  std::unique_ptr<TokenDictionary> dict = Standard();
  // Two codes back to back with nothing between them; the dictionary has to find where the first
  // one ends.
  const std::string key = Encoded(*dict, Id(5)) + Encoded(*dict, Id(7));
  // Both lists start with an element that must be gone after decoding.
  std::vector<std::string> tokens = {"stale"};
  std::vector<int> languages = {0};
  ASSERT_TRUE(token_coding_utils::DecodeTokensFromKeyString(dict.get(), key, false, &tokens,
                                                            &languages));
  EXPECT_THAT(tokens, ElementsAre("abc", "xy"));
  EXPECT_THAT(languages, ElementsAre(kLanguage, kLanguage));
  ASSERT_TRUE(token_coding_utils::DecodeTokensFromKeyString(dict.get(), key, true, &tokens,
                                                            &languages));
  // Only the order of the tokens changes; the second token still reads "xy" and not "yx".
  EXPECT_THAT(tokens, ElementsAre("xy", "abc"));
  // A code no token has, and missing arguments.
  EXPECT_FALSE(token_coding_utils::DecodeTokensFromKeyString(dict.get(), key + "\x7E", false,
                                                             &tokens, &languages));
  EXPECT_FALSE(
      token_coding_utils::DecodeTokensFromKeyString(nullptr, key, false, &tokens, &languages));
  EXPECT_FALSE(
      token_coding_utils::DecodeTokensFromKeyString(dict.get(), key, false, nullptr, &languages));
  // A dictionary of unreversed strings gives them as stored.
  std::unique_ptr<DirectTokenDictionary> letters = Letters();
  // The encoded string of a letter here is the letter itself, so the key can be written out by
  // hand.
  ASSERT_TRUE(token_coding_utils::DecodeTokensFromKeyString(letters.get(), "ab", false, &tokens,
                                                            &languages));
  EXPECT_THAT(tokens, ElementsAre("a", "b"));
}

TEST(TokenCodingUtilsTest, SourceTokensGiveTheirValuesLastTokenFirst) {
  std::unique_ptr<TokenDictionary> dict = Standard();
  const std::vector<std::string> tokens = {"abc", "x"};
  // Two different requested languages, both of which match the dictionary.
  const std::vector<int> languages = {26, kLanguage};
  std::vector<TokenValue> values;
  ASSERT_TRUE(token_coding_utils::GetReversedTokenValuesFromSourceTokens(dict.get(), true, tokens,
                                                                         languages, &values));
  // "x", the last token, comes first with index 6, then "abc" with index 5.
  EXPECT_THAT(Ids(values), ElementsAre(Id(6), Id(5)));
  // The values round-trip through a key string.
  std::string key;
  // Passing false walks the reversed list from its end, which restores the reading order of the
  // tokens.
  token_coding_utils::EncodeReversedTokenValuesToKeyString(values, false, &key);
  std::vector<std::string> decoded;
  std::vector<int> decoded_languages;
  ASSERT_TRUE(token_coding_utils::DecodeTokensFromKeyString(dict.get(), key, false, &decoded,
                                                            &decoded_languages));
  EXPECT_EQ(decoded, tokens);

  // The first token is missing: the second's value is filled by then.
  values.clear();
  // "x" is looked up first and fills element 0; then "zz" fails. The clear above makes sure that
  // element 0 was written by this call.
  EXPECT_FALSE(token_coding_utils::GetReversedTokenValuesFromSourceTokens(
      dict.get(), true, std::vector<std::string>{"zz", "x"}, languages, &values));
  // The list was sized for both tokens before the first look-up, so its length is 2 despite the
  // failure.
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].token_id(), Id(6));
  // One language per token, or nothing is looked up.
  EXPECT_FALSE(token_coding_utils::GetReversedTokenValuesFromSourceTokens(
      dict.get(), true, tokens, std::vector<int>{26}, &values));
  // A null output list is refused here, though the single-token look-up accepts a null value.
  EXPECT_FALSE(token_coding_utils::GetReversedTokenValuesFromSourceTokens(
      dict.get(), true, tokens, languages, nullptr));
}

TEST(TokenCodingUtilsTest, TargetTextGivesOneValuePerCharacterLastFirst) {
  std::unique_ptr<TokenDictionary> dict = Standard();
  std::vector<TokenValue> values;
  // The text has four bytes but three characters: C3 A9 is the UTF-8 form of U+00E9. Splitting by
  // bytes would give four values.
  ASSERT_TRUE(
      token_coding_utils::GetReversedTokenValuesFromTargetString(dict.get(), "a\xC3\xA9z", &values));
  // None of these characters is a stored key of the dictionary, so all three are character tokens.
  EXPECT_THAT(Ids(values), ElementsAre(token_utils::MakeCharacterTokenId('z', kCategory),
                                       token_utils::MakeCharacterTokenId(0xE9, kCategory),
                                       token_utils::MakeCharacterTokenId('a', kCategory)));
  // Over a breadth-first iterator, too.
  std::unique_ptr<DirectTokenDictionary> letters = Letters();
  scoped_destroyable_ptr<TokenDictionaryBFSIterator> it(letters->GetBFSIterator());
  // Passes the iterator directly, so the overload without a dictionary is covered as well. The
  // temporary vectors live until the call has returned.
  ASSERT_TRUE(token_coding_utils::GetReversedTokenValuesFromSourceTokens(
      it.get(), false, std::vector<std::string>{"p", "q"}, std::vector<int>{26, 26}, &values));
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].string(), "q");
  EXPECT_EQ(values[1].string(), "p");
}

TEST(TokenCodingUtilsTest, DictionaryWithoutIteratorsWarnsOnlyForSourceTokens) {
  // A default-constructed dictionary has no data and offers neither iterator.
  TokenDictionary unloaded;
  std::vector<TokenValue> values;
  LogCapture log;
  EXPECT_FALSE(token_coding_utils::GetReversedTokenValuesFromSourceTokens(
      &unloaded, true, std::vector<std::string>{"x"}, std::vector<int>{26}, &values));
  EXPECT_FALSE(token_coding_utils::GetReversedTokenValuesFromTargetString(&unloaded, "x", &values));
  // Both calls fail, but a single message is expected: the target form stays silent.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre(" Both DFS and BFS iterator are NULL."));
}

TEST(TokenCodingUtilsTest, ResetTokenDictIteratorForgetsTheEdges) {
  std::unique_ptr<DirectTokenDictionary> letters = Letters();
  scoped_destroyable_ptr<TokenDictionaryBFSIterator> it(letters->GetBFSIterator());
  TokenDictionaryBFSIterator::TokenDictBFSIteratorInput input;
  // Describes an edge from position 0 to position 1 that carries the letter "a", which the
  // dictionary does contain.
  input.from = 0;
  input.to = 1;
  input.text = "a";
  input.input_units = 1;
  it->Add(input);
  token_coding_utils::ResetTokenDictIterator(it.get());
  // Without the reset, the edge ending at position 1 would give an entry for "a"; Done() at once
  // shows that it is gone.
  it->PrepareEntries(1);
  EXPECT_TRUE(it->Done());
}

TEST(DictionaryIteratorOptionsTest, FieldsOneAndTwoInOrder) {
  proto::DictionaryIteratorOptions message;
  // The two fields get opposite values, so a conversion that swapped them would fail.
  message.set_accept_epsilon(false);
  message.set_accept_duplicate(true);
  DictionaryIteratorOptions options = GetDictionaryIteratorOptions(message);
  EXPECT_FALSE(options.accept_epsilon);
  EXPECT_TRUE(options.accept_duplicate);
  // The second round exchanges the values, so fixed results could not pass both rounds.
  message.set_accept_epsilon(true);
  message.set_accept_duplicate(false);
  options = GetDictionaryIteratorOptions(message);
  EXPECT_TRUE(options.accept_epsilon);
  EXPECT_FALSE(options.accept_duplicate);
}

// A static dictionary of one pair whose entries carry `category`.
std::string StaticDictionaryBody(int32_t category) {
  DictionaryBuilderInterface::Options options;
  options.key_options.trie_type_name = "MarisaTrie";
  options.value_options.trie_type_name = "MarisaTrie";
  // The category is stored with the dictionary and is what the category query should read back.
  options.supported_token_category = category;
  std::vector<DictionaryBuilderInterface::Entry> entries;
  entries.emplace_back("k", "v", tolva_testing::ChunkOf("\x01"), MemoryChunk());
  // The unique_ptr takes over the dictionary that Build returns.
  std::unique_ptr<DictionaryInterface> dict(StaticDictionaryBuilder().Build(options, &entries));
  // An empty string reports the failed build to the caller, which asserts that the body is not
  // empty.
  if (dict == nullptr) return "";
  // The cast relies on StaticDictionaryBuilder producing a StaticDictionary.
  return tolva_testing::PersistedBytes(*static_cast<StaticDictionary*>(dict.get()));
}

TEST(TokenCategoryTest, CategoryOfTheDataSetsModel) {
  tolva_testing::ScratchDir dir;
  DataManager manager;
  // Category 3 here and 4 in the token dictionary below tell the two branches of the query apart.
  const std::string static_body = StaticDictionaryBody(3);
  ASSERT_FALSE(static_body.empty());
  ASSERT_TRUE(manager.EnrollData(
      "static", DataInfo(proto::STATIC_DICTIONARY_DATA, dir.Write("static", static_body))));
  ASSERT_TRUE(manager.EnrollData(
      "tokens", DataInfo(proto::TOKEN_DICTIONARY_DATA,
                         dir.Write("tokens", tolva_testing::TrieTokenDictionaryImage(
                                                 4, 9, {{"a", token_utils::WithCategory(1, 4)}})))));
  // This type is neither kind of dictionary, so the query returns before asking for a model and
  // the contents do not matter.
  ASSERT_TRUE(manager.EnrollData(
      "lm", DataInfo(proto::LOUDS_8_NGRAM_MODEL_DATA, dir.Write("lm", "not read"))));
  // The type passes the check, but a single byte is no complete token dictionary, so the query
  // fails at the model.
  ASSERT_TRUE(manager.EnrollData(
      "broken", DataInfo(proto::TOKEN_DICTIONARY_DATA, dir.Write("broken", "\x04"))));
  const struct {
    std::string id;
    int category;
  } cases[] = {
      {"static", 3}, {"tokens", 4}, {"lm", -2}, {"broken", -2}, {"unknown", -2},
  };
  for (const auto& c : cases) {
    // The id is printed on failure, since all cases share this line.
    EXPECT_EQ(token_category::GetTokenCategory(c.id, &manager), c.category) << c.id;
  }
  // "tokens" is an id that was found above, so the null manager alone accounts for the result.
  EXPECT_EQ(token_category::GetTokenCategory("tokens", nullptr), -2);
}

}  // namespace token_coding_utils_test
}  // namespace i18n_input::engine::hmm
