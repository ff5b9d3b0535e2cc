/*
 * Runs KeyGenerator against real data, setting and dictionary managers that load tiny images built
 * in memory and written to a scratch directory. The tables near the top define one small world of
 * characters, syllables and initials with hand-picked log scores, from which the expected keys and
 * scores below follow. The fixture enrolls the images, names them in the settings, refreshes the
 * managers and then the generator, in that order, since each step reads what the previous one
 * stored. Tests then call the generator and compare its keys as short rendered strings, looking at
 * scores and flags separately where they matter.
 */
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/key_generator.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_info.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary_manager.h"
#include "i18n/input/engine/hmm/internal/storage/token_expanders/token_expander_manager.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/input_method_dictionaries/token_dictionary_images.h"
#include "testing/input_method_dictionaries/token_expander_writer.h"

namespace i18n_input::engine::hmm {
namespace key_generator_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

// The managers are built with this engine and user, and the settings are enrolled under the same
// pair; if the two differed, the managers would look up settings that were never enrolled.
constexpr char kEngine[] = "E";
constexpr char kUser[] = "u";
// Both Src and Chr put this category into their ids and the images declare it too, so an id in an
// expander table equals the id the token dictionary gives for the same token.
constexpr int kCategory = 1;
constexpr int kLanguage = 5;

// The source tokens of the dictionary: syllables, their initials, and the
// eleven (or nine) syllables that the characters ナ and ニ reconvert to.
const std::map<std::string, uint32_t>& TokenIndices() {
  // Allocated once and never freed, so no destructor runs at exit.
  static const auto* indices = [] {
    auto* m = new std::map<std::string, uint32_t>{{"ka", 1}, {"ki", 2}, {"k", 3}, {"sa", 4},
                                                  {"s", 5},  {"ta", 6}, {"t", 7}, {"n", 8}};
    // n1 to n11 get the indices 21 to 31, clear of the 1 to 8 above. Render turns ids back into
    // names, so no two tokens may share an index.
    for (int i = 1; i <= 11; ++i) (*m)[absl::StrCat("n", i)] = 20 + i;
    return m;
  }();
  return *indices;
}

// at() refuses a name missing from the table, so a misspelt token stops the test instead of adding
// a new entry.
uint64_t Src(const std::string& token) {
  return token_utils::WithCategory(TokenIndices().at(token), kCategory);
}
uint64_t Chr(char32_t c) { return token_utils::MakeCharacterTokenId(c, kCategory); }

constexpr char32_t kKa = U'\u30AB';  // カ
constexpr char32_t kSa = U'\u30B5';  // サ
constexpr char32_t kTa = U'\u30BF';  // タ
constexpr char32_t kNa = U'\u30CA';  // ナ: eleven equal candidates
constexpr char32_t kNi = U'\u30CB';  // ニ: nine equal candidates

using ExpansionTable = std::map<uint64_t, std::vector<std::pair<uint64_t, float>>>;

// Flattens the table into parallel arrays: one key and one count per source token, with the
// targets of successive keys laid end to end. カ, for example, adds one key, the count 2, two
// target ids and two scores. The counts are what mark where one key's targets stop, so keys and
// counts must be pushed together. Walking a std::map also puts the keys in ascending id order.
std::string ExpanderFile(proto::TokenExpansionType type, bool pass_through,
                         const ExpansionTable& table) {
  tolva_testing::InMemoryImage image;
  image.meta.set_type(type);
  image.meta.set_category(kCategory);
  image.meta.set_language(kLanguage);
  image.meta.set_pass_through(pass_through);
  for (const auto& [key, targets] : table) {
    image.keys.push_back(key);
    image.counts.push_back(static_cast<uint32_t>(targets.size()));
    for (const auto& [target, score] : targets) {
      image.target_ids.push_back(target);
      image.scores.push_back(score);
    }
  }
  return tolva_testing::WithNameHeader("InMemoryTokenExpander", tolva_testing::InMemoryBody(image));
}

// Characters to syllables (unknown characters pass through unchanged).
ExpansionTable Reconversions() {
  // Scores are natural logs: "ka" has about 0.905 and "ki" about 0.082, far enough apart for "ki"
  // to fall under the 0.1 share that typed initials require.
  ExpansionTable table = {{Chr(kKa), {{Src("ka"), -0.1f}, {Src("ki"), -2.5f}}},
                          {Chr(kSa), {{Src("sa"), 0.0f}}},
                          {Chr(kTa), {{Src("ta"), -0.5f}}}};
  for (int i = 1; i <= 11; ++i) table[Chr(kNa)].push_back({Src(absl::StrCat("n", i)), -1.0f});
  for (int i = 1; i <= 9; ++i) table[Chr(kNi)].push_back({Src(absl::StrCat("n", i)), -1.0f});
  return table;
}

// Syllables to the initials typed for them; "ta" has none.
ExpansionTable ReverseInitials() {
  // "ka" and "ki" share the initial "k", which lets the tests see scores being merged. Nothing
  // here leads to "t", although the dictionary knows it; the fallback test depends on that.
  ExpansionTable table = {{Src("ka"), {{Src("k"), -0.2f}}},
                          {Src("ki"), {{Src("k"), -0.3f}}},
                          {Src("sa"), {{Src("s"), -0.4f}}}};
  for (int i = 1; i <= 11; ++i) table[Src(absl::StrCat("n", i))] = {{Src("n"), 0.0f}};
  return table;
}

class KeyGeneratorTest : public testing::Test {
 protected:
  // Tests start from one token dictionary of language 5 and the two expanders that key generation
  // uses.
  void SetUp() override {
    std::vector<std::pair<std::string, uint64_t>> keys;
    // Trie keys are stored reversed.
    for (const auto& [token, index] : TokenIndices()) {
      keys.emplace_back(std::string(token.rbegin(), token.rend()), Src(token));
    }
    EnrollTokenDictionary("tokens", kLanguage, keys);
    SetTokenDictionaries({"tokens"});
    // Pass-through hands back a character without an entry as itself, which is how ン comes to
    // expand to nothing new.
    Enroll("reconversion", proto::TOKEN_EXPANDER_DICTIONARY_DATA,
           ExpanderFile(proto::RECONVERSION, /*pass_through=*/true, Reconversions()));
    // Without pass-through a syllable that has no entry, such as "ta", yields no alternative at
    // all rather than itself.
    Enroll("reverse_initial", proto::TOKEN_EXPANDER_DICTIONARY_DATA,
           ExpanderFile(proto::REVERSE_INITIAL, /*pass_through=*/false, ReverseInitials()));
    proto::DataIdList expanders;
    expanders.add_data_id("reconversion");
    expanders.add_data_id("reverse_initial");
    ASSERT_TRUE(settings_.EnrollSetting(kEngine, kUser, proto::TOKEN_EXPANDER_DATA_SETTING,
                                        expanders.SerializeAsString()));
    ASSERT_TRUE(tokens_.RefreshData());
    expanders_.RefreshData();
    ASSERT_TRUE(expanders_.IsExpanderSupported(proto::REVERSE_INITIAL));
    // The iterators taken at construction knew no expanders.
    generator_.RefreshData(nullptr, &expanders_);
  }

