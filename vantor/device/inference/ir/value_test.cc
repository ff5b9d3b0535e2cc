/*
 * Exercises values and their allocator: debug text, JSON, constant interning, scalar reads, buffer
 * identity, reclaiming and last-use queries. The tests work on the fixture's `values_` and
 * `block_`, and append identity or constant commands where a value needs a use or a definition.
 * Several expected strings contain ordinals, which count successful allocations from 0, so adding
 * or reordering an allocation inside a test changes what it must expect.
 */
#include "vantor/device/inference/ir/value.h"

#include <cstdint>
#include <vector>

#include "gtest/gtest.h"
#include "vantor/device/inference/ir/data_movement_commands.h"
#include "vantor/device/inference/ir/ir_test_fixture.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

ScalarValue Float(float value) { return ScalarValue(DataType::kFloat32, {}, value); }
ScalarValue Int32(int32_t value) { return ScalarValue(DataType::kInt32, {}, value); }

using ValueTest = IrTest;

TEST_F(ValueTest, ShortTextNamesConstantsAndTypes) {
  Value* value = NewValue(DataType::kInt16, {});
  EXPECT_EQ(value->DebugStringShort(), "%v0.q16");
  // Turning the value into a constant changes the prefix from v to c but keeps its number, so the
  // values made below still get 1, 2 and 3.
  ASSERT_TRUE(value->MakeConstant(ScalarValue(DataType::kInt16, {}, 3.0f)).ok());
  EXPECT_EQ(value->DebugStringShort(), "%c0.q16");
  EXPECT_EQ(NewValue(DataType::kBool, {2})->DebugStringShort(), "%v1.b");
  EXPECT_EQ(NewValue(DataType::kUint8, {2})->DebugStringShort(), "%v2.q8");
  EXPECT_EQ(NewValue(DataType::kFloat32, {2})->DebugStringShort(), "%v3.f32");
}

TEST_F(ValueTest, JsonHasBufferOnlyOnceAssigned) {
  Value* value = NewValue(DataType::kInt32, {2});
  std::string json;
  TOLVAx_strings::OStringStream out(&json);
  value->SerializeDebugJson(&out);
  // With a start position of 0, rfind can match only at the very beginning, which makes this a
  // prefix test.
  EXPECT_EQ(json.rfind("{\"ordinal\": 0, \"attr\": {", 0), 0u) << json;
  EXPECT_EQ(json.find("\"buffer\""), std::string::npos);
  ASSERT_TRUE(value->MakeBuffer(NewBuffer(8)).ok());
  // The stream still writes to `json`, so clearing it leaves the second dump alone in the string.
  json.clear();
  value->SerializeDebugJson(&out);
  EXPECT_NE(json.find(", \"buffer\": {"), std::string::npos) << json;
}

TEST_F(ValueTest, ScalarConstantsInternByBitsAttributeAndQuantization) {
  const TensorAttr int32_attr(DataType::kInt32, {});
  Value* seven = *values_.AllocateConstant(int32_attr, Int32(7));
  EXPECT_EQ(*values_.AllocateConstant(int32_attr, Int32(7)), seven);
  EXPECT_NE(*values_.AllocateConstant(int32_attr, Int32(8)), seven);
  // Same key, other shape.
  EXPECT_NE(*values_.AllocateConstant(TensorAttr(DataType::kInt32, {1}), Int32(7)), seven);

  // 0.0f and -0.0f compare equal as floats but differ in the sign bit. Interning them together
  // would lose that sign, so the comparison must be on bits.
  const TensorAttr float_attr(DataType::kFloat32, {});
  Value* zero = *values_.AllocateConstant(float_attr, Float(0.0f));
  Value* negative_zero = *values_.AllocateConstant(float_attr, Float(-0.0f));
  EXPECT_NE(zero, negative_zero);

  const TensorAttr quantized(DataType::kUint8, {}, QuantizationParams(0, 1.0));
  const TensorAttr plain(DataType::kUint8, {});
  // The same four bytes go in with both attributes, so only the quantization parameters can keep
  // the two constants apart.
  const ScalarValue one(DataType::kUint8, std::array<uint8_t, 4>{1, 0, 0, 0});
  EXPECT_NE(*values_.AllocateConstant(quantized, one), *values_.AllocateConstant(plain, one));
  EXPECT_TRUE(seven->is_constant());
  EXPECT_EQ(*seven->AsScalarValue()->GetSpan().data(), 7);
}

TEST_F(ValueTest, ArrayConstantsShareOnlyEqualBytes) {
  const TensorAttr attr(DataType::kInt32, {3});
  // `a` and `b` are separate vectors with equal contents, so sharing has to come from comparing
  // bytes and not addresses. `c` differs in its last element only.
  const std::vector<int32_t> a = {1, 2, 3}, b = {1, 2, 3}, c = {1, 2, 4};
  Value* first = *values_.AllocateConstant(attr, absl::MakeConstSpan(a));
  EXPECT_EQ(*values_.AllocateConstant(attr, absl::MakeConstSpan(b)), first);
  EXPECT_NE(*values_.AllocateConstant(attr, absl::MakeConstSpan(c)), first);
  EXPECT_EQ(Read<int32_t>(first), a);
}

