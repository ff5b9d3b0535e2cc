/*
 * Checks how the token dictionary manager picks, orders and merges its member dictionaries. Each
 * test writes small trie or direct images to a scratch directory, enrolls them as data, lists
 * their ids in a setting and calls RefreshData, which is when the manager takes up either change.
 * Look-ups then go through the manager or through an iterator taken from it. The members are
 * ordered by category and then language, whatever order the setting lists them in, and several
 * tests list them out of order to show it.
 */
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary_manager.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/input_method_dictionaries/token_dictionary_images.h"

namespace i18n_input::engine::hmm {
namespace token_dictionary_manager_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Input = TokenDictionaryBFSIterator::TokenDictBFSIteratorInput;

const std::string kE = "E";
// The manager under test runs as user "u", so settings stored under this name reach it as the
// fallback.
const std::string kDefault = "default_user";

uint64_t Id(uint32_t index, int category) { return token_utils::WithCategory(index, category); }

// Gives each test an empty set of data and settings and one manager in non-forward order. No
// member is loaded until the test calls RefreshData.
class TokenDictionaryManagerTest : public testing::Test {
 protected:
  void Enroll(const std::string& id, const std::string& image) {
    // A failed ASSERT in a helper leaves just the helper; the test goes on and fails later on the
    // missing member.
    ASSERT_TRUE(data_.EnrollData(id, DataInfo(proto::TOKEN_DICTIONARY_DATA, dir_.Write(id, image))));
  }
  // A trie dictionary whose keys (stored reversed) are its tokens' only
  // strings.
  void EnrollTrie(const std::string& id, int category, int language,
                  const std::vector<std::pair<std::string, uint32_t>>& keys) {
    std::vector<std::pair<std::string, uint64_t>> tokens;
    for (const auto& [key, index] : keys) tokens.emplace_back(key, Id(index, category));
    Enroll(id, tolva_testing::TrieTokenDictionaryImage(category, language, tokens));
  }
  void SetMembers(const std::vector<std::string>& ids,
                  int type = proto::TOKEN_DICTIONARY_DATA_SETTING,
                  const std::string& user = kDefault) {
    proto::TokenDictionaryDataSetting setting;
    for (const std::string& id : ids) setting.add_data_id(id);
    ASSERT_TRUE(settings_.EnrollSetting(kE, user, type, setting.SerializeAsString()));
  }

  // The token ids a source (or target) push of `text` yields.
  std::vector<uint64_t> Push(const std::string& text, bool target = false) {
    // The iterator is null when no member is loaded. That case, a refused push and a push without
    // matches all give an empty list, so an IsEmpty check does not tell them apart.
    scoped_destroyable_ptr<TokenDictionaryIterator> it(manager_.GetIterator());
    std::vector<uint64_t> ids;
    if (it == nullptr) return ids;
    // Category -1 and language 26 restrict nothing, so members of every kind are asked.
    if (!(target ? it->PushTarget(-1, 26, text) : it->PushSource(-1, 26, text))) return ids;
    for (; !it->Done(); it->Next()) {
      TokenValue value;
      if (it->GetTokenValue(&value)) ids.push_back(value.token_id());
    }
    return ids;
  }

  // Declaration order matters: the manager holds pointers to data_ and settings_, and being last
  // it is destroyed first.
  tolva_testing::ScratchDir dir_;
  DataManager data_;
  SettingManager settings_;
  TokenDictionaryManager manager_{&data_, &settings_, kE, "u", /*is_forward_order=*/false};
};

// A value shared by all members is reported as it is. Members that disagree give category -1 and
// language 26; with no member loaded the category is -2 and the language again 26.
TEST_F(TokenDictionaryManagerTest, CommonCategoryAndLanguageOfTheMembers) {
  EnrollTrie("c1l5", 1, 5, {{"a", 1}});
  EnrollTrie("c1l5b", 1, 5, {{"b", 2}});
  EnrollTrie("c2l9", 2, 9, {{"c", 3}});
  EnrollTrie("c1l9", 1, 9, {{"d", 4}});
  const struct {
    std::vector<std::string> ids;
    int category;
    int language;
  } cases[] = {
      {{"c1l5", "c1l5b"}, 1, 5}, {{"c1l5", "c2l9"}, -1, 26}, {{"c1l5", "c1l9"}, 1, 26},
      {{}, -2, 26},               {{"nope"}, -2, 26},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.ids));
    SetMembers(c.ids);
    // One manager runs through all the cases, so each refresh also has to replace the values the
    // case before it left behind.
    manager_.RefreshData();
    EXPECT_EQ(manager_.GetCategory(), c.category);
    EXPECT_EQ(manager_.GetLanguage(), c.language);
  }
  // Of two members with one (category, language) the earlier stays.
  SetMembers({"c1l5", "c1l5b"});
  ASSERT_TRUE(manager_.RefreshData());
  EXPECT_THAT(Push("a"), ElementsAre(Id(1, 1)));
  EXPECT_THAT(Push("b"), IsEmpty());
}

