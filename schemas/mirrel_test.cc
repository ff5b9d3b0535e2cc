/*
 * Pins the wire format of MirrelPB and its nested messages by comparing serialized bytes with
 * literals worked out by hand. The tests build messages through the generated setters, pass them
 * to one serializing helper, and in places parse the bytes back to see that nothing is lost. They
 * cover presence, field order, fields with unlisted numbers, merging and type names. A changed
 * field number or type in the schema shows up here as a byte difference.
 */
#include "schemas/mirrel.pb.h"

#include <string>

#include "gtest/gtest.h"

namespace kestrin_nn {
namespace {

// A failed serialization is recorded but does not stop the caller, which then compares whatever
// bytes were produced.
std::string MirrelBytes(const google::protobuf::MessageLite& message) {
  std::string bytes;
  EXPECT_TRUE(message.SerializeToString(&bytes));
  return bytes;
}

TEST(MirrelPBTest, PresenceIsWrittenEvenForEmptyAndFalseValues) {
  MirrelPB mirrel;
  EXPECT_EQ(MirrelBytes(mirrel), "");
  mirrel.set_version("");
  // 0x32 is field 6 with a length, here 0. The size is passed explicitly because the literal
  // contains a zero byte, at which a plain C string would end.
  EXPECT_EQ(MirrelBytes(mirrel), std::string("\x32\x00", 2));
  mirrel.clear_version();
  EXPECT_EQ(MirrelBytes(mirrel), "");

  MirrelPB::Config config;
  config.set_flag_2(false);
  EXPECT_EQ(MirrelBytes(config), std::string("\x10\x00", 2));
  *mirrel.add_configs() = config;
  // The two bytes of the config are wrapped as field 5 with length 2, so the false flag survives
  // nesting.
  EXPECT_EQ(MirrelBytes(mirrel), std::string("\x2A\x02\x10\x00", 4));

  MirrelPB pool;
  pool.add_extended_preproc_components("ab");
  pool.add_extended_preproc_components("");
  // An empty list element is written with its own tag and length 0; dropping it would change the
  // size of the list.
  EXPECT_EQ(MirrelBytes(pool), std::string("\x3A\x02\x61\x62\x3A\x00", 6));
}

TEST(MirrelPBTest, FieldsAreWrittenInNumberOrder) {
  // Fields are set largely from the highest number down, so that output in number order cannot
  // come from the order of the calls.
  MirrelPB mirrel;
  mirrel.add_strings_8("h");
  mirrel.add_extended_preproc_components("g");
  mirrel.set_version("f");
  MirrelPB::Config* config = mirrel.add_configs();
  config->add_todos_9("9");
  MirrelPB::Config::Multisource* multi = config->add_multisources();
  multi->add_preproc_target_todos("d");
  multi->add_preproc_source_todos("c");
  multi->set_output_label("b");
  multi->set_input_label("a");
  config->add_preproc_target_todos("4");
  config->add_preproc_source_todos("3");
  config->set_flag_2(true);
  config->add_labels("1");
  mirrel.add_extended_preproc_components_trg("t");
  mirrel.add_extended_preproc_components_src("s");
  mirrel.add_extended_preproc_components_src("s2");

  // Four fields of three bytes make 12. The letters stand in separate literals because a hex
  // escape takes in all hex digits that follow, and a, b, c and d are such digits.
  const std::string multi_bytes("\x0A\x01" "a" "\x12\x01" "b" "\x1A\x01" "c" "\x22\x01" "d", 12);
  // The config comes to 11 + 2 + 12 + 3 = 28 bytes. One char is enough for a nested length as long
  // as it stays below 128, where a varint needs a second byte.
  const std::string config_bytes = std::string("\x0A\x01" "1" "\x10\x01" "\x1A\x01" "3"
                                               "\x22\x01" "4", 11) +
                                   "\x2A" + std::string(1, char(multi_bytes.size())) +
                                   multi_bytes + std::string("\x4A\x01" "9", 3);
  const std::string expected = std::string("\x1A\x01" "s" "\x1A\x02" "s2" "\x22\x01" "t", 10) +
                               "\x2A" + std::string(1, char(config_bytes.size())) +
                               config_bytes + "\x32\x01" "f" "\x3A\x01" "g" "\x42\x01" "h";
  EXPECT_EQ(MirrelBytes(mirrel), expected);
  MirrelPB parsed;
  ASSERT_TRUE(parsed.ParseFromString(expected));
  EXPECT_EQ(MirrelBytes(parsed), expected);
}

TEST(MirrelPBTest, FieldsInTheExtensionRangeSurviveAfterTheRegularFields) {
  MirrelPB mirrel;
  // The bytes A0 06 decode to 800, which is field 100 with a varint. It arrives before field 8 and
  // is written after it.
  ASSERT_TRUE(mirrel.ParseFromString(std::string("\xA0\x06\x01\x42\x01x", 6)));
  EXPECT_TRUE(mirrel.IsInitialized());
  ASSERT_EQ(mirrel.strings_8_size(), 1);
  EXPECT_EQ(MirrelBytes(mirrel), std::string("\x42\x01x\xA0\x06\x01", 6));

  MirrelPB::Config config;
  ASSERT_TRUE(config.ParseFromString(std::string("\xA0\x06\x02\x0A\x01l", 6)));
  EXPECT_EQ(MirrelBytes(config), std::string("\x0A\x01l\xA0\x06\x02", 6));
}

TEST(MirrelPBTest, MergeAppendsListsAndCopiesSetScalars) {
  MirrelPB to;
  to.set_version("1.0");
  to.add_extended_preproc_components("a");
  to.add_configs()->set_flag_2(true);
  MirrelPB from;
  // The empty version is present, so it replaces "1.0".
  from.set_version("");
  from.add_extended_preproc_components("b");
  // List elements are appended as they are, not merged by position, so the first config keeps its
  // true flag.
  from.add_configs()->set_flag_2(false);
  to.MergeFrom(from);
  EXPECT_TRUE(to.has_version());
  EXPECT_EQ(to.version(), "");
  ASSERT_EQ(to.extended_preproc_components_size(), 2);
  EXPECT_EQ(to.extended_preproc_components(1), "b");
  ASSERT_EQ(to.configs_size(), 2);
  EXPECT_FALSE(to.configs(1).flag_2());

  MirrelPB::Config into;
  into.set_flag_2(true);
  // An absent flag leaves the target alone, while the present false one further down overwrites
  // it.
  MirrelPB::Config unset_flag;
  into.MergeFrom(unset_flag);
  EXPECT_TRUE(into.flag_2());
  MirrelPB::Config false_flag;
  false_flag.set_flag_2(false);
  into.MergeFrom(false_flag);
  EXPECT_TRUE(into.has_flag_2());
  EXPECT_FALSE(into.flag_2());
}

TEST(MirrelPBTest, TypeNames) {
  EXPECT_EQ(MirrelPB::descriptor()->full_name(), "kestrin_nn.MirrelPB");
  // The underscore names are the generated top-level classes behind MirrelPB::Config and its
  // nested type; the full name in the schema uses dots.
  EXPECT_EQ(MirrelPB_Config::descriptor()->full_name(), "kestrin_nn.MirrelPB.Config");
  EXPECT_EQ(MirrelPB_Config_Multisource::descriptor()->full_name(),
            "kestrin_nn.MirrelPB.Config.Multisource");
}

}  // namespace
}  // namespace kestrin_nn
