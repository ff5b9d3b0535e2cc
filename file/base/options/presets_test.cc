/*
 * Checks the presets and attribute conversions against the messages they produce, together with
 * the defaults of FileProperties and the status payloads that mark recursive operations. Shared
 * presets are compared by address, because callers may rely on identity; per-call messages are
 * compared by content and presence. The attribute tests carry one stat message through several
 * conversions, so their steps depend on order. The payload test likewise reuses one payload set
 * and adds to it.
 */
#include <string>
#include <vector>

#include "file/base/options/file_properties.pb.h"
#include "file/base/options/options.h"
#include "gtest/gtest.h"
#include "util/status/file_op_error_space.h"
#include "util/status/status_proto_util.h"

namespace file {
namespace {

TEST(PresetsTest, SharedPresetsAreOneObjectEach) {
  EXPECT_EQ(&Defaults(), &Defaults());
  EXPECT_EQ(Defaults().ByteSizeLong(), 0u);
  // The unary plus turns each lambda into a plain function pointer. Without it the list would mix
  // distinct closure types and the loop could not deduce one element type.
  for (const Options* (*get)() : {+[] { return &Overwrite(); }, +[] { return &PartialRead(); },
                                  +[] { return &PartialWrite(); }, +[] { return &FromMachine(); },
                                  +[] { return &ImmutableAfterClose(); },
                                  +[] { return &MatchStrict(); }}) {
    EXPECT_EQ(get(), get());
    EXPECT_NE(get(), &Defaults());
    // A size above zero shows that the preset really carries a setting and is not just another
    // empty message.
    EXPECT_GT(get()->ByteSizeLong(), 0u);
  }
  EXPECT_EQ(&Immutable(), &Immutable());
  EXPECT_TRUE(Immutable().has_immutable() && Immutable().immutable());
}

TEST(PresetsTest, PresetContents) {
  EXPECT_TRUE(Overwrite().rename_options().overwrite());
  EXPECT_TRUE(Overwrite().copy().overwrite());
  EXPECT_TRUE(PartialRead().read().allow_partial_read());
  EXPECT_TRUE(PartialWrite().write().allow_partial_write());
  EXPECT_EQ(FromMachine().flush().flush_type(), tech::file::FlushOptions::FROM_MACHINE);
  EXPECT_EQ(ImmutableAfterClose().close().mutability(), tech::file::CloseOptions::IMMUTABLE);
  EXPECT_TRUE(MatchStrict().match().strict());

  const Options mode = CreationMode(0640);
  EXPECT_EQ(mode.create_dir().stat().mode(), 0640u);
  EXPECT_EQ(mode.open_file().stat().mode(), 0640u);
  EXPECT_EQ(StatMask(tech::file::STAT_LENGTH).stat().mask(), 2u);
  EXPECT_TRUE(PreventParentTraversal().security().reject_parent_traversal());

  const std::vector<std::string> prefixes = {"/memfile", "/tmp"};
  const Options allowed = AllowedPrefixes(prefixes);
  ASSERT_EQ(allowed.security().allowed_factory_prefixes_size(), 2);
  EXPECT_EQ(allowed.security().allowed_factory_prefixes(1), "/tmp");
  // An empty list is still a restriction message: security is present with zero prefixes, unlike
  // in Defaults().
  const Options none = AllowedPrefixes({});
  EXPECT_TRUE(none.has_security());
  EXPECT_EQ(none.security().allowed_factory_prefixes_size(), 0);
}

TEST(PresetsTest, MatchModeSetsOnlyTheGivenBits) {
  EXPECT_EQ(MatchMode(0).SerializeAsString(), Defaults().SerializeAsString());
  // 5 is 1 + 4, so dot files and strict must be present and true, while the field for bit 2 must
  // have no presence at all.
  const Options five = MatchMode(5);
  EXPECT_TRUE(five.match().has_match_dot_files() && five.match().match_dot_files());
  EXPECT_TRUE(five.match().has_strict() && five.match().strict());
  EXPECT_FALSE(five.match().has_recovery_files());
  const Options two = MatchMode(kMatchRecoveryFiles);
  EXPECT_TRUE(two.match().recovery_files());
  EXPECT_FALSE(two.match().has_match_dot_files());
  EXPECT_FALSE(two.match().has_strict());
}

TEST(AttributesTest, Equality) {
  // Unset and 0 differ, and are checked in both orders: "nothing given" is not the same as "no
  // attributes".
  EXPECT_NE(kAttrUnset, Attr_t(0));
  EXPECT_NE(Attr_t(0), kAttrUnset);
  EXPECT_EQ(kAttrUnset, kAttrUnset);
  // The supported bits agree, as 0xFF & 0x2A is 0x2A; the extra bits don't count.
  EXPECT_EQ(Attr_t(0x2A), Attr_t(0xFF));
  EXPECT_NE(Attr_t(0x02), Attr_t(0x08));
  // Compares .bits directly, since == ignores unsupported bits and would pass even if they had not
  // been dropped.
  EXPECT_EQ(NormalizeAttributes(0xFF).bits, 0x2A);
  EXPECT_EQ(NormalizeAttributes(kAttrUnset).bits, kAttrUnset.bits);
}

TEST(AttributesTest, StatProtoRoundTrip) {
  tech::file::StatProto stat;
  EXPECT_EQ(AttributesFromStatProto(stat).bits, kAttrUnset.bits);
  stat.set_immutable(true);
  // One present field is enough to leave the unset value; the two absent ones count as 0 bits.
  EXPECT_EQ(AttributesFromStatProto(stat).bits, 8);

  // The stat still has immutable from above, so this shows that fields are removed and not just
  // set to false.
  SetStatProtoAttributes(kAttrUnset, &stat);
  EXPECT_FALSE(stat.has_immutable() || stat.has_protected_() || stat.has_sticky());
  EXPECT_EQ(AttributesFromStatProto(stat).bits, kAttrUnset.bits);

  // 0x22 is 0x20 + 0x02: sticky and protected become true, and immutable is written as a present
  // false.
  SetStatProtoAttributes(0x22, &stat);
  EXPECT_TRUE(stat.has_immutable() && !stat.immutable());
  EXPECT_TRUE(stat.protected_() && stat.sticky());
  EXPECT_EQ(AttributesFromStatProto(stat).bits, 0x22);
  // Zero keeps the three fields present as false, so the result reads back as 0 and not as unset.
  SetStatProtoAttributes(0, &stat);
  EXPECT_EQ(AttributesFromStatProto(stat).bits, 0);
}

TEST(FilePropertiesTest, TtlAndGcDelayDefaultToMinusOne) {
  FileProperties properties;
  EXPECT_EQ(properties.ttl_secs(), -1);
  EXPECT_EQ(properties.gc_delay_secs(), -1);
  properties.set_ttl_secs(5);
  properties.mutable_blob_v2_bucket();
  properties.mutable_blob_v2_object();
  // The object was touched after the bucket, and the last member of the oneof wins.
  EXPECT_EQ(properties.fs_case(), FileProperties::kBlobV2Object);
  properties.Clear();
  // Clear goes back to the declared default of -1, not to zero.
  EXPECT_EQ(properties.ttl_secs(), -1);
  EXPECT_EQ(properties.fs_case(), FileProperties::FS_NOT_SET);
}

TEST(RecursionMarkersTest, HasPayloadWithType) {
  // An OK status and an error without payloads must both answer false.
  EXPECT_FALSE(util::HasPayloadWithType<CreateDirRecursed>(absl::OkStatus()));
  EXPECT_FALSE(util::HasPayloadWithType<CreateDirRecursed>(absl::NotFoundError("x")));

  proto2::bridge::MessageSet payloads;
  payloads.MutableExtension(DeleteRecursed::message_set_extension)->set_undeleted_files(2);
  const absl::Status deleted = util::MakeStatus(ErrorSpace(), NOT_FOUND, "x", &payloads);
  // The lookup goes by message type, so a status carrying DeleteRecursed must not match
  // CreateDirRecursed.
  EXPECT_TRUE(util::HasPayloadWithType<DeleteRecursed>(deleted));
  EXPECT_FALSE(util::HasPayloadWithType<CreateDirRecursed>(deleted));
  EXPECT_EQ(util::MakePayloadsSet(deleted)
                .GetExtension(DeleteRecursed::message_set_extension)
                .undeleted_files(),
            2);

  // Adds a second, empty message to the same set, which still holds DeleteRecursed. Presence alone
  // makes the marker count, as no field is set in it.
  payloads.MutableExtension(CreateDirRecursed::message_set_extension);
  EXPECT_TRUE(util::HasPayloadWithType<CreateDirRecursed>(
      util::MakeStatus(ErrorSpace(), ALREADY_EXISTS, "x", &payloads)));
}

}  // namespace
}  // namespace file
