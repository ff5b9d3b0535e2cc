/*
 * Checks the request attributes in their plain and loggable forms, then the extension that carries
 * them in a message set. The set is tested in both directions against one byte string: parsed into
 * an extension, and built from an extension. The last test asks the descriptor pool for four
 * extension numbers by name, which ties the literal type ids used in wire tests to the schema's
 * own definitions.
 */
#include "security/credentials/iam_request_attributes.pb.h"

#include <string>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/util/message_differencer.h"
#include "gtest/gtest.h"
#include "testing/protos/proto_fields.h"
#include "util/status/message_set.pb.h"

namespace security::credentials {
namespace {

using ::google::protobuf::DescriptorPool;
using ::google::protobuf::util::MessageDifferencer;
using ::proto2::bridge::MessageSet;
using ::tolva_testing::SetField;
using ::tolva_testing::StringField;
using ::tolva_testing::Wire;

TEST(IAMRequestAttributesTest, LoggableFormWritesFlagThenText) {
  LoggableIAMRequestAttributes attributes;
  SetField(&attributes, 1, true);
  SetField(&attributes, 3, "x");
  EXPECT_EQ(attributes.SerializeAsString(), Wire({0x08, 0x01, 0x1A, 0x01, 0x78}));
}

// 0x12 is field 2, which the message does not define. It is kept, but unknown fields are written
// after known ones, so "z" moves behind the "x" of field 3.
TEST(IAMRequestAttributesTest, FieldTwoIsUnknownAndWrittenBackAfterFieldThree) {
  IAMRequestAttributes attributes;
  ASSERT_TRUE(attributes.ParseFromString(Wire({0x12, 0x01, 'z', 0x1A, 0x01, 'x'})));
  EXPECT_EQ(StringField(attributes, 3), "x");
  EXPECT_EQ(attributes.SerializeAsString(), Wire({0x1A, 0x01, 'x', 0x12, 0x01, 'z'}));
}

// 92 97 A5 1C is the varint of 59329426. The item's message is 8 bytes long: tag 0x0A, length 6,
// and the 6 bytes of the attributes.
TEST(IAMRequestAttributesTest, ExtensionRidesInAMessageSet) {
  // One item: type 59329426, message {attributes {1: "a", 3: "x"}}.
  const std::string set_wire = Wire({0x0B, 0x10, 0x92, 0x97, 0xA5, 0x1C, 0x1A, 0x08, 0x0A, 0x06,
                                     0x0A, 0x01, 'a', 0x1A, 0x01, 'x', 0x0C});
  // The expected attributes are parsed from their own bytes, independently of the set, and later
  // serve as the content of the set that is built.
  IAMRequestAttributes written;
  ASSERT_TRUE(written.ParseFromString(Wire({0x0A, 0x01, 'a', 0x1A, 0x01, 'x'})));

  MessageSet set;
  ASSERT_TRUE(set.ParseFromString(set_wire));
  ASSERT_TRUE(set.HasExtension(IAMRequestExtension::message_set_extension));
  EXPECT_TRUE(MessageDifferencer::Equals(
      set.GetExtension(IAMRequestExtension::message_set_extension).attributes(), written));
  EXPECT_EQ(set.SerializeAsString(), set_wire);

  MessageSet built;
  *built.MutableExtension(IAMRequestExtension::message_set_extension)->mutable_attributes() =
      written;
  EXPECT_EQ(built.SerializeAsString(), set_wire);
}

// Parsing finds an extension through the registry its definition fills when
// the program starts; the descriptor pool names it too.
TEST(CredentialsExtensionsTest, EveryNumberIsInTheGeneratedPool) {
  struct Case {
    const char* extendee;
    int number;
    const char* name;
  };
  // Types are named as text, so the generated code of all of them must be linked into the test for
  // the lookups to succeed; including a header is not what puts them in the pool.
  for (const Case& c : {
           Case{"proto2.bridge.MessageSet", 59329426,
                "security.credentials.IAMRequestExtension.message_set_extension"},
           Case{"proto2.bridge.MessageSet", 15869037,
                "security.credentials.DataAccessTokenScope.message_set_extension"},
           Case{"proto2.bridge.MessageSet", 16225877,
                "security.credentials.DataAccessTokenLoggingParams.message_set_extension"},
           Case{"security.credentials.DataAccessTokenScope", 17199386,
                "security.data_access.StandardDatScopeProto.dat_scope_extension"},
       }) {
    const auto* pool = DescriptorPool::generated_pool();
    const auto* extendee = pool->FindMessageTypeByName(c.extendee);
    // The extendee is passed to the next lookup and the extension is dereferenced, so a failed
    // lookup has to end the test here, naming the case.
    ASSERT_NE(extendee, nullptr) << c.extendee;
    const auto* extension = pool->FindExtensionByNumber(extendee, c.number);
    ASSERT_NE(extension, nullptr) << c.number;
    EXPECT_EQ(extension->full_name(), c.name);
  }
  EXPECT_EQ(IAMRequestExtension::kMessageSetExtensionFieldNumber, 59329426);
}

}  // namespace
}  // namespace security::credentials
