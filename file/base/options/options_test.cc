/*
 * Pins how the generated option messages behave in memory and on the wire. Tests either build a
 * message and compare its serialized bytes, or parse hand-written bytes and check presence, value
 * and what is written back. Three rules recur: defaults are read but not serialized, enum numbers
 * outside their enumeration are kept as unknown fields, and setting one member of a oneof drops
 * the other. In the byte strings a tag is the field number times 8 plus the wire type, so 0x08
 * opens field 1 as a varint.
 */
#include <string>

#include "file/base/options/file_options.pb.h"
#include "file/base/options/operation_options.pb.h"
#include "gtest/gtest.h"
#include "testing/protos/proto_fields.h"

namespace tech::file {
namespace {

using ::tolva_testing::HasField;
using ::tolva_testing::IntField;
using ::tolva_testing::Parsed;
using ::tolva_testing::Wire;

TEST(OperationOptionsTest, NonZeroDefaultsAreReadNotWritten) {
  const OpenOptions open;
  EXPECT_EQ(open.integrity(), INTEGRITY_BEST_EFFORT);
  EXPECT_FALSE(open.has_integrity());
  // Field 9 reads as true through its default although it is not present, so a reader that looks
  // at the value alone can't tell whether it was given.
  EXPECT_TRUE(IntField(open, 9));
  EXPECT_FALSE(HasField(open, 9));
  EXPECT_EQ(open.SerializeAsString(), "");

  const StatOptions stat;
  EXPECT_EQ(stat.mask(), ~uint64_t{0});
  EXPECT_EQ(stat.SerializeAsString(), "");
  // An explicit zero on the wire is presence: the mask becomes 0 and does not fall back to the
  // default with all 64 bits set.
  const auto zero = Parsed<StatOptions>(Wire({0x08, 0x00}));
  EXPECT_TRUE(zero.has_mask());
  EXPECT_EQ(zero.mask(), 0u);

  const SnapshotOptions snapshot;
  EXPECT_EQ(IntField(snapshot, 3), 146);
  EXPECT_EQ(IntField(snapshot, 4), 146);
  EXPECT_EQ(snapshot.SerializeAsString(), "");

  EXPECT_TRUE(IntField(VerificationOptions(), 1));
  // The leading :: is needed because inside tech::file a plain file:: would find tech::file first.
  EXPECT_EQ(::file::SetStatOptions().ttl_secs(), -1);
  EXPECT_EQ(::file::SetStatOptions().gc_delay_secs(), -1);
}

TEST(OperationOptionsTest, EnumValuesOutsideTheirEnumerationStayUnknown) {
  // Flush type 0: no flush type.
  const auto flush = Parsed<FlushOptions>(Wire({0x08, 0x00}));
  // The number 0 is not lost: the field reads as absent with its default FROM_PROCESS, while the
  // original two bytes are written back.
  EXPECT_FALSE(flush.has_flush_type());
  EXPECT_EQ(flush.flush_type(), FlushOptions::FROM_PROCESS);
  EXPECT_EQ(flush.SerializeAsString(), Wire({0x08, 0x00}));

  // 0x0B is 11, the number of LLQ3; 12 is not in the enumeration and takes the unknown-field path.
  EXPECT_EQ(Parsed<NetworkBucket>(Wire({0x08, 0x0B})).traffic_class(), net_base::qos::LLQ3);
  const auto twelve = Parsed<NetworkBucket>(Wire({0x08, 0x0C}));
  EXPECT_FALSE(twelve.has_traffic_class());
  EXPECT_EQ(twelve.SerializeAsString(), Wire({0x08, 0x0C}));

  EXPECT_FALSE(Integrity_IsValid(3));
  EXPECT_FALSE(FlushOptions_FlushType_IsValid(0));
  EXPECT_EQ(CloseOptions_Mutability_Name(CloseOptions::IMMUTABLE), "IMMUTABLE");
  EXPECT_EQ(DiskTimeBucket_Priority_Name(DiskTimeBucket::ULTRA_LOW_LATENCY),
            "ULTRA_LOW_LATENCY");
  EXPECT_FALSE(MetadataBucket_Priority_IsValid(4));
}

TEST(OperationOptionsTest, KeyDataHoldsOneMember) {
  EncryptionKey key;
  key.set_bytes_1("a");
  // Setting the second member of the oneof discards "a". What remains is tag 0x1A (3 * 8 + 2,
  // field 3 with a length), length 1 and 0x62, the letter b.
  key.set_bytes_3("b");
  EXPECT_FALSE(key.has_bytes_1());
  EXPECT_EQ(key.SerializeAsString(), Wire({0x1A, 0x01, 0x62}));
  key.clear_key_data();
  EXPECT_EQ(key.SerializeAsString(), "");
}

}  // namespace
}  // namespace tech::file

