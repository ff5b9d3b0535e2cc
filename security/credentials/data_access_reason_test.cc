/*
 * Checks a message whose 44 fields all belong to one oneof, and a file message that holds a list
 * of them. Setting, parsing and merging are each shown to leave a single alternative, the latest
 * one. SetAlternative reports which one that is through reflection, so the tests can work with
 * field numbers alone.
 */
#include "security/credentials/data_access_reason.pb.h"

#include <string>

#include "google/protobuf/descriptor.h"
#include "gtest/gtest.h"
#include "testing/protos/proto_fields.h"

namespace security::credentials {
namespace {

using ::google::protobuf::FieldDescriptor;
using ::tolva_testing::FieldNumbered;
using ::tolva_testing::HasField;
using ::tolva_testing::IntField;
using ::tolva_testing::MutableField;
using ::tolva_testing::Parsed;
using ::tolva_testing::SetField;
using ::tolva_testing::StringField;
using ::tolva_testing::Wire;

// The number of the alternative that is set, 0 for none.
int SetAlternative(const DataAccessReason& reason) {
  // Field numbers start at 1, so 0 is free to mean that nothing is set.
  const FieldDescriptor* field = reason.GetReflection()->GetOneofFieldDescriptor(
      reason, DataAccessReason::descriptor()->FindOneofByName("reason"));
  return field == nullptr ? 0 : field->number();
}

TEST(DataAccessReasonTest, FortyFourAlternativesOfOneOneof) {
  int int64s = 0, int32s = 0, strings = 0;
  for (int number = 1; number <= 44; ++number) {
    const FieldDescriptor& field = FieldNumbered(DataAccessReason(), number);
    ASSERT_NE(field.containing_oneof(), nullptr) << number;
    EXPECT_EQ(field.containing_oneof()->name(), "reason");
    // Each comparison adds 0 or 1. The totals 14, 1 and 29 sum to 44, so no field has a fourth
    // type, and the field count below rules out numbers above 44.
    int64s += field.type() == FieldDescriptor::TYPE_INT64;
    int32s += field.type() == FieldDescriptor::TYPE_INT32;
    strings += field.type() == FieldDescriptor::TYPE_STRING;
  }
  EXPECT_EQ(int64s, 14);
  EXPECT_EQ(int32s, 1);
  EXPECT_EQ(strings, 29);
  EXPECT_EQ(FieldNumbered(DataAccessReason(), 13).type(), FieldDescriptor::TYPE_INT32);
  EXPECT_EQ(DataAccessReason::descriptor()->field_count(), 44);
}

TEST(DataAccessReasonTest, ASecondAlternativeReplacesTheFirst) {
  DataAccessReason reason;
  SetField(&reason, 1, 5);
  SetField(&reason, 3, "why");
  EXPECT_EQ(SetAlternative(reason), 3);
  // Only the second value is written: 1A is field 3 with a length, then 3 bytes of text. The 5 in
  // field 1 leaves no trace.
  EXPECT_EQ(reason.SerializeAsString(), Wire({0x1A, 0x03, 'w', 'h', 'y'}));
  reason.clear_reason();
  EXPECT_EQ(SetAlternative(reason), 0);
  EXPECT_EQ(reason.SerializeAsString(), "");
}

TEST(DataAccessReasonTest, TheLastAlternativeOnTheWireWins) {
  // Field 13 = 7, then field 3 "a", then field 2 = 9.
  const DataAccessReason reason =
      Parsed<DataAccessReason>(Wire({0x68, 0x07, 0x1A, 0x01, 'a', 0x10, 0x09}));
  // Each alternative read clears the one before it, so neither 7 nor "a" is written back.
  EXPECT_EQ(SetAlternative(reason), 2);
  EXPECT_EQ(IntField(reason, 2), 9);
  EXPECT_EQ(reason.SerializeAsString(), Wire({0x10, 0x09}));
}

TEST(DataAccessReasonTest, MergeReplacesAnotherAlternativeAndOverwritesTheSame) {
  DataAccessReason target;
  SetField(&target, 4, "old");
  DataAccessReason source;
  SetField(&source, 4, "new");
  target.MergeFrom(source);
  // The same alternative on both sides is overwritten, not joined to "oldnew".
  EXPECT_EQ(StringField(target, 4), "new");
  source.Clear();
  SetField(&source, 42, -3);
  target.MergeFrom(source);
  EXPECT_EQ(SetAlternative(target), 42);
  EXPECT_EQ(IntField(target, 42), -3);
}

TEST(DataAccessReasonTest, EmptyTextIsSetAndUnknownFieldsFollow) {
  // Field 45 (varint 1) first, then field 44 "".
  const DataAccessReason reason = Parsed<DataAccessReason>(Wire({0xE8, 0x02, 0x01, 0xE2, 0x02, 0x00}));
  // Members of a oneof have presence, so an empty text still counts as set and is written with
  // length 0. On output field 44 moves ahead of the unknown field 45, though it arrived after it.
  EXPECT_TRUE(HasField(reason, 44));
  EXPECT_EQ(reason.SerializeAsString(), Wire({0xE2, 0x02, 0x00, 0xE8, 0x02, 0x01}));
}

TEST(DataAccessReasonsFileTest, ReasonsKeepTheirOrder) {
  EXPECT_EQ(DataAccessReasonsFile().SerializeAsString(), "");
  DataAccessReasonsFile file;
  // Field 1 is repeated, so each MutableField call appends a new reason; the second call does not
  // return the first one. The entries are written in the order they were added, with lengths 2 and
  // 3.
  SetField(static_cast<DataAccessReason*>(MutableField(&file, 1)), 2, 1);
  SetField(static_cast<DataAccessReason*>(MutableField(&file, 1)), 3, "b");
  const std::string wire = Wire({0x0A, 0x02, 0x10, 0x01, 0x0A, 0x03, 0x1A, 0x01, 'b'});
  EXPECT_EQ(file.SerializeAsString(), wire);
  EXPECT_EQ(Parsed<DataAccessReasonsFile>(wire).SerializeAsString(), wire);
}

}  // namespace
}  // namespace security::credentials
