/*
 * Exercises TensorAttr in two halves. The first builds attributes directly and checks offsets,
 * derived attributes, the JSON text and compatibility. The second serializes real flatbuffer
 * tables with BuildAttr and feeds them to FromDef, once with tables it must accept and once with
 * tables it must refuse. Error texts are compared in full, so a change of wording in the
 * implementation has to be made here as well.
 */
#include "vantor/device/inference/types/tensor_attr.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using ::testing::HasSubstr;

// Shared by the offset and bitcast tests; its strides are 20, 5 and 1 elements of 4 bytes each.
const TensorAttr kFloat345(DataType::kFloat32, Shape({3, 4, 5}));

TEST(TensorAttrTest, CalculateOffset) {
  const struct {
    // Fewer indices than dimensions address the start of a sub-block, and an empty list the start
    // of the tensor.
    std::vector<int> indices;
    int64_t offset;  // -1: refused
    const char* message;
  } cases[] = {
      {{}, 0, ""},
      {{1, 2}, 120, ""},  // (1 * 20 + 2 * 5) * 4
      {{2, 3, 4}, 236, ""},
      {{3}, -1, "Indices[0]=3 out of bounds of tensor float32 [3,4,5]"},
      {{1, 4}, -1, "Indices[1]=4 out of bounds of tensor float32 [3,4,5]"},
      // A negative index would address memory before the tensor.
      {{-1}, -1, "Indices[0]=-1 out of bounds of tensor float32 [3,4,5]"},
      {{0, -5}, -1, "Indices[1]=-5 out of bounds of tensor float32 [3,4,5]"},
      {{0, 0, 0, 0}, -1, "Indices [0,0,0,0] out of bounds of the rank of tensor float32 [3,4,5]"},
  };
  for (const auto& c : cases) {
    absl::StatusOr<uint64_t> offset = kFloat345.CalculateOffset(c.indices);
    if (c.offset >= 0) {
      // The fallback is the largest uint64, which no row expects, so an unexpected error fails the
      // comparison instead of reading a missing value.
      EXPECT_EQ(offset.value_or(~uint64_t{0}), static_cast<uint64_t>(c.offset)) << c.message;
    } else {
      EXPECT_EQ(offset.status(), absl::InvalidArgumentError(c.message));
    }
  }
  const TensorAttr scalar(DataType::kInt32, Shape());
  // A scalar has rank 0, so even index 0 is one index too many.
  EXPECT_EQ(scalar.CalculateOffset({0}).status(),
            absl::InvalidArgumentError("Indices [0] out of bounds of the rank of tensor int32 []"));
}

TEST(TensorAttrTest, Derivations) {
  const TensorAttr uint8(DataType::kUint8, Shape({2, 3}), {128, 0.5});
  // One byte against two: the size check refuses this whatever the parameters are.
  absl::StatusOr<TensorAttr> bitcast = uint8.AsBitcast(DataType::kInt16, {});
  EXPECT_EQ(bitcast.status(), absl::InvalidArgumentError(
                                  "Bitcasting from uint8 to int16 would change element size (1->2)"));
  // Both types take 4 bytes, so only the type name changes in the text.
  bitcast = kFloat345.AsBitcast(DataType::kInt32, {});
  ASSERT_TRUE(bitcast.ok());
  EXPECT_EQ(bitcast->DebugStringShort(), "int32 [3,4,5]");

  absl::StatusOr<TensorAttr> reshaped = uint8.AsReshape(Shape({3, 2}));
  ASSERT_TRUE(reshaped.ok());
  // Equal also covers quantization, which shows that reshaping keeps zero point 128 and scale 0.5.
  // Both shapes hold 6 elements.
  EXPECT_TRUE(TensorAttr::Equal(*reshaped, TensorAttr(DataType::kUint8, Shape({3, 2}), {128, 0.5})));
  EXPECT_EQ(uint8.AsReshape(Shape({7})).status(),
            absl::InvalidArgumentError("Reshaping from [2,3] to [7] changes buffer size"));
  EXPECT_TRUE(TensorAttr(DataType::kInt32, Shape({2, -1})).is_shape_complete() == false);
  // A scalar has no dimension that could be unknown, so it counts as complete.
  EXPECT_TRUE(TensorAttr(DataType::kInt32, Shape()).is_shape_complete());
}

