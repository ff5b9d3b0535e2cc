/*
 * Checks what Append refuses, the result shapes, and the floats that evaluation writes for gather,
 * scatter_update, concat and split, while stack and unstack are checked up to their unimplemented
 * evaluation. A running case appends commands to the fixture's block_, gives their outputs
 * buffers, calls Run and reads the results back. Commands stay in block_ until erased, so a second
 * Run in the same test meets the earlier ones too. Several refusal cases end by checking that
 * block_ is still empty, which ties each error to a check made before the command is recorded.
 */
#include "vantor/device/inference/ir/restructuring_commands.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vantor/device/inference/ir/ir_test_fixture.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

class RestructuringTest : public IrTest {
 protected:
  // Goes through AllocateConstant rather than ValueWith because gather and scatter evaluate only
  // with constant indices.
  Value* Indices(Shape shape, const std::vector<int32_t>& values) {
    return *values_.AllocateConstant(TensorAttr(DataType::kInt32, shape),
                                     absl::MakeConstSpan(values));
  }
  // 0, 1, 2, ... as float32 of `shape`.
  Value* Iota(Shape shape) {
    // Storage is row-major, so in Iota({2, 3}) the element at row r and column c holds 3 * r + c.
    // Expected outputs can therefore be read as source positions.
    std::vector<float> data(shape.element_count());
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i);
    return ValueWith(DataType::kFloat32, shape, data);
  }
};

TEST_F(RestructuringTest, GatherAxesAndShapes) {
  Value* params = NewValue(DataType::kFloat32, {5, 3});
  Value* indices = Indices({2}, {4, 0});
  // A negative axis counts from the end: -2 + rank 2 = 0. The gathered dimension 5 is then
  // replaced by the index shape [2], giving [2,3].
  GatherCommand* gather = *GatherCommand::Append(&block_, params, indices, -2);
  EXPECT_EQ(gather->axis(), 0);
  EXPECT_EQ(gather->output(0)->attr().DebugStringShort(), "float32 [2,3]");
  struct {
    int axis;
    // The message shows the axis after the rank was added, so -3 appears as -3 + 2 = -1. The upper
    // bound is exclusive, as axis 2 itself is refused.
    const char* message;
  } const kBadAxes[] = {
      {2, "Axis 2 invalid; must be between 0 and 2"},
      {-3, "Axis -1 invalid; must be between 0 and 2"},
  };
  for (const auto& bad : kBadAxes) {
    absl::Status status = GatherCommand::Append(&block_, params, indices, bad.axis).status();
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(status.message(), bad.message);
  }
  Value* cube = NewValue(DataType::kFloat32, {4, 6, 8});
  Value* square = Indices({2, 2}, {0, 1, 2, 3});
  // The whole index shape takes the place of the axis: [4] + [2,2] + [8].
  GatherCommand* nested = *GatherCommand::Append(&block_, cube, square, 1);
  EXPECT_EQ(nested->output(0)->attr().shape.DebugString(), "[4,2,2,8]");
  // Ordinals are shared by constants and other values, and the refused appends used none: params
  // is 0, indices 1, the first output 2, cube 3, square 4 and this output 5.
  EXPECT_EQ(nested->DebugStringShort(), "(    ) %v5.f32 = gather(%v3.f32, %c4.i32, 1)");
}

TEST_F(RestructuringTest, GatherRefusesWhatItCannotRead) {
  Value* params = NewValue(DataType::kFloat32, {5, 3});
  // An index tensor with no elements is an error, not an empty result.
  EXPECT_EQ(GatherCommand::Append(&block_, params, NewValue(DataType::kInt32, {0}), 0)
                .status()
                .message(),
            "Input indices are invalid");
  EXPECT_EQ(GatherCommand::Append(&block_, params, NewValue(DataType::kInt16, {2}), 0)
                .status()
                .message(),
            "Gather indices must be int32: int16 [2]");
  // The result rank is params rank - 1 + indices rank, here 4 - 1 + 4 = 7.
  absl::Status status = GatherCommand::Append(&block_, NewValue(DataType::kFloat32, {2, 2, 2, 2}),
                                              NewValue(DataType::kInt32, {1, 1, 1, 1}), 0)
                            .status();
  EXPECT_EQ(status.message(), "Gather result would have rank 7; at most 6 is supported");
  EXPECT_TRUE(block_.commands().empty());
}