  // The id names both the scratch file and the enrolled data, so each image in a test needs an id
  // of its own.
  void Enroll(const std::string& id, proto::DataType type, const std::string& bytes) {
    ASSERT_TRUE(data_.EnrollData(id, DataInfo(type, dir_.Write(id + ".bin", bytes))));
  }
  void EnrollTokenDictionary(const std::string& id, int language,
                             const std::vector<std::pair<std::string, uint64_t>>& keys) {
    Enroll(id, proto::TOKEN_DICTIONARY_DATA,
           tolva_testing::TrieTokenDictionaryImage(kCategory, language, keys));
  }
  // The list is the whole setting, not an addition: a test that brings in a second dictionary
  // names "tokens" again. It takes effect at the next tokens_.RefreshData().
  void SetTokenDictionaries(const std::vector<std::string>& ids) {
    proto::TokenDictionaryDataSetting setting;
    for (const std::string& id : ids) setting.add_data_id(id);
    ASSERT_TRUE(settings_.EnrollSetting(kEngine, kUser, proto::TOKEN_DICTIONARY_DATA_SETTING,
                                        setting.SerializeAsString()));
  }

  // "ka sa/0": the key's tokens in reading order, then its expansion type.
  static std::vector<std::string> Render(const std::vector<KeyGenerator::ScoredKey>& keys) {
    std::map<uint64_t, std::string> names;
    for (const auto& [token, index] : TokenIndices()) names[Src(token)] = token;
    std::vector<std::string> out;
    for (const KeyGenerator::ScoredKey& key : keys) {
      std::vector<std::string> tokens;
      // Keys hold the last token first, so walking backwards restores reading order.
      for (auto it = key.tokens.rbegin(); it != key.tokens.rend(); ++it) {
        auto name = names.find(it->token_id());
        // An id outside the table, such as that of a raw character, is printed as a number, so an
        // unexpected token shows up in the failure message.
        tokens.push_back(name == names.end() ? absl::StrCat(it->token_id()) : name->second);
      }
      out.push_back(absl::StrCat(absl::StrJoin(tokens, " "), "/", key.expansion_type));
    }
    return out;
  }
  // The result points into `keys`, so callers keep the vector in a named variable while they use
  // it. Null when no key renders to that string.
  static const KeyGenerator::ScoredKey* Find(const std::vector<KeyGenerator::ScoredKey>& keys,
                                             const std::string& rendered) {
    for (const KeyGenerator::ScoredKey& key : keys) {
      if (Render({key})[0] == rendered) return &key;
    }
    return nullptr;
  }

