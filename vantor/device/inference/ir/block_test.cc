/*
 * Builds small command graphs in a block and checks the exact command order, order numbers, error
 * texts and bytes that edits and evaluation leave behind. Helpers append to the fixture's block,
 * so the order of a test's Append calls is the starting order that moves are judged against.
 * Position and numbering are read separately, since a move can relink the list and leave the
 * numbers stale until something renumbers them. Setup dereferences StatusOr results directly,
 * which aborts on an error.
 */
#include "vantor/device/inference/ir/block.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vantor/device/inference/ir/data_movement_commands.h"
#include "vantor/device/inference/ir/ir_test_fixture.h"
#include "vantor/device/inference/ir/restructuring_commands.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using ::testing::HasSubstr;

class BlockTest : public IrTest {
 protected:
  // A float32 [2] value loaded from a buffer of its own.
  Value* Source() {
    return (*LoadCommand::Append(&block_, TensorAttr(DataType::kFloat32, {2}), NewBuffer(8), 0))
        ->output(0);
  }
  // A chain of identities from a fresh value.
  std::vector<Command*> Chain(int length) {
    // The load that feeds the chain is appended too but is not in the returned vector. Chain(3) on
    // an empty block numbers the load 0 and the identities 1 to 3; tests reach the load through
    // chain[0]->input(0)->definition().
    std::vector<Command*> chain;
    Value* value = Source();
    for (int i = 0; i < length; ++i) {
      chain.push_back(*IdentityCommand::Append(&block_, value));
      value = chain.back()->output(0);
    }
    return chain;
  }
  // Order numbers in list order, stale ones included: reading them does not set off the lazy
  // renumbering that CompareCommandOrder does.
  std::vector<int32_t> Ordinals() {
    std::vector<int32_t> ordinals;
    for (Command* command : block_.commands()) ordinals.push_back(command->ordinal());
    return ordinals;
  }
  std::vector<Command*> Order() {
    return std::vector<Command*>(block_.commands().begin(), block_.commands().end());
  }
};

TEST_F(BlockTest, ConstantMovedBehindItsUserFailsValidation) {
  ConstantCommand* constant = *ConstantCommand::Append(
      &block_, TensorAttr(DataType::kFloat32, {}), ScalarValue(DataType::kFloat32, {}, 2.0f));
  IdentityCommand* identity = *IdentityCommand::Append(&block_, constant->output(0));
  ASSERT_TRUE(block_.Validate().ok());
  // The move checks positions, not data flow, so it succeeds even though the constant now stands
  // behind its reader; Validate is what catches that.
  ASSERT_TRUE(block_.MoveCommandAfter(identity, constant).ok());
  EXPECT_TRUE(block_.ordinals_dirty());
  absl::Status status = block_.Validate();
  EXPECT_EQ(status.code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(status.message().rfind("Command input is used before it is defined; input: ", 0), 0u);
  EXPECT_EQ(std::string(status.message()),
            "Command input is used before it is defined; input: %c0.f32, command:\n" +
                identity->DebugStringLong());
}

TEST_F(BlockTest, MovesRefuseSelfAndForeignPositions) {
  std::vector<Command*> chain = Chain(2);
  absl::Status status = block_.MoveCommandBefore(chain[0], chain[0]);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "Attempting to insert a command before itself");
  // The second block shares the arena and the value allocator but has its own command list, so its
  // command is well formed and only its membership is wrong.
  Block other(&arena_, &values_, 1);
  Command* foreign = *IdentityCommand::Append(&other, NewValue(DataType::kFloat32, {1}));
  status = block_.MoveCommandBefore(foreign, chain[0]);
  EXPECT_EQ(status.message(), "position is not within the block");
  EXPECT_EQ(Order(), (std::vector<Command*>{chain[0]->input(0)->definition(), chain[0], chain[1]}));
}

