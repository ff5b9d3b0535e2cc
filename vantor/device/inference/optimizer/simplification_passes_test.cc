/*
 * Builds small blocks by hand, applies one pass at a time and compares the command types, or what
 * the stores read, with what is expected. Most values end in a store, since its input shows which
 * value took the place of the original after a rewrite. Applying a pass also validates the block.
 * Rows, offsets and sizes are kept small enough to work out by hand.
 */
#include "vantor/device/inference/optimizer/simplification_passes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vantor/device/inference/ir/data_movement_commands.h"
#include "vantor/device/inference/ir/dispatch_commands.h"
#include "vantor/device/inference/ir/ir_test_fixture.h"
#include "vantor/device/inference/ir/restructuring_commands.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using ::testing::ElementsAre;

class SimplificationTest : public IrTest {
 protected:
  // A rank-1 int32 constant, the form of index list that the gather rewrite accepts.
  Value* Indices(const std::vector<int32_t>& values) {
    return ConstantCommand::Append(&block_, TensorAttr(DataType::kInt32, {int(values.size())}),
                                   absl::MakeConstSpan(values))
        .value()
        ->output(0);
  }
  // Each call loads from a buffer of its own, exactly as large as the value, so writes meant for
  // one value cannot touch another.
  Value* Loaded(Shape shape, DataType type = DataType::kFloat32) {
    std::vector<uint8_t> zeros(DataTypeSize(type) * shape.element_count());
    return LoadCommand::Append(&block_, TensorAttr(type, shape), BufferOf(zeros), 0)
        .value()
        ->output(0);
  }
  // Gives the value a reader that dead-command elimination keeps, with a fresh buffer as its
  // target so that stores do not conflict.
  void StoreOf(Value* value) {
    std::vector<uint8_t> zeros(DataTypeSize(value->attr().data_type) *
                               value->attr().shape.element_count());
    ASSERT_TRUE(StoreCommand::Append(&block_, value, BufferOf(zeros), 0, zeros.size()).ok());
  }
  // A failed assertion returns from this helper but not from the test calling it, which goes on to
  // its own checks.
  template <typename Pass>
  void Apply() {
    absl::Status status = BlockPass::Apply<Pass>(&block_);
    ASSERT_TRUE(status.ok()) << status;
    absl::Status valid = block_.Validate();
    ASSERT_TRUE(valid.ok()) << valid;
  }
  std::vector<std::string> Types() const {
    std::vector<std::string> types;
    for (Command* command : block_.commands()) {
      types.push_back(std::string(Command::TypeToString(command->type())));
    }
    return types;
  }
};

// A row of three floats takes 12 bytes, so indices 2 and 0 become loads at offsets 24 and 0. The
// load of the params and the index constant stay although nothing reads them, as this pass does
// not clean up.
TEST_F(SimplificationTest, AConstantGatherBecomesLoadsOfItsRowsAndAConcat) {
  std::vector<float> data(12);
  for (int i = 0; i < 12; ++i) data[i] = static_cast<float>(i);
  std::shared_ptr<Buffer> source = BufferOf(data);
  Value* params =
      LoadCommand::Append(&block_, TensorAttr(DataType::kFloat32, {4, 3}), source, 0)
          .value()
          ->output(0);
  GatherCommand* gather = *GatherCommand::Append(&block_, params, Indices({2, 0}), 0);
  StoreOf(gather->output(0));
  Apply<ConstantPropagationPass>();
  EXPECT_THAT(Types(), ElementsAre("load", "constant", "load", "load", "concat", "store"));
  std::vector<Command*> commands(block_.commands().begin(), block_.commands().end());
  std::vector<uint64_t> offsets;
  for (int i : {2, 3}) {
    auto* load = static_cast<LoadCommand*>(commands[i]);
    EXPECT_EQ(load->output(0)->attr().shape, Shape({1, 3}));
    EXPECT_EQ(load->source_buffer()->allocated_buffer(), source->allocated_buffer());
    // Taken relative to the source's own offset, so the check does not depend on where the source
    // lies in its allocation.
    offsets.push_back(load->source_buffer()->byte_offset() - source->byte_offset());
  }
  EXPECT_THAT(offsets, ElementsAre(24u, 0u));
  EXPECT_EQ(commands[4]->output(0)->attr().shape, Shape({2, 3}));
  EXPECT_EQ(commands[5]->input(0), commands[4]->output(0));
}