// RefreshData tells whether it reloaded, not whether members are available: after the false the
// look-up still works.
TEST_F(TokenDictionaryManagerTest, SecondRefreshWithNothingChangedReloadsNothing) {
  EnrollTrie("t", 1, 5, {{"a", 1}});
  SetMembers({"t"});
  EXPECT_TRUE(manager_.RefreshData());
  EXPECT_FALSE(manager_.RefreshData());
  EXPECT_THAT(Push("a"), ElementsAre(Id(1, 1)));
}

TEST_F(TokenDictionaryManagerTest, ReEnrolledMemberReloadsEveryMemberWithoutASettingChange) {
  EnrollTrie("one", 1, 5, {{"a", 1}});
  EnrollTrie("two", 2, 5, {{"b", 2}});
  SetMembers({"one", "two"});
  ASSERT_TRUE(manager_.RefreshData());
  // The same id comes back with one more key while the setting stays as it was, so the manager has
  // to notice the change in the data itself.
  ASSERT_TRUE(data_.WithdrawData("two"));
  EnrollTrie("two", 2, 5, {{"b", 2}, {"c", 3}});
  EXPECT_TRUE(manager_.RefreshData());
  EXPECT_THAT(Push("c"), ElementsAre(Id(3, 2)));
  // Member "one" was not touched, and has to go on serving after the reload that "two" caused.
  EXPECT_THAT(Push("a"), ElementsAre(Id(1, 1)));
  EXPECT_FALSE(manager_.RefreshData());
}

TEST_F(TokenDictionaryManagerTest, BadSettingsAndMissingMembersAreLogged) {
  EnrollTrie("t", 1, 5, {{"a", 1}});
  proto::TokenDictionaryDataSetting setting;
  setting.add_data_id("gone");
  setting.add_data_id("t");
  setting.add_dictionary_iterator_options()->set_data_id("nothing");
  ASSERT_TRUE(settings_.EnrollSetting(kE, kDefault, proto::TOKEN_DICTIONARY_DATA_SETTING,
                                      setting.SerializeAsString()));
  LogCapture log;
  ASSERT_TRUE(manager_.RefreshData());
  // The ids in the iterator options are checked before the members are loaded, hence "nothing"
  // ahead of "gone".
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Unknown token dictionary data id (in dict iter options) : nothing",
                          "Unknown token dictionary data id : gone"));
  // The members that loaded serve.
  EXPECT_THAT(Push("a"), ElementsAre(Id(1, 1)));

  // A length-delimited field that announces nine bytes and then ends, so the message cannot be
  // parsed.
  ASSERT_TRUE(settings_.EnrollSetting(kE, kDefault, proto::TOKEN_DICTIONARY_DATA_SETTING,
                                      std::string("\x0A\x09", 2)));
  LogCapture bad;
  // The refresh counts as a change although nothing could be loaded: the old members are dropped
  // and the iterator becomes null.
  ASSERT_TRUE(manager_.RefreshData());
  EXPECT_THAT(bad.Messages(absl::LogSeverity::kError),
              ElementsAre("Unable to parse dictionary setting string."));
  EXPECT_EQ(manager_.GetIterator(), nullptr);
  // The common values stay those of the last members.
  EXPECT_EQ(manager_.GetCategory(), 1);
}