TEST_F(RestructuringTest, GatherCopiesRowsOnEveryOuterIndex) {
  // Outer index 0 holds the rows {0,1}, {2,3}, {4,5}, so indices 2, 0 yield 4, 5, 0, 1. Outer
  // index 1 repeats this with every value 6 higher.
  Value* params = Iota({2, 3, 2});
  GatherCommand* gather = *GatherCommand::Append(&block_, params, Indices({2}, {2, 0}), 1);
  GiveOutputsBuffers();
  ASSERT_TRUE(Run().ok());
  EXPECT_EQ(Read<float>(gather->output(0)),
            (std::vector<float>{4, 5, 0, 1, 10, 11, 6, 7}));
  // Constant indices are not a resource of the queue.
  GatherCommand* dynamic = *GatherCommand::Append(
      &block_, params, ValueWith<int32_t>(DataType::kInt32, {1}, {0}), 0);
  // These indices have a buffer but are not constant. Append accepts them, and the refusal comes
  // only at evaluation.
  GiveOutputsBuffers();
  absl::Status status = Run();
  EXPECT_EQ(status.code(), absl::StatusCode::kUnimplemented);
  EXPECT_EQ(std::string(status.message()),
            "Dynamic gather not yet implemented\n" + dynamic->DebugStringLong());
}

TEST_F(RestructuringTest, GatherIndexOutsideTheAxisFailsBeforeAnyCopy) {
  // Index 3 on axis 1 of [2,3,2] would read row 0 of the next slice.
  Value* params = Iota({2, 3, 2});
  GatherCommand* gather = *GatherCommand::Append(&block_, params, Indices({2}, {0, 3}), 1);
  // The output is filled with -1 so that any write shows. Index 0 is valid and comes before the
  // bad 3, so checking each index just before its own copy would leave 0 and 1 in the output.
  ASSERT_TRUE(gather->output(0)->MakeBuffer(BufferOf<float>({-1, -1, -1, -1, -1, -1, -1, -1}))
                  .ok());
  absl::Status status = Run();
  EXPECT_EQ(status.code(), absl::StatusCode::kOutOfRange);
  // rfind with position 0 is a prefix test. Evaluation errors carry the command's debug text after
  // the newline, which these checks leave out.
  EXPECT_EQ(status.message().rfind("Gather index 3 is out of range for extent 3\n", 0), 0u);
  EXPECT_EQ(Read<float>(gather->output(0)), std::vector<float>(8, -1));
  // Without the erase, the next Run would fail on index 3 of this command again and not reach the
  // index -1.
  block_.EraseCommand(gather).IgnoreError();
  // Unlike a negative axis, a negative index does not count from the end.
  GatherCommand::Append(&block_, params, Indices({1}, {-1}), 1).value();
  GiveOutputsBuffers();
  EXPECT_EQ(Run().message().rfind("Gather index -1 is out of range for extent 3\n", 0), 0u);
}

TEST_F(RestructuringTest, ScatterCopiesTheInputThenTheUpdates) {
  Value* input = Iota({4, 2});
  Value* updates = ValueWith<float>(DataType::kFloat32, {2, 2}, {10, 11, 12, 13});
  // Update row 0, {10,11}, goes to row 3 and update row 1, {12,13}, to row 1. Rows 0 and 2 keep
  // the input's values.
  ScatterUpdateCommand* scatter =
      *ScatterUpdateCommand::Append(&block_, input, Indices({2}, {3, 1}), updates);
  // A separate buffer filled with -1 shows that untouched rows are really copied from the input.
  ASSERT_TRUE(scatter->output(0)->MakeBuffer(BufferOf<float>(std::vector<float>(8, -1))).ok());
  ASSERT_TRUE(Run().ok());
  EXPECT_EQ(Read<float>(scatter->output(0)), (std::vector<float>{0, 1, 12, 13, 4, 5, 10, 11}));
}