TEST_F(SimplificationTest, GathersThatLoadsCannotReproduceStay) {
  // Computed params, an inner axis and a computed index list.
  Value* computed =
      IdentityCommand::Append(&block_, Loaded({4, 3})).value()->output(0);
  // The params are defined by an identity rather than a load, so there is no range to read them
  // from.
  StoreOf(GatherCommand::Append(&block_, computed, Indices({1}), 0).value()->output(0));
  // Along axis 1 a slice of {4, 3} is a column, whose elements lie 12 bytes apart and cannot come
  // from one contiguous load.
  StoreOf(GatherCommand::Append(&block_, Loaded({4, 3}), Indices({1, 0}), 1).value()->output(0));
  // The index list is loaded, not constant, so the pass skips this gather before it looks at the
  // params.
  StoreOf(GatherCommand::Append(&block_, Loaded({4, 3}), Loaded({1}, DataType::kInt32), 0)
              .value()
              ->output(0));
  // Params whose range is written after they were loaded: read at the
  // gather, the range no longer holds them.
  Value* overwritten = Loaded({4, 3});
  std::shared_ptr<Buffer> range =
      static_cast<LoadCommand*>(overwritten->definition())->source_buffer();
  // Overwrites row 1, bytes 12 to 24 of the params' range, between their load and the gather of
  // that row.
  ASSERT_TRUE(StoreCommand::Append(&block_, Loaded({1, 3}), range, 12, 12).ok());
  StoreOf(GatherCommand::Append(&block_, overwritten, Indices({1}), 0).value()->output(0));
  const std::vector<std::string> before = Types();
  Apply<ConstantPropagationPass>();
  EXPECT_EQ(Types(), before);
}

// Each case stores its command's output in table order, so stores[i] belongs to cases[i] after the
// pass. A removed command leaves its store reading x; one that stays leaves the store reading the
// command's own output.
TEST_F(SimplificationTest, PassThroughsGoAndConversionsThatChangeTheValueStay) {
  const QuantizationParams half(0, 0.5);
  Value* x = Loaded({2, 3});
  struct Case {
    const char* name;
    Command* command;
    bool removed;
  } cases[] = {
      {"reshape to its own shape", *ReshapeCommand::Append(&block_, x, Shape({2, 3})), true},
      {"reshape to another shape", *ReshapeCommand::Append(&block_, x, Shape({3, 2})), false},
      {"one-input concat", *ConcatCommand::Append(&block_, {x}, 0), true},
      {"two-input concat", *ConcatCommand::Append(&block_, {x, x}, 0), false},
      {"cast changing only quantisation",
       *CastCommand::Append(&block_, x, DataType::kFloat32, half), false},
      {"cast to its own attributes",
       *CastCommand::Append(&block_, x, DataType::kFloat32, QuantizationParams()), true},
      {"bitcast changing only quantisation",
       *BitcastCommand::Append(&block_, x, TensorAttr(DataType::kFloat32, {2, 3}, half)), false},
  };
  // Noted before the pass runs, because it erases some of the commands these values come from.
  std::vector<Value*> outputs;
  for (const Case& c : cases) {
    outputs.push_back(c.command->output(0));
    StoreOf(c.command->output(0));
  }
  Apply<IdentitySimplificationPass>();
  std::vector<Command*> stores;
  for (Command* command : block_.commands()) {
    if (command->type() == Command::Type::kStore) stores.push_back(command);
  }
  ASSERT_EQ(stores.size(), std::size(cases));
  for (size_t i = 0; i < stores.size(); ++i) {
    EXPECT_EQ(stores[i]->input(0) == x, cases[i].removed) << cases[i].name;
    EXPECT_EQ(stores[i]->input(0) == outputs[i], !cases[i].removed) << cases[i].name;
  }
}

