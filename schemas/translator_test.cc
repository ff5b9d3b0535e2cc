// The neural translator's specification, requests and responses.
#include "schemas/translator.pb.h"

#include "gtest/gtest.h"
#include "testing/protos/proto_round_trip.h"
#include "testing/protos/proto_schema_checks.h"

namespace nlp::nmt::translator {
namespace {

using ::google::protobuf::Message;
using ::tolva_testing::As;
using ::tolva_testing::Made;
using ::tolva_testing::Parses;

// Compares messages with their bytes in hexadecimal. A tag byte is the field number times 8 plus
// the wire type, so 2000 is field 4 as a varint (4 * 8 + 0 = 0x20) holding 0, and 1a00 is field 3
// as length-delimited data (3 * 8 + 2 = 0x1a) of length 0.
TEST(TranslatorSchemaTest, Bytes) {
  tolva_testing::ExpectWrittenCases({
      {"nothing set, nothing written", Made<TranslateRequest>([](auto&) {}), ""},
      {"a false flag with presence is written",
       Made<TranslateRequest>([](auto& r) { r.set_flag_4(false); }), "2000",
       [](const Message& m) {
         // The value reads false whether or not the field was sent, so only the presence check
         // shows that the written zero survived parsing.
         EXPECT_TRUE(As<TranslateRequest>(m).has_flag_4());
         EXPECT_FALSE(As<TranslateRequest>(m).flag_4());
       }},
      {"a false flag without presence is not",
       Made<TranslateRequest>([](auto& r) { r.set_flag_2(false); }), ""},
      {"a true flag without presence is", Made<TranslateRequest>([](auto& r) { r.set_flag_2(true); }),
       "1001"},
      {"an empty address with presence", Made<TranslateResponse>([](auto& r) { r.set_tervo_url(""); }),
       "1a00", [](const Message& m) { EXPECT_TRUE(As<TranslateResponse>(m).has_tervo_url()); }},
      {"a cleared address is not written", Made<TranslateResponse>([](auto& r) {
         // Clearing takes away the presence that setting an empty string gave, so the bytes 1a00
         // of the case above disappear.
         r.set_tervo_url("");
         r.clear_tervo_url();
       }),
       ""},
      {"a decoder type", Made<TranslatorSpec>([](auto& s) { s.set_decoder_type(TranslatorSpec::KELVO); }),
       "2003"},
      {"present but empty decoder options",
       Made<TranslateRequest::Input>([](auto& i) { i.mutable_decoder_options(); }), "a20600"},
      {"an output's fields in number order", Made<TranslateResponse::Output>([](auto& o) {
         // The setters start with field 7 and end with field 1, yet field 1 is written first: 0a03
         // wraps the input, whose field 3 holds "s" (1a0173), and 3a03 wraps the result, whose
         // field 1 holds "r" (0a0172).
         o.add_results()->set_raw_output("r");
         o.mutable_postprocess_output();
         o.mutable_decoder_output();
         o.mutable_preprocess_output();
         o.mutable_input()->set_source("s");
       }),
       "0a031a0173" "1200" "1a00" "2a00" "3a030a0172"},
  });
  // Value 2 has no enumerator, yet the number is kept and written back as 2002. The other two
  // cases hold a string of the single byte ff, which cannot occur in UTF-8, so parsing must fail.
  tolva_testing::ExpectReadCases({
      {"a decoder type without a name is kept", &TranslatorSpec::default_instance(), "2002",
       [](const Message& m) { EXPECT_EQ(As<TranslatorSpec>(m).decoder_type(), 2); }, "2002"},
      {"a corpus reference that is not UTF-8", &TranslateRequest::Input::default_instance(),
       "3201ff", nullptr, "", Parses::kNot},
      {"an address that is not UTF-8", &TranslateResponse::default_instance(), "1a01ff", nullptr,
       "", Parses::kNot},
  });
}

// MergeFrom() appends repeated fields, merges submessages field by field and copies scalars that
// count as set. flag_2 has no presence, so its false looks unset and the target keeps true; flag_4
// has presence, so its false replaces true.
TEST(TranslatorSchemaTest, MergeCopiesASetFalseFlagButNotAFalseOne) {
  TranslateRequest into;
  into.add_inputs()->set_source("a");
  into.set_flag_2(true);
  into.set_flag_4(true);
  into.mutable_inspection_options()->mutable_decoder_options()->set_flag_1(true);
  TranslateRequest from;
  from.add_inputs()->set_source("b");
  from.set_flag_2(false);
  from.set_flag_4(false);
  from.mutable_inspection_options()->mutable_decoder_options()->set_flag_2(true);
  into.MergeFrom(from);
  ASSERT_EQ(into.inputs_size(), 2);
  EXPECT_EQ(into.inputs(1).source(), "b");
  EXPECT_TRUE(into.flag_2());
  EXPECT_TRUE(into.has_flag_4());
  EXPECT_FALSE(into.flag_4());
  EXPECT_TRUE(into.inspection_options().decoder_options().flag_1());
  EXPECT_TRUE(into.inspection_options().decoder_options().flag_2());
}

// IsInitialized() descends through submessages and repeated elements, so one preceding text
// without its required text_1 affects the whole request. Required means present, not non-empty: an
// empty string is enough.
TEST(TranslatorSchemaTest, AContextMissingARequiredTextLeavesTheRequestUninitialised) {
  TranslateRequest request;
  request.add_inputs()->mutable_translation_context()->mutable_gender_context()->add_preceding_text();
  EXPECT_FALSE(request.IsInitialized());
  request.mutable_inputs(0)
      ->mutable_translation_context()
      ->mutable_gender_context()
      ->mutable_preceding_text(0)
      ->set_text_1("");
  EXPECT_TRUE(request.IsInitialized());

  // The same rule through a response that embeds an input: the empty input has no translation
  // context, so nothing required is missing until a preceding text is added.
  TranslateResponsePair pair;
  *pair.mutable_second()->add_outputs()->mutable_input() = TranslateRequest::Input();
  EXPECT_TRUE(pair.IsInitialized());
  pair.mutable_second()->mutable_outputs(0)->mutable_input()->mutable_translation_context()
      ->mutable_gender_context()->add_preceding_text();
  EXPECT_FALSE(pair.IsInitialized());
}

TEST(TranslatorSchemaTest, EveryMessageAndEnumeration) {
  const auto* file = TranslatorSpec::descriptor()->file();
  tolva_testing::ExpectDefaultsWhileAbsent(file, {});
  tolva_testing::ExpectFilledMessagesRoundTrip(file);
  // Value 2 lies between named values but has no enumerator, so its expected name is empty and the
  // named values form two runs, 0 to 1 and 3 alone.
  tolva_testing::ExpectEnumHelpers(
      file, {{TOLVA_ENUM_HELPERS(TranslatorSpec_DecoderType),
              {{0, 1}, {3, 3}},
              {{0, "TAMSEL"}, {1, "VANTOR"}, {2, ""}, {3, "KELVO"}}}});
}

}  // namespace
}  // namespace nlp::nmt::translator