TEST_F(TokenDictionaryManagerTest, CharacterTokensGoToTheLowestLanguageOfTheirCategory) {
  // Trie members encode token codes as varints, direct ones write the
  // character itself.
  EnrollTrie("c2l9", 2, 9, {{"a", 1}});
  Enroll("c2l5", tolva_testing::DirectTokenDictionaryImage(2, 5, {{0x61, 26}}));
  EnrollTrie("c3l7", 3, 7, {{"b", 2}});
  SetMembers({"c2l9", "c2l5", "c3l7"});
  ASSERT_TRUE(manager_.RefreshData());

  // The token names language 9, yet the answer is the plain "q" of the direct member (2, 5), since
  // 5 is the lowest language in category 2. The trie member (2, 9) would have written a varint.
  TokenValue character("", token_utils::MakeCharacterTokenId('q', 2), 9);
  ASSERT_TRUE(manager_.UpdateEncodedString(&character));
  EXPECT_EQ(character.string(), "q");
  std::string token;
  ASSERT_TRUE(manager_.GetToken(character, &token));
  EXPECT_EQ(token, "q");
  // Other tokens go to their own (category, language) only.
  TokenValue own("", Id(2, 3), 7);
  ASSERT_TRUE(manager_.UpdateEncodedString(&own));
  // A token code is the index shifted left by one bit, so index 2 becomes the single byte 4.
  EXPECT_EQ(own.string(), "\x04");
  ASSERT_TRUE(manager_.GetToken(own, &token));
  EXPECT_EQ(token, "b");
  TokenValue elsewhere("", Id(2, 3), 5);
  // Category 3 has a member for language 7 only, and an ordinary token does not fall back to
  // another language.
  EXPECT_FALSE(manager_.UpdateEncodedString(&elsewhere));
  EXPECT_FALSE(manager_.GetToken(TokenValue("", token_utils::MakeCharacterTokenId('q', 4)), &token));
  // The members disagree on reversed strings: the first in order wins.
  EXPECT_FALSE(manager_.IsTokenStringReversed());
  EXPECT_THAT(manager_.GetTokenDictionaryMetaDatas(), IsEmpty());
}

// Sorted by category, the direct member "c1" comes first and sets the standard, so "c2" and "c3"
// each log an error. Had the listed order counted, "c3" would set it and just "c1" would differ,
// giving one message.
TEST_F(TokenDictionaryManagerTest, DisagreeingMembersAreLoggedOncePerMember) {
  Enroll("c1", tolva_testing::DirectTokenDictionaryImage(1, 5, {{0x61, 26}}));
  EnrollTrie("c2", 2, 5, {{"a", 1}});
  EnrollTrie("c3", 3, 5, {{"a", 1}});
  SetMembers({"c3", "c2", "c1"});
  LogCapture log;
  ASSERT_TRUE(manager_.RefreshData());
  const std::string message =
      "All underlying token dictionaries must have the same IsUsingReversedToken setting.";
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre(message, message));
  EXPECT_FALSE(manager_.IsTokenStringReversed());
}

TEST_F(TokenDictionaryManagerTest, TargetPushListsAnEncodedStringOnceSourcePushFromEveryMember) {
  EnrollTrie("l5", 1, 5, {{"a", 1}});
  EnrollTrie("l9", 1, 9, {{"a", 1}});
  SetMembers({"l9", "l5"});
  ASSERT_TRUE(manager_.RefreshData());
  // Both members encode the character alike, so the second result is dropped as a duplicate.
  EXPECT_THAT(Push("z", /*target=*/true), ElementsAre(token_utils::MakeCharacterTokenId('z', 1)));
  // In a source push both members report their own token, even though the ids are equal.
  EXPECT_THAT(Push("a"), ElementsAre(Id(1, 1), Id(1, 1)));

  scoped_destroyable_ptr<TokenDictionaryIterator> it(manager_.GetIterator());
  // Naming language 9 leaves "l5" out, so a single value follows.
  ASSERT_TRUE(it->PushSource(-1, 9, "a"));
  TokenValue value;
  ASSERT_TRUE(it->GetTokenValue(&value));
  EXPECT_EQ(value.language(), 9);
  it->Next();
  EXPECT_TRUE(it->Done());
  EXPECT_FALSE(it->GetTokenValue(&value));
  // Running out of values does not remove the segment; that takes a Pop.
  EXPECT_EQ(it->GetNumQuerySegments(), 1u);
  // No member has language 7. The refused push leaves the earlier segment in place, and one Pop
  // then empties the iterator.
  EXPECT_FALSE(it->PushSource(-1, 7, "a"));
  EXPECT_TRUE(it->PushSeparator());
  EXPECT_TRUE(it->Pop());
  EXPECT_FALSE(it->Pop());
  EXPECT_FALSE(it->PushSeparator());
  EXPECT_TRUE(it->Done());
}

TEST_F(TokenDictionaryManagerTest, EncodedStringsAreDecodedAcrossMembersOfTheCategory) {
  EnrollTrie("l5", 1, 5, {{"cba", 5}});
  EnrollTrie("l9", 1, 9, {{"x", 6}});
  EnrollTrie("other", 2, 5, {{"y", 7}});
  SetMembers({"l5", "l9", "other"});
  ASSERT_TRUE(manager_.RefreshData());
  // Codes 5, 6, 5: the pass over both members ends at the third code.
  std::vector<std::string> tokens;
  std::vector<int> languages;
  int position = 0;
  // The bytes 10, 12 and 10 are indexes 5, 6 and 5 shifted left by one. "l5" reads the first and
  // stops, "l9" reads the second and stops, and a further round lets "l5" read the third.
  ASSERT_TRUE(manager_.GetTokenStringsFromEncodedString(1, "\x0A\x0C\x0A", &position, &tokens,
                                                        &languages));
  EXPECT_THAT(tokens, ElementsAre("cba", "x", "cba"));
  EXPECT_THAT(languages, ElementsAre(5, 9, 5));
  // A code of another category's member stops the decoding.
  position = 0;
  // Byte 14 is index 7, which exists in category 2 alone. Codes carry no category, so the caller's
  // category decides which members may read them.
  EXPECT_FALSE(manager_.GetTokenStringsFromEncodedString(1, "\x0A\x0E", &position, &tokens,
                                                         &languages));
  // Neither value names a real category, so no member is chosen even though code 10 is known.
  for (int category : {-1, -2}) {
    position = 0;
    EXPECT_FALSE(manager_.GetTokenStringsFromEncodedString(category, "\x0A", &position, &tokens,
                                                           &languages));
  }
}

TEST_F(TokenDictionaryManagerTest, BreadthFirstStatusIdsNameTheirMember) {
  Enroll("c1", tolva_testing::DirectTokenDictionaryImage(1, 5, {{0x61, 3}}));
  Enroll("c2", tolva_testing::DirectTokenDictionaryImage(2, 5, {{0x64, 3}}));
  Enroll("c3", tolva_testing::DirectTokenDictionaryImage(3, 5, {{0x67, 3}}));
  SetMembers({"c3", "c1", "c2"});
  ASSERT_TRUE(manager_.RefreshData());
  scoped_destroyable_ptr<TokenDictionaryBFSIterator> it(manager_.GetBFSIterator());
  ASSERT_NE(it, nullptr);
  Input input;
  input.from = 0;
  input.to = 1;
  // The third member covers g to i, so it alone answers.
  input.text = "h";
  input.input_units = 1;
  it->Add(input);
  it->PrepareEntries(1);
  ASSERT_FALSE(it->Done());
  TokenValue value;
  ASSERT_TRUE(it->GetTokenValue(&value));
  EXPECT_EQ(token_utils::GetCategory(value.token_id()), 3);
  uint64_t status = 0;
  ASSERT_TRUE(it->GetStatusId(&status));
  // The top 16 bits hold the member's zero-based place in sorted order. Category 3 is last, hence
  // 2, although the setting lists it first.
  EXPECT_EQ(status >> 48, 2u);
  lib::lattice::Range range;
  ASSERT_TRUE(it->GetPathRange(status, &range));
  EXPECT_EQ(range, lib::lattice::Range(0, 1));
  // Place 3 would be a fourth member, so the id is refused.
  EXPECT_FALSE(it->GetPathRange(uint64_t{3} << 48, &range));
  it->Next();
  EXPECT_TRUE(it->Done());
  // A trie-only manager has no breadth-first iterator.
  EnrollTrie("trie", 1, 5, {{"a", 1}});
  SetMembers({"trie"});
  ASSERT_TRUE(manager_.RefreshData());
  EXPECT_EQ(manager_.GetBFSIterator(), nullptr);
}

TEST_F(TokenDictionaryManagerTest, ForwardOrderAndUsersReadTheirOwnSettings) {
  EnrollTrie("a", 1, 5, {{"a", 1}});
  EnrollTrie("b", 1, 5, {{"b", 2}});
  SetMembers({"a"});
  SetMembers({"b"}, proto::FORWARD_TOKEN_DICTIONARY_DATA_SETTING);
  TokenDictionaryManager forward(&data_, &settings_, kE, "u", /*is_forward_order=*/true);
  ASSERT_TRUE(forward.RefreshData());
  scoped_destroyable_ptr<TokenDictionaryIterator> it(forward.GetIterator());
  EXPECT_TRUE(it->PushSource(-1, 26, "b"));
  // The user is already "u", so nothing is reloaded.
  EXPECT_FALSE(forward.ResetUserId("u"));

  ASSERT_TRUE(manager_.RefreshData());
  SetMembers({"b"}, proto::TOKEN_DICTIONARY_DATA_SETTING, "v");
  // The setting of "v" takes precedence over the default one, and ResetUserId loads it without a
  // separate RefreshData.
  EXPECT_TRUE(manager_.ResetUserId("v"));
  EXPECT_THAT(Push("b"), ElementsAre(Id(2, 1)));
  manager_.ReleaseTokenDictionaries();
  EXPECT_EQ(manager_.GetIterator(), nullptr);
}

}  // namespace token_dictionary_manager_test
}  // namespace i18n_input::engine::hmm
