/*
 * Runs SettingClient against the real SettingManager, with a subclass that logs each read and a
 * delegate that logs each notice. The fixture files three values under the default user while its
 * client watches user "u", so the reads reach them through the store's fallback. Tests usually
 * refresh once, clear both logs with Forget, change the store, then check which types the next
 * refresh reads and which it reports.
 */
#include "i18n/input/engine/hmm/internal/storage/settings/setting_client.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {
namespace setting_client_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

constexpr proto::SettingType kDecoder = proto::DECODER_SETTING;
constexpr proto::SettingType kTokens = proto::TOKEN_DICTIONARY_DATA_SETTING;
constexpr proto::SettingType kVersion = proto::VERSION_SETTING;
// The order matters: the client reads and reports in list order, and the ElementsAre checks below
// expect it.
constexpr proto::SettingType kWatched[] = {kDecoder, kTokens, kVersion};
const std::string kE = "E";
const std::string kUser = "u";
const std::string kDefault = "default_user";

// The real store, counting the reads that reach it.
class CountingSettingManager : public SettingManager {
 public:
  TaggedRefcountedPtr<std::string>* RefAndGetSetting(const std::string& engine_id,
                                                     const std::string& user_id,
                                                     int setting_type) override {
    // The client calls through the virtual interface, so its reads land here; enrolling and
    // withdrawing leave no trace in the list.
    reads.push_back(setting_type);
    return SettingManager::RefAndGetSetting(engine_id, user_id, setting_type);
  }
  std::vector<int> reads;
};

class RecordingDelegate : public SettingDelegate {
 public:
  void OnSettingChanged(proto::SettingType type, const std::string& value) override {
    events.push_back({type, value});
  }
  // The pseudo type -1 puts the closing call in the same list as the value notices, so one check
  // covers both its count and its place at the end.
  void AfterSettingsChanged() override { events.push_back({-1, "after"}); }
  std::vector<std::pair<int, std::string>> events;
};

class SettingClientTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(manager_.EnrollSetting(kE, kDefault, kDecoder, "decoder"));
    ASSERT_TRUE(manager_.EnrollSetting(kE, kDefault, kTokens, "tokens"));
    ASSERT_TRUE(manager_.EnrollSetting(kE, kDefault, kVersion, "version"));
  }

  // Clears what the manager and the delegate recorded so far.
  void Forget() {
    manager_.reads.clear();
    delegate_.events.clear();
  }

  CountingSettingManager manager_;
  RecordingDelegate delegate_;
  // Declared after the manager and the delegate, and so destroyed before them, as the client needs
  // both to outlive it. It is built before SetUp enrols anything, which is fine because
  // construction reads nothing.
  SettingClient client_{&manager_, kE, kUser, kWatched, 3, &delegate_};
};

TEST_F(SettingClientTest, ConstructionReadsNothingAndTheFirstRefreshReportsEveryValue) {
  EXPECT_THAT(manager_.reads, IsEmpty());
  EXPECT_EQ(client_.GetSetting(kDecoder), nullptr);
  EXPECT_EQ(client_.FindSettingPtr(kDecoder), nullptr);

  EXPECT_TRUE(client_.RefreshSetting());
  EXPECT_THAT(manager_.reads, ElementsAre(kDecoder, kTokens, kVersion));
  EXPECT_THAT(delegate_.events, ElementsAre(Pair(kDecoder, "decoder"), Pair(kTokens, "tokens"),
                                            Pair(kVersion, "version"), Pair(-1, "after")));
  ASSERT_NE(client_.GetSetting(kTokens), nullptr);
  EXPECT_EQ(*client_.GetSetting(kTokens), "tokens");
  // The type is not in kWatched, so the answer is null even after a refresh.
  EXPECT_EQ(client_.GetSetting(proto::LANGUAGE_MODEL_DATA_SETTING), nullptr);
  EXPECT_EQ(client_.FindSettingPtr(proto::LANGUAGE_MODEL_DATA_SETTING), nullptr);
}

