/*
 * Tests what all commands share through the base class: the short, long and JSON forms, the
 * placement check before evaluation, and the use lists that tie values to commands. Commands are
 * appended directly to the fixture's block, without an encoder. Value ordinals follow creation
 * order across a test, so adding a value early on changes the expected text after it.
 */
#include "vantor/device/inference/ir/command.h"

#include <string>

#include "absl/strings/str_join.h"
#include "gtest/gtest.h"
#include "vantor/device/inference/ir/data_movement_commands.h"
#include "vantor/device/inference/ir/ir_test_fixture.h"
#include "vantor/device/inference/ir/restructuring_commands.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using CommandTest = IrTest;

std::string Json(const Command& command) {
  std::string json;
  TOLVAx_strings::OStringStream out(&json);
  command.SerializeDebugJson(&out);
  return json;
}

// The values 18 and -1 have no name of their own and fall back to the text of kLoad, so "load" in
// a dump does not prove that the type was valid.
TEST(CommandTypeTest, NamesOutsideTheTableAreLoad) {
  EXPECT_EQ(Command::TypeToString(Command::Type(0)), "load");
  EXPECT_EQ(Command::TypeToString(Command::Type(18)), "load");
  EXPECT_EQ(Command::TypeToString(Command::Type(-1)), "load");
  EXPECT_EQ(Command::TypeToString(Command::Type::kDispatch), "dispatch");
  EXPECT_EQ(Command::TypeToString(Command::Type::kScatterUpdate), "scatter_update");
  EXPECT_EQ(Command::TypeToString(Command::Type::kWaitEvents), "wait_events");
}

TEST_F(CommandTest, ShortTextShowsPlacementOutputsAndInputs) {
  // These take ordinals 0 to 2, so the input is %v3 and the identity's output %v4.
  for (int i = 0; i < 3; ++i) NewValue(DataType::kFloat32, {2});
  Value* input = NewValue(DataType::kFloat32, {2});
  IdentityCommand* identity = *IdentityCommand::Append(&block_, input);
  EXPECT_EQ(identity->DebugStringShort(), "(    ) %v4.f32 = identity(%v3.f32)");
  identity->set_placement(DevicePlacement("cpu", 1));
  EXPECT_EQ(identity->DebugStringShort(), "(cpu:1) %v4.f32 = identity(%v3.f32)");
  // A requested placement is right-aligned in a column four wide: "c" gets three spaces, and
  // "cpu:1" is longer and is printed whole. The ordinal -1 is left out. Once a queue is set, its
  // device name in square brackets replaces the request.
  identity->set_placement(DevicePlacement("c", -1));
  EXPECT_EQ(identity->DebugStringShort(), "(   c) %v4.f32 = identity(%v3.f32)");
  identity->set_device_queue(queue_);
  EXPECT_EQ(identity->DebugStringShort(), "[cpu0] %v4.f32 = identity(%v3.f32)");

  // Two outputs in parentheses; none: the type follows the column.
  SplitCommand* split = *SplitCommand::Append(&block_, NewValue(DataType::kInt32, {4}), {2, 2}, 0);
  EXPECT_EQ(split->DebugStringShort(), "(    ) (%v6.i32, %v7.i32) = split(%v5.i32, [2,2], 0)");
  DiscardCommand* discard = *DiscardCommand::Append(&block_, NewBuffer(4));
  EXPECT_EQ(discard->DebugStringShort().rfind("(    ) discard(", 0), 0u);
  EXPECT_EQ(absl::StrJoin({static_cast<Command*>(identity), static_cast<Command*>(split)}, "; ",
                          CommandFormatter()),
            identity->DebugStringShort() + "; " + split->DebugStringShort());
}

