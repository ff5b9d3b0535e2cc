// The retranslation options with their extension, and the blob alignment
// options.
#include "schemas/text_translation.pb.h"

#include "gtest/gtest.h"
#include "schemas/blob_sentence_alignment_options.pb.h"
#include "schemas/sentence_alignment.pb.h"
#include "testing/protos/proto_round_trip.h"
#include "testing/protos/proto_schema_checks.h"

namespace translate::text_translation {
namespace {

using ::google::protobuf::Message;
using ::tolva_testing::As;
using ::tolva_testing::Made;
using ::translate::aligner::BlobSentenceAlignmentOptions;

TEST(TextTranslationSchemaTest, BytesOfTheOptions) {
  // A case holds a name, a message, its expected bytes in hex and sometimes a check of the
  // message. A tag is the field number times 8 plus the wire type: 15 is field 2 as four fixed
  // bytes, so a float of 0.0 takes five bytes. These fields track presence, so a set zero is
  // written and an unset field adds nothing.
  tolva_testing::ExpectWrittenCases({
      {"a zero float is written", Made<Retranslation>([](auto& r) { r.set_value_2(0.0f); }),
       "1500000000"},
      {"nothing set, nothing written", Made<Retranslation>([](auto&) {}), ""},
      {"a text of a byte that is not UTF-8",
       Made<Retranslation>([](auto& r) { r.set_value_1("\xFF"); }), "0a01ff",
       [](const Message& m) { EXPECT_EQ(As<Retranslation>(m).value_1(), "\xFF"); }},
      {"an empty retranslation extension",
       Made<TranslateRequestExtensionSet>([](auto& s) { s.MutableExtension(retranslation); }),
       "ea3e00",
       [](const Message& m) {
         // MutableExtension alone makes the extension present, even with no field set in it. Field
         // 1005 with wire type 2 gives 1005 * 8 + 2 = 8042, which is the varint ea 3e; the 00
         // after it is the length.
         EXPECT_TRUE(As<TranslateRequestExtensionSet>(m).HasExtension(retranslation));
       }},
      {"an alignment type of zero is written",
       Made<BlobSentenceAlignmentOptions>([](auto& o) {
         o.set_alignment_type(BlobSentenceAlignmentOptions::NO_BLOB_SENTENCE_ALIGNMENT_OR_UNSPECIFIED);
       }),
       "0800"},
      {"a false flag is written",
       Made<BlobSentenceAlignmentOptions>([](auto& o) { o.set_flag_2(false); }), "1000"},
  });
  // A read case holds the input, a check of the parsed message and the bytes expected when it is
  // written again. In the last case 08 05 10 01 comes back as 10 01 08 05: 5 names no alignment
  // type, so it moves to the unknown fields, which follow the known ones.
  tolva_testing::ExpectReadCases({
      {"a number of the extension range that no extension has",
       &TranslateRequestExtensionSet::default_instance(), "c03e01",
       [](const Message& m) {
         EXPECT_FALSE(As<TranslateRequestExtensionSet>(m).HasExtension(retranslation));
         // The tag c0 3e is 8000, that is field 1000 as a varint. It does not match 1005, so the
         // value is held as one unknown field and is not lost when the message is written again.
         EXPECT_EQ(As<TranslateRequestExtensionSet>(m).unknown_fields().field_count(), 1);
       },
       "c03e01"},
      {"an alignment type without a name stays unknown",
       &BlobSentenceAlignmentOptions::default_instance(), "0805",
       [](const Message& m) {
         // The enumeration is closed: a number without a name leaves the field absent instead of
         // storing 5 in it.
         EXPECT_FALSE(As<BlobSentenceAlignmentOptions>(m).has_alignment_type());
       },
       "0805"},
      {"an unknown alignment type is written after the known fields",
       &BlobSentenceAlignmentOptions::default_instance(), "08051001",
       [](const Message& m) { EXPECT_TRUE(As<BlobSentenceAlignmentOptions>(m).flag_2()); },
       "10010805"},
  });
}

TEST(TextTranslationSchemaTest, ExtensionIsRegisteredInTheGeneratedPool) {
  const auto* pool = google::protobuf::DescriptorPool::generated_pool();
  const auto* field =
      pool->FindExtensionByNumber(TranslateRequestExtensionSet::descriptor(), 1005);
  // The lookup gives null when nothing is registered under the number, so the test must stop here
  // before it dereferences the result.
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->full_name(), "translate.text_translation.retranslation");
  EXPECT_EQ(field->message_type(), Retranslation::descriptor());

  // Extension numbers are scoped to the message they extend. 1001 therefore stands for a bool in
  // the request set and for a message in the response set, without a clash.
  const auto* request = pool->FindExtensionByNumber(
      translate::aligner::AlignRequestExtensionSet::descriptor(), 1001);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->full_name(), "translate.aligner.return_sentence_alignment");
  EXPECT_EQ(request->type(), google::protobuf::FieldDescriptor::TYPE_BOOL);
  const auto* response = pool->FindExtensionByNumber(
      translate::aligner::AlignResponseExtensionSet::descriptor(), 1001);
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->full_name(), "translate.aligner.sentence_alignment");
  EXPECT_EQ(response->message_type(), translate::aligner::SentenceAlignment::descriptor());
  // The same number finds nothing on a message that has no extension 1001.
  EXPECT_EQ(pool->FindExtensionByNumber(translate::aligner::SentenceAlignment::descriptor(), 1001),
            nullptr);
}

TEST(TextTranslationSchemaTest, MergeCopiesSetZerosAndMergesTheExtension) {
  TranslateRequestExtensionSet into;
  into.MutableExtension(retranslation)->set_value_1("kept");
  TranslateRequestExtensionSet from;
  from.MutableExtension(retranslation)->set_value_2(0.0f);
  // Merging goes into the extension message field by field. value_1 is unset in the source, so
  // "kept" stays; value_2 is set there, so it is copied although it is 0.0.
  into.MergeFrom(from);
  EXPECT_EQ(into.GetExtension(retranslation).value_1(), "kept");
  EXPECT_TRUE(into.GetExtension(retranslation).has_value_2());
}

TEST(TextTranslationSchemaTest, EveryMessageAndEnumeration) {
  for (const auto* file : {Retranslation::descriptor()->file(),
                           BlobSentenceAlignmentOptions::descriptor()->file()}) {
    SCOPED_TRACE(file->name());
    tolva_testing::ExpectDefaultsWhileAbsent(file, {});
    tolva_testing::ExpectFilledMessagesRoundTrip(file);
    tolva_testing::ExpectUnknownEnumNumbersKept(file);
  }
  // The ranges include both ends, so {0, 2} covers 0, 1 and 2. The entry {5, ""} covers a number
  // outside them, for which the expected name is empty.
  tolva_testing::ExpectEnumHelpers(
      BlobSentenceAlignmentOptions::descriptor()->file(),
      {{TOLVA_ENUM_HELPERS(translate::aligner::BlobSentenceAlignmentOptions_AlignmentType),
        {{0, 2}},
        {{0, "NO_BLOB_SENTENCE_ALIGNMENT_OR_UNSPECIFIED"},
         {1, "BLOB_SENTENCE_MAPPINGS"},
         {2, "BLOB_SENTENCE_ALIGNMENT_SPANS"},
         {5, ""}}}});
  EXPECT_FALSE(translate::aligner::BlobSentenceAlignmentOptions_AlignmentType_IsValid(5));
}

}  // namespace
}  // namespace translate::text_translation