TEST_F(SettingClientTest, SecondRefreshWithNothingOutdatedAsksTheManagerNothing) {
  ASSERT_TRUE(client_.RefreshSetting());
  Forget();
  EXPECT_FALSE(client_.RefreshSetting());
  EXPECT_THAT(manager_.reads, IsEmpty());
  EXPECT_THAT(delegate_.events, IsEmpty());
}

TEST_F(SettingClientTest, ReplacedValueIsTheOnlyOneReadAgainAndReported) {
  ASSERT_TRUE(client_.RefreshSetting());
  // These raw pointers stay valid across the enrolment because the client still holds its own
  // reference; after the next refresh they must not be followed.
  TaggedRefcountedPtr<std::string>* old_tokens = client_.FindSettingPtr(kTokens);
  const std::string* old_bytes = client_.GetSetting(kTokens);
  ASSERT_TRUE(manager_.EnrollSetting(kE, kDefault, kTokens, "tokens 2"));
  // The client's holder still reads the old value until it refreshes.
  EXPECT_EQ(old_tokens->tag(), 1);
  EXPECT_EQ(*old_bytes, "tokens");
  Forget();

  // Only the tokens holder has tag 1, so the other two entries are skipped without a read.
  EXPECT_TRUE(client_.RefreshSetting());
  EXPECT_THAT(manager_.reads, ElementsAre(kTokens));
  EXPECT_THAT(delegate_.events, ElementsAre(Pair(kTokens, "tokens 2"), Pair(-1, "after")));
  EXPECT_EQ(*client_.GetSetting(kTokens), "tokens 2");
  EXPECT_EQ(client_.FindSettingPtr(kTokens)->tag(), 0);
}

TEST_F(SettingClientTest, ValueReplacedByAnEqualOneIsSwappedWithoutANotice) {
  ASSERT_TRUE(client_.RefreshSetting());
  TaggedRefcountedPtr<std::string>* old_decoder = client_.FindSettingPtr(kDecoder);
  ASSERT_TRUE(manager_.EnrollSetting(kE, kDefault, kDecoder, "decoder"));
  Forget();

  // The tag forces a read, but equal bytes count as no change, so the result is false and even
  // AfterSettingsChanged is not called.
  EXPECT_FALSE(client_.RefreshSetting());
  EXPECT_THAT(manager_.reads, ElementsAre(kDecoder));
  EXPECT_THAT(delegate_.events, IsEmpty());
  // The store made the new holder while the client still held the old one, so the two addresses
  // must differ. The old pointer is only compared here, not followed.
  EXPECT_NE(client_.FindSettingPtr(kDecoder), old_decoder);
  EXPECT_EQ(client_.FindSettingPtr(kDecoder)->tag(), 0);
  // Nothing is outdated any more.
  Forget();
  EXPECT_FALSE(client_.RefreshSetting());
  EXPECT_THAT(manager_.reads, IsEmpty());
}

TEST_F(SettingClientTest, WithdrawnValueIsReportedEmptyAndLookedForAtEveryRefresh) {
  ASSERT_TRUE(client_.RefreshSetting());
  // Withdrawing also marks the client's holder as outdated, which is what makes the next refresh
  // look at this type again.
  ASSERT_TRUE(manager_.WithdrawSetting(kE, kDefault, kVersion));
  Forget();

  EXPECT_TRUE(client_.RefreshSetting());
  EXPECT_THAT(delegate_.events, ElementsAre(Pair(kVersion, ""), Pair(-1, "after")));
  EXPECT_EQ(client_.GetSetting(kVersion), nullptr);
  EXPECT_EQ(client_.FindSettingPtr(kVersion), nullptr);
  // A type without a value is asked for again, and reported once it comes.
  Forget();
  // No holder before and none after both read as "", so the lookup is repeated but nothing is
  // reported.
  EXPECT_FALSE(client_.RefreshSetting());
  EXPECT_THAT(manager_.reads, ElementsAre(kVersion));
  ASSERT_TRUE(manager_.EnrollSetting(kE, kDefault, kVersion, "version 2"));
  EXPECT_TRUE(client_.RefreshSetting());
  EXPECT_EQ(*client_.GetSetting(kVersion), "version 2");
}