  // Members are built in this order and destroyed in reverse: the managers take pointers to data_
  // and settings_, and the generator borrows both managers, so each must be declared after what it
  // uses.
  tolva_testing::ScratchDir dir_;
  DataManager data_;
  SettingManager settings_;
  // Reverse order matches the reversed trie keys written in SetUp; "ka" is stored as "ak".
  TokenDictionaryManager tokens_{&data_, &settings_, kEngine, kUser, /*is_forward_order=*/false};
  TokenExpanderManager expanders_{&data_, &settings_, kEngine, kUser};
  KeyGenerator generator_{&tokens_, &expanders_, " '"};
};

// In reading order, as the generator's callers pass them, unlike the tokens inside a key.
const std::vector<std::string> kKaSa = {"ka", "sa"};
const std::vector<int> kBoth = {kLanguage, kLanguage};

// カ offers "ka", "ki" and the shared initial "k"; サ offers "sa" and "s": 3 x 2 = 6 keys. The two
// made of direct expansions have type 0, and one alternative anywhere makes it 2.
TEST_F(KeyGeneratorTest, WordAloneCombinesItsExpansionsWithTheirInitials) {
  const std::vector<KeyGenerator::ScoredKey> keys =
      generator_.GenerateForValue("\u30AB \u30B5");  // the space is negligible
  EXPECT_THAT(Render(keys),
              UnorderedElementsAre("ka sa/0", "ki sa/0", "k s/2", "ka s/2", "ki s/2", "k sa/2"));
  const KeyGenerator::ScoredKey* best = Find(keys, "ka sa/0");
  ASSERT_NE(best, nullptr);
  EXPECT_NEAR(best->score, std::exp(-0.1f), 1e-4);
  EXPECT_TRUE(best->direct);
  // "k" is reached from "ka" (-0.1 - 0.2) and from "ki" (-2.5 - 0.3): the
  // merged candidate carries both; "s" adds -0.4.
  const KeyGenerator::ScoredKey* initials = Find(keys, "k s/2");
  ASSERT_NE(initials, nullptr);
  // About 0.670 x (0.741 + 0.061) = 0.537. Keeping just the better path to "k" would give about
  // 0.497, well outside the tolerance.
  EXPECT_NEAR(initials->score, std::exp(-0.4) * (std::exp(-0.3) + std::exp(-2.8)), 1e-4);
  EXPECT_THAT(initials->direct_flags, ElementsAre(false, false));
  EXPECT_FALSE(initials->direct);
  // Mixed keys: one flag per token, last token first.
  const KeyGenerator::ScoredKey* mixed = Find(keys, "ka s/2");
  ASSERT_NE(mixed, nullptr);
  EXPECT_THAT(mixed->direct_flags, ElementsAre(false, true));
}

TEST_F(KeyGeneratorTest, SecondStageIsDroppedWholeOrSkipped) {
  // "ta" has no initial: no position gets alternatives.
  EXPECT_THAT(Render(generator_.GenerateForValue("\u30AB\u30BF")),
              UnorderedElementsAre("ka ta/0", "ki ta/0"));
  // サ replaces タ here because both of its word's positions have initials; without the switch this
  // word gives six keys, as the test above shows.
  generator_.set_skip_second_stage(true);
  EXPECT_THAT(Render(generator_.GenerateForValue("\u30AB\u30B5")),
              UnorderedElementsAre("ka sa/0", "ki sa/0"));
}

TEST_F(KeyGeneratorTest, WordThatExpandsToNothingNewGivesNoKeys) {
  // ン passes through the reconversion unchanged.
  EXPECT_THAT(generator_.GenerateForValue("\u30F3"), IsEmpty());
  // カ alone would expand, but one position that yields just its own character leaves the whole
  // word without keys.
  EXPECT_THAT(generator_.GenerateForValue("\u30AB\u30F3"), IsEmpty());
  EXPECT_THAT(generator_.GenerateForValue(""), IsEmpty());
}

TEST_F(KeyGeneratorTest, TypedSyllablesAreAlignedDirectly) {
  // Typing "ka" rules out "ki", so カ contributes "ka" and "k" and the word has four keys instead
  // of six.
  EXPECT_THAT(Render(generator_.GenerateForInitialKey(kKaSa, kBoth, "\u30AB\u30B5", true)),
              UnorderedElementsAre("ka sa/0", "k s/2", "ka s/2", "k sa/2"));
  // Typed "ki" for カ: its own candidate, though "ka" scores better.
  const std::vector<std::string> ki = {"ki"};
  const std::vector<KeyGenerator::ScoredKey> keys =
      generator_.GenerateForInitialKey(ki, {kLanguage}, "\u30AB", true);
  EXPECT_THAT(Render(keys), UnorderedElementsAre("ki/0", "k/2"));
  ASSERT_NE(Find(keys, "ki/0"), nullptr);
  // The typed candidate scores 1 after alignment, not the exp(-2.5), about 0.08, that it has in
  // the reconversion table.
  EXPECT_NEAR(Find(keys, "ki/0")->score, 1.0f, 1e-4);
}

TEST_F(KeyGeneratorTest, TypedInitialsKeepTheCandidatesThatReachThem) {
  // "ki" reaches "k" with a share below 0.1 of カ's and is dropped; the
  // typed initials come back as the second-stage key.
  const std::vector<std::string> initials = {"k", "s"};
  // The type follows what was typed, not the stage a token came from: "k s" is 0 here and "ka sa"
  // is 2, the reverse of the result for the word alone. As for "ki", its share is about 0.083 by
  // reconversion score and about 0.076 with the initial's score added, under 0.1 either way.
  EXPECT_THAT(Render(generator_.GenerateForInitialKey(initials, kBoth, "\u30AB\u30B5", true)),
              UnorderedElementsAre("ka sa/2", "k s/0", "ka s/2", "k sa/2"));
  // Nine equal candidates share 1/9 each and stay; eleven fall below 0.1
  // and leave their position, and the word, without a key.
  const std::vector<std::string> n = {"n"};
  // Nine syllables at 1/9, about 0.111 each, plus the one "n" they all share make ten keys. With
  // eleven, each has 1/11, about 0.091.
  EXPECT_THAT(generator_.GenerateForInitialKey(n, {kLanguage}, "\u30CB", true),
              testing::SizeIs(10));
  EXPECT_THAT(generator_.GenerateForInitialKey(n, {kLanguage}, "\u30CA", true), IsEmpty());
}

TEST_F(KeyGeneratorTest, IncompleteOrUnalignedSourceFallsBackOnlyWhenComplete) {
  const std::string three = "\u30AB\u30B5\u30BF";
  // Complete but of another length: the typed tokens and their initials.
  EXPECT_THAT(Render(generator_.GenerateForInitialKey(kKaSa, kBoth, three, true)),
              UnorderedElementsAre("ka sa/0", "k s/2", "ka s/2", "k sa/2"));
  // A prefix: aligned, then the word's own expansion ("ta" has no initial).
  EXPECT_THAT(Render(generator_.GenerateForInitialKey(kKaSa, kBoth, three, false)),
              ElementsAre("ka sa ta/1"));
  // More typed tokens than the word has.
  EXPECT_THAT(generator_.GenerateForInitialKey(kKaSa, kBoth, "\u30AB", false), IsEmpty());

  // No candidate of カ reaches "t".
  const std::vector<std::string> t = {"t"};
  // The fallback key stands alone because "t" has no initial of its own in the table.
  EXPECT_THAT(Render(generator_.GenerateForInitialKey(t, {kLanguage}, "\u30AB", true)),
              ElementsAre("t/0"));
  EXPECT_THAT(generator_.GenerateForInitialKey(t, {kLanguage}, "\u30AB", false), IsEmpty());

  // Restores the flag when the test ends, so the value set here does not reach other tests.
  absl::FlagSaver saver;
  absl::SetFlag(&FLAGS_returns_empty_set_on_error, true);
  // The same two calls gave four keys and one key above; with the flag set, the fallback is closed
  // to both.
  EXPECT_THAT(generator_.GenerateForInitialKey(kKaSa, kBoth, three, true), IsEmpty());
  EXPECT_THAT(generator_.GenerateForInitialKey(t, {kLanguage}, "\u30AB", true), IsEmpty());
}

TEST_F(KeyGeneratorTest, MismatchedOrAmbiguousLanguagesGiveNoKeys) {
  const std::vector<int> one = {kLanguage};
  LogCapture log;
  EXPECT_THAT(generator_.GenerateForInitialKey(kKaSa, one, "\u30AB\u30B5", true), IsEmpty());
  EXPECT_THAT(generator_.GenerateWithoutExpansion(kKaSa, one), IsEmpty());
  const std::string message = "The size of language_ids and source tokens are not equal.(1 vs 2)";
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre(message, message));