TEST_F(SimplificationTest, ASplitUndoneByAConcatPassesItsInputThrough) {
  Value* x = Loaded({6, 2});
  SplitCommand* split = *SplitCommand::Append(&block_, x, {2, 4}, 0);
  ConcatCommand* undo =
      *ConcatCommand::Append(&block_, {split->output(0), split->output(1)}, 0);
  // Has the same {6, 2} shape as x but puts the last four rows first, so its store must keep
  // reading it.
  ConcatCommand* swapped =
      *ConcatCommand::Append(&block_, {split->output(1), split->output(0)}, 0);
  StoreOf(undo->output(0));
  StoreOf(swapped->output(0));
  Apply<IdentitySimplificationPass>();
  std::vector<Command*> commands(block_.commands().begin(), block_.commands().end());
  // The second command from the end is the store of undo's result.
  EXPECT_EQ(commands[commands.size() - 2]->input(0), x);
  EXPECT_EQ(commands.back()->input(0), swapped->output(0));
}

// Once values have memory, only a pass-through that copies nothing goes:
// the input's memory may be handed on after its last use, and a concat
// undoing a split restores bytes the input's range may have lost.
TEST_F(SimplificationTest, AfterAllocationOnlyPassThroughsInPlaceGo) {
  Value* x = Loaded({2, 2});
  std::shared_ptr<Buffer> memory = NewBuffer(16);
  ASSERT_TRUE(x->MakeBuffer(memory).ok());
  // Writes to the very range x lives in, so it copies nothing and its store may read x instead.
  Command* in_place = *IdentityCommand::Append(&block_, x);
  ASSERT_TRUE(in_place->output(0)->MakeBuffer(memory).ok());
  // Lives in memory of its own, so this identity really copies and has to stay.
  Command* copy = *IdentityCommand::Append(&block_, x);
  ASSERT_TRUE(copy->output(0)->MakeBuffer(NewBuffer(16)).ok());
  SplitCommand* split = *SplitCommand::Append(&block_, x, {1, 1}, 0);
  ConcatCommand* undo = *ConcatCommand::Append(&block_, {split->output(0), split->output(1)}, 0);
  GiveOutputsBuffers();
  // Even with the concat's result in the same range as x, the pass must not replace it, since
  // splits are excluded once both values have buffers.
  ASSERT_TRUE(undo->output(0)->MakeBuffer(memory).ok());
  Value* copied = copy->output(0);
  Value* undone = undo->output(0);
  for (Value* value : {in_place->output(0), copied, undone}) StoreOf(value);
  Apply<IdentitySimplificationPass>();
  std::vector<Value*> stored;
  for (Command* command : block_.commands()) {
    if (command->type() == Command::Type::kStore) stored.push_back(command->input(0));
  }
  EXPECT_THAT(stored, ElementsAre(x, copied, undone));
}

// The outer split cuts eight rows into 2 and 6, and the inner one cuts the 6 into 3 and 3. Fused
// sizes are {2, 3, 3}, and the three stores read the fused parts in that order.
TEST_F(SimplificationTest, ChainedSplitsFuseIntoOne) {
  Value* x = Loaded({8, 6});
  SplitCommand* outer = *SplitCommand::Append(&block_, x, {2, 6}, 0);
  SplitCommand* inner = *SplitCommand::Append(&block_, outer->output(1), {3, 3}, 0);
  StoreOf(outer->output(0));
  StoreOf(inner->output(0));
  StoreOf(inner->output(1));
  Apply<CommandFusionPass>();
  // The fused split is placed directly behind the outer one, which is still in the block at this
  // point.
  Command* fused = Block::CommandList::next(outer);
  ASSERT_EQ(fused->type(), Command::Type::kSplit);
  EXPECT_THAT(static_cast<SplitCommand*>(fused)->split_sizes(), ElementsAre(2, 3, 3));
  EXPECT_EQ(fused->input(0), x);
  std::vector<Value*> stored;
  for (Command* command : block_.commands()) {
    if (command->type() == Command::Type::kStore) stored.push_back(command->input(0));
  }
  EXPECT_THAT(stored, ElementsAre(fused->output(0), fused->output(1), fused->output(2)));
  // Sweeping backwards removes the inner split first, which leaves the outer one unread and
  // removes it too.
  Apply<DeadCommandEliminationPass>();
  EXPECT_THAT(Types(), ElementsAre("load", "split", "store", "store", "store"));
}

