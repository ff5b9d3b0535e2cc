/*
 * Checks that the id list keeps its order and is emptied on bad input, and that an item is
 * inserted once for each pair of type and id.
 */
#include "i18n/input/engine/hmm/internal/storage/settings/setting_utils.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm::setting_utils {
namespace setting_utils_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(SettingUtilsTest, ParseDataIdsKeepsTheOrderAndEmptiesTheListOnBadBytes) {
  proto::DataIdList list;
  list.add_data_id("b");
  list.add_data_id("a");
  list.add_data_id("b");
  // Old content shows that parsing replaces the list instead of appending to it.
  std::vector<std::string> ids = {"stale"};
  ASSERT_TRUE(ParseDataIds(list.SerializeAsString(), &ids));
  EXPECT_THAT(ids, ElementsAre("b", "a", "b"));

  // No bytes are a valid message without ids, so this succeeds with an empty list.
  EXPECT_TRUE(ParseDataIds("", &ids));
  EXPECT_THAT(ids, IsEmpty());

  ids = {"stale"};
  // Field 1 announces five bytes and brings one.
  EXPECT_FALSE(ParseDataIds(std::string("\x0A\x05x", 3), &ids));
  EXPECT_THAT(ids, IsEmpty());
}

TEST(SettingUtilsTest, InsertDictionaryDataSettingItemAppendsOnlyNewTypeAndIdPairs) {
  constexpr auto kUser = proto::DictionaryDataSetting::USER_DICTIONARY;
  constexpr auto kSystem = proto::DictionaryDataSetting::SYSTEM_DICTIONARY;
  proto::DictionaryDataSetting setting;
  const struct {
    proto::DictionaryDataSetting_DictionaryType type;
    std::string id;
    bool appended;
  } cases[] = {
      {kUser, "d", true},   {kUser, "d", false},  {kSystem, "d", true},
      {kUser, "e", true},   {kSystem, "d", false}, {kUser, "", true},
  };
  // The cases share one setting and build on each other, so their order matters.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.id);
    EXPECT_EQ(InsertDictionaryDataSettingItem(c.type, c.id, &setting), c.appended);
  }
  // Four of the six cases append: user "d", system "d", user "e" and user "". The refused ones
  // leave no gap, so system "d" is item 1.
  ASSERT_EQ(setting.item_size(), 4);
  EXPECT_EQ(setting.item(1).dictionary_type(), kSystem);
  EXPECT_EQ(setting.item(1).data_id(), "d");
  EXPECT_EQ(setting.item(3).data_id(), "");
  // An empty id is still stored as a set field.
  EXPECT_TRUE(setting.item(3).has_data_id());
}

}  // namespace setting_utils_test
}  // namespace i18n_input::engine::hmm::setting_utils