  // Language 26 is fine while one dictionary answers ...
  const std::vector<int> any = {kUnknownLanguage, kUnknownLanguage};
  EXPECT_TRUE(generator_.IsValid(kKaSa, any));
  // ... but not once the manager merges two languages.
  EnrollTokenDictionary("other", 9, {{"x", Src("t")}});
  SetTokenDictionaries({"tokens", "other"});
  ASSERT_TRUE(tokens_.RefreshData());
  // Drops the two length errors, so the next check sees just the line logged by the call that
  // follows.
  log.Clear();
  EXPECT_THAT(generator_.GenerateWithoutExpansion(kKaSa, any), IsEmpty());
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Token dictionary manager contains multi dictionaries but the source "
                          "token language id is: UNKNOWN_LANGUAGE."));
  // Naming the language still works after the merge; the unknown id was the obstacle, not the
  // second dictionary.
  EXPECT_THAT(Render(generator_.GenerateWithoutExpansion(kKaSa, kBoth)), ElementsAre("ka sa/0"));
}

TEST_F(KeyGeneratorTest, SourceTokensAsTheKey) {
  const std::vector<KeyGenerator::ScoredKey> keys =
      generator_.GenerateWithoutExpansion(kKaSa, kBoth);
  ASSERT_THAT(Render(keys), ElementsAre("ka sa/0"));
  EXPECT_EQ(keys[0].score, 1.0f);
  EXPECT_TRUE(keys[0].direct);
  EXPECT_THAT(keys[0].direct_flags, ElementsAre(true, true));
  // The dictionary's strings come with the tokens.
  EXPECT_FALSE(keys[0].tokens[0].string().empty());
  // One token the dictionary lacks voids the whole key, although "ka" is known.
  const std::vector<std::string> unknown = {"ka", "zz"};
  EXPECT_THAT(generator_.GenerateWithoutExpansion(unknown, kBoth), IsEmpty());
}