namespace file {
namespace {

using ::tolva_testing::Parsed;
using ::tolva_testing::Wire;

TEST(FileOptionsTest, EmptyAndUnknownFieldsRoundTrip) {
  EXPECT_EQ(Options().SerializeAsString(), "");

  // Field 26 = 12: no traffic class; the bytes are kept.
  const std::string twelve = Wire({0xD0, 0x01, 0x0C});
  // The tag takes two bytes: 0xD0 0x01 is 0x50 + 1 * 128 = 208 = 26 * 8, so field 26 as a varint.
  const auto parsed = Parsed<Options>(twelve);
  EXPECT_FALSE(parsed.has_traffic_class());
  EXPECT_EQ(parsed.SerializeAsString(), twelve);

  // Fields 1 and 16 are not ours: kept and written back.
  const std::string unused = Wire({0x08, 0x01, 0x82, 0x01, 0x01, 0x78});
  // The input is field 1 = 1, then tag 0x82 0x01, which is 130 = 16 * 8 + 2, with the one-byte
  // string "x". Dropping unknown fields would lose data when a message is passed on.
  EXPECT_EQ(Parsed<Options>(unused).SerializeAsString(), unused);

  EXPECT_EQ(Parsed<Options>(Wire({0xD0, 0x01, 0x0B})).traffic_class(), net_base::qos::LLQ3);
}

TEST(FileOptionsTest, NamedClearsRemoveSubMessages) {
  Options options;
  options.mutable_delete_()->set_recursive(true);
  options.mutable_rename_options()->set_overwrite(true);
  options.mutable_match()->set_strict(true);
  options.mutable_create_dir()->set_recursive(true);
  options.mutable_security()->add_allowed_factory_prefixes("/memfile");
  options.clear_delete_();
  options.clear_rename_options();
  options.clear_match();
  options.clear_create_dir();
  // Just the security message is left, so the four clears removed whole sub-messages and not
  // merely their contents. The tag 0x9A 0x02 is 282 = 35 * 8 + 2; the 10 bytes that follow hold
  // field 1 with the 8 characters of "/memfile".
  EXPECT_EQ(options.SerializeAsString(), Wire({0x9A, 0x02, 0x0A, 0x0A, 0x08, 0x2F, 0x6D, 0x65,
                                               0x6D, 0x66, 0x69, 0x6C, 0x65}));
}

TEST(FileOptionsTest, InitialisedUnlessTheRpcAuthorityIsNot) {
  Options options;
  EXPECT_TRUE(options.IsInitialized());
  // An account-service cookie without its required field.
  options.mutable_rpc_authority()
      ->mutable_end_user_creds()
      ->add_credential()
      ->mutable_account_service_cookie();
  // The check descends through nested messages, so one missing required field four levels down
  // makes the whole Options uninitialized.
  EXPECT_FALSE(options.IsInitialized());
  options.clear_rpc_authority();
  EXPECT_TRUE(options.IsInitialized());
}

TEST(SetStatOptionsTest, FsMembersReplaceEachOther) {
  SetStatOptions set_stat;
  set_stat.mutable_blob_v2_object();
  set_stat.mutable_blob_v2_bucket();
  // Asking for the mutable bucket is enough to replace the object; no field inside it has to be
  // set.
  EXPECT_FALSE(set_stat.has_blob_v2_object());
  set_stat.clear_fs();
  EXPECT_EQ(set_stat.SerializeAsString(), "");
  // Presence, not value: -1 set explicitly is written.
  set_stat.set_ttl_secs(-1);
  // The value equals the default, so has_ttl_secs() is the way to tell a given -1 from none.
  EXPECT_TRUE(set_stat.has_ttl_secs());
}

}  // namespace
}  // namespace file