TEST_F(RestructuringTest, ScatterIntoSharedStorageUpdatesInPlace) {
  Value* input = Iota({3});
  ScatterUpdateCommand* scatter = *ScatterUpdateCommand::Append(
      &block_, input, Indices({2}, {2, 2}), ValueWith<float>(DataType::kFloat32, {2}, {7, 9}));
  // Output and input now hold the same buffer, so elements 0 and 1 are already in place and the
  // result is read through input.
  ASSERT_TRUE(scatter->output(0)->MakeBuffer(input->buffer()).ok());
  ASSERT_TRUE(Run().ok());
  // The later of two equal indices wins.
  EXPECT_EQ(Read<float>(input), (std::vector<float>{0, 1, 9}));
}

TEST_F(RestructuringTest, ScatterChecksIndicesAtAppendAndEvaluation) {
  Value* input = NewValue(DataType::kFloat32, {4, 2});
  Value* updates = NewValue(DataType::kFloat32, {1, 2});
  // Indices must have rank 1; a [1,1] tensor is refused although it holds a single index.
  EXPECT_EQ(ScatterUpdateCommand::Append(&block_, input, Indices({1, 1}, {0}), updates)
                .status()
                .code(),
            absl::StatusCode::kUnimplemented);
  Value* one = Indices({1}, {0});
  Value* row = NewValue(DataType::kFloat32, {2});
  // Without its leading dimension, input [4,2] leaves [2] while row [2] leaves a scalar shape, so
  // the two do not match.
  absl::Status status = ScatterUpdateCommand::Append(&block_, input, one, row).status();
  EXPECT_EQ(status.message(),
            "Input inner shape and update element shape mismatch; input: %v0.f32, updates: "
            "%v4.f32");
  EXPECT_EQ(ScatterUpdateCommand::Append(&block_, input, one, NewValue(DataType::kInt32, {1, 2}))
                .status()
                .message()
                .rfind("Tensors differ in data type; ", 0),
            0u);
  // Append does not look at the index values: 4 is accepted for an extent of 4, whose last valid
  // index is 3, and fails in Run.
  ASSERT_TRUE(ScatterUpdateCommand::Append(&block_, Iota({4, 2}), Indices({1}, {4}),
                                           Iota({1, 2}))
                  .ok());
  GiveOutputsBuffers();
  status = Run();
  EXPECT_EQ(status.code(), absl::StatusCode::kOutOfRange);
  EXPECT_EQ(status.message().rfind("ScatterUpdate index 4 is out of range for extent 4\n", 0), 0u);
}

TEST_F(RestructuringTest, ConcatJoinsRowsAlongTheAxis) {
  Value* inputs[] = {Iota({2, 3}), ValueWith<float>(DataType::kFloat32, {2, 5},
                                                    {10, 11, 12, 13, 14, 15, 16, 17, 18, 19})};
  // Axis -1 becomes 1 and the extents add up, 3 + 5 = 8. Each output row takes 3 floats from the
  // first input, then 5 from the second.
  ConcatCommand* concat = *ConcatCommand::Append(&block_, inputs, -1);
  EXPECT_EQ(concat->axis(), 1);
  EXPECT_EQ(concat->output(0)->attr().shape.DebugString(), "[2,8]");
  // A single input is allowed and comes out as a plain copy.
  Value* single[] = {Iota({2})};
  ConcatCommand* copy = *ConcatCommand::Append(&block_, single, 0);
  GiveOutputsBuffers();
  ASSERT_TRUE(Run().ok());
  EXPECT_EQ(Read<float>(concat->output(0)),
            (std::vector<float>{0, 1, 2, 10, 11, 12, 13, 14, 3, 4, 5, 15, 16, 17, 18, 19}));
  EXPECT_EQ(Read<float>(copy->output(0)), (std::vector<float>{0, 1}));
}

