// Documents annotated for gender ambiguity.
#include "schemas/annotated_document.pb.h"

#include "gtest/gtest.h"
#include "testing/protos/proto_round_trip.h"
#include "testing/protos/proto_schema_checks.h"

namespace nlp::tic {
namespace {

using ::google::protobuf::Message;
using ::tolva_testing::As;
using ::tolva_testing::Made;
using ::tolva_testing::Parses;

TEST(AnnotatedDocumentSchemaTest, Bytes) {
  // Plain fields here have no presence: zero and the empty string produce no bytes. A submessage
  // does have presence, so an empty sentence still costs a tag and a zero length, 0a00.
  tolva_testing::ExpectWrittenCases({
      {"an empty document", Made<AnnotatedDocument>([](auto&) {}), ""},
      {"one empty sentence", Made<AnnotatedDocument>([](auto& d) { d.add_sentences(); }), "0a00"},
      {"sentences before the language, whatever the order of setting",
       Made<AnnotatedDocument>([](auto& d) {
         // Field 1 holds the sentence (0a03 around 0a0161) and field 2 the language, so the
         // language comes last although it is set first.
         d.set_language("de");
         d.add_sentences()->set_text("a");
       }),
       "0a030a016112026465"},
      {"the text before the ranges, whatever the order of setting",
       Made<AnnotatedSentence>([](auto& s) {
         s.add_byte_ranges()->set_end(1);
         s.set_text("x");
       }),
       "0a017812021001"},
      {"a zero start is not written", Made<ByteRange>([](auto& r) {
         // Only end appears, as 10 05. A reader gets start as zero either way.
         r.set_start(0);
         r.set_end(5);
       }),
       "1005"},
      {"a negative start takes ten bytes", Made<ByteRange>([](auto& r) { r.set_start(-1); }),
       "08ffffffffffffffffff01"},
      {"the generic pronoun", Made<GenderAmbiguity>([](auto& a) {
         // The number 20 is 14 in hex, after the tag 08 of field 1.
         a.set_enum_1(GenderAmbiguity::GENERIC_PRONOUN);
       }),
       "0814"},
      {"a number without a name is kept", Made<GenderAmbiguity>([](auto& a) {
         a.set_enum_1(static_cast<GenderAmbiguity_GenderAmbiguityType>(4));
       }),
       "0804", [](const Message& m) { EXPECT_EQ(As<GenderAmbiguity>(m).enum_1(), 4); }},
  });
  // The bytes ff and c0 cannot stand alone in UTF-8, so the first two inputs fail to parse
  // altogether. The last holds -1, which is sign-extended to 64 bits; at seven bits a byte that
  // makes ten bytes. The enum is open, so the number stays in the field itself.
  tolva_testing::ExpectReadCases({
      {"a text that is not UTF-8", &AnnotatedSentence::default_instance(), "0a01ff", nullptr,
       nullptr, Parses::kNot},
      {"a language that is not UTF-8", &AnnotatedDocument::default_instance(), "1201c0", nullptr,
       nullptr, Parses::kNot},
      {"an unknown solution number is kept", &GenderAmbiguity::default_instance(), "18ffffffffffffffffff01",
       [](const Message& m) { EXPECT_EQ(As<GenderAmbiguity>(m).enum_3(), -1); },
       "18ffffffffffffffffff01"},
  });
}

TEST(AnnotatedDocumentSchemaTest, MergeAppendsRangesAndKeepsTextOverAnEmptyOne) {
  AnnotatedSentence into;
  into.set_text("kept");
  into.add_byte_ranges()->set_end(1);
  AnnotatedSentence from;
  from.add_byte_ranges()->set_end(2);
  // The text of from is empty and therefore skipped, which keeps "kept". Repeated fields are
  // appended, so the range ending at 2 lands at index 1.
  into.MergeFrom(from);
  EXPECT_EQ(into.text(), "kept");
  ASSERT_EQ(into.byte_ranges_size(), 2);
  EXPECT_EQ(into.byte_ranges(1).end(), 2);
}

TEST(AnnotatedDocumentSchemaTest, EveryMessageAndEnumeration) {
  const auto* file = AnnotatedDocument::descriptor()->file();
  tolva_testing::ExpectDefaultsWhileAbsent(file, {});
  tolva_testing::ExpectFilledMessagesRoundTrip(file);
  // The pairs are inclusive ranges of named numbers: 0 to 3, and 20 alone. 4 and 19 lie just
  // outside them and have an empty name.
  tolva_testing::ExpectEnumHelpers(
      file, {{TOLVA_ENUM_HELPERS(GenderAmbiguity_GenderAmbiguityType),
              {{0, 3}, {20, 20}},
              {{0, "NONE"},
               {1, "SUBJECT"},
               {2, "POSSESSIVE"},
               {3, "OBJECT"},
               {20, "GENERIC_PRONOUN"},
               {4, ""},
               {19, ""}}},
             {TOLVA_ENUM_HELPERS(GenderAmbiguity_GenderSolutionType),
              {{0, 3}},
              {{0, "GENDER_UNKNOWN"},
               {1, "GENDER_MASCULINE"},
               {2, "GENDER_FEMININE"},
               {3, "GENDER_NEUTRAL"},
               {4, ""}}}});
}

}  // namespace
}  // namespace nlp::tic
