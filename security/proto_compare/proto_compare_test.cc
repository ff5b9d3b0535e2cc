/*
 * Checks the comparison and redaction messages and the method, field and file options built on
 * them. Small reflection helpers reach the double member of the numeric_uncertainty oneof and
 * report which member is set. The message tests use them to show that the last member set, parsed
 * or merged wins. The option tests parse raw bytes to fix the order of repeated values and the
 * place of unknown ones, then look options up in the generated descriptor pool. The last test runs
 * shared schema helpers over the whole file descriptor.
 */
#include "security/proto_compare/proto_compare.pb.h"

#include <string>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor.pb.h"
#include "gtest/gtest.h"
#include "testing/protos/proto_fields.h"
#include "testing/protos/proto_round_trip.h"
#include "testing/protos/proto_schema_checks.h"

namespace proto_compare {
namespace {

using ::google::protobuf::DescriptorPool;
using ::google::protobuf::FieldOptions;
using ::google::protobuf::FileOptions;
using ::google::protobuf::MethodOptions;
using ::tolva_testing::HasField;
using ::tolva_testing::IntField;
using ::tolva_testing::Parsed;
using ::tolva_testing::SetField;
using ::tolva_testing::Wire;

// Field numbers of the two oneof members used below. They fix the tags in the expected bytes: 3 <<
// 3 | 0 = 0x18 for a varint and 4 << 3 | 1 = 0x21 for an eight-byte double.
constexpr int kCount = 3;
constexpr int kFraction = 4;

// Reflection setters are typed, so kFraction must stay a double field. Setting a oneof member this
// way also clears whichever member was set before.
void SetFraction(ComparisonOptions* options, double value) {
  options->GetReflection()->SetDouble(options, &tolva_testing::FieldNumbered(*options, kFraction),
                                      value);
}

// Returns the field's default when the fraction is not the member set, so check UncertaintyCase
// first where that matters.
double Fraction(const ComparisonOptions& options) {
  return options.GetReflection()->GetDouble(options,
                                            &tolva_testing::FieldNumbered(options, kFraction));
}

// Returns the number of the oneof member that is set, or 0 when none is. Field numbers start at 1,
// so 0 cannot be mistaken for a member.
int UncertaintyCase(const ComparisonOptions& options) {
  const auto* oneof = ComparisonOptions::descriptor()->FindOneofByName("numeric_uncertainty");
  const auto* set = options.GetReflection()->GetOneofFieldDescriptor(options, oneof);
  return set == nullptr ? 0 : set->number();
}

TEST(ComparisonOptionsTest, SetUncertaintyMemberIsWrittenWhateverItsValue) {
  ComparisonOptions fraction;
  SetFraction(&fraction, 0.5);
  // 0.5 is 0x3FE0000000000000 as a double, written lowest byte first, hence the trailing 0xE0
  // 0x3F.
  EXPECT_EQ(fraction.SerializeAsString(),
            Wire({0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F}));

  ComparisonOptions count;
  // Zero is the telling case: a oneof member has presence, so it is written and read back as set
  // even when its value equals the default.
  SetField(&count, kCount, 0);
  EXPECT_EQ(count.SerializeAsString(), Wire({0x18, 0x00}));
  EXPECT_EQ(UncertaintyCase(Parsed<ComparisonOptions>(Wire({0x18, 0x00}))), kCount);
}

TEST(ComparisonOptionsTest, UncertaintyHoldsTheMemberSetLast) {
  ComparisonOptions options;
  SetFraction(&options, 0.5);
  SetField(&options, kCount, 2);
  EXPECT_EQ(UncertaintyCase(options), kCount);
  // The cleared fraction leaves nothing behind, so the output holds the count alone.
  EXPECT_FALSE(HasField(options, kFraction));
  EXPECT_EQ(options.SerializeAsString(), Wire({0x18, 0x02}));

  // Field 3, then field 4 = 0.5 on the wire.
  const auto parsed = Parsed<ComparisonOptions>(
      Wire({0x18, 0x02, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F}));
  EXPECT_EQ(UncertaintyCase(parsed), kFraction);
  EXPECT_FALSE(HasField(parsed, kCount));

  // Merging: the source's member replaces the target's.
  options.MergeFrom(parsed);
  // Before the merge options still held the count 2, so this shows a switch of member and not the
  // filling of an empty oneof.
  EXPECT_EQ(UncertaintyCase(options), kFraction);
  EXPECT_EQ(Fraction(options), 0.5);
}

TEST(ComparisonOptionsTest, NumbersOutsideTheEnumerationsAreKeptUnknown) {
  // Field 1 = 3, field 5 = 4, then field 1 = 2.
  const auto options = Parsed<ComparisonOptions>(Wire({0x08, 0x03, 0x28, 0x04, 0x08, 0x02}));
  // The unknown 3 neither sets field 1 nor blocks the valid 2 that follows it.
  EXPECT_EQ(IntField(options, 1), ComparisonOptions::AS_SET);
  EXPECT_FALSE(HasField(options, 5));
  // Known fields are written first and the unknown ones follow in their order of arrival. The
  // bytes are therefore reordered, not lost: the final 0x08 0x02 of the input moves to the front.
  EXPECT_EQ(options.SerializeAsString(), Wire({0x08, 0x02, 0x08, 0x03, 0x28, 0x04}));
}

TEST(RedactionOptionsTest, EveryFieldInNumberOrder) {
  RedactionOptions options;
  // The fields are set from 11 down to 1, so the ascending output below cannot simply be the order
  // in which they were set.
  SetField(&options, 11, "k");
  options.GetReflection()->SetDouble(&options, &tolva_testing::FieldNumbered(options, 10), 1.0);
  options.GetReflection()->SetDouble(&options, &tolva_testing::FieldNumbered(options, 9), -2.0);
  SetField(&options, 8, RedactionOptions::TP_MILLISECOND);
  SetField(&options, 7, "s");
  // The value -1 takes ten varint bytes after the tag 0x30, as it is widened to 64 bits first.
  SetField(&options, 6, -1);
  SetField(&options, 5, 5);
  SetField(&options, 4, "f");
  SetField(&options, 3, 3);
  SetField(&options, 2, 2);
  SetField(&options, 1, true);
  // The doubles are stored lowest byte first: -2.0 ends in 0xC0 under tag 0x49 for field 9, and
  // 1.0 ends in 0xF0 0x3F under tag 0x51 for field 10.
  EXPECT_EQ(options.SerializeAsString(),
            Wire({0x08, 0x01, 0x10, 0x02, 0x18, 0x03, 0x22, 0x01, 'f', 0x28, 0x05,
                  0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01,
                  0x3A, 0x01, 's', 0x40, 0x05,
                  0x49, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0,
                  0x51, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F, 0x5A, 0x01, 'k'}));
  tolva_testing::ExpectRoundTrips(options);
}

TEST(ProtoCompareOptionsTest, FileUseCasesKeepTheirOrderAndAnUnknownOneApart) {
  // file_use_case 1, 5, 2, one per tag.
  const std::string tag = Wire({0x80, 0xD5, 0xDB, 0xD2, 0x0F});
  FileOptions options;
  ASSERT_TRUE(options.ParseFromString(tag + Wire({0x01}) + tag + Wire({0x05}) + tag +
                                      Wire({0x02})));
  // Three values were on the wire, but 5 is outside the enumeration and is not counted. The 2
  // therefore moves up to index 1.
  ASSERT_EQ(options.ExtensionSize(file_use_case), 2);
  EXPECT_EQ(options.GetExtension(file_use_case, 0), FILE_USE_CASE_INTERNAL_TPC);
  EXPECT_EQ(options.GetExtension(file_use_case, 1), FILE_USE_CASE_EXTERNAL_TPC);
  // The refused 5 is written after the known values, under the same tag, so 1, 5, 2 comes out as
  // 1, 2, 5.
  EXPECT_EQ(options.SerializeAsString(),
            tag + Wire({0x01}) + tag + Wire({0x02}) + tag + Wire({0x05}));
}

TEST(ProtoCompareOptionsTest, RepeatedRedactionKeepsWireOrder) {
  // sdr_redaction {1: true}, then sdr_redaction {2: 7}.
  const std::string tag = Wire({0xD2, 0x9B, 0x87, 0xD8, 0x0C});
  const std::string wire = tag + Wire({0x02, 0x08, 0x01}) + tag + Wire({0x02, 0x10, 0x07});
  FieldOptions options;
  ASSERT_TRUE(options.ParseFromString(wire));
  // Each occurrence of the tag adds an element. Were the option singular, the two payloads would
  // be merged into one message holding both fields.
  ASSERT_EQ(options.ExtensionSize(sdr_redaction), 2);
  EXPECT_EQ(IntField(options.GetExtension(sdr_redaction, 0), 1), 1);
  EXPECT_EQ(IntField(options.GetExtension(sdr_redaction, 1), 2), 7);
  EXPECT_EQ(options.SerializeAsString(), wire);
}

TEST(ProtoCompareOptionsTest, EveryOptionIsOnItsOptionMessage) {
  // A row gives the option message, the number and the name without its package, which is added
  // when the names are compared.
  struct Case {
    const google::protobuf::Descriptor* extendee;
    int number;
    const char* name;
  };
  for (const Case& c : {
           Case{MethodOptions::descriptor(), 520991498, "tpc_type"},
           Case{MethodOptions::descriptor(), 522360157, "method_comment"},
           Case{FieldOptions::descriptor(), 484519953, "disposition"},
           Case{FieldOptions::descriptor(), 482813086, "exclude_reason"},
           Case{FieldOptions::descriptor(), 478786899, "options"},
           Case{FieldOptions::descriptor(), 485077330, "redaction"},
           Case{FieldOptions::descriptor(), 425736634, "sdr_redaction"},
           Case{FieldOptions::descriptor(), 486375988, "comment"},
           Case{FileOptions::descriptor(), 501006184, "file_vetting_status"},
           Case{FileOptions::descriptor(), 525000016, "file_use_case"},
       }) {
    const auto* extension =
        DescriptorPool::generated_pool()->FindExtensionByNumber(c.extendee, c.number);
    // A failed lookup ends the test here, before the pointer is used.
    ASSERT_NE(extension, nullptr) << c.name;
    EXPECT_EQ(extension->full_name(), std::string("proto_compare.") + c.name);
    EXPECT_FALSE(extension->is_packed()) << c.name;
  }
  EXPECT_EQ(MethodOptions().GetExtension(method_comment), "");
  // Asking for an option that is not set gives its default value and does not fail, so a caller
  // that must tell the two apart needs HasExtension.
  EXPECT_EQ(FieldOptions().GetExtension(disposition), FD_UNSPECIFIED);
}

TEST(ProtoCompareSchemaTest, EveryMessageAndEnumeration) {
  const auto* file = ComparisonOptions::descriptor()->file();
  tolva_testing::ExpectDefaultsWhileAbsent(file, {});
  tolva_testing::ExpectFilledMessagesRoundTrip(file);
  tolva_testing::ExpectUnknownEnumNumbersKept(file);
  // Each entry pairs the inclusive ranges of valid numbers with sample names, where an empty name
  // marks a number without a value. Enumerations nested in a message appear under the message
  // name, an underscore and their own name.
  tolva_testing::ExpectEnumHelpers(
      file,
      {{TOLVA_ENUM_HELPERS(FieldDisposition), {{0, 3}}, {{3, "FD_TRANSFORM"}, {4, ""}}},
       {TOLVA_ENUM_HELPERS(ExcludeReason),
        {{0, 9}},
        {{9, "ER_OPAQUE_IDENTIFIER"}, {10, ""}}},
       {TOLVA_ENUM_HELPERS(FileUseCase), {{0, 2}}, {{2, "FILE_USE_CASE_EXTERNAL_TPC"}}},
       {TOLVA_ENUM_HELPERS(TpcType), {{0, 2}}, {{1, "TT_OBSERVABILITY"}}},
       {TOLVA_ENUM_HELPERS(ComparisonOptions_RepeatedFieldOptions),
        {{0, 2}},
        {{0, "UNSPECIFIED"}, {2, "AS_SET"}}},
       {TOLVA_ENUM_HELPERS(ComparisonOptions_DataHandlingPolicy),
        {{0, 3}},
        {{2, "DP_REPLACE_WITH_HASHED_VALUE"}}},
       {TOLVA_ENUM_HELPERS(RedactionOptions_TimestampPrecision),
        {{0, 5}},
        {{5, "TP_MILLISECOND"}, {6, ""}}}});
  // The valid reasons run from 0 to 9, so 10 is the first number past the end.
  EXPECT_FALSE(ExcludeReason_IsValid(10));
  EXPECT_EQ(FieldDisposition_Name(3), "FD_TRANSFORM");
}

}  // namespace
}  // namespace proto_compare
