/*
 * Builds short blocks of data movement commands on the fixture's block_ and checks three things:
 * which arguments Append refuses, what debug text a command prints, and what bytes lie in the
 * buffers after Run. Refusals are followed by a count of the block's commands where it matters
 * that a failed Append leaves nothing behind. Tests that evaluate first append, then give the
 * output values buffers, then call Run, because a value without a buffer fails evaluation. Error
 * texts that carry variable detail are compared by prefix, with rfind(text, 0) returning 0 on a
 * match.
 */
#include "vantor/device/inference/ir/data_movement_commands.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vantor/device/inference/ir/ir_test_fixture.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using DataMovementTest = IrTest;

// Byte size decides, not element count: int32 [4], float32 [4] and uint8 [16] are 16 bytes each,
// while int16 [4] has the same four elements but just 8 bytes.
TEST_F(DataMovementTest, BitcastNeedsEqualByteSizeAndAnotherAttribute) {
  Value* int32s = NewValue(DataType::kInt32, {4});
  EXPECT_TRUE(BitcastCommand::Append(&block_, int32s, TensorAttr(DataType::kFloat32, {4})).ok());
  EXPECT_TRUE(BitcastCommand::Append(&block_, NewValue(DataType::kUint8, {16}),
                                     TensorAttr(DataType::kInt32, {4}))
                  .ok());
  absl::Status status =
      BitcastCommand::Append(&block_, int32s, TensorAttr(DataType::kInt16, {4})).status();
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(),
            "BitcastCommand sizes don't match: input=int32 [4], output=int16 [4]");
  // Sizes agree here, so this reaches the separate refusal of a cast that changes nothing.
  status = BitcastCommand::Append(&block_, int32s, TensorAttr(DataType::kInt32, {4})).status();
  EXPECT_EQ(status.message(),
            "BitcastCommand cannot be used as an identity; use IdentityCommand instead: "
            "int32 [4]");
  // Two casts succeeded and two were refused, so a refused Append must not leave a command in the
  // block.
  EXPECT_EQ(block_.commands().size(), 2u);
}

TEST_F(DataMovementTest, IdentityAndReshapeCheckTheirValues) {
  Value* input = NewValue(DataType::kFloat32, {2, 3});
  absl::Status status = IdentityCommand::Append(&block_, input, input).status();
  EXPECT_EQ(status.message(), "Cannot have a command with the same input and output");
  // The same 24 bytes and data type as the input, but [3,2] is not [2,3]; an identity compares the
  // shape itself, not its size.
  Value* other = NewValue(DataType::kFloat32, {3, 2});
  status = IdentityCommand::Append(&block_, input, other).status();
  EXPECT_EQ(std::string(status.message()),
            "Input and output values for identity must match attributes exactly: " +
                input->DebugString() + " != " + other->DebugString());
  // Six elements cannot become four.
  status = ReshapeCommand::Append(&block_, input, Shape({4})).status();
  EXPECT_EQ(status.message(), "Reshaping from [2,3] to [4] changes buffer size");
  // Only the shape of a given output is checked.
  EXPECT_TRUE(ReshapeCommand::AppendWithOutput(&block_, input, NewValue(DataType::kInt32, {6}))
                  .ok());
  // Just the int32 [6] reshape was appended; the three refused calls added nothing.
  EXPECT_EQ(block_.commands().size(), 1u);
}

TEST_F(DataMovementTest, StoreTensorFormChecksTypeAndShape) {
  auto target = *Tensor::Allocate(DataType::kFloat32, Shape({3, 2}));
  // Both shapes hold six elements, so this shows that a store does not reshape implicitly.
  absl::Status status =
      StoreCommand::Append(&block_, NewValue(DataType::kFloat32, {2, 3}), *target).status();
  EXPECT_EQ(status.message(), "Source tensor [2,3] does not match store target [3,2]");
  status = StoreCommand::Append(&block_, NewValue(DataType::kInt32, {3, 2}), *target).status();
  EXPECT_EQ(status.message().rfind("Tensors differ in data type; ", 0), 0u);
  // Rank 0 passes the shape check against [3,2]. The store's range covers the whole tensor, 6
  // floats of 4 bytes, rather than the 4 bytes of the value.
  StoreCommand* scalar = *StoreCommand::Append(&block_, NewValue(DataType::kFloat32, {}), *target);
  EXPECT_EQ(scalar->target_buffer()->byte_length(), 24u);
}