TEST_F(CommandTest, LongTextAddsOneLinePerInputAndOutput) {
  Value* input = NewValue(DataType::kFloat32, {2});
  IdentityCommand* identity = *IdentityCommand::Append(&block_, input);
  EXPECT_EQ(identity->DebugStringLong(),
            "(    ) %v1.f32 = identity(%v0.f32)\n"
            "   in[0]: %v0.f32 {float32 [2]}\n"
            "  out[0]: %v1.f32 {float32 [2]}\n");
  EXPECT_EQ(identity->DebugString(), identity->DebugStringLong());
}

// The search strings rely on exact member order. Inputs and outputs lead when there are any, then
// members of the command's kind, then id, type and sideEffects, and the placement only once a
// queue is set.
TEST_F(CommandTest, JsonPutsKindMembersFirst) {
  Value* input = NewValue(DataType::kFloat32, {2});
  IdentityCommand* identity = *IdentityCommand::Append(&block_, input);
  const std::string json = Json(*identity);
  EXPECT_EQ(json.rfind("{\"inputs\": [0], \"outputs\": [{\"ordinal\": 1, ", 0), 0u) << json;
  const std::string id = std::to_string(reinterpret_cast<uintptr_t>(identity));
  EXPECT_NE(json.find("], \"id\": \"" + id + "\", \"type\": \"identity\", \"sideEffects\": true}"),
            std::string::npos)
      << json;
  identity->set_device_queue(queue_);
  EXPECT_NE(Json(*identity).find("\"sideEffects\": true, \"devicePlacement\": \"cpu0\"}"),
            std::string::npos);

  DiscardCommand* discard = *DiscardCommand::Append(&block_, NewBuffer(4));
  EXPECT_EQ(Json(*discard).rfind("{\"buffer\": {", 0), 0u);
  // The axis -1 of a one-dimensional input is resolved when the command is appended, so the JSON
  // shows 0.
  GatherCommand* gather = *GatherCommand::Append(
      &block_, NewValue(DataType::kFloat32, {3}), NewValue(DataType::kInt32, {1}), -1);
  EXPECT_NE(Json(*gather).find("], \"axis\": 0, \"id\": "), std::string::npos);
}

TEST_F(CommandTest, EvaluateNeedsPlacementEvenWithoutSideEffects) {
  ConstantCommand* constant =
      *ConstantCommand::Append(&block_, TensorAttr(DataType::kInt32, {}),
                               ScalarValue(DataType::kInt32, {}, 1.0f));
  EvaluationContext context{&resources_};
  // The call goes through the base pointer to reach the overload that takes a context, which
  // checks the placement before anything runs.
  Command* command = constant;
  absl::Status status = command->Evaluate(&context);
  EXPECT_EQ(status.code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(status.message(), "Command has not yet been placed; no target device queue");
  constant->set_device_queue(queue_);
  EXPECT_TRUE(command->Evaluate(&context).ok());
}

// Setting the same input again leaves a single use. Moving to another value removes the old use
// and appends the new one at the end, so b lists second before first although first was created
// earlier.
TEST_F(CommandTest, RebindingMovesTheUseWithoutDuplicates) {
  Value* a = NewValue(DataType::kFloat32, {2});
  Value* b = NewValue(DataType::kFloat32, {2});
  IdentityCommand* first = *IdentityCommand::Append(&block_, a);
  IdentityCommand* second = *IdentityCommand::Append(&block_, b);
  first->set_input(0, a);
  EXPECT_EQ(a->uses().size(), 1u);
  first->set_input(0, b);
  EXPECT_TRUE(a->uses().empty());
  ASSERT_EQ(b->uses().size(), 2u);
  EXPECT_EQ(b->uses().front()->user(), second);
  EXPECT_EQ(b->uses().back()->user(), first);
  // Erasing a command unbinds its uses and its definitions.
  Value* output = first->output(0);
  // The output is fetched beforehand because the command is gone afterwards. The value itself
  // survives with no definition.
  ASSERT_TRUE(block_.EraseCommand(first).ok());
  EXPECT_EQ(b->uses().size(), 1u);
  EXPECT_EQ(output->definition(), nullptr);
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
