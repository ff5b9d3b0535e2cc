/*
 * Pins down the edges of the type helpers and of Target: codes outside the enums, near misses in
 * mode names, target texts with the wrong number of parts, and tables with absent fields. Error
 * messages are mostly compared in full, so rewording one in the code means changing it here too.
 */
#include "vantor/device/inference/types/data_type.h"

#include <cstdint>
#include <string>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vantor/device/inference/types/target.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using ::testing::HasSubstr;

TEST(DataTypeTest, CodesWithoutATypeAreInvalidAndHaveNoSize) {
  // Takes the gaps between the enum's values (0, 2, 5, 7), the first code after kFloat32 (9) and
  // the largest a uint8_t holds (255).
  for (int code : {0, 2, 5, 7, 9, 255}) {
    const DataType type = static_cast<DataType>(code);
    EXPECT_STREQ(DataTypeString(type), "invalid") << code;
    EXPECT_FALSE(IsSupportedDataType(type)) << code;
  }
  // The death test runs the call in a child process, so the abort doesn't end this one; the text
  // is matched against the child's error output.
  EXPECT_DEATH(DataTypeSize(static_cast<DataType>(5)), "Unsupported data type");
  EXPECT_EQ(DataTypeSize(DataType::kInt16), 2u);
  EXPECT_STREQ(InferenceTypeString(static_cast<InferenceType>(4)), "unknown");
}

TEST(DataTypeTest, ParseInferenceTypeIsExactAndCaseSensitive) {
  const struct {
    const char* text;
    InferenceType type;
  } accepted[] = {{"float", InferenceType::kFloat},  {"fixed", InferenceType::kFixed},
                  {"quint", InferenceType::kFixed},  {"quint8", InferenceType::kFixed},
                  {"mixed", InferenceType::kMixed},  {"float16", InferenceType::kFloat16}};
  for (const auto& c : accepted) {
    absl::StatusOr<InferenceType> type = ParseInferenceType(c.text);
    ASSERT_TRUE(type.ok()) << c.text;
    EXPECT_EQ(*type, c.type) << c.text;
  }
  // "float32" names an element type but no mode, and the blank in "fixed " shows that input is not
  // trimmed.
  for (const char* text : {"Float", "float32", "", "fixed "}) {
    absl::StatusOr<InferenceType> type = ParseInferenceType(text);
    EXPECT_EQ(type.status(), absl::InvalidArgumentError(
                                 "Invalid inference type '" + std::string(text) +
                                 "'; expected fixed|float|mixed"));
  }
}

TEST(TargetTest, FromStringNeedsExactlyThreeParts) {
  for (const char* text : {"tflite:cpu", "tflite:cpu:float:x", ""}) {
    absl::StatusOr<Target> target = Target::FromString(text);
    EXPECT_EQ(target.status(),
              absl::InvalidArgumentError(
                  "Target not valid; expect device_type:device_arch:inference_type, got '" +
                  std::string(text) + "'"));
  }
  // Empty parts still count as parts: "::fixed" splits into "", "" and "fixed".
  absl::StatusOr<Target> empty_parts = Target::FromString("::fixed");
  ASSERT_TRUE(empty_parts.ok());
  EXPECT_TRUE(Target::Equal(*empty_parts, Target("", "", InferenceType::kFixed)));

  absl::StatusOr<Target> bad_type = Target::FromString("tflite:cpu:Float");
  EXPECT_THAT(bad_type.status().message(), HasSubstr("Invalid inference type 'Float'"));
  EXPECT_EQ(Target("tflite", "cpu", InferenceType::kFloat).ToString(), "tflite:cpu:float");
}

TEST(TargetTest, ReadsTablesWithAbsentFieldsAsEmpty) {
  flatbuffers::FlatBufferBuilder fbb;
  // The 0 in place of a string offset leaves the architecture out of the table, and 1 is kFixed,
  // hence "tflite::fixed" below.
  fbb.Finish(CreateTargetDef(fbb, fbb.CreateString("tflite"), 0, 1));
  // The table lies in the builder's memory, so `fbb` must outlive `def`.
  const TargetDef* def = flatbuffers::GetRoot<TargetDef>(fbb.GetBufferPointer());

  absl::StatusOr<Target> target = Target::FromDef(def);
  ASSERT_TRUE(target.ok());
  EXPECT_EQ(target->ToString(), "tflite::fixed");
  EXPECT_TRUE(Target::Equal(*target, def));
  EXPECT_FALSE(Target::Equal(Target("tflite", "cpu", InferenceType::kFixed), def));
  // The cast gives the null a type, which selects the overload taking a table.
  EXPECT_FALSE(Target::Equal(*target, static_cast<const TargetDef*>(nullptr)));
  EXPECT_EQ(Target::FromDef(nullptr).status(), absl::InvalidArgumentError("No target specified"));
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