TEST_F(SettingClientTest, ResetUserIdReadsEveryTypeAgainEvenForTheSameUser) {
  ASSERT_TRUE(client_.RefreshSetting());
  Forget();
  // The forced refresh reads all three types but gets the same holders back, so there is no
  // difference to report.
  EXPECT_FALSE(client_.ResetUserId(kUser));
  EXPECT_THAT(manager_.reads, ElementsAre(kDecoder, kTokens, kVersion));
  EXPECT_THAT(delegate_.events, IsEmpty());

  // A user with a value of its own sees it; the others stay the default's.
  ASSERT_TRUE(manager_.EnrollSetting(kE, "v", kTokens, "v's tokens"));
  Forget();
  EXPECT_TRUE(client_.ResetUserId("v"));
  EXPECT_EQ(client_.user_id(), "v");
  EXPECT_THAT(manager_.reads, ElementsAre(kDecoder, kTokens, kVersion));
  // For "v" the decoder and the version still come from the default user with equal bytes, so only
  // the tokens are reported.
  EXPECT_THAT(delegate_.events, ElementsAre(Pair(kTokens, "v's tokens"), Pair(-1, "after")));
  EXPECT_EQ(*client_.GetSetting(kDecoder), "decoder");
}

TEST_F(SettingClientTest, VersionedClientReadsTheVersionedEngineId) {
  ASSERT_TRUE(manager_.EnrollSetting("E#3.1", kDefault, kTokens, "versioned"));
  SettingClient versioned(&manager_, kE, kUser, "3.1", kWatched, 3, &delegate_);
  EXPECT_EQ(versioned.engine_id(), "E#3.1");
  EXPECT_TRUE(versioned.RefreshSetting());
  // The fallback goes from user to user, not from "E#3.1" to "E": the decoder filed under "E" is
  // not found.
  EXPECT_EQ(versioned.GetSetting(kDecoder), nullptr);
  ASSERT_NE(versioned.GetSetting(kTokens), nullptr);
  EXPECT_EQ(*versioned.GetSetting(kTokens), "versioned");
  // An empty version adds no "#", so this client shares the plain id.
  EXPECT_EQ(SettingClient(&manager_, kE, kUser, "", kWatched, 3, &delegate_).engine_id(), kE);
}

TEST_F(SettingClientTest, DestroyedClientGivesItsReferencesBack) {
  auto client = std::make_unique<SettingClient>(&manager_, kE, kUser, kWatched, 3, &delegate_);
  ASSERT_TRUE(client->RefreshSetting());
  TaggedRefcountedPtr<std::string>* holder = client->FindSettingPtr(kDecoder);
  // The store's reference and this client's and the fixture client's none.
  EXPECT_EQ(holder->ref_count(), 2);
  // The raw holder can still be read afterwards because the store keeps its own reference, the one
  // left in the count below.
  client.reset();
  EXPECT_EQ(holder->ref_count(), 1);
}

TEST_F(SettingClientTest, WorksWithoutADelegate) {
  SettingClient quiet(&manager_, kE, kUser, kWatched, 3, nullptr);
  EXPECT_TRUE(quiet.RefreshSetting());
  // All three holders were stored by the first refresh and none was replaced, so this one finds
  // nothing to do.
  EXPECT_FALSE(quiet.RefreshSetting());
  EXPECT_EQ(*quiet.GetSetting(kVersion), "version");
}

}  // namespace setting_client_test
}  // namespace i18n_input::engine::hmm
