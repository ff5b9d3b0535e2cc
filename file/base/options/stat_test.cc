/*
 * Pins the stat messages and their enumerations: defaults, unknown enum numbers, oneof replacement
 * and wire bytes. Parsed input is checked both through the accessors and by serializing it again,
 * so a value that reads as a default is also shown to be preserved. The enumeration tests cover
 * the edges of the listed values and lookups by name.
 */
#include <string>

#include "file/base/options/stat.pb.h"
#include "gtest/gtest.h"
#include "testing/protos/proto_fields.h"

namespace tech::file {
namespace {

using ::tolva_testing::Parsed;
using ::tolva_testing::Wire;

TEST(StatProtoTest, FileTypeReadsFileWithoutBeingWritten) {
  const StatProto empty;
  EXPECT_EQ(empty.SerializeAsString(), "");
  EXPECT_FALSE(empty.has_file_type());
  EXPECT_EQ(empty.file_type(), FILE);

  // 0 and 3 are no file types: kept as unknown, the field still reads FILE.
  for (uint8_t n : {0, 3}) {
    // 0x20 is 4 * 8, the tag of field 4 as a varint, followed by the number under test.
    const std::string wire = Wire({0x20, n});
    const auto parsed = Parsed<StatProto>(wire);
    EXPECT_FALSE(parsed.has_file_type()) << int{n};
    EXPECT_EQ(parsed.file_type(), FILE);
    EXPECT_EQ(parsed.SerializeAsString(), wire);
  }
  EXPECT_EQ(Parsed<StatProto>(Wire({0x20, 0x02})).file_type(), DIRECTORY);
}

TEST(StatEnumsTest, OnlyListedValuesAreValid) {
  // 3 combines the bits 1 and 2, but a combination is no listed value. Masks joined with |
  // therefore can't be checked with IsValid.
  EXPECT_FALSE(StatMask_IsValid(3));
  EXPECT_TRUE(StatMask_IsValid(2147483647));
  EXPECT_TRUE(StatMask_IsValid(0));
  EXPECT_TRUE(StatMask_IsValid(67108864));
  EXPECT_FALSE(StatMask_IsValid(134217728));
  EXPECT_EQ(StatMask_Name(static_cast<StatMask>(64)), "STAT_OWNER");
  EXPECT_EQ(StatMask_Name(static_cast<StatMask>(3)), "");
  int valid = 0;
  // Stops at bit 30, since 1 << 31 does not fit a signed int. 2147483647 is valid too but is no
  // single bit, so it isn't counted.
  for (int bit = 0; bit < 31; ++bit) valid += StatMask_IsValid(1 << bit);
  EXPECT_EQ(valid, 27);  // STAT_VERSION to STAT_QUOTA_ACCOUNTING

  EXPECT_FALSE(EncryptionMode_IsValid(1));
  EXPECT_FALSE(EncryptionMode_IsValid(11));
  EncryptionMode mode = UNKNOWN_ENCRYPTION_MODE;
  ASSERT_TRUE(EncryptionMode_Parse("AES_XTS", &mode));
  EXPECT_EQ(mode, 5);
  StatMask mask = STAT_NONE;
  // Names are matched by exact case, and a failed parse leaves the output as it was.
  EXPECT_FALSE(StatMask_Parse("STAT_owner", &mask));
  EXPECT_EQ(mask, STAT_NONE);
  EXPECT_EQ(BlobV2ObjectStat::ObjectState_Name(BlobV2ObjectStat::ARCHIVED), "ARCHIVED");
  EXPECT_FALSE(WrappedKeyType_IsValid(7));
}

TEST(StatProtoTest, FsMembersReplaceEachOther) {
  StatProto stat;
  stat.mutable_blob_v2_bucket()->set_string_2("b");
  stat.mutable_blob_v2_object()->set_string_3("o");
  EXPECT_FALSE(stat.has_blob_v2_bucket());
  EXPECT_EQ(stat.fs_case(), StatProto::kBlobV2Object);
  // Passing null for the bucket clears the whole oneof, so the object that was active is dropped
  // as well.
  stat.set_allocated_blob_v2_bucket(nullptr);
  EXPECT_EQ(stat.fs_case(), StatProto::FS_NOT_SET);
}

TEST(FSStatTest, HighWordCountsTwoToTheSixtyFour) {
  FSStat fs;
  fs.mutable_used_bytes()->set_high64(1);
  // The explicit zero gives low64 presence, which is why its bytes 0x08 0x00 are written. Output
  // follows field numbers, so it comes first although high64 was set before it.
  fs.mutable_used_bytes()->set_low64(0);
  // Field 2 {1: 0, 2: 1}.
  EXPECT_EQ(fs.SerializeAsString(), Wire({0x12, 0x04, 0x08, 0x00, 0x10, 0x01}));
}

}  // namespace
}  // namespace tech::file