TEST_F(RestructuringTest, ConcatRefusals) {
  Value* a = NewValue(DataType::kFloat32, {2, 3});
  struct Case {
    std::vector<Value*> inputs;
    int axis;
    std::string message;
  };
  // Inputs must agree in type, rank and every dimension except the axis. With axis 1, [2,3] and
  // [3,3] fail on dimension 0.
  const Case kCases[] = {
      {{}, 0, "Concat needs at least one input"},
      {{NewValue(DataType::kFloat32, {})}, 0, "Cannot concatenate scalars (use Stack instead)"},
      {{a, NewValue(DataType::kFloat32, {3, 3})}, 1,
       "Concat axis=1 input[1] [3,3] differs along dimension 0 from input[0] [2,3]"},
      {{a, NewValue(DataType::kFloat32, {2})}, 0,
       "Concat input[0] has shape [2,3] but input[1] does not match in rank: [2]"},
      {{a, NewValue(DataType::kInt32, {2, 3})}, 0,
       "Tensors differ in data type; float32 [2,3] != int32 [2,3]; Quantization param mismatch "
       "in call to ConcatCommand"},
      {{a}, 2, "Axis 2 (orig 2) out of bounds of rank 2"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ConcatCommand::Append(&block_, c.inputs, c.axis).status().message(), c.message);
  }
  EXPECT_TRUE(block_.commands().empty());
}

TEST_F(RestructuringTest, SplitAlongAxisZero) {
  Value* input = Iota({6, 4});
  // The sizes 2 + 4 cover all 6 rows, and each output keeps the inner dimension 4.
  SplitCommand* split = *SplitCommand::Append(&block_, input, {2, 4}, 0);
  ASSERT_EQ(split->outputs().size(), 2);
  EXPECT_EQ(split->output(0)->attr().shape.DebugString(), "[2,4]");
  EXPECT_EQ(split->output(1)->attr().shape.DebugString(), "[4,4]");
  // Sizes summing to a divisor take only the leading rows.
  SplitCommand* leading = *SplitCommand::Append(&block_, input, {1, 2}, 0);
  GiveOutputsBuffers();
  ASSERT_TRUE(Run().ok());
  // Here 1 + 2 = 3, which divides 6, so the split is accepted. The outputs take row 0 and rows 1
  // to 2, and rows 3 to 5 are left out.
  EXPECT_EQ(Read<float>(leading->output(0)), (std::vector<float>{0, 1, 2, 3}));
  EXPECT_EQ(Read<float>(leading->output(1)), (std::vector<float>{4, 5, 6, 7, 8, 9, 10, 11}));
  // The second output starts after 2 rows of 4 floats, at element 8.
  EXPECT_EQ(Read<float>(split->output(1))[0], 8);
  std::string json;
  TOLVAx_strings::OStringStream out(&json);
  split->SerializeDebugJson(&out);
  // Fixes the place and order of the split's own members, which come before the id.
  EXPECT_NE(json.find("], \"splitSize\": [2,4], \"axis\": 0, \"id\": "), std::string::npos);
}