TEST_F(KeyGeneratorTest, WithoutExpandersOnlyTheCompleteSourceFallsBack) {
  KeyGenerator bare(&tokens_, nullptr, "");
  EXPECT_THAT(bare.GenerateForValue("\u30AB"), IsEmpty());
  // The typed tokens need the token dictionary alone. Without expanders they get no initials, so
  // there is one key where the fixture's generator gives four.
  EXPECT_THAT(Render(bare.GenerateForInitialKey(kKaSa, kBoth, "\u30AB\u30B5", true)),
              ElementsAre("ka sa/0"));
  EXPECT_THAT(bare.GenerateForInitialKey(kKaSa, kBoth, "\u30AB\u30B5", false), IsEmpty());
  // The null dictionary leaves the held one in place, while the new manager brings fresh
  // iterators, so the same object can expand from here on.
  bare.RefreshData(nullptr, &expanders_);
  EXPECT_THAT(Render(bare.GenerateForValue("\u30B5")), UnorderedElementsAre("sa/0", "s/2"));
}

TEST_F(KeyGeneratorTest, NegligibleCharactersGoAsWholeCharacters) {
  // é shares its lead byte with ê: removing bytes would break ê.
  generator_.SetNegligibleTargetChars(" '\u00E9");
  std::vector<TokenValue> tokens;
  ASSERT_TRUE(generator_.StripAndConvertToReversedTokens("a b'\u00EA\u00E9", true, &tokens));
  std::vector<uint64_t> ids;
  for (const TokenValue& token : tokens) ids.push_back(token.token_id());
  EXPECT_THAT(ids, ElementsAre(Chr(U'\u00EA'), Chr('b'), Chr('a')));
  ASSERT_TRUE(generator_.StripAndConvertToReversedTokens("a b", false, &tokens));
  // The space now counts as a token. `tokens` already held three from the call before, so a size
  // of 3 also shows that the output is replaced, not appended to.
  EXPECT_EQ(tokens.size(), 3u);
}

}  // namespace key_generator_test
}  // namespace i18n_input::engine::hmm