TEST(TensorAttrTest, SerializeDebugJson) {
  const struct {
    TensorAttr attr;
    const char* json;
  } cases[] = {
      {TensorAttr(DataType::kUint8, Shape({2, 3}), {128, 0.5}),
       R"({"dataType": "uint8", "shape": [2,3], "qparams": {"zeroPoint": 128, "scale": 0.5}})"},
      {TensorAttr(DataType::kFloat32, Shape()), R"({"dataType": "float32", "shape": []})"},
  };
  for (const auto& c : cases) {
    // The string starts non-empty to prove that the stream appends and leaves earlier text in
    // place.
    std::string json = "x";
    TOLVAx_strings::OStringStream out(&json);
    c.attr.SerializeDebugJson(&out);
    EXPECT_EQ(json, std::string("x") + c.json);
  }
}

TEST(TensorAttrTest, CompatibilityIgnoresShapes) {
  // The fixed left-hand side; each row changes one property of it, so that exactly one of the
  // checks is responsible for the result.
  const TensorAttr a(DataType::kUint8, Shape({2}), {1, 0.5});
  const struct {
    TensorAttr b;
    const char* message;  // "" for OK
  } cases[] = {
      {TensorAttr(DataType::kUint8, Shape({9, 9}), {1, 0.5}), ""},
      {TensorAttr(DataType::kInt16, Shape({2}), {1, 0.5}),
       "Tensors differ in data type; uint8 [2] != int16 [2]"},
      {TensorAttr(DataType::kUint8, Shape({2})),
       "Tensors differ in quantization mode; uint8 [2] != uint8 [2]"},
      {TensorAttr(DataType::kUint8, Shape({2}), {2, 0.5}),
       "Tensors differ in quantization parameters; uint8 [2] (zero=1, scale=0.5) != uint8 [2] "
       "(zero=2, scale=0.5)"},
  };
  for (const auto& c : cases) {
    absl::Status status = CheckTensorCompatibility(a, c.b);
    if (*c.message == '\0') {
      EXPECT_TRUE(status.ok()) << status;
    } else {
      EXPECT_EQ(status, absl::InvalidArgumentError(c.message));
    }
  }
}

// A TensorAttrDef table as a pipeline file may hold it.
struct AttrTable {
  // Kept as a raw byte instead of a DataType, so that rows can hold codes the enum does not
  // support.
  uint8_t data_type = 0;
  // Here nullopt leaves the field out of the table, which is not the same as writing an empty
  // vector.
  std::optional<std::vector<int>> shape;
  std::optional<QuantizationParams> quantization;
};