// An inner split of the leading rows only would shift the parts after it.
TEST_F(SimplificationTest, AnInnerSplitOfLeadingRowsStaysApart) {
  // The inner sizes {1, 2} cover 3 of the 6 rows. Fused into {1, 2, 2}, the last part would start
  // at row 3 instead of row 6.
  Value* x = Loaded({8, 6});
  SplitCommand* outer = *SplitCommand::Append(&block_, x, {6, 2}, 0);
  SplitCommand* inner = *SplitCommand::Append(&block_, outer->output(0), {1, 2}, 0);
  StoreOf(inner->output(0));
  StoreOf(inner->output(1));
  StoreOf(outer->output(1));
  Apply<CommandFusionPass>();
  EXPECT_THAT(Types(), ElementsAre("load", "split", "split", "store", "store", "store"));
}

// The inner concat is the middle input of the outer one, so its inputs must land between x and y.
// The widths add up to 3 + 1 + 2 + 4 = 10.
TEST_F(SimplificationTest, ANestedConcatOnItsAxisIsSpliced) {
  Value* a = Loaded({2, 1});
  Value* b = Loaded({2, 2});
  Value* x = Loaded({2, 3});
  Value* y = Loaded({2, 4});
  ConcatCommand* inner = *ConcatCommand::Append(&block_, {a, b}, 1);
  ConcatCommand* outer = *ConcatCommand::Append(&block_, {x, inner->output(0), y}, 1);
  StoreOf(outer->output(0));
  Apply<CommandFusionPass>();
  Command* store = block_.commands().back();
  Command* fused = store->input(0)->definition();
  // The old outer concat is still in the block, so the store must read a different command's
  // output.
  ASSERT_NE(fused, outer);
  EXPECT_THAT(std::vector<Value*>({fused->input(0), fused->input(1), fused->input(2),
                                   fused->input(3)}),
              ElementsAre(x, a, b, y));
  EXPECT_EQ(fused->output(0)->attr().shape, Shape({2, 10}));
}

// The second cast matches the first in input and output attributes and becomes an identity. The
// third differs in scale, 0.25 against 0.5, and stays a cast.
TEST_F(SimplificationTest, ARepeatedCastBecomesAnIdentityOfTheFirst) {
  const QuantizationParams half(0, 0.5);
  Value* x = Loaded({4});
  CastCommand* first = *CastCommand::Append(&block_, x, DataType::kFloat32, half);
  CastCommand* again = *CastCommand::Append(&block_, x, DataType::kFloat32, half);
  CastCommand* other =
      *CastCommand::Append(&block_, x, DataType::kFloat32, QuantizationParams(0, 0.25));
  // Held as a Value because the cast defining it is replaced; the identity takes over this same
  // Value, so its definition can be checked afterwards.
  Value* again_value = again->output(0);
  StoreOf(first->output(0));
  StoreOf(again_value);
  StoreOf(other->output(0));
  Apply<CommandFusionPass>();
  ASSERT_EQ(again_value->definition()->type(), Command::Type::kIdentity);
  EXPECT_EQ(again_value->definition()->input(0), first->output(0));
  EXPECT_EQ(other->output(0)->definition(), other);
}

// The reshape is unread, and erasing it frees first the cast and then the load of x. The discard
// has no outputs and goes as well, while the store keeps its own load alive and the event command
// stays.
TEST_F(SimplificationTest, DeadCommandsGoInOneSweepAndSideEffectsStay) {
  Value* x = Loaded({2, 3});
  Value* cast =
      CastCommand::Append(&block_, x, DataType::kFloat32, QuantizationParams(0, 0.5)).value()->output(0);
  ASSERT_TRUE(ReshapeCommand::Append(&block_, cast, Shape({6})).ok());
  StoreOf(Loaded({2}));
  ASSERT_TRUE(SignalEventsCommand::Append(&block_, {}).ok());
  ASSERT_TRUE(DiscardCommand::Append(&block_, NewBuffer(8)).ok());
  Apply<DeadCommandEliminationPass>();
  EXPECT_THAT(Types(), ElementsAre("load", "store", "signal_events"));
}

TEST_F(SimplificationTest, BufferCopyElisionChangesNothing) {
  StoreOf(Loaded({2}));
  // Comparing the printed block catches changes to operands and attributes that a list of command
  // types would miss.
  const std::string before = block_.DebugString();
  Apply<BufferCopyElisionPass>();
  EXPECT_EQ(block_.DebugString(), before);
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