// Both ranges end at byte 12 of an 8-byte buffer: the load needs 2 * 4 bytes from offset 4, the
// store asks for 4 bytes from offset 8. The error comes from Append, before anything is evaluated.
TEST_F(DataMovementTest, RangesOutsideTheBufferFailAtAppend) {
  absl::Status status =
      LoadCommand::Append(&block_, TensorAttr(DataType::kInt32, {2}), NewBuffer(8), 4).status();
  EXPECT_EQ(status.code(), absl::StatusCode::kOutOfRange);
  status = StoreCommand::Append(&block_, NewValue(DataType::kInt32, {2}), NewBuffer(8), 8, 4)
               .status();
  EXPECT_EQ(status.code(), absl::StatusCode::kOutOfRange);
  EXPECT_TRUE(block_.commands().empty());
}

TEST_F(DataMovementTest, EqualConstantAppendsOnce) {
  const TensorAttr attr(DataType::kInt32, {});
  const ScalarValue seven(DataType::kInt32, {}, 7.0f);
  ConstantCommand* first = *ConstantCommand::Append(&block_, attr, seven);
  // The second call returns the same command pointer, so callers may append equal constants freely
  // but must not count on getting a new command.
  EXPECT_EQ(*ConstantCommand::Append(&block_, attr, seven), first);
  EXPECT_EQ(block_.commands().size(), 1u);
  EXPECT_EQ(first->DebugStringShort(), "(    ) %c0.i32 = constant(7) //NO-OP//");
  const std::vector<float> values = {1.5f, 2.5f};
  ConstantCommand* array =
      *ConstantCommand::Append(&block_, TensorAttr(DataType::kFloat32, {2}),
                               absl::MakeConstSpan(values));
  // Read before Run: a constant's elements are in its buffer as soon as Append returns.
  EXPECT_EQ(Read<float>(array->output(0)), values);
  // Neither a constant nor a discard is evaluated; the block runs clean.
  Command* discard = *DiscardCommand::Append(&block_, NewBuffer(4));
  // The suffix with its leading space is 10 characters long.
  EXPECT_EQ(discard->DebugStringShort().substr(discard->DebugStringShort().size() - 10),
            " //NO-OP//");
  EXPECT_TRUE(Run().ok());
}

// The value is 4 bytes and the range 16, so the store repeats the constant four times. Its shape
// is [1], not rank 0, which separates the filling from the store_broadcast wording.
TEST_F(DataMovementTest, OneElementConstantFillsTheWholeTarget) {
  ConstantCommand* constant =
      *ConstantCommand::Append(&block_, TensorAttr(DataType::kInt32, {1}),
                               ScalarValue(DataType::kInt32, {}, 9.0f));
  std::shared_ptr<Buffer> target = NewBuffer(16);
  StoreCommand* store = *StoreCommand::Append(&block_, constant->output(0), target, 0, 16);
  // Only a rank-0 value broadcasts in the text.
  EXPECT_EQ(store->DebugStringShort().find("store_broadcast"), std::string::npos);
  ASSERT_TRUE(Run().ok());
  EXPECT_EQ(Read<int32_t>(target.get()), (std::vector<int32_t>{9, 9, 9, 9}));
}

// Append accepts a rank-0 value that is not a constant; the refusal comes only when the block
// runs.
TEST_F(DataMovementTest, NonConstantScalarDoesNotBroadcast) {
  Value* scalar = ValueWith<int32_t>(DataType::kInt32, {}, {3});
  StoreCommand* store = *StoreCommand::Append(&block_, scalar, NewBuffer(16), 0, 16);
  EXPECT_EQ(store->DebugStringShort().find("(    ) store_broadcast(%v0.i32, "), 0u);
  absl::Status status = Run();
  EXPECT_EQ(status.code(), absl::StatusCode::kUnimplemented);
  EXPECT_EQ(status.message().rfind(
                "StoreCommand does not yet support broadcasting non-constant scalars\n", 0),
            0u);
}

