// The Tamsel decoder and model specifications.
#include "schemas/tamsel.pb.h"

#include "gtest/gtest.h"
#include "testing/protos/proto_round_trip.h"
#include "testing/protos/proto_schema_checks.h"

namespace nlp::tamsel {
namespace {

using ::google::protobuf::Message;
using ::tolva_testing::As;
using ::tolva_testing::Made;
using ::tolva_testing::Parses;

TEST(TamselSchemaTest, Bytes) {
  // A field without presence is skipped when its value is zero. For floats the bits decide:
  // negative zero has its sign bit set and is written as 00 00 00 80, low byte first, whereas
  // positive zero has no bit set and is left out. The tag 35 is field 6 with four fixed bytes.
  tolva_testing::ExpectWrittenCases({
      {"nothing set, nothing written", Made<DecoderSpec>([](auto&) {}), ""},
      {"negative zero is written", Made<DecoderSpec>([](auto& d) { d.set_value_6(-0.0f); }),
       "3500000080"},
      {"positive zero is not", Made<DecoderSpec>([](auto& d) { d.set_value_6(0.0f); }), ""},
      {"a negative int32 takes ten bytes", Made<DecoderSpec>([](auto& d) { d.set_value_4(-1); }),
       "20ffffffffffffffffff01"},
      {"fields in number order, whatever the order of setting", Made<DecoderSpec>([](auto& d) {
         // The setters run from field 100 down to field 1, and the bytes come out in number order.
         // Elements of one list keep the order in which they were added: the empty rescorer (4a
         // 00) stands before the one named "r". The value 1.0f has the bits 3f800000 and appears
         // reversed as 00 00 80 3f.
         d.mutable_spec();
         d.set_flag_14(true);
         d.set_value_13(1.0f);
         d.add_alternative_sessions();
         d.add_prediction_bias_plugin();
         d.set_flag_10(true);
         d.add_rescorer();
         d.add_rescorer()->set_name("r");
         d.set_value_8(8);
         d.set_value_7(1.0f);
         d.set_value_6(1.0f);
         d.set_value_5(5);
         d.set_value_4(4);
         d.mutable_session()->set_name("s");
       }),
       "0a030a0173" "2004" "2805" "350000803f" "3d0000803f" "4008" "4a00" "4a030a0172" "5001"
       "5a00" "6200" "6d0000803f" "7001" "a20600"},
      {"a list of integers is packed", Made<DecoderInspectionOptions>([](auto& o) {
         // Packed means one tag and one length for the whole list: 1a, then 03 for three bytes, of
         // which 01 is the first number and ac 02 the second, since 44 + 2 * 128 = 300.
         o.add_values_3(1);
         o.add_values_3(300);
       }),
       "1a0301ac02"},
      {"an empty greedy search", Made<InferenceSpec>([](auto& s) { s.mutable_greedy_search_spec(); }),
       "aa0600"},
      {"a sample spec set after greedy search leaves only itself",
       Made<InferenceSpec>([](auto& s) {
         // The two are members of one oneof, so creating the second destroys the first. What
         // remains is field 103 (ba 06) with 2 bytes.
         s.mutable_greedy_search_spec();
         s.mutable_sample_spec()->set_value_2(1);
       }),
       "ba06021001",
       [](const Message& m) {
         EXPECT_EQ(As<InferenceSpec>(m).inference_spec_case(), InferenceSpec::kSampleSpec);
         EXPECT_FALSE(As<InferenceSpec>(m).has_greedy_search_spec());
       }},
      {"the oneof between the lower- and the higher-numbered fields",
       Made<InferenceSpec>([](auto& s) {
         // The rescorers are field 200, the beam search is 102 and the enumeration is field 1. The
         // writer has to fit the oneof member between its neighbours, although here it is set
         // between them in reverse.
         s.add_rescorers();
         s.mutable_beam_search_spec()->set_value_1(3);
         s.set_enum_1(InferenceSpec::BEAM_SEARCH);
       }),
       "0802" "b206020803" "c20c00"},
      {"one empty rescorer", Made<InferenceSpec>([](auto& s) { s.add_rescorers(); }), "c20c00"},
      {"a present but empty specification", Made<ModelSpec>([](auto& s) { s.mutable_spec(); }),
       "a20600"},
      {"an inference type without a name", Made<InferenceSpec>([](auto& s) {
         s.set_enum_1(static_cast<InferenceSpec::InferenceType>(7));
       }),
       "0807"},
      {"a reparametrisation after discrete sampling", Made<ScheduledSamplingSpec>([](auto& s) {
         // Both variants are empty, so the tag alone shows which one survived.
         s.mutable_discrete_spec();
         s.mutable_reparametrization_spec();
       }),
       "ba0600"},
  });
  // The text after the bytes read is what writing must give back, which need not be the same
  // bytes.
  tolva_testing::ExpectReadCases({
      {"the list unpacked gives the same message", &DecoderInspectionOptions::default_instance(),
       "1801" "18ac02",
       [](const Message& m) {
         // A list may also arrive with a tag for each number, here 18 twice. A reader must accept
         // both forms and append in order of arrival; the writer then produces the packed form.
         const auto& o = As<DecoderInspectionOptions>(m);
         // The size is asserted first because reading an index beyond the end is not allowed.
         ASSERT_EQ(o.values_3_size(), 2);
         EXPECT_EQ(o.values_3(0), 1);
         EXPECT_EQ(o.values_3(1), 300);
       },
       "1a0301ac02"},
      {"an inference type without a name is kept", &InferenceSpec::default_instance(), "0807",
       [](const Message& m) { EXPECT_EQ(As<InferenceSpec>(m).enum_1(), 7); }, "0807"},
      {"fields of an empty variant are kept", &InferenceSpec::default_instance(), "aa06020801",
       [](const Message& m) {
         // The variant has no field of number 1, so 08 01 is kept in the unknown fields of the
         // variant and not in those of the surrounding message.
         const auto& s = As<InferenceSpec>(m);
         EXPECT_TRUE(s.has_greedy_search_spec());
         EXPECT_EQ(s.greedy_search_spec().GetReflection()
                       ->GetUnknownFields(s.greedy_search_spec())
                       .field_count(),
                   1);
       },
       "aa06020801"},
      {"a name that is not UTF-8", &DecoderSessionSpec::default_instance(), "0a01ff", nullptr, "",
       Parses::kNot},
      {"a file name that is not UTF-8", &EmbeddingSpec::default_instance(), "1a01ff", nullptr, "",
       Parses::kNot},
  });
  // The number 7 is not valid for either enumeration, even though the field above holds it:
  // parsing does not ask these helpers.
  EXPECT_FALSE(InferenceSpec_InferenceType_IsValid(7));
  EXPECT_FALSE(InferenceSpec_DecoderType_IsValid(7));
}

TEST(TamselSchemaTest, MergeAppendsRescorersAndReplacesOrMergesTheVariant) {
  InferenceSpec into;
  into.set_enum_1(InferenceSpec::GREEDY_SEARCH);
  into.set_value_2(0.5f);
  into.add_rescorers()->set_name("a");
  // This variant is the one to be displaced, as the source carries a different member of the
  // oneof.
  into.mutable_beam_search_spec()->set_value_1(4);

  InferenceSpec from;
  from.add_rescorers()->set_name("b");
  from.mutable_sample_spec()->set_value_2(2);
  into.MergeFrom(from);
  // The source left the enumeration and the float at zero. Without presence that is the same as
  // not set, so the target's values stay.
  EXPECT_EQ(into.enum_1(), InferenceSpec::GREEDY_SEARCH);
  EXPECT_EQ(into.value_2(), 0.5f);
  ASSERT_EQ(into.rescorers_size(), 2);
  EXPECT_EQ(into.rescorers(1).name(), "b");
  // Members of different kinds are not combined: the beam search is gone and the sample spec has
  // taken its place.
  ASSERT_EQ(into.inference_spec_case(), InferenceSpec::kSampleSpec);
  EXPECT_EQ(into.sample_spec().value_2(), 2);

  InferenceSpec same_kind;
  same_kind.set_enum_1(InferenceSpec::SAMPLE);
  // Now both sides hold the same member, so it is merged field by field. The 0.25 is added, and
  // the 2 from the earlier merge stays.
  same_kind.mutable_sample_spec()->set_value_1(0.25f);
  into.MergeFrom(same_kind);
  EXPECT_EQ(into.enum_1(), InferenceSpec::SAMPLE);
  EXPECT_EQ(into.sample_spec().value_1(), 0.25f);
  EXPECT_EQ(into.sample_spec().value_2(), 2);
}

TEST(TamselSchemaTest, ClearingTheOneofLeavesNoMember) {
  ScheduledSamplingSpec spec;
  spec.mutable_soft_argmax_spec()->set_value_1(1.0f);
  // The oneof is cleared by its own name, without knowing which member is set. Afterwards the case
  // is the "not set" value and nothing is written.
  spec.clear_sampling_spec();
  EXPECT_EQ(spec.sampling_spec_case(), ScheduledSamplingSpec::SAMPLING_SPEC_NOT_SET);
  EXPECT_EQ(spec.SerializeAsString(), "");
}

TEST(TamselSchemaTest, EveryMessageAndEnumeration) {
  const auto* file = DecoderSpec::descriptor()->file();
  tolva_testing::ExpectDefaultsWhileAbsent(file, {});
  tolva_testing::ExpectFilledMessagesRoundTrip(file);
  // The samples include numbers just past the range, such as 3 for the device, and 7 for the two
  // inference enumerations, which must have an empty name. The ranges include both ends and have
  // to grow with the schema.
  tolva_testing::ExpectEnumHelpers(
      file, {{TOLVA_ENUM_HELPERS(QuantizeSpec_QuantizeDevice),
              {{0, 2}},
              {{0, "NONE"}, {1, "SPU"}, {2, "SPU_D"}, {3, ""}}},
             {TOLVA_ENUM_HELPERS(InferenceSpec_DecoderType),
              {{0, 4}},
              {{0, "INVALID"}, {1, "DEFAULT"}, {2, "STEP"}, {3, "DEBUG"}, {4, "DIRECT"}, {7, ""}}},
             {TOLVA_ENUM_HELPERS(InferenceSpec_InferenceType),
              {{0, 3}},
              {{0, "INFERENCE_TYPE_UNSPECIFIED"},
               {1, "GREEDY_SEARCH"},
               {2, "BEAM_SEARCH"},
               {3, "SAMPLE"},
               {7, ""}}},
             {TOLVA_ENUM_HELPERS(ScheduledSamplingSpec_SamplingType),
              {{0, 3}},
              {{0, "SAMPLING_TYPE_UNSPECIFIED"},
               {1, "DISCRETE"},
               {2, "SOFT_ARGMAX"},
               {3, "REPARAMETRIZATION"}}}});
}

}  // namespace
}  // namespace nlp::tamsel