TEST_F(BlockTest, OrderQueriesRenumberAfterMoves) {
  std::vector<Command*> c = Chain(3);
  EXPECT_EQ(block_.CompareCommandOrder(c[1], c[1]), 0);
  EXPECT_EQ(block_.CompareCommandOrder(c[0], c[2]), -1);
  // Already after: no change and no dirt.
  ASSERT_TRUE(block_.MoveCommandAfter(c[0], c[1]).ok());
  EXPECT_FALSE(block_.ordinals_dirty());
  // Puts c[0] behind its own readers, which breaks the data flow but is a legal reorder; nothing
  // here calls Validate.
  ASSERT_TRUE(block_.MoveCommandAfter(c[2], c[0]).ok());
  Command* load = c[0]->input(0)->definition();
  EXPECT_EQ(Order(), (std::vector<Command*>{load, c[1], c[2], c[0]}));
  // c[0] was appended as number 1 and c[2] as number 3, so comparing stale numbers would give -1.
  // The query has to renumber first, and the 0 to 3 below show that it did.
  EXPECT_EQ(block_.CompareCommandOrder(c[0], c[2]), 1);
  EXPECT_EQ(Ordinals(), (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST_F(BlockTest, RenumberingARangeRaisesTheNextOrdinal) {
  std::vector<Command*> c;
  for (int i = 0; i < 4; ++i) c.push_back(Source()->definition());
  ASSERT_TRUE(block_.MoveCommandBeforeAndDirty(c[0], c[3]).ok());
  // From the head up to and including the head: nothing happens.
  block_.RenumberCommandsInRange(5, nullptr, c[3]);
  EXPECT_EQ(Ordinals(), (std::vector<int32_t>{3, 0, 1, 2}));
  block_.RenumberCommandsInRange(5, c[3], c[0]);
  // c1 (1) is not past the next number 7, so it and c2 follow from 7.
  EXPECT_EQ(Ordinals(), (std::vector<int32_t>{5, 6, 7, 8}));
  Command* appended = *IdentityCommand::Append(&block_, c[2]->output(0));
  // 9 is one past the highest number given. Had the next ordinal stayed at 4, the appended command
  // would compare as standing before c[2], which holds 8.
  EXPECT_EQ(appended->ordinal(), 9);
  EXPECT_EQ(block_.CompareCommandOrder(c[2], appended), -1);
}

TEST_F(BlockTest, ReplaceAndEraseKeepOrder) {
  std::vector<Command*> c = Chain(2);
  // Appended at the end as number 3, behind c[1], which is about to read it; ReplaceCommand then
  // puts it in c[0]'s place with number 1.
  Command* replacement = *IdentityCommand::Append(&block_, c[0]->input(0));
  ASSERT_TRUE(block_.ReplaceValueUsage(c[0]->output(0), replacement->output(0)).ok());
  ASSERT_TRUE(block_.ReplaceCommand(c[0], replacement).ok());
  Command* load = replacement->input(0)->definition();
  EXPECT_EQ(Order(), (std::vector<Command*>{load, replacement, c[1]}));
  EXPECT_EQ(replacement->ordinal(), 1);
  EXPECT_TRUE(block_.Validate().ok());

  // A store is kept; a load nobody reads is erased.
  Value* value = replacement->output(0);
  Command* store = *StoreCommand::Append(&block_, value, NewBuffer(8), 0, 8);
  Command* unread = *LoadCommand::Append(&block_, value->attr(), NewBuffer(8), 0);
  ASSERT_TRUE(block_.EraseCommandIfUnused(store).ok());
  ASSERT_TRUE(block_.EraseCommandIfUnused(unread).ok());
  // Returns OK although nothing is erased, because c[1] still reads the result; only the final
  // order tells the two outcomes apart.
  ASSERT_TRUE(block_.EraseCommandIfUnused(replacement).ok());
  EXPECT_EQ(Order(), (std::vector<Command*>{load, replacement, c[1], store}));
}

TEST_F(BlockTest, ReplaceValueUsageRebindsEverySlot) {
  Value* old_value = NewValue(DataType::kFloat32, {2});
  Value* new_value = NewValue(DataType::kFloat32, {2});
  // The concat holds two separate uses of the same value, one per input slot, and the identity
  // adds a third.
  Value* pair[] = {old_value, old_value};
  Command* concat = *ConcatCommand::Append(&block_, pair, 0);
  Command* identity = *IdentityCommand::Append(&block_, old_value);
  ASSERT_TRUE(block_.ReplaceValueUsage(old_value, new_value).ok());
  EXPECT_TRUE(old_value->uses().empty());
  EXPECT_EQ(concat->input(0), new_value);
  EXPECT_EQ(concat->input(1), new_value);
  EXPECT_EQ(identity->input(0), new_value);
  EXPECT_EQ(new_value->uses().size(), 3u);
}

TEST_F(BlockTest, UsageTreeMovesAfterTheAnchor) {
  Value* value = Source();
  Command* user = *IdentityCommand::Append(&block_, value);
  Command* grandchild = *IdentityCommand::Append(&block_, user->output(0));
  Command* anchor = *IdentityCommand::Append(&block_, value);
  ASSERT_TRUE(block_.MoveUsageTreeAfter(anchor, value).ok());
  EXPECT_EQ(Order(), (std::vector<Command*>{value->definition(), anchor, user, grandchild}));
  EXPECT_TRUE(block_.Validate().ok());
}

// Every user ahead of the anchor moves, once, in the order it stood, even
// when the use list first names a user behind the anchor, and the order
// numbers are fresh afterwards.
TEST_F(BlockTest, UsageTreesMoveOnceInTheirOrder) {
  Value* value = Source();
  // Appended first so that it heads the value's use list. A walk that stopped at the first user
  // behind the anchor would miss the others.
  Command* behind = *IdentityCommand::Append(&block_, value);
  std::shared_ptr<Buffer> target = NewBuffer(32);
  Command* first = *StoreCommand::Append(&block_, value, target, 0, 8);
  // Reading the value twice gives the concat two uses, so a walk over the uses meets it twice.
  Value* twice[] = {value, value};
  Command* concat = *ConcatCommand::Append(&block_, twice, 0);
  // The concat result is four floats, 16 bytes, stored at 4 to 19, while the first store covers 0
  // to 7. They overlap in bytes 4 to 7, so swapping the stores would change what the target holds.
  Command* second = *StoreCommand::Append(&block_, concat->output(0), target, 4, 16);
  Value* other = Source();
  Command* anchor = *IdentityCommand::Append(&block_, other);
  ASSERT_TRUE(block_.MoveCommandAfter(anchor, behind).ok());
  ASSERT_TRUE(block_.MoveUsageTreeAfter(anchor, value).ok());
  EXPECT_EQ(Order(), (std::vector<Command*>{value->definition(), other->definition(), anchor, first,
                                            concat, second, behind}));
  EXPECT_FALSE(block_.ordinals_dirty());
  std::vector<int32_t> ordinals = Ordinals();
  EXPECT_TRUE(std::is_sorted(ordinals.begin(), ordinals.end()));
  EXPECT_TRUE(block_.Validate().ok());
}

TEST_F(BlockTest, AnAnchorReadingAResultOfTheTreeStays) {
  Value* value = Source();
  Command* user = *IdentityCommand::Append(&block_, value);
  Command* anchor = *IdentityCommand::Append(&block_, user->output(0));
  const std::vector<Command*> before = Order();
  // Moving the user behind the anchor would put it after the command that reads its result, so the
  // call has to refuse before it moves anything.
  absl::Status status = block_.MoveUsageTreeAfter(anchor, value);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(status.message(),
              HasSubstr("Attempting to move a command behind one that reads its results"));
  EXPECT_EQ(Order(), before);
}

TEST_F(BlockTest, ConnectionsFollowIdentities) {
  std::vector<Command*> c = Chain(2);
  Value* source = c[0]->input(0);
  EXPECT_TRUE(block_.AreValuesConnected(source, c[1]->output(0)));
  EXPECT_TRUE(block_.AreValuesTriviallyConnected(source, c[1]->output(0)));
  // A second reader of the source leaves the path intact but ends the trivial connection, which
  // wants single uses along the way.
  IdentityCommand::Append(&block_, source).value();
  EXPECT_FALSE(block_.AreValuesTriviallyConnected(source, c[1]->output(0)));
  // A reshape keeps the two elements but is not an identity, so the connection ends there.
  Command* reshape = *ReshapeCommand::Append(&block_, c[1]->output(0), Shape({1, 2}));
  EXPECT_FALSE(block_.AreValuesConnected(source, reshape->output(0)));
}

TEST_F(BlockTest, DependencyFollowsInputChainsOnly) {
  std::vector<Command*> c = Chain(4);
  Value* first = c[0]->output(0);
  EXPECT_FALSE(block_.HasDependency(first, c[0]));
  EXPECT_TRUE(block_.HasDependency(first, c[1]));
  EXPECT_TRUE(block_.HasDependency(first, c[3]));
  Command* unrelated = *IdentityCommand::Append(&block_, NewValue(DataType::kFloat32, {2}));
  EXPECT_FALSE(block_.HasDependency(first, unrelated));
  // Diamond: both arms lead back to the same value.
  Value* arms[] = {c[2]->output(0), c[3]->output(0)};
  Command* join = *ConcatCommand::Append(&block_, arms, 0);
  EXPECT_TRUE(block_.HasDependency(c[1]->output(0), join));
  EXPECT_FALSE(block_.HasDependency(unrelated->output(0), join));
}

TEST_F(BlockTest, TextsAndJson) {
  ConstantCommand* constant = *ConstantCommand::Append(
      &block_, TensorAttr(DataType::kInt32, {}), ScalarValue(DataType::kInt32, {}, 3.0f));
  Command* store = *StoreCommand::Append(&block_, constant->output(0), NewBuffer(4), 0, 4);
  EXPECT_EQ(block_.DebugStringShort(), "block0:.\n  " + store->DebugStringShort());
  EXPECT_EQ(block_.DebugString(),
            "block0:\n" + constant->DebugString() + store->DebugString());
  std::string json;
  TOLVAx_strings::OStringStream out(&json);
  Block empty(&arena_, &values_, 3);
  empty.SerializeDebugJson(&out);
  EXPECT_EQ(json, "{\"commands\": [\n]}");
  // The stream appends to the string, so it is emptied before the next block is written.
  json.clear();
  block_.SerializeDebugJson(&out);
  EXPECT_EQ(json.rfind("{\"commands\": [\n{", 0), 0u);
  EXPECT_NE(json.find("},\n{"), std::string::npos);
  EXPECT_EQ(json.substr(json.size() - 3), "}]}");
}

TEST_F(BlockTest, MergeMovesCommandsAndDeferredBuffers) {
  Block other(&arena_, &values_, 1);
  Command* moved = *IdentityCommand::Append(&other, NewValue(DataType::kFloat32, {2}));
  auto deferred = std::make_shared<DeferredBuffer>(
      driver_.allocator(), MemoryType::kDeviceLocal | MemoryType::kHostVisible, MemoryAccess::kAll,
      BufferUsage::kAll, 16);
  ASSERT_TRUE(other.AttachDeferredBuffers({deferred}).ok());
  ASSERT_TRUE(block_.MergeFrom(&other).ok());
  EXPECT_TRUE(other.commands().empty());
  // Both blocks number their commands from 0, so the merged list needs new numbers before its
  // order can be compared.
  EXPECT_TRUE(block_.ordinals_dirty());
  EXPECT_EQ(moved->block(), &block_);
  ASSERT_EQ(block_.deferred_buffers().size(), 1u);
  // With the only command gone, the run has nothing to do but bind the deferred buffer, which the
  // write below needs.
  ASSERT_TRUE(block_.EraseCommand(moved).ok());
  // Evaluation binds the deferred buffer to memory first.
  ASSERT_TRUE(Run().ok());
  EXPECT_EQ(deferred->byte_length(), 16u);
  EXPECT_TRUE(deferred->WriteData(0, "0123456789abcdef", 16).ok());
}

// An evaluation given the allocations of the last binds the transient
// buffers to them again, zeroed as new ones would be, whatever the last
// evaluation left there.
TEST_F(BlockTest, KeptTransientAllocationsComeBackZeroed) {
  auto deferred = std::make_shared<DeferredBuffer>(
      driver_.allocator(), MemoryType::kDeviceLocal | MemoryType::kHostVisible, MemoryAccess::kAll,
      BufferUsage::kAll, 16);
  ASSERT_TRUE(block_.AttachDeferredBuffers({deferred}).ok());
  // Lives outside the loop so that the allocation of one evaluation is handed to the next.
  std::vector<std::shared_ptr<Buffer>> kept;
  std::shared_ptr<Buffer> first;
  for (int evaluation = 0; evaluation < 3; ++evaluation) {
    SCOPED_TRACE(evaluation);
    ResourceSet resources;  // unbinds the transient buffer as it goes
    EvaluationContext context{&resources, &kept};
    ASSERT_TRUE(block_.Evaluate(&context).ok());
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_NE(kept[0], nullptr);
    if (first == nullptr) first = kept[0];
    EXPECT_EQ(kept[0], first);
    // Filled with 'x' so that the zeros can only come from the read.
    std::string bytes(16, 'x');
    ASSERT_TRUE(deferred->ReadData(0, bytes.data(), bytes.size()).ok());
    EXPECT_EQ(bytes, std::string(16, '\0'));
    // Leaves non-zero bytes behind for the next round to find cleared.
    ASSERT_TRUE(deferred->WriteData(0, "0123456789abcdef", 16).ok());
  }
}

TEST_F(BlockTest, EvaluationStopsAtTheFirstFailureWithItsText) {
  Value* scalar = ValueWith<float>(DataType::kFloat32, {}, {1.0f});
  std::shared_ptr<Buffer> target = NewBuffer(16);
  // One 4 byte float aimed at 16 bytes would have to be repeated four times, the case this command
  // reports as unimplemented.
  StoreCommand* broadcast = *StoreCommand::Append(&block_, scalar, target, 0, 16);
  Command* after = *IdentityCommand::Append(&block_, scalar);
  GiveOutputsBuffers();
  // A marker the identity would overwrite if it ran: the bytes of 1.0f are 00, 00, 80 and 3f in
  // little-endian order.
  ASSERT_TRUE(after->output(0)->buffer()->WriteData(0, "\x01\x02\x03\x04", 4).ok());
  absl::Status status = Run();
  EXPECT_EQ(status.code(), absl::StatusCode::kUnimplemented);
  EXPECT_EQ(std::string(status.message()),
            "StoreCommand does not yet support broadcasting non-constant scalars\n" +
                broadcast->DebugStringLong());
  // The identity after it never ran.
  EXPECT_EQ(Read<uint8_t>(after->output(0)), (std::vector<uint8_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
