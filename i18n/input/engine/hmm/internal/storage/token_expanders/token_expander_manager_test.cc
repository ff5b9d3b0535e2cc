/*
 * Tests the manager against a real DataManager and SettingManager, with small expander files
 * written to a scratch directory. Enroll makes a file available under an id, SetIds stores the id
 * list in the setting, and Expand collects what the manager's chained iterator returns. The two
 * files are made to chain: the targets 200 and 201 of the first are the keys of the second. The
 * manager picks up changes in RefreshData or ResetUserId, so the tests enroll first and then call
 * one of them.
 */
#include "i18n/input/engine/hmm/internal/storage/token_expanders/token_expander_manager.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_info.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/base/quantizer.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/input_method_dictionaries/token_expander_writer.h"

namespace i18n_input::engine::hmm {
namespace token_expander_manager_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

constexpr char kEngine[] = "hi-en";
constexpr char kUser[] = "default_user";

// Initials: 100 becomes 200 (score -1) and 201 (-2); only category 0.
std::string InitialFile(int64_t second_target = 201) {
  tolva_testing::InMemoryImage image;
  image.meta.set_type(proto::INITIAL);
  image.meta.set_category(0);
  image.meta.set_language(kUnknownLanguage);
  image.keys = {100};
  // Says how many entries of target_ids and scores belong to each key, here both to key 100.
  image.counts = {2};
  // The second target is a parameter so that a test can tell data enrolled again from the data
  // enrolled first.
  image.target_ids = {200, static_cast<uint64_t>(second_target)};
  image.scores = {-1.0f, -2.0f};
  return tolva_testing::WithNameHeader("InMemoryTokenExpander",
                                       tolva_testing::InMemoryBody(image));
}

// Fuzzy variants: 200 and 201 both become 300, at levels 40 and 0; values
// without an entry pass through.
std::string FuzzyFile() {
  tolva_testing::DirectMappingImage image;
  image.meta.set_type(proto::FUZZY);
  image.meta.set_category(-1);
  image.meta.set_language(kUnknownLanguage);
  image.meta.set_pass_through(true);
  image.key_ids = {200, 201};
  // This format gives each key a start index into target_ids rather than a count: 200 begins at 0
  // and 201 at 1.
  image.start_positions = {0, 1};
  image.target_ids = {300, 300};
  // The explicit length keeps the second byte, a NUL at which a plain C string would end.
  image.scores = std::string("\x28\x00", 2);
  image.flags = {0, 0};
  return tolva_testing::WithNameHeader("DirectMappingTokenExpander",
                                       tolva_testing::DirectMappingBody(image));
}

// Builds the serialized setting value; the order of the ids is the order in which the manager
// loads them.
std::string IdList(const std::vector<std::string>& ids) {
  proto::DataIdList list;
  for (const std::string& id : ids) list.add_data_id(id);
  return list.SerializeAsString();
}

class TokenExpanderManagerTest : public testing::Test {
 protected:
  // A failed ASSERT_TRUE returns from this helper alone, so the calling test is marked as failed
  // but runs on.
  void Enroll(const std::string& id, const std::string& bytes) {
    ASSERT_TRUE(data_.EnrollData(
        id, DataInfo(proto::TOKEN_EXPANDER_DICTIONARY_DATA, dir_.Write(id + ".bin", bytes))));
  }
  void SetIds(const std::vector<std::string>& ids, const std::string& user = kUser) {
    ASSERT_TRUE(
        settings_.EnrollSetting(kEngine, user, proto::TOKEN_EXPANDER_DATA_SETTING, IdList(ids)));
  }
  // The manager's expansions of `value` as (token id, score).
  std::vector<std::pair<uint64_t, float>> Expand(
      std::vector<proto::TokenExpansionType> types, const TokenValue& value) {
    // Each call takes a new iterator, since one obtained before a reload must not be used after
    // it.
    scoped_destroyable_ptr<TokenExpanderManager::ManagerIterator> it(manager_.GetIterator(types));
    EXPECT_TRUE(it->Reset(value));
    std::vector<std::pair<uint64_t, float>> out;
    for (; !it->Done(); it->Next()) {
      TokenValue v;
      float score;
      EXPECT_TRUE(it->Get(&v, &score));
      out.emplace_back(v.token_id(), score);
    }
    return out;
  }

