// The translation context, the model specification, the styled words of a
// gender context and the experimental-feature extension.
#include "schemas/translation_context.pb.h"

#include "gtest/gtest.h"
#include "schemas/experimental_feature_config.pb.h"
#include "schemas/styled_word.pb.h"
#include "testing/protos/proto_round_trip.h"
#include "testing/protos/proto_schema_checks.h"

namespace translating {
namespace {

using ::google::protobuf::Message;
using ::tolva_testing::As;
using ::tolva_testing::Made;
using ::tolva_testing::Parses;
using ::translating::frontend::ExperimentalFeatureConfig;
using ::translating::frontend::experimental_rewriter_context;

// Field 487057670, wire type 2, holding {rewriter_settings: [{formality_settings:
// {formality_level: FORMALITY_FORMAL}}]}.
constexpr char kFormalRewriterFeature[] = "b290fdc10e06" "0a040a020802";

// StyledWord has a required text, so IsInitialized on the outer context depends on the words
// nested in it. In 1a 02 22 00 the word has length 0 and lacks the text; in 1a 04 22 02 0a 00 the
// text is present with length 0, and that is enough.
TEST(TranslationContextSchemaTest, Bytes) {
  tolva_testing::ExpectWrittenCases({
      {"a preceding word without its text",
       Made<TranslationContext>([](auto& c) { c.mutable_gender_context()->add_preceding_text(); }),
       "1a022200",
       [](const Message& m) { EXPECT_FALSE(m.IsInitialized()); }},
      {"a preceding word with an empty text", Made<TranslationContext>([](auto& c) {
         c.mutable_gender_context()->add_preceding_text()->set_text_1("");
       }),
       "1a0422020a00", [](const Message& m) { EXPECT_TRUE(m.IsInitialized()); }},
      {"a context without gender context is initialised", Made<TranslationContext>([](auto& c) {
         // A required field counts only inside a message that is present. No gender context is
         // created here, so no word can lack its text. The empty entity still appears as 12 00,
         // and the false flag as 08 00 inside field 11, whose tag is 5a.
         c.set_enum_1(CONTEXT_GENDER_UNDEFINED);
         c.add_supplemental_entities();
         c.mutable_llm_context()->set_flag_1(false);
       }),
       "080512005a020800", [](const Message& m) { EXPECT_TRUE(m.IsInitialized()); }},
      {"fixed32 values one tag each, not packed", Made<StyledWord>([](auto& w) {
         w.set_text_1("w");
         // The fixed32 values are repeated without packing, so the tag 15 comes before both of
         // them. Each value is little-endian: 1 is 01 00 00 00.
         w.add_values_2(1);
         w.add_values_2(2);
       }),
       "0a017715010000001502000000"},
      {"retranslation and blob alignment options inside the context",
       Made<TranslationContext>([](auto& c) {
         // The order of the setters does not show in the output. Retranslation is field 4 (tag 22)
         // and comes before the blob context, field 10 (tag 52), though it is set second.
         c.mutable_blob2blob_context()->mutable_sentence_alignment_options()->set_flag_2(true);
         c.mutable_retranslation()->set_value_1("r");
       }),
       "22030a017252042a021001"},
      {"the rewriter feature", Made<ExperimentalFeatureConfig>([](auto& c) {
         // The number 487057670 needs a five-byte tag: 487057670 * 8 + 2 = 3896461362 is the
         // varint b2 90 fd c1 0e. The next byte, 06, is the length of the context, and the closing
         // 08 02 is the formal level.
         c.MutableExtension(experimental_rewriter_context)
             ->add_rewriter_settings()
             ->mutable_formality_settings()
             ->set_formality_level(FORMALITY_FORMAL);
       }),
       kFormalRewriterFeature},
  });
  // The optional last entry of a case tells how far parsing should get. kPartially goes with input
  // that is well formed but leaves a required field unset.
  tolva_testing::ExpectReadCases({
      {"a preceding word without its text parses only partially",
       &TranslationContext::default_instance(), "1a022200",
       [](const Message& m) {
         // The incomplete word is kept in the list, so the same four bytes can be written again.
         EXPECT_EQ(As<TranslationContext>(m).gender_context().preceding_text_size(), 1);
       },
       "1a022200", Parses::kPartially},
      {"a gender beyond 5 stays unknown", &TranslationContext::default_instance(), "0806",
       [](const Message& m) {
         EXPECT_FALSE(As<TranslationContext>(m).has_enum_1());
         // 6 lies one past the last gender, so it is kept as an unknown field and enum_1 stays
         // absent. The next case reads 5, the highest number that is accepted.
         EXPECT_EQ(As<TranslationContext>(m).unknown_fields().field_count(), 1);
       },
       "0806"},
      {"a gender of 5 is read", &TranslationContext::default_instance(), "0805",
       [](const Message& m) {
         EXPECT_EQ(As<TranslationContext>(m).enum_1(), CONTEXT_GENDER_UNDEFINED);
       },
       "0805"},
      {"a gender context's gender beyond 5 stays unknown", &GenderContext::default_instance(),
       "1806", [](const Message& m) { EXPECT_FALSE(As<GenderContext>(m).has_enum_3()); },
       "1806"},
      {"the rewriter feature yields the extension", &ExperimentalFeatureConfig::default_instance(),
       kFormalRewriterFeature,
       [](const Message& m) {
         const auto& config = As<ExperimentalFeatureConfig>(m);
         // The accessors below index element 0, so the test must stop here if the extension was
         // not recognised.
         ASSERT_TRUE(config.HasExtension(experimental_rewriter_context));
         EXPECT_EQ(config.GetExtension(experimental_rewriter_context)
                       .rewriter_settings(0)
                       .formality_settings()
                       .formality_level(),
                   FORMALITY_FORMAL);
         // Zero unknown fields shows that the bytes were parsed into the extension and were not
         // also kept raw.
         EXPECT_EQ(config.unknown_fields().field_count(), 0);
       },
       kFormalRewriterFeature},
      {"another number of the range stays unknown", &ExperimentalFeatureConfig::default_instance(),
       "c03e01",
       [](const Message& m) {
         // c0 3e 01 is field 1000 with the value 1, a number other than that of the rewriter
         // extension.
         EXPECT_FALSE(As<ExperimentalFeatureConfig>(m).HasExtension(experimental_rewriter_context));
       },
       "c03e01"},
  });
}

TEST(TranslationContextSchemaTest, ExtensionIsRegisteredInTheGeneratedPool) {
  const auto* field = google::protobuf::DescriptorPool::generated_pool()->FindExtensionByNumber(
      ExperimentalFeatureConfig::descriptor(), 487057670);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->full_name(), "translating.frontend.experimental_rewriter_context");
  EXPECT_EQ(field->message_type(), RewriterContext::descriptor());
}

// custom_config is a oneof. Setting a member selects its case, and clearing the oneof drops the
// member together with what it held, so the message is empty again and serializes to nothing.
TEST(TranslationContextSchemaTest, ClearingTheRewriterConfigLeavesNoCase) {
  RewriterSettings settings;
  settings.mutable_formality_settings()->set_formality_level(FORMALITY_INFORMAL);
  EXPECT_EQ(settings.custom_config_case(), RewriterSettings::kFormalitySettings);
  settings.clear_custom_config();
  EXPECT_EQ(settings.custom_config_case(), RewriterSettings::CUSTOM_CONFIG_NOT_SET);
  EXPECT_FALSE(settings.has_formality_settings());
  EXPECT_EQ(settings.SerializeAsString(), "");
}

TEST(TranslationContextSchemaTest, EveryMessageAndEnumeration) {
  for (const auto* file :
       {TranslationContext::descriptor()->file(), StyledWord::descriptor()->file(),
        ExperimentalFeatureConfig::descriptor()->file()}) {
    SCOPED_TRACE(file->name());
    // The empty list means that no field in these files is expected to have a default of its own.
    tolva_testing::ExpectDefaultsWhileAbsent(file, {});
    tolva_testing::ExpectFilledMessagesRoundTrip(file);
    tolva_testing::ExpectUnknownEnumNumbersKept(file);
  }
  // The full name has no package prefix: the message lives in the global namespace and is found
  // from inside translating by ordinary outward lookup.
  EXPECT_EQ(StyledWord::descriptor()->full_name(), "StyledWord");
  tolva_testing::ExpectEnumHelpers(
      StyledWord::descriptor()->file(),
      {{TOLVA_ENUM_HELPERS(StyledWord_StyledWordTypes),
        {{0, 2}},
        {{0, "DEFAULT"}, {1, "ALTERNATIVE_PHRASES"}, {2, "DICTIONARY_PHRASES"}, {3, ""}}}});
  // The ranges state which numbers are valid, while the names may be a sample. ContextGender is
  // valid from 0 to 5, yet just 0 and 5 are spelled out, with 6 as the first number past the end.
  tolva_testing::ExpectEnumHelpers(
      TranslationContext::descriptor()->file(),
      {{TOLVA_ENUM_HELPERS(ContextGender),
        {{0, 5}},
        {{0, "CONTEXT_GENDER_UNSPECIFIED"}, {5, "CONTEXT_GENDER_UNDEFINED"}, {6, ""}}},
       {TOLVA_ENUM_HELPERS(GenderInContextApproach),
        {{0, 3}},
        {{0, "GENDER_IN_CONTEXT_UNSPECIFIED"},
         {1, "GENDER_IN_CONTEXT_NONE"},
         {2, "GENDER_IN_CONTEXT_CONCAT"},
         {3, "GENDER_IN_CONTEXT_TAGGING"}}},
       {TOLVA_ENUM_HELPERS(HallucinationDetectionState),
        {{0, 3}},
        {{0, "HALLUCINATION_DETECTION_STATE_UNSPECIFIED"},
         {1, "HALLUCINATION_DETECTION_STATE_NONE"},
         {2, "HALLUCINATION_DETECTION_STATE_DETECTED"},
         {3, "HALLUCINATION_DETECTION_STATE_DETECTED_FIX_APPLIED"}}},
       {TOLVA_ENUM_HELPERS(HallucinationType),
        {{0, 4}},
        {{0, "HALLUCINATION_TYPE_UNSPECIFIED"},
         {1, "HALLUCINATION_TYPE_NONE"},
         {2, "HALLUCINATION_TYPE_LENGTH_RATIO"},
         {3, "HALLUCINATION_TYPE_INPUT_PREFIX"},
         {4, "HALLUCINATION_TYPE_REPETITION"}}},
       {TOLVA_ENUM_HELPERS(RewriterType),
        {{0, 1}},
        {{0, "REWRITER_TYPE_UNSPECIFIED"}, {1, "REWRITER_TYPE_FORMALITY"}}},
       {TOLVA_ENUM_HELPERS(FormalityLevel),
        {{0, 2}},
        {{0, "FORMALITY_UNSPECIFIED"}, {1, "FORMALITY_INFORMAL"}, {2, "FORMALITY_FORMAL"}}}});
}

}  // namespace
}  // namespace translating