TEST_F(ValueTest, AllocateRefusesUnshapedAttribute) {
  absl::StatusOr<Value*> value = values_.Allocate(TensorAttr(DataType::kFloat32, {2, -1}));
  EXPECT_EQ(value.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(value.status().message(), "Value is unshaped: float32 [2,-1]");
  // A refused allocation uses up no number: the next value would still be 0.
  EXPECT_EQ(values_.next_ordinal(), 0);
}

TEST_F(ValueTest, ScalarReadsCheckConstancyCountAndType) {
  Value* plain = NewValue(DataType::kInt32, {});
  EXPECT_EQ(plain->AsScalarValue().status().message().rfind(
                "Value is not constant or does not yet have a buffer assigned: %v0.i32", 0),
            0u);
  const std::vector<int32_t> one = {5}, two = {5, 6};
  // Shape {1} has rank one but a single element, and that is enough to be read as a scalar. The
  // pair below holds two elements and is refused.
  Value* single = *values_.AllocateConstant(TensorAttr(DataType::kInt32, {1}),
                                            absl::MakeConstSpan(one));
  EXPECT_TRUE(single->AsScalarValue().ok());
  Value* pair = *values_.AllocateConstant(TensorAttr(DataType::kInt32, {2}),
                                          absl::MakeConstSpan(two));
  EXPECT_EQ(pair->AsScalarValue().status().message(), "Value is non-scalar: %c2.i32");
  bool flag = false;
  absl::Status status = single->ReadScalar(DataType::kBool, &flag);
  EXPECT_EQ(status.code(), absl::StatusCode::kUnimplemented);
  EXPECT_EQ(status.message(), "Implicit conversion from int32 to bool not yet implemented");
  // The stored 5 is nonzero, yet the value does not count as true, because an int32 is not
  // converted to bool.
  EXPECT_FALSE(single->is_constant_true());
  Value* yes = *values_.AllocateConstant(TensorAttr(DataType::kBool, {}),
                                         ScalarValue(DataType::kBool, {1, 0, 0, 0}));
  EXPECT_TRUE(yes->is_constant_true());
}

TEST_F(ValueTest, ScalarOfUnnamedTypeCodeIsInvalid) {
  for (int code : {2, 5, 7}) {
    Value* value = NewValue(DataType(code), {});
    // The constant usage lets the read get past the constancy check, so that the type code is what
    // it fails on.
    ASSERT_TRUE(value->MakeBuffer(Buffer::AllocateCopy(BufferUsage::kConstant | BufferUsage::kAll,
                                                       "\0\0\0\0", 4))
                    .ok());
    absl::StatusOr<ScalarValue> scalar = value->AsScalarValue();
    EXPECT_EQ(scalar.status().code(), absl::StatusCode::kInvalidArgument) << code;
    EXPECT_EQ(scalar.status().message(), "Invalid data type") << code;
  }
}

TEST_F(ValueTest, IdenticalBuffersNeedTheSameRangeOfOneAllocation) {
  std::shared_ptr<Buffer> whole = NewBuffer(16);
  Value* a = NewValue(DataType::kInt32, {4});
  Value* b = NewValue(DataType::kInt32, {4});
  // Neither value has a buffer yet, and two missing buffers do not count as identical.
  EXPECT_FALSE(Value::AreBuffersIdentical(a, b));
  ASSERT_TRUE(a->MakeBuffer(whole).ok());
  ASSERT_TRUE(b->MakeBuffer(*Buffer::Subspan(whole, 0, 16)).ok());
  EXPECT_TRUE(Value::AreBuffersIdentical(a, b));
  // MakeBuffer replaces the buffer `b` already had. The new range is bytes 4 to 16 of the
  // allocation, which overlaps the 0 to 16 of `a` without being equal to it.
  ASSERT_TRUE(b->MakeBuffer(*Buffer::Subspan(whole, 4, 12)).ok());
  EXPECT_FALSE(Value::AreBuffersIdentical(a, b));
}

TEST_F(ValueTest, ReclaimKeepsReferencedValuesAndTheList) {
  // Ordinals run 0 for `used`, 1 for a loose value, 2 for the identity's output and 3 for another
  // loose value. Reclaim drops 1 and 3, so it has to unlink values from between survivors as well
  // as from an end of the list.
  Value* used = NewValue(DataType::kFloat32, {2});
  NewValue(DataType::kFloat32, {2});
  ASSERT_TRUE(IdentityCommand::Append(&block_, used).ok());
  NewValue(DataType::kFloat32, {2});
  values_.Reclaim();
  // The identity's input and output survive; ordinals are never reused.
  EXPECT_EQ(used->uses().size(), 1u);
  EXPECT_EQ(block_.commands().front()->output(0)->ordinal(), 2);
  EXPECT_EQ(NewValue(DataType::kFloat32, {2})->ordinal(), 4);
  // Interning starts afresh after a reclaim.
  const TensorAttr attr(DataType::kInt32, {});
  Value* before = *values_.AllocateConstant(attr, Int32(1));
  // The command becomes the definition of `before`, which therefore survives the reclaim. The new
  // pointer below then shows that the interning table was emptied, not that the value was gone.
  ASSERT_TRUE(ConstantCommand::Append(&block_, before).ok());
  values_.Reclaim();
  EXPECT_NE(*values_.AllocateConstant(attr, Int32(1)), before);
}

TEST_F(ValueTest, LastUseFollowsBlockOrder) {
  Value* value = NewValue(DataType::kFloat32, {2});
  IdentityCommand* first = *IdentityCommand::Append(&block_, value);
  EXPECT_TRUE(value->IsLastUse(first));
  IdentityCommand* second = *IdentityCommand::Append(&block_, value);
  EXPECT_FALSE(value->IsLastUse(first));
  EXPECT_TRUE(value->IsLastUse(second));
  // The second argument is the command that moves: `second` now stands before `first`, although
  // its use was added later. Last use must follow block order, not the order of the uses list.
  ASSERT_TRUE(block_.MoveCommandBefore(first, second).ok());
  EXPECT_TRUE(value->IsLastUse(first));
  EXPECT_EQ(value->ComputeBufferUsage(), BufferUsage::kTransfer);
  EXPECT_EQ(NewValue(DataType::kFloat32, {2})->ComputeBufferUsage(), BufferUsage(0));
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
