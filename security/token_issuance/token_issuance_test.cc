/*
 * Checks TokenIssuanceUniverse, its enumerations, and the extensions that token_issuance_options
 * adds to EnumValueOptions. The message keeps no presence for its two enum fields, so zero means
 * absent when writing and merging, and numbers without a name are stored as they are. The option
 * tests parse one repeated extension in both wire forms, then look up the extensions by number in
 * the generated pool and read the defaults of a few.
 */
#include "security/token_issuance/token_issuance.pb.h"

#include <string>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor.pb.h"
#include "gtest/gtest.h"
#include "security/token_issuance/token_issuance_options.pb.h"
#include "testing/protos/proto_fields.h"

namespace token_issuance {
namespace {

using ::google::protobuf::DescriptorPool;
using ::google::protobuf::EnumValueOptions;
using ::tolva_testing::IntField;
using ::tolva_testing::SetField;
using ::tolva_testing::Wire;

// Field numbers in TokenIssuanceUniverse for the reflection helpers.
constexpr int kPlatform = 1;
constexpr int kDataRealm = 2;

TEST(TokenIssuanceUniverseTest, WritesOnlyFieldsThatAreNotZero) {
  TokenIssuanceUniverse universe;
  EXPECT_EQ(universe.SerializeAsString(), "");
  SetField(&universe, kPlatform, SANDBOX);
  SetField(&universe, kDataRealm, TokenIssuanceUniverse::FAKE);
  EXPECT_EQ(universe.SerializeAsString(), Wire({0x08, 0x01, 0x10, 0x03}));
  // Storing the zero value is the same as clearing the field: 08 01 disappears and just the data
  // realm, 10 03, remains.
  SetField(&universe, kPlatform, PLATFORM_UNSPECIFIED);
  EXPECT_EQ(universe.SerializeAsString(), Wire({0x10, 0x03}));
}

// Unlike an enumeration that rejects unlisted numbers, these fields hold any int32. Code that
// switches on them must therefore expect values for which IsValid is false, such as 42 (0x2A).
TEST(TokenIssuanceUniverseTest, KeepsNumbersOutsideTheEnumerations) {
  TokenIssuanceUniverse universe;
  ASSERT_TRUE(universe.ParseFromString(Wire({0x08, 0x2A})));
  EXPECT_EQ(IntField(universe, kPlatform), 42);
  EXPECT_FALSE(TokenIssuancePlatform_IsValid(42));
  EXPECT_EQ(universe.SerializeAsString(), Wire({0x08, 0x2A}));

  // ParseFromString clears the message first, so the 42 from above is gone. A negative enum value
  // is sign-extended to 64 bits and takes ten varint bytes; with the tag that makes 11.
  ASSERT_TRUE(universe.ParseFromString(Wire({0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0x01})));
  EXPECT_EQ(IntField(universe, kDataRealm), -1);
  EXPECT_EQ(universe.ByteSizeLong(), 11u);
}

// The source's data realm is zero and so counts as not set; the target's TEST survives. It follows
// that a merge cannot reset a field to zero.
TEST(TokenIssuanceUniverseTest, MergeIgnoresZeroFieldsOfTheSource) {
  TokenIssuanceUniverse target;
  SetField(&target, kDataRealm, TokenIssuanceUniverse::TEST);
  TokenIssuanceUniverse source;
  SetField(&source, kPlatform, CLOUD);
  target.MergeFrom(source);
  EXPECT_EQ(IntField(target, kPlatform), CLOUD);
  EXPECT_EQ(IntField(target, kDataRealm), TokenIssuanceUniverse::TEST);
}

TEST(TokenIssuanceEnumsTest, NamesAndParsing) {
  EXPECT_EQ(TokenIssuancePlatform_Name(static_cast<TokenIssuancePlatform>(7)), "WEARABLE");
  // 10 is one past the last platform, and the name of an unlisted number is an empty string, not
  // an error.
  EXPECT_EQ(TokenIssuancePlatform_Name(static_cast<TokenIssuancePlatform>(10)), "");
  EXPECT_EQ(TokenIssuanceUniverse_TokenIssuanceDataRealm_Name(
                static_cast<TokenIssuanceUniverse_TokenIssuanceDataRealm>(10)),
            "");
  TokenIssuanceUniverse_TokenIssuanceDataRealm realm;
  // Stops the test on failure, because realm has no initial value and is read next.
  ASSERT_TRUE(TokenIssuanceUniverse_TokenIssuanceDataRealm_Parse("PROD", &realm));
  EXPECT_EQ(realm, 1);
  // Names are matched with their case, so "prod" is not PROD.
  EXPECT_FALSE(TokenIssuanceUniverse_TokenIssuanceDataRealm_Parse("prod", &realm));
  for (int n = -1; n <= 10; ++n) {
    EXPECT_EQ(TokenIssuancePlatform_IsValid(n), n >= 0 && n <= 9) << n;
    EXPECT_EQ(TokenIssuanceUniverse_TokenIssuanceDataRealm_IsValid(n), n >= 0 && n <= 3) << n;
  }
}

// A reader must accept a repeated number field in either form, whichever one the schema declares.
// Both inputs give the list 1, 2, and writing always uses the packed form.
TEST(TokenIssuanceOptionsTest, PrimaryPlatformsPackedOrOnePerTag) {
  for (const std::string& wire : {
           // The tag is 521677670 * 8 plus the wire type: B2 for one length-delimited run holding
           // 01 02, and B0 in the next input for a separate varint under each tag.
           Wire({0xB2, 0xB6, 0x85, 0xC6, 0x0F, 0x02, 0x01, 0x02}),
           Wire({0xB0, 0xB6, 0x85, 0xC6, 0x0F, 0x01, 0xB0, 0xB6, 0x85, 0xC6, 0x0F, 0x02}),
       }) {
    EnumValueOptions options;
    ASSERT_TRUE(options.ParseFromString(wire));
    ASSERT_EQ(options.ExtensionSize(options::primary_platforms), 2);
    EXPECT_EQ(options.GetExtension(options::primary_platforms, 0), 1);
    EXPECT_EQ(options.GetExtension(options::primary_platforms, 1), 2);
    EXPECT_EQ(options.SerializeAsString(), Wire({0xB2, 0xB6, 0x85, 0xC6, 0x0F, 0x02, 0x01, 0x02}));
  }
}

TEST(TokenIssuanceOptionsTest, EveryOptionIsInTheGeneratedPoolWithAnEmptyDefault) {
  struct Case {
    int number;
    const char* name;
  };
  for (const Case& c : {
           Case{301347376, "payload_proto_name"},
           Case{301347424, "loggable_payload_proto_name"},
           Case{301347512, "keystore_config_id"},
           Case{301347565, "is_linked_platform"},
           Case{521677670, "primary_platforms"},
           Case{336272391, "unsigned_payload_proto_name"},
           Case{336637490, "loggable_unsigned_payload_proto_name"},
           Case{374662232, "max_lifetime_seconds"},
           Case{374410703, "max_extended_lifetime_seconds"},
           Case{516181937, "max_overall_lifetime_seconds"},
       }) {
    // The lookup goes by number at run time and finds an extension because the generated code
    // linked into the test registers it in this pool.
    const auto* extension = DescriptorPool::generated_pool()->FindExtensionByNumber(
        EnumValueOptions::descriptor(), c.number);
    // Ends the test at the first missing extension, as the pointer is used just below.
    ASSERT_NE(extension, nullptr) << c.name;
    EXPECT_EQ(extension->full_name(), std::string("token_issuance.options.") + c.name);
    // The one repeated option in the packed test above, 521677670, is also the one expected to be
    // packed here.
    EXPECT_EQ(extension->is_packed(), c.number == 521677670) << c.name;
  }
  // Reading an extension that was never set returns its default: empty text, 0 or false.
  const EnumValueOptions none;
  EXPECT_EQ(none.GetExtension(options::payload_proto_name), "");
  EXPECT_EQ(none.GetExtension(options::keystore_config_id), 0);
  EXPECT_FALSE(none.GetExtension(options::is_linked_platform));
}

}  // namespace
}  // namespace token_issuance
