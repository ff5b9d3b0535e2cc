/*
 * Pins down how the generated messages behave: the wire bytes of map entries, which fields are
 * required, and what survives a round trip.
 */
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "stats/io/ev_keyvalue.pb.h"
#include "stats/io/expvar.pb.h"

namespace {

TEST(ExpvarMessagesTest, MapEntriesAreGroups) {
  expvar::MapProto map;
  map.set_label("l");
  expvar::MapProto::Pairs* pair = map.add_pairs();
  pair->set_key("a");
  pair->set_int_value(1);
  // The explicit length fixes the size at 10 bytes, whatever they contain.
  const std::string want("\x0a\x01\x6c\x13\x1a\x01\x61\x20\x01\x14", 10);
  EXPECT_EQ(map.SerializeAsString(), want);
  expvar::MapProto back;
  ASSERT_TRUE(back.ParseFromString(want));
  EXPECT_EQ(back.pairs(0).key(), "a");
}

TEST(ExpvarMessagesTest, RequiredFields) {
  EV_KeyValuePair pair;
  pair.set_key("k");
  EXPECT_FALSE(pair.IsInitialized());
  // Presence counts, not content: an empty value satisfies the required field.
  pair.set_value("");
  EXPECT_TRUE(pair.IsInitialized());
  expvar::VariableProto variable;
  variable.set_name("v");
  // Touching the map creates it without a label, and that gap makes the enclosing message
  // uninitialized too.
  variable.mutable_value_map();
  EXPECT_FALSE(variable.IsInitialized());
  variable.mutable_value_map()->set_label("l");
  EXPECT_TRUE(variable.IsInitialized());
}

TEST(ExpvarMessagesTest, BothValuesAndUnknownFieldsSurvive) {
  expvar::VariableProto variable;
  variable.set_name("v");
  variable.set_int_value(2);
  variable.set_double_value(0.5);
  const std::string bytes = variable.SerializeAsString() + std::string("\x38\x07", 2);
  expvar::VariableProto back;
  ASSERT_TRUE(back.ParseFromString(bytes));
  // Setting the double did not clear the int, so readers must choose an order between them.
  EXPECT_TRUE(back.has_int_value());
  EXPECT_TRUE(back.has_double_value());
  EXPECT_EQ(back.SerializeAsString(), bytes);  // unknown field 7 written back last
}

}  // namespace