  tolva_testing::ScratchDir dir_;
  DataManager data_;
  SettingManager settings_;
  // Declared last so that it is destroyed first: it uses data_ and settings_ through raw pointers.
  TokenExpanderManager manager_{&data_, &settings_, kEngine, kUser};
};

TEST_F(TokenExpanderManagerTest, LoadsTheListedExpandersByTypeOnRefresh) {
  Enroll("initial", InitialFile());
  Enroll("fuzzy", FuzzyFile());
  SetIds({"initial", "fuzzy"});
  // Enrolling alone loads nothing, and a chain without members gives the value back with score 0.
  EXPECT_FALSE(manager_.IsExpanderSupported(proto::INITIAL));
  EXPECT_THAT(Expand({proto::INITIAL}, TokenValue("", 100)), ElementsAre(Pair(100, 0.0f)));

  manager_.RefreshData();
  EXPECT_TRUE(manager_.IsExpanderSupported(proto::INITIAL));
  EXPECT_TRUE(manager_.IsExpanderSupported(proto::FUZZY));
  EXPECT_FALSE(manager_.IsExpanderSupported(proto::RECONVERSION));
  EXPECT_THAT(Expand({proto::INITIAL}, TokenValue("", 100)),
              ElementsAre(Pair(200, -1.0f), Pair(201, -2.0f)));
  manager_.Reset();
  EXPECT_FALSE(manager_.IsExpanderSupported(proto::INITIAL));
}

// The second expander expands what the first gave; 300 is reached from 200
// (-1 - 3.14) and from 201 (-2 - 0) and keeps the larger sum.
TEST_F(TokenExpanderManagerTest, ChainedExpandersSumScoresAndKeepTheBetterOfTwoPaths) {
  Enroll("initial", InitialFile());
  Enroll("fuzzy", FuzzyFile());
  SetIds({"initial", "fuzzy"});
  manager_.RefreshData();
  EXPECT_THAT(Expand({proto::INITIAL, proto::FUZZY}, TokenValue("", 100)),
              ElementsAre(Pair(300, -2.0f)));
  // In the other order the fuzzy expander passes 100 through to the initials.
  EXPECT_THAT(Expand({proto::FUZZY, proto::INITIAL}, TokenValue("", 100)),
              ElementsAre(Pair(200, -1.0f), Pair(201, -2.0f)));
  // A value of another category is refused by the initials, passes through
  // the fuzzy expander and comes back unchanged.
  const uint64_t other = token_utils::WithCategory(100, 3);
  EXPECT_THAT(Expand({proto::INITIAL, proto::FUZZY}, TokenValue("", other)),
              ElementsAre(Pair(other, 0.0f)));
}

TEST_F(TokenExpanderManagerTest, IdsThatGiveNoUsableExpanderAreLoggedAndSkipped) {
  // An image whose type is left unset loads as an expander but is skipped for its undefined type.
  tolva_testing::InMemoryImage untyped;
  Enroll("untyped", tolva_testing::WithNameHeader("InMemoryTokenExpander",
                                                  tolva_testing::InMemoryBody(untyped)));
  // Cut off after 40 bytes, the file gives no usable model.
  Enroll("broken", FuzzyFile().substr(0, 40));
  Enroll("fuzzy", FuzzyFile());
  // The usable id comes last, so finding its expander shows that loading goes on past the three
  // before it.
  SetIds({"missing", "broken", "untyped", "fuzzy"});
  LogCapture log;
  manager_.RefreshData();
  // The superset match leaves room for other errors logged while the broken file is read.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              testing::IsSupersetOf({"Could not find token expander interface with id missing",
                                     "Could not find token expander interface with id broken",
                                     "The type of token expander untypedis invalid."}));
  EXPECT_TRUE(manager_.IsExpanderSupported(proto::FUZZY));
  EXPECT_FALSE(manager_.IsExpanderSupported(proto::UNDEFINED));

  // A value that does not parse drops every expander.
  log.Clear();
  ASSERT_TRUE(
      settings_.EnrollSetting(kEngine, kUser, proto::TOKEN_EXPANDER_DATA_SETTING, "\xFF\xFF"));
  manager_.RefreshData();
  // Exactly one message is expected, because the reload returns after the failed parse and looks
  // up no id.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Parse token expansion setting failed."));
  EXPECT_FALSE(manager_.IsExpanderSupported(proto::FUZZY));
}

TEST_F(TokenExpanderManagerTest, ReloadsWhenTheSettingOrAHeldExpandersDataChanges) {
  Enroll("initial", InitialFile());
  Enroll("fuzzy", FuzzyFile());
  SetIds({"initial"});
  manager_.RefreshData();
  EXPECT_FALSE(manager_.IsExpanderSupported(proto::FUZZY));

  // Nothing changed: the expanders stay.
  manager_.RefreshData();
  EXPECT_TRUE(manager_.IsExpanderSupported(proto::INITIAL));

  SetIds({"initial", "fuzzy"});
  manager_.RefreshData();
  EXPECT_TRUE(manager_.IsExpanderSupported(proto::FUZZY));

  // The same id enrolled again marks the held model outdated.
  Enroll("initial", InitialFile(/*second_target=*/202));
  // The setting is the same as before, so this reload comes from the outdated tag alone; target
  // 202 in place of 201 shows that the new data is in use.
  manager_.RefreshData();
  EXPECT_THAT(Expand({proto::INITIAL}, TokenValue("", 100)),
              ElementsAre(Pair(200, -1.0f), Pair(202, -2.0f)));

  // A user of their own list.
  SetIds({"fuzzy"}, "someone");
  // No RefreshData follows: ResetUserId by itself moves the manager to the other user's list.
  // INITIAL goes because a reload drops the held expanders before it loads any.
  manager_.ResetUserId("someone");
  EXPECT_FALSE(manager_.IsExpanderSupported(proto::INITIAL));
  EXPECT_TRUE(manager_.IsExpanderSupported(proto::FUZZY));
}

}  // namespace token_expander_manager_test
}  // namespace i18n_input::engine::hmm
