/*
 * Pins the generated protobuf code for the model settings: defaults of absent fields, the rule
 * that one model replaces the other, and the exact bytes written. The expected bytes act as a
 * contract with packages already stored, so renumbering a field or changing its type fails here
 * even when the C++ accessors still compile.
 */
#include <string>

#include "gtest/gtest.h"
#include "testing/protos/proto_round_trip.h"
#include "vantor/device/mt/embedded/translation_model_spec.pb.h"

namespace vantor {
namespace device {
namespace mt {
namespace embedded {
namespace {

TEST(TranslationModelSpecTest, EmptyFileParsesToAnEmptySpec) {
  TranslationModelSpec spec;
  ASSERT_TRUE(spec.ParseFromString(""));
  EXPECT_EQ(spec.source_languages_size(), 0);
  EXPECT_EQ(spec.target_languages_size(), 0);
  // With no model set, neither has_model_params nor has_hybrid_model_params holds, and validation
  // has nothing to check.
  EXPECT_EQ(spec.model_oneof_case(), TranslationModelSpec::MODEL_ONEOF_NOT_SET);
  EXPECT_EQ(spec.pipeline_refs_size(), 0);
  EXPECT_FALSE(spec.has_metadata());
  EXPECT_EQ(spec.GetTypeName(), "vantor.device.mt.embedded.TranslationModelSpec");
}

TEST(TranslationModelSpecTest, ModelParamsDefaults) {
  TranslationModelParams params;
  ASSERT_TRUE(params.ParseFromString(std::string("\x38\x01", 2)));  // keep_source_order
  // An absent max_batch_size reads as 1, not 0; only the has_ accessor tells unset from an
  // explicit 1.
  EXPECT_FALSE(params.has_max_batch_size());
  EXPECT_EQ(params.max_batch_size(), 1);
  EXPECT_EQ(params.max_sequence_length(), 0);
  EXPECT_TRUE(params.keep_source_order());
  EXPECT_EQ(params.encoder_params().top_layer(), 0);
  EXPECT_EQ(params.decoder_params().target_seq_len_ratio(), 0);
  // An absent beam-search message reads as that message's defaults.
  EXPECT_FLOAT_EQ(params.beam_search_params().coverage_weight(), 0.2f);

  // ParseFromString clears the message before reading, so nothing from the first parse carries
  // over.
  ASSERT_TRUE(params.ParseFromString(std::string("\x40\x08\x28\x40", 4)));
  EXPECT_EQ(params.max_batch_size(), 8);
  EXPECT_EQ(params.max_sequence_length(), 64);
}

TEST(TranslationModelSpecTest, OneofHoldsOneModel) {
  TranslationModelSpec spec;
  spec.mutable_model_params()->set_max_sequence_length(64);
  EXPECT_EQ(spec.model_oneof_case(), TranslationModelSpec::kModelParams);

  // Touching the other member through its mutable accessor is enough to discard the first one with
  // all its values.
  spec.mutable_hybrid_model_params()->set_is_transformer_model(true);
  EXPECT_EQ(spec.model_oneof_case(), TranslationModelSpec::kHybridModelParams);
  // The case value is the member's field number: 6 for the hybrid model, 4 for the embedded one,
  // and 0 when neither is set.
  EXPECT_EQ(spec.model_oneof_case(), 6);
  EXPECT_FALSE(spec.has_model_params());

  auto* params = new TranslationModelParams;
  params->set_max_batch_size(4);
  // The spec takes ownership of `params`, so the test must not delete it.
  spec.set_allocated_model_params(params);
  EXPECT_EQ(spec.model_oneof_case(), 4);
  EXPECT_FALSE(spec.has_hybrid_model_params());
  EXPECT_EQ(spec.model_params().max_batch_size(), 4);

  spec.clear_model_oneof();
  EXPECT_EQ(spec.model_oneof_case(), 0);
}

TEST(TranslationModelSpecTest, FieldsAreWrittenInNumberOrder) {
  TranslationModelSpec spec;
  spec.add_source_languages("en");
  spec.add_target_languages("de");
  spec.add_pipeline_refs()->set_name("e");
  // The call is made for its effect: it selects the member without setting a field, and the empty
  // message is still written, as a tag and a zero length. That zero byte is why the expected
  // strings carry explicit lengths.
  spec.mutable_model_params();
  // 1, 2, 4 (the oneof member), 5.
  EXPECT_EQ(spec.SerializeAsString(),
            std::string("\x0a\x02" "en" "\x12\x02" "de" "\x22\x00" "\x2a\x03\x0a\x01" "e", 15));

  // Replaces field 4 by field 6, so the model now goes out after pipeline_refs instead of before
  // it.
  spec.mutable_hybrid_model_params();
  spec.mutable_metadata()->set_name("m");
  // 1, 2, 5, 6 (the other member), 7.
  EXPECT_EQ(spec.SerializeAsString(),
            std::string("\x0a\x02" "en" "\x12\x02" "de" "\x2a\x03\x0a\x01" "e" "\x32\x00"
                        "\x3a\x03\x1a\x01" "m",
                        20));
  tolva_testing::ExpectRoundTrips(spec);
}

TEST(TranslationModelSpecTest, MetadataFields) {
  Metadata metadata;
  metadata.set_model_type(Metadata::PREMIUM);
  metadata.set_model_architecture(Metadata::HYBRIDV2);
  // 2023 needs two varint bytes while month and day need one each; with three one-byte tags the
  // date takes 7 bytes.
  metadata.mutable_build_date()->set_year(2023);
  metadata.mutable_build_date()->set_month(2);
  metadata.mutable_build_date()->set_day(1);
  metadata.set_name("n");
  // Type in field 1, date fields 1 to 3 in field 2, name 3, architecture 4.
  EXPECT_EQ(metadata.SerializeAsString(),
            std::string("\x08\x02" "\x12\x07\x08\xe7\x0f\x10\x02\x18\x01" "\x1a\x01" "n"
                        "\x20\x02",
                        16));
  tolva_testing::ExpectRoundTrips(metadata);

  EXPECT_EQ(Metadata_ModelType_Name(Metadata::STANDARD), "STANDARD");
  EXPECT_EQ(Metadata_ModelArchitecture_Name(Metadata::HYBRID), "HYBRID");
  // A number without a name gives an empty string, not a failure.
  EXPECT_EQ(Metadata_ModelType_Name(3), "");
  EXPECT_TRUE(Metadata_ModelArchitecture_IsValid(2));
  EXPECT_FALSE(Metadata_ModelArchitecture_IsValid(3));
  Metadata_ModelType type;
  EXPECT_TRUE(Metadata_ModelType_Parse("PREMIUM", &type));
  EXPECT_EQ(type, Metadata::PREMIUM);
  // Names are looked up in the one enum: HYBRID is an architecture, not a model type.
  EXPECT_FALSE(Metadata_ModelType_Parse("HYBRID", &type));
}

TEST(TranslationModelSpecTest, UnknownEnumValuesAreKeptAsUnknownFields) {
  // Each input gives one enum field the undeclared value 7. The field must read as unset, yet the
  // bytes must survive, so that rewriting a file made with a newer enum loses nothing.
  for (const std::string& wire : {std::string("\x08\x07", 2), std::string("\x20\x07", 2)}) {
    Metadata metadata;
    ASSERT_TRUE(metadata.ParseFromString(wire));
    EXPECT_FALSE(metadata.has_model_type());
    EXPECT_FALSE(metadata.has_model_architecture());
    EXPECT_EQ(metadata.model_type(), Metadata::MODEL_TYPE_UNSPECIFIED);
    EXPECT_EQ(metadata.model_architecture(), Metadata::MODEL_ARCHITECTURE_UNSPECIFIED);
    EXPECT_EQ(metadata.SerializeAsString(), wire);
  }
  // Unknown fields of any kind go out after the known ones.
  Metadata metadata;
  // The unknown field comes first in the input and last in the output.
  ASSERT_TRUE(metadata.ParseFromString(std::string("\x48\x05\x1a\x01n", 5)));
  EXPECT_EQ(metadata.SerializeAsString(), std::string("\x1a\x01n\x48\x05", 5));
}

}  // namespace
}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor
