/*
 * Pins down the wire format and the behaviour of the generated segment messages: exact bytes, enum
 * tables, required fields, unknown data and merging. Each test builds its own messages and shares
 * no state with the others. Byte strings are spelled out by hand, so a changed field number, type
 * or packing in the schema fails here instead of silently making stored data unreadable.
 */
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/preproc/segments/segment.pb.h"

namespace nlp {
namespace {

// A negative value is sign-extended to 64 bits before encoding. Nine 0xff bytes carry 63 bits and
// the final 0x01 the last one; with the tag 0x20 (field 4, varint) that makes 11 bytes.
TEST(SegmentProtoTest, NegativeLabelValueTakesTenVarintBytes) {
  TokenAnnotation::Label label;
  label.set_value(-1);
  EXPECT_EQ(label.SerializeAsString(),
            std::string("\x20\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 11));
}

// A tag is the field number shifted left by 3 plus the wire type, and from number 16 on it no
// longer fits in seven bits. For field 21, 21 * 8 = 168, written as a8 01; for field 25, a
// length-delimited one, 202, written as ca 01.
TEST(SegmentProtoTest, SpanFieldsHaveTwoByteTags) {
  SegmentAnnotation::Label::Span span;
  span.set_begin(1);
  span.set_end(2);
  span.set_data("x");
  span.set_value(3);
  span.set_flag(true);
  EXPECT_EQ(span.SerializeAsString(),
            std::string("\xa8\x01\x01"   // 21 begin
                        "\xb0\x01\x02"   // 22 end
                        "\xca\x01\x01x"  // 25 data
                        "\xd8\x01\x03"   // 27 value
                        "\xe0\x01\x01",  // 28 flag
                        16));
}

// The setters run out of field order on purpose of the check: the output must follow the field
// numbers, whatever the call order.
TEST(SegmentProtoTest, SegmentAnnotationWritesFieldsInOrderAndUnpacked) {
  SegmentAnnotation annotation;
  annotation.set_data("d");
  annotation.add_value(1);
  annotation.add_value(2);
  annotation.add_label()->set_name("n");
  annotation.set_type(SegmentAnnotation::USER_INPUT);
  // The last "d" is a literal of its own because a hex escape takes in every hex digit that
  // follows, so \x01d would be read as one escape.
  EXPECT_EQ(annotation.SerializeAsString(),
            std::string("\x08\x09"           // 1 type
                        "\x1a\x03\x5a\x01n"  // 3 label { 11 name }
                        "\x20\x01\x20\x02"   // 4 value, each with its tag
                        "\x2a\x01"
                        "d",  // 5 data
                        14));
}

TEST(SegmentProtoTest, EmptySegmentIsZeroBytes) {
  Segment segment;
  EXPECT_EQ(segment.ByteSizeLong(), 0u);
  EXPECT_EQ(segment.SerializeAsString(), "");
  EXPECT_TRUE(segment.IsInitialized());
}

TEST(SegmentProtoTest, EnumerationsKnowTheirValues) {
  EXPECT_FALSE(TokenAnnotation_AnnotationTypes_IsValid(13));
  EXPECT_FALSE(TokenAnnotation_AnnotationTypes_IsValid(56));
  EXPECT_TRUE(TokenAnnotation_AnnotationTypes_IsValid(55));
  EXPECT_TRUE(TokenAnnotation_AnnotationTypes_IsValid(30));
  EXPECT_EQ(TokenAnnotation_AnnotationTypes_Name(13), "");
  EXPECT_EQ(TokenAnnotation_AnnotationTypes_Name(TokenAnnotation::BEGIN_AND_END_BYTES),
            "BEGIN_AND_END_BYTES");

  for (const int invalid : {3, 4, 8, 13, 14, 18, 19, 27, 100}) {
    EXPECT_FALSE(SegmentAnnotation_AnnotationTypes_IsValid(invalid)) << invalid;
  }
  int valid = 0;
  // Each valid number adds 1, so the totals cover -1 to 199. Adding or removing an enum value in
  // that range means updating the expected count.
  for (int v = -1; v < 200; ++v) valid += SegmentAnnotation_AnnotationTypes_IsValid(v);
  EXPECT_EQ(valid, 20);
  valid = 0;
  for (int v = -1; v < 200; ++v) valid += TokenAnnotation_AnnotationTypes_IsValid(v);
  EXPECT_EQ(valid, 34);

  TokenAnnotation::AnnotationTypes token_type;
  EXPECT_TRUE(TokenAnnotation_AnnotationTypes_Parse("SKIP", &token_type));
  EXPECT_EQ(token_type, 55);
  // Name lookup is exact: case matters, and the trailing space further down is not trimmed.
  EXPECT_FALSE(TokenAnnotation_AnnotationTypes_Parse("skip", &token_type));
  SegmentAnnotation::AnnotationTypes segment_type;
  EXPECT_TRUE(SegmentAnnotation_AnnotationTypes_Parse("MODES", &segment_type));
  EXPECT_EQ(segment_type, 26);
  EXPECT_FALSE(SegmentAnnotation_AnnotationTypes_Parse("USER_INPUT ", &segment_type));
}

// The number 3 is not a SegmentAnnotation type, so the parser leaves the field unset and keeps its
// bytes aside. The required type is then missing, which is why the Partial variants are used: the
// plain parse would report failure.
TEST(SegmentProtoTest, UnknownEnumValueIsKeptAsUnknownField) {
  SegmentAnnotation annotation;
  const std::string wire("\x08\x03", 2);
  ASSERT_TRUE(annotation.ParsePartialFromString(wire));
  EXPECT_FALSE(annotation.has_type());
  EXPECT_FALSE(annotation.IsInitialized());
  EXPECT_EQ(annotation.SerializePartialAsString(), wire);
}

TEST(SegmentProtoTest, ExtensionsAndUnknownFieldsSurviveARoundTrip) {
  Segment segment;
  Token* token = segment.add_token();
  token->set_raw("a");
  token->set_surface("A");
  token->add_annotation()->set_type(TokenAnnotation::META_TOKEN);
  // Field 200 (varint 7) lies in the extension range; field 9 is unknown.
  const std::string extra("\xc0\x0c\x07\x48\x05", 5);
  const std::string wire = segment.SerializeAsString() + extra;
  Segment parsed;
  ASSERT_TRUE(parsed.ParseFromString(wire));
  EXPECT_EQ(parsed.token(0).surface(), "A");
  const std::string again = parsed.SerializeAsString();
  // Size and substring checks stand in for equality, so the test does not depend on where the two
  // extra fields land in the output.
  EXPECT_EQ(again.size(), wire.size());
  EXPECT_NE(again.find(std::string("\xc0\x0c\x07", 3)), std::string::npos);
  EXPECT_NE(again.find(std::string("\x48\x05", 2)), std::string::npos);
}

// IsInitialized looks through all nested messages, so one incomplete span or annotation makes the
// whole segment incomplete. The steps alternately leave a required field out and fill it in; the
// last one adds an annotation without a type.
TEST(SegmentProtoTest, RequiredFieldsAreChecked) {
  Segment segment;
  Token* token = segment.add_token();
  token->set_raw("a");
  EXPECT_FALSE(segment.IsInitialized());
  token->set_surface("a");
  EXPECT_TRUE(segment.IsInitialized());
  SegmentAnnotation* annotation = segment.add_annotation();
  annotation->set_type(SegmentAnnotation::USER_INPUT);
  annotation->add_label()->add_span()->set_begin(0);
  EXPECT_FALSE(segment.IsInitialized());
  annotation->mutable_label(0)->mutable_span(0)->set_end(1);
  EXPECT_TRUE(segment.IsInitialized());
  token->add_annotation();
  EXPECT_FALSE(segment.IsInitialized());
}

// Only fields set in the source overwrite: b has no raw, so a keeps its own, while b's annotation
// is added after the existing one.
TEST(SegmentProtoTest, MergeAppendsRepeatedAndOverwritesSetFields) {
  Token a;
  a.set_raw("a");
  a.set_surface("a");
  a.add_annotation()->set_type(TokenAnnotation::SKIP);
  Token b;
  b.set_surface("B");
  b.add_annotation()->set_type(TokenAnnotation::META_TOKEN);
  a.MergeFrom(b);
  EXPECT_EQ(a.raw(), "a");
  EXPECT_EQ(a.surface(), "B");
  ASSERT_EQ(a.annotation_size(), 2);
  EXPECT_EQ(a.annotation(1).type(), TokenAnnotation::META_TOKEN);
}

}  // namespace
}  // namespace nlp