// Serializes one table and returns its bytes. A default-constructed offset is null, and the
// builder omits such a field, so the reader gets a null pointer for it.
std::vector<uint8_t> BuildAttr(const AttrTable& table) {
  flatbuffers::FlatBufferBuilder fbb;
  flatbuffers::Offset<flatbuffers::Vector<int>> shape;
  // Flatbuffers does not allow nested construction: the vector and the quantization table must be
  // finished before the table that refers to them is started.
  if (table.shape) shape = fbb.CreateVector(*table.shape);
  flatbuffers::Offset<QuantizationParamsDef> quantization;
  if (table.quantization) {
    quantization = CreateQuantizationParamsDef(fbb, table.quantization->zero_point,
                                               table.quantization->scale);
  }
  // The literal 0 fills the field between type and shape, which TensorAttr does not read.
  fbb.Finish(CreateTensorAttrDef(fbb, table.data_type, 0, shape, quantization));
  // The buffer belongs to the builder and goes away with it, so the bytes are copied out.
  return std::vector<uint8_t>(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
}

TEST(TensorAttrTest, FromDefReadsSoundTables) {
  // The rows sit at the edges of what is accepted: an absent shape, six dimensions with one
  // unknown, and 46340 x 46340 = 2147395600 elements, just under the 32-bit limit.
  const struct {
    AttrTable table;
    const char* text;
    QuantizationParams quantization;
  } cases[] = {
      {{3, std::vector<int>{1, 4}, QuantizationParams(128, 0.5)}, "uint8 [1,4]", {128, 0.5}},
      {{8, std::nullopt, std::nullopt}, "float32 []", {}},
      {{1, std::vector<int>{-1, 2, 3, 4, 5, 6}, std::nullopt}, "bool [-1,2,3,4,5,6]", {}},
      {{6, std::vector<int>{46340, 46340}, std::nullopt}, "int32 [46340,46340]", {}},
  };
  for (const auto& c : cases) {
    // The table pointer below points into this vector, so it has to live until the last use of
    // def.
    const std::vector<uint8_t> bytes = BuildAttr(c.table);
    const TensorAttrDef* def = flatbuffers::GetRoot<TensorAttrDef>(bytes.data());
    absl::StatusOr<TensorAttr> attr = TensorAttr::FromDef(def);
    ASSERT_TRUE(attr.ok()) << c.text << ": " << attr.status();
    EXPECT_EQ(attr->DebugStringShort(), c.text);
    EXPECT_TRUE(QuantizationParams::Equal(attr->quantization, c.quantization)) << c.text;
    // For a table that passes the checks, the checking reader and the plain constructor must
    // agree.
    EXPECT_TRUE(TensorAttr::Equal(*attr, TensorAttr(*def))) << c.text;
  }
}

TEST(TensorAttrTest, FromDefRefusesWhatTheRuntimeCannotHold) {
  // The type codes lie below, between and above the supported ones. The shape rows each break one
  // rule: seven dimensions, a dimension below -1, and 65536 x 32768 = 2147483648 elements, one
  // more than allowed.
  const struct {
    AttrTable table;
    const char* message;
  } cases[] = {
      {{0, std::vector<int>{1}, std::nullopt}, "Unsupported data type code 0 in tensor attributes"},
      {{2, std::vector<int>{1}, std::nullopt}, "Unsupported data type code 2 in tensor attributes"},
      {{5, std::vector<int>{1}, std::nullopt}, "Unsupported data type code 5 in tensor attributes"},
      {{7, std::vector<int>{1}, std::nullopt}, "Unsupported data type code 7 in tensor attributes"},
      {{9, std::vector<int>{1}, std::nullopt}, "Unsupported data type code 9 in tensor attributes"},
      {{255, std::nullopt, std::nullopt}, "Unsupported data type code 255 in tensor attributes"},
      {{8, std::vector<int>{1, 1, 1, 1, 1, 1, 1}, std::nullopt}, "Max rank of 6, shape has 7"},
      {{8, std::vector<int>{2, -2}, std::nullopt}, "Invalid dimension -2 in shape [2,-2]"},
      {{8, std::vector<int>{65536, 32768}, std::nullopt},
       "Shape [65536,32768] has more elements than 2147483647"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = BuildAttr(c.table);
    absl::StatusOr<TensorAttr> attr =
        TensorAttr::FromDef(flatbuffers::GetRoot<TensorAttrDef>(bytes.data()));
    EXPECT_EQ(attr.status(), absl::InvalidArgumentError(c.message));
  }
  // A missing table cannot be built with BuildAttr, so it is tested apart from the rows.
  EXPECT_EQ(TensorAttr::FromDef(nullptr).status(),
            absl::InvalidArgumentError("Tensor attributes missing"));
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