// Offset 8 skips the int32 values 0 and 1, so the [2,2] load takes 2, 3, 4 and 5. The later
// commands change shape and type but not the 16 bytes, which therefore arrive unchanged in the
// target.
TEST_F(DataMovementTest, LoadCopyThroughIdentityReshapeBitcastAndStore) {
  std::shared_ptr<Buffer> source = BufferOf<int32_t>({0, 1, 2, 3, 4, 5});
  LoadCommand* load =
      *LoadCommand::Append(&block_, TensorAttr(DataType::kInt32, {2, 2}), source, 8);
  IdentityCommand* identity = *IdentityCommand::Append(&block_, load->output(0));
  ReshapeCommand* reshape = *ReshapeCommand::Append(&block_, identity->output(0), Shape({4}));
  BitcastCommand* bitcast =
      *BitcastCommand::Append(&block_, reshape->output(0), TensorAttr(DataType::kUint8, {16}));
  std::shared_ptr<Buffer> target = NewBuffer(16);
  ASSERT_TRUE(StoreCommand::Append(&block_, bitcast->output(0), target, 0, 16).ok());
  GiveOutputsBuffers();
  ASSERT_TRUE(Run().ok());
  EXPECT_EQ(Read<int32_t>(target.get()), (std::vector<int32_t>{2, 3, 4, 5}));
  // The long form is the short form, one separating character, then the details.
  EXPECT_EQ(load->DebugStringLong().find("  source: "), load->DebugStringShort().size() + 1);
}

TEST_F(DataMovementTest, SharedRangesAreNoOps) {
  std::shared_ptr<Buffer> shared = BufferOf<int32_t>({1, 2});
  LoadCommand* load = *LoadCommand::Append(&block_, TensorAttr(DataType::kInt32, {2}), shared, 0);
  ASSERT_TRUE(load->output(0)->MakeBuffer(shared).ok());
  IdentityCommand* identity = *IdentityCommand::Append(&block_, load->output(0));
  // The output's buffer is a subspan over the same 8 bytes as the input's, so a copy would have
  // nothing to do.
  ASSERT_TRUE(identity->output(0)->MakeBuffer(*Buffer::Subspan(shared, 0, 8)).ok());
  EXPECT_FALSE(load->HasSideEffects());
  EXPECT_FALSE(identity->HasSideEffects());
  EXPECT_EQ(identity->DebugStringShort(), "(    ) %v1.i32 = identity(%v0.i32) //NO-OP//");
  // No resources are taken for commands that are skipped.
  EXPECT_TRUE(Run().ok());
}

TEST_F(DataMovementTest, CastConvertsOrCopies) {
  Value* input = ValueWith<float>(DataType::kFloat32, {3}, {1.0f, 2.0f, 3.0f});
  CastCommand* same = *CastCommand::Append(&block_, input, DataType::kFloat32, {});
  CastCommand* to_int = *CastCommand::Append(&block_, input, DataType::kInt32, {});
  // Both uses of the input are casts, and a cast asks for transfer and mapping because it converts
  // on the host.
  EXPECT_EQ(input->ComputeBufferUsage(), BufferUsage::kTransfer | BufferUsage::kMapping);
  GiveOutputsBuffers();
  ASSERT_TRUE(Run().ok());
  EXPECT_EQ(Read<float>(same->output(0)), (std::vector<float>{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(Read<int32_t>(to_int->output(0)), (std::vector<int32_t>{1, 2, 3}));
}

// The output has a buffer and the input has none, so the error has to name the input, %v0.
TEST_F(DataMovementTest, ValueWithoutBufferFailsEvaluationCleanly) {
  Value* input = NewValue(DataType::kFloat32, {2});
  IdentityCommand* identity = *IdentityCommand::Append(&block_, input);
  ASSERT_TRUE(identity->output(0)->MakeBuffer(NewBuffer(8)).ok());
  absl::Status status = Run();
  EXPECT_EQ(status.code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(status.message().rfind("Value has no buffer assigned: %v0.f32\n", 0), 0u);
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