TEST_F(RestructuringTest, SplitRefusals) {
  Value* input = NewValue(DataType::kFloat32, {6, 4});
  struct Case {
    Value* input;
    std::vector<int> sizes;
    int axis;
    absl::StatusCode code;
    std::string message;
  };
  // The sizes must sum to a divisor of the extent: 6 % 4 = 2 refuses {4}. The sizes {4, -1} sum to
  // 3, which does divide 6, so they need the separate check for negative sizes. An empty list sums
  // to zero, which cannot serve as a divisor.
  const Case kCases[] = {
      {input, {4}, 0, absl::StatusCode::kInvalidArgument,
       "Split of [4] does not evenly divide axis 0 of [6,4]"},
      {input, {3, 3}, 1, absl::StatusCode::kUnimplemented, "Split currently only supports axis 0"},
      {input, {3, 3}, -1, absl::StatusCode::kUnimplemented,
       "Split currently only supports axis 0"},
      {input, {}, 0, absl::StatusCode::kInvalidArgument, "Split size sums to zero"},
      {input, {4, -1}, 0, absl::StatusCode::kInvalidArgument,
       "Split sizes must not be negative: [4,-1]"},
      {NewValue(DataType::kFloat32, {}), {1}, 0, absl::StatusCode::kInvalidArgument,
       "Cannot split a scalar"},
  };
  for (const Case& c : kCases) {
    absl::Status status = SplitCommand::Append(&block_, c.input, c.sizes, c.axis).status();
    EXPECT_EQ(status.code(), c.code) << c.message;
    EXPECT_EQ(status.message(), c.message);
  }
  EXPECT_TRUE(block_.commands().empty());
}

TEST_F(RestructuringTest, StackAndUnstackAreRecordedButNotRun) {
  Value* inputs[] = {NewValue(DataType::kFloat32, {2, 2}), NewValue(DataType::kFloat32, {2, 2}),
                     NewValue(DataType::kFloat32, {2, 2})};
  // Stacking adds a leading dimension equal to the number of inputs, so three [2,2] tensors give
  // [3,2,2].
  StackCommand* stack = *StackCommand::Append(&block_, inputs, 0);
  EXPECT_EQ(stack->output(0)->attr().shape.DebugString(), "[3,2,2]");
  EXPECT_TRUE(stack->HasSideEffects());
  GiveOutputsBuffers();
  EXPECT_EQ(Run().message().rfind("Not yet implemented\n", 0), 0u);
  // Stack and unstack fail with the same message, so a stack left in the block could satisfy the
  // last check in place of the unstack.
  ASSERT_TRUE(block_.EraseCommand(stack).ok());

  Value* rows = NewValue(DataType::kFloat32, {3, 2});
  UnstackCommand* unstack = *UnstackCommand::Append(&block_, rows, 0);
  // Unstack makes one output per row and drops the leading dimension: [3,2] gives three values of
  // shape [2].
  ASSERT_EQ(unstack->outputs().size(), 3);
  EXPECT_EQ(unstack->output(2)->attr().shape.DebugString(), "[2]");
  GiveOutputsBuffers();
  EXPECT_EQ(Run().message().rfind("Not yet implemented\n", 0), 0u);
}

TEST_F(RestructuringTest, StackAndUnstackRefusals) {
  Value* a = NewValue(DataType::kFloat32, {2, 2});
  Value* mismatched[] = {a, NewValue(DataType::kFloat32, {2, 3})};
  // The message names the mismatching input's shape first and that of the first input second.
  EXPECT_EQ(StackCommand::Append(&block_, mismatched, 0).status().message(),
            "Stack inputs do not have the same shape ([2,3] != [2,2])");
  Value* pair[] = {a, a};
  // The inputs agree here, so the axis alone causes the refusal.
  EXPECT_EQ(StackCommand::Append(&block_, pair, 1).status().code(),
            absl::StatusCode::kUnimplemented);
  EXPECT_EQ(StackCommand::Append(&block_, {}, 0).status().message(),
            "Stack needs at least one input");
  // The added dimension counts toward the limit: 6 + 1 = 7.
  Value* deep[] = {NewValue(DataType::kFloat32, {1, 1, 1, 1, 1, 1})};
  EXPECT_EQ(StackCommand::Append(&block_, deep, 0).status().message(),
            "Stack result would have rank 7; at most 6 is supported");
  EXPECT_EQ(UnstackCommand::Append(&block_, a, 1).status().message(),
            "Unstack currently only supports axis 0");
  EXPECT_EQ(UnstackCommand::Append(&block_, NewValue(DataType::kFloat32, {}), 0)
                .status()
                .message(),
            "Cannot unstack a scalar");
  EXPECT_TRUE(block_.commands().empty());
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
