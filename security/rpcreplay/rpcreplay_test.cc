/*
 * Checks the generated rpcreplay messages mostly through field numbers and reflection, comparing
 * results with exact wire bytes. The first tests cover presence, defaults and the annotation oneof
 * of RpcreplayFieldOptions; the next covers merging of repeated overrides. Then the processing
 * extension is read from a FieldOptions and looked up in the generated pool. The last test hands
 * the whole file descriptor to shared schema checks, which need the expected defaults and
 * enumeration ranges spelled out here.
 */
#include "security/rpcreplay/rpcreplay.pb.h"

#include <string>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor.pb.h"
#include "gtest/gtest.h"
#include "testing/protos/proto_fields.h"
#include "testing/protos/proto_round_trip.h"
#include "testing/protos/proto_schema_checks.h"

namespace rpcreplay {
namespace {

using ::google::protobuf::DescriptorPool;
using ::google::protobuf::FieldOptions;
using ::google::protobuf::Message;
using ::tolva_testing::FieldSize;
using ::tolva_testing::HasField;
using ::tolva_testing::IntField;
using ::tolva_testing::MessageField;
using ::tolva_testing::MutableField;
using ::tolva_testing::Parsed;
using ::tolva_testing::SetField;
using ::tolva_testing::StringField;
using ::tolva_testing::Wire;

// Field numbers in RpcreplayFieldOptions, passed to the reflection helpers in place of named
// accessors.
constexpr int kRollout = 7;
constexpr int kValidation = 8;

// Gives the field number of the annotation member that is set, or 0 when none is. Field numbers
// start at 1, so 0 cannot be mistaken for a member.
int AnnotationCase(const RpcreplayFieldOptions& options) {
  const auto* oneof = RpcreplayFieldOptions::descriptor()->FindOneofByName("annotation_oneof");
  const auto* set = options.GetReflection()->GetOneofFieldDescriptor(options, oneof);
  return set == nullptr ? 0 : set->number();
}

// The field tracks presence apart from its value: unset it reads as 3, yet nothing is written.
// Setting it to that same 3 makes it present, so 38 03 appears (field 7, value 3), and Clear
// returns it to the unset default.
TEST(RpcreplayFieldOptionsTest, RolloutReadsItsDefaultWhileUnset) {
  RpcreplayFieldOptions options;
  EXPECT_EQ(options.SerializeAsString(), "");
  EXPECT_EQ(IntField(options, kRollout), ROLLOUT_ENABLED_REMOVE_OVERRIDES);
  SetField(&options, kRollout, 3);
  EXPECT_EQ(options.SerializeAsString(), Wire({0x38, 0x03}));
  options.Clear();
  EXPECT_FALSE(HasField(options, kRollout));
  EXPECT_EQ(IntField(options, kRollout), 3);
  EXPECT_EQ(options.SerializeAsString(), "");
}

// A oneof member has presence, so a zero or an empty string still goes on the wire. If zeros were
// skipped, the reader could not tell which member had been chosen; parsing the bytes back confirms
// that it can.
TEST(RpcreplayFieldOptionsTest, SetAnnotationIsWrittenWhateverItsValue) {
  struct Case {
    int number;
    std::string wire;
  };
  for (const Case& c : {Case{1, Wire({0x08, 0x00})}, Case{2, Wire({0x10, 0x00})},
                        Case{3, Wire({0x18, 0x00})}}) {
    RpcreplayFieldOptions options;
    SetField(&options, c.number, 0);
    EXPECT_EQ(options.SerializeAsString(), c.wire) << c.number;
    EXPECT_EQ(AnnotationCase(Parsed<RpcreplayFieldOptions>(c.wire)), c.number);
  }
  RpcreplayFieldOptions text;
  SetField(&text, 4, "");
  EXPECT_EQ(text.SerializeAsString(), Wire({0x22, 0x00}));
}

TEST(RpcreplayFieldOptionsTest, AnnotationHoldsTheMemberSetLast) {
  RpcreplayFieldOptions options;
  SetField(&options, 4, "t");
  // Asking for the mutable message is enough to select field 6 and drop the text in field 4. The
  // empty message is then written as its tag and a zero length.
  options.mutable_set_regex_to_value();
  EXPECT_EQ(AnnotationCase(options), 6);
  EXPECT_FALSE(HasField(options, 4));
  EXPECT_EQ(options.SerializeAsString(), Wire({0x32, 0x00}));

  // Field 6 {1: "r"}, then field 5 "v".
  const auto parsed =
      Parsed<RpcreplayFieldOptions>(Wire({0x32, 0x03, 0x0A, 0x01, 'r', 0x2A, 0x01, 'v'}));
  // Field 5 comes later on the wire, so it replaces the already parsed field 6, and reserialising
  // shows no trace of the first member.
  EXPECT_EQ(AnnotationCase(parsed), 5);
  EXPECT_EQ(StringField(parsed, 5), "v");
  EXPECT_EQ(parsed.SerializeAsString(), Wire({0x2A, 0x01, 'v'}));
}

// When both sides hold field 6, its contents are combined instead of replaced: {1: "r"} and {2:
// "v"} give a six-byte message with both strings. A source with another member, here field 2,
// replaces the whole of it.
TEST(RpcreplayFieldOptionsTest, MergeOfTheSameMemberMergesTheReplacement) {
  RpcreplayFieldOptions target;
  SetField(MutableField(&target, 6), 1, "r");
  RpcreplayFieldOptions source;
  SetField(MutableField(&source, 6), 2, "v");
  target.MergeFrom(source);
  EXPECT_EQ(target.SerializeAsString(),
            Wire({0x32, 0x06, 0x0A, 0x01, 'r', 0x12, 0x01, 'v'}));
  tolva_testing::ExpectRoundTrips(target);

  RpcreplayFieldOptions flag;
  SetField(&flag, 2, true);
  target.MergeFrom(flag);
  EXPECT_EQ(AnnotationCase(target), 2);
}

TEST(RpcreplayFieldOptionsTest, NumbersOutsideTheEnumerationsAreKeptUnknown) {
  // Field 3 = 12, field 7 = 5.
  const auto options = Parsed<RpcreplayFieldOptions>(Wire({0x18, 0x0C, 0x38, 0x05}));
  // Numbers the enumerations do not know go to the unknown fields instead of being stored. So
  // field 3 does not select an annotation and field 7 stays unset, while the bytes still survive a
  // parse and a write.
  EXPECT_EQ(AnnotationCase(options), 0);
  EXPECT_FALSE(HasField(options, kRollout));
  EXPECT_EQ(options.SerializeAsString(), Wire({0x18, 0x0C, 0x38, 0x05}));
}

TEST(ArrValidationFieldOptionTest, OverridesAppendListByList) {
  ArrValidationFieldOption target;
  // Setting false explicitly still makes the field present, which is why 10 00 leads the expected
  // bytes.
  SetField(&target, 2, false);
  Message* overrides = MutableField(&target, 3);
  SetField(overrides, 1, "a");
  SetField(overrides, 2, "x");
  ArrValidationFieldOption source;
  // Filled in the opposite order to the target, to show that output follows field numbers and not
  // the order of the calls.
  SetField(MutableField(&source, 3), 2, "y");
  SetField(MutableField(&source, 3), 1, "b");
  target.MergeFrom(source);
  // 1A 0C opens field 3 with twelve bytes, four entries of three bytes each. Within a list the
  // target's entries come first: "a", "b" for list 1, then "x", "y" for list 2.
  EXPECT_EQ(target.SerializeAsString(),
            Wire({0x10, 0x00, 0x1A, 0x0C, 0x0A, 0x01, 'a', 0x0A, 0x01, 'b', 0x12, 0x01, 'x',
                  0x12, 0x01, 'y'}));
  EXPECT_EQ(FieldSize(MessageField(target, 3), 1), 2);
}

TEST(RpcreplayOptionsTest, ProcessingRidesOnFieldOptions) {
  // processing {7: 1}.
  const std::string wire = Wire({0xBA, 0xCC, 0xDC, 0xF3, 0x05, 0x02, 0x38, 0x01});
  FieldOptions options;
  ASSERT_TRUE(options.ParseFromString(wire));
  ASSERT_TRUE(options.HasExtension(processing));
  EXPECT_EQ(IntField(options.GetExtension(processing), kRollout),
            ROLLOUT_DISABLED_KEEP_OVERRIDES);
  EXPECT_EQ(options.SerializeAsString(), wire);

  const auto* extension =
      DescriptorPool::generated_pool()->FindExtensionByNumber(FieldOptions::descriptor(), 198108359);
  // Must stop the test here, since the pointer is dereferenced next.
  ASSERT_NE(extension, nullptr);
  EXPECT_EQ(extension->full_name(), "rpcreplay.processing");
  // Without the extension, GetExtension returns a default message, so reading it is allowed and
  // its fields are simply unset.
  EXPECT_FALSE(HasField(FieldOptions().GetExtension(processing), kValidation));
}

TEST(RpcreplaySchemaTest, EveryMessageAndEnumeration) {
  const auto* file = RpcreplayFieldOptions::descriptor()->file();
  tolva_testing::ExpectDefaultsWhileAbsent(
      file, {{"RpcreplayFieldOptions", 7, "ROLLOUT_ENABLED_REMOVE_OVERRIDES"}});
  tolva_testing::ExpectFilledMessagesRoundTrip(file);
  tolva_testing::ExpectUnknownEnumNumbersKept(file);
  // For each enumeration: its helper functions, the range of valid numbers, and sample names.
  // Numbers just past the range, 5 and 12, must give an empty name.
  tolva_testing::ExpectEnumHelpers(
      file, {{TOLVA_ENUM_HELPERS(RolloutState),
              {{0, 4}},
              {{3, "ROLLOUT_ENABLED_REMOVE_OVERRIDES"}, {5, ""}}},
             {TOLVA_ENUM_HELPERS(TimeUnit),
              {{0, 11}},
              {{0, "NONE"}, {8, "OSTRAND_TIMESTAMP"}, {11, "OSTRAND_DATE"}, {12, ""}}}});
  EXPECT_EQ(TimeUnit_Name(8), "OSTRAND_TIMESTAMP");
  EXPECT_FALSE(RolloutState_IsValid(5));
}

}  // namespace
}  // namespace rpcreplay
