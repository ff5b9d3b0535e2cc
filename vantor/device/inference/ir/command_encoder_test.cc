/*
 * Checks what an encoder records: the commands it appends to its single block, the shapes and
 * buffer ranges of the results, and the errors for bad arguments. The fixture supplies one host
 * device, a loaded executable set and an encoder, and tests feed it values obtained by loading
 * tensors. Most expectations read the block back through its command list, where order matters.
 * Only the test that stores zeros over old data goes on to evaluate the block, and it has to place
 * the commands first.
 */
#include "vantor/device/inference/ir/command_encoder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/inference/device_test_rig.h"
#include "vantor/device/inference/ir/data_movement_commands.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// The encoder is declared last and so destroyed first, while the tensors, the executable set and
// the rig that its commands may refer to still exist.
class CommandEncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cpu_ = rig_.AddDriver("cpu", {{"cpu0", tolva_testing::kAllQueueCaps}});
    auto set = rig_.Load(tolva_testing::AccumulatePipeline("step", {1}), "cpu");
    ASSERT_TRUE(set.ok()) << set.status();
    set_ = *set;
  }

  // Each call also records a load, which then shows up in Types() and uses up a value. The tensor
  // is kept in tensors_ until the test ends.
  TensorRef Loaded(DataType type, Shape shape) {
    auto tensor = Tensor::Allocate(type, shape);
    tensors_.push_back(*std::move(tensor));
    return *encoder_.Load(*tensors_.back());
  }
  std::vector<Command::Type> Types() const {
    std::vector<Command::Type> types;
    for (Command* command : encoder_.block()->commands()) types.push_back(command->type());
    return types;
  }

  tolva_testing::DeviceTestRig rig_;
  tolva_testing::HostTestDriver* cpu_ = nullptr;
  std::shared_ptr<DeviceExecutableSet> set_;
  std::vector<std::unique_ptr<Tensor>> tensors_;
  CommandEncoder encoder_;
};

TEST_F(CommandEncoderTest, TheBlockIsTheEncodersOnlyBlock) {
  EXPECT_EQ(encoder_.block()->id(), 0);
  EXPECT_EQ(encoder_.DebugStringShort(), "block0:");
  TensorRef refs[] = {Loaded(DataType::kInt32, {2}), Loaded(DataType::kInt32, {3})};
  // Comparing the second element tests the step from one ref to the next, not just the start of
  // the view.
  absl::Span<Value* const> values = CommandEncoder::TensorRefValues(refs);
  EXPECT_EQ(values[1], refs[1].value());
}

// The list takes ownership by move, so the encoder keeps its address and back() can be compared
// with the raw pointer. The second encoder holds a constant, so clear() also destroys a block that
// is not empty.
TEST(CommandEncoderListTest, AnOwningListOfEncodersDeletesThem) {
  IntrusiveList<std::unique_ptr<CommandEncoder>> pending;
  pending.push_back(std::make_unique<CommandEncoder>());
  auto second = std::make_unique<CommandEncoder>();
  CommandEncoder* raw = second.get();
  ASSERT_TRUE(second->Constant(TensorAttr(DataType::kInt32, {}),
                               ScalarValue(DataType::kInt32, {}, 1.0f))
                  .ok());
  pending.push_back(std::move(second));
  EXPECT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending.back(), raw);
  pending.clear();
  EXPECT_TRUE(pending.empty());
}

// A negative axis is resolved against the input's rank, not the result's: for {4,5}, -1 becomes 1
// and the new axis goes before the 5, giving {4,1,5}. Axis 2 is therefore refused, and a new last
// axis cannot be requested this way. A scalar has no axis to resolve, yet 0 is accepted and gives
// {1}.
TEST_F(CommandEncoderTest, ExpandDimsInsertsBeforeTheResolvedAxis) {
  TensorRef matrix = Loaded(DataType::kFloat32, {4, 5});
  EXPECT_EQ(encoder_.ExpandDims(matrix, -1)->attr().shape, Shape({4, 1, 5}));
  EXPECT_EQ(encoder_.ExpandDims(matrix, 0)->attr().shape, Shape({1, 4, 5}));
  absl::Status status = encoder_.ExpandDims(matrix, 2).status();
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(status.message(), HasSubstr("ExpandDims axis=2 is out of bounds"));
  EXPECT_EQ(encoder_.ExpandDims(Loaded(DataType::kFloat32, {}), 0)->attr().shape, Shape({1}));
}

// Six rows do not divide by four, so that split fails. With three parts and axis -2, which
// resolves to 0, each part has 6 / 3 = 2 rows. A count of zero and an axis equal to the rank are
// errors too.
TEST_F(CommandEncoderTest, SplitByCountMustDivideTheAxis) {
  TensorRef value = Loaded(DataType::kFloat32, {6, 4});
  absl::Status status = encoder_.Split(value, 4, 0).status();
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(),
            "Split num_splits must divide evenly into the split axis; input shape=[6,4] axis=0, "
            "shape[axis]=6");
  std::vector<TensorRef> parts = *encoder_.Split(value, 3, -2);
  ASSERT_EQ(parts.size(), 3u);
  for (const TensorRef& part : parts) EXPECT_EQ(part.attr().shape, Shape({2, 4}));
  EXPECT_EQ(encoder_.Split(value, 0, 0).status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(encoder_.Split(value, 2, 2).status().code(), absl::StatusCode::kInvalidArgument);
}

// The second request for 7 returns the first ref and adds no command. The row list of a gather is
// itself recorded as a constant, just before the first gather, and the second gather reuses it.
// The gathers are not merged, so five commands remain.
TEST_F(CommandEncoderTest, EqualConstantsAreRecordedOnce) {
  const TensorAttr scalar(DataType::kInt32, {});
  TensorRef a = *encoder_.Constant(scalar, ScalarValue(DataType::kInt32, {}, 7.0f));
  TensorRef b = *encoder_.Constant(scalar, ScalarValue(DataType::kInt32, {}, 7.0f));
  EXPECT_EQ(a, b);
  TensorRef params = Loaded(DataType::kFloat32, {5, 2});
  const int32_t rows[] = {4, 0};
  ASSERT_TRUE(encoder_.Gather(params, rows, 0).ok());
  ASSERT_TRUE(encoder_.Gather(params, rows, 0).ok());
  EXPECT_THAT(Types(), ElementsAre(Command::Type::kConstant, Command::Type::kLoad,
                                   Command::Type::kConstant, Command::Type::kGather,
                                   Command::Type::kGather));
}

// The bitcast command refuses equal attributes, so the encoder has to record an identity for that
// case. Four int16 elements take 8 bytes against the 16 of the input, so the last request fails.
TEST_F(CommandEncoderTest, BitcastToItsOwnAttributeIsAnIdentity) {
  TensorRef value = Loaded(DataType::kInt32, {4});
  ASSERT_TRUE(encoder_.Bitcast(value, DataType::kInt32).ok());
  ASSERT_TRUE(encoder_.Bitcast(value, DataType::kFloat32).ok());
  EXPECT_THAT(Types(), ElementsAre(Command::Type::kLoad, Command::Type::kIdentity,
                                   Command::Type::kBitcast));
  EXPECT_EQ(encoder_.Bitcast(value, DataType::kInt16).status().code(),
            absl::StatusCode::kInvalidArgument);
}

TEST_F(CommandEncoderTest, IndexedLoadsAndStoresAddressSubTensors) {
  auto tensor = *Tensor::Allocate(DataType::kFloat32, {4, 8});
  const int32_t row[] = {2};
  TensorRef loaded = *encoder_.Load(*tensor, row);
  EXPECT_EQ(loaded.attr().shape, Shape({1, 8}));
  auto* load = static_cast<LoadCommand*>(loaded.value()->definition());
  // Row 2 starts after two rows of 8 floats, at 2 * 8 * 4 = 64 bytes, and is 32 bytes long. The
  // offset lives in the command's buffer range, while the index axis stays in the shape as 1.
  EXPECT_EQ(load->source_buffer()->byte_offset(), 2u * 8 * 4);
  EXPECT_EQ(load->source_buffer()->byte_length(), 8u * 4);
  const int32_t outside[] = {4};
  EXPECT_EQ(encoder_.Load(*tensor, outside).status().code(), absl::StatusCode::kInvalidArgument);

  auto target = *Tensor::Allocate(DataType::kFloat32, {2, 3});
  // The length of a store into a bare buffer comes from the value: 2 * 3 * 4 = 24 bytes.
  // StoreZeros reaches the same 24 bytes from a scalar, because its range is the size of the
  // target tensor.
  ASSERT_TRUE(encoder_.Store(Loaded(DataType::kFloat32, {2, 3}), target->buffer(), 0).ok());
  ASSERT_TRUE(encoder_.StoreZeros(*target).ok());
  std::vector<uint64_t> lengths;
  for (Command* command : encoder_.block()->commands()) {
    if (command->type() == Command::Type::kStore) {
      lengths.push_back(static_cast<StoreCommand*>(command)->target_buffer()->byte_length());
    }
  }
  // Six elements, then a scalar over the whole buffer.
  EXPECT_THAT(lengths, ElementsAre(24u, 24u));
}

// In a quantised tensor real zero is the zero point, so filling with plain 0 bytes would store (0
// - 128) * 0.5 = -64. Without quantisation the scalar is all zeros.
TEST_F(CommandEncoderTest, StoreZerosUsesTheQuantisedZero) {
  auto tensor = *Tensor::Allocate(DataType::kUint8, {3}, QuantizationParams(128, 0.5));
  ASSERT_TRUE(encoder_.StoreZeros(*tensor).ok());
  Value* zero = encoder_.block()->commands().front()->output(0);
  EXPECT_EQ(zero->AsScalarValue()->value[0], 128);
  TensorRef zeros = *encoder_.Zeros(TensorAttr(DataType::kInt32, {}));
  EXPECT_THAT(zeros.value()->AsScalarValue()->value, ElementsAre(0, 0, 0, 0));
}

// The target starts out full of 7s, so an element the store missed would still read 7. Writing
// only one float's 4 bytes, for example, would leave five of the six stale.
TEST_F(CommandEncoderTest, ZerosOfAShapeOverwriteEveryElementOfTheirTarget) {
  auto memory = *cpu_->allocator()->Allocate(MemoryType::kDeviceLocal, BufferUsage::kAll, 24);
  auto target = std::make_unique<Tensor>("out", TensorAttr(DataType::kFloat32, {2, 3}), memory);
  std::vector<float> stale(6, 7.0f);
  ASSERT_TRUE(target->buffer()->WriteData(0, stale.data(), 24).ok());
  TensorRef zeros = *encoder_.Zeros(TensorAttr(DataType::kFloat32, {2, 3}));
  ASSERT_TRUE(encoder_.Store(zeros, *target).ok());
  // Evaluation refuses a command without a queue, and this test runs no placement step, so the
  // commands are placed by hand.
  for (Command* command : encoder_.block()->commands()) command->set_device_queue(cpu_->queue(0));
  ResourceSet resources;
  EvaluationContext context{&resources};
  absl::Status evaluated = encoder_.block()->Evaluate(&context);
  ASSERT_TRUE(evaluated.ok()) << evaluated;
  std::vector<float> stored(6);
  ASSERT_TRUE(target->buffer()->ReadData(0, stored.data(), 24).ok());
  EXPECT_THAT(stored, ElementsAre(0, 0, 0, 0, 0, 0));
}

// The constant is loaded from a different buffer, marked for constant use, that already holds the
// tensor's contents when Constant returns.
TEST_F(CommandEncoderTest, ConstantOfAPlainTensorCopiesIt) {
  auto tensor = *Tensor::Allocate(DataType::kInt32, {2});
  ASSERT_TRUE(tensor->buffer()->WriteData(0, std::vector<int32_t>{3, 4}.data(), 8).ok());
  TensorRef constant = *encoder_.Constant(*tensor);
  auto* load = static_cast<LoadCommand*>(constant.value()->definition());
  EXPECT_NE(load->source_buffer(), tensor->buffer());
  EXPECT_TRUE(AnyBitSet(load->source_buffer()->usage(), BufferUsage::kConstant));
  std::vector<int32_t> copied(2);
  ASSERT_TRUE(load->source_buffer()->ReadData(0, copied.data(), 8).ok());
  EXPECT_THAT(copied, ElementsAre(3, 4));
}

// No predicate is passed, and none is recorded: a constant for it would appear between the loads
// and the dispatches. Dispatching the same inputs twice gives two commands with separate outputs,
// since dispatches are not merged as equal constants are.
TEST_F(CommandEncoderTest, DispatchDropsItsTruePredicate) {
  TensorRef x = Loaded(DataType::kFloat32, {1, 4});
  TensorRef state = Loaded(DataType::kFloat32, {1, 4});
  TensorRef inputs[] = {x, state};
  std::vector<TensorRef> first = *encoder_.Dispatch(set_, inputs, DevicePlacement());
  std::vector<TensorRef> second = *encoder_.Dispatch(set_, inputs, DevicePlacement());
  ASSERT_EQ(first.size(), 2u);
  EXPECT_NE(first[0], second[0]);
  EXPECT_THAT(Types(), ElementsAre(Command::Type::kLoad, Command::Type::kLoad,
                                   Command::Type::kDispatch, Command::Type::kDispatch));
}

// The executable set decides the order, x before state, whatever order the map iterates in. An
// entry the set does not name is ignored, but a missing one is an error that names the set and the
// input.
TEST_F(CommandEncoderTest, DispatchByNameOrdersTheInputs) {
  CommandEncoder::TensorRefMap inputs = {{"state", Loaded(DataType::kFloat32, {1, 4})},
                                         {"x", Loaded(DataType::kFloat32, {1, 4})},
                                         {"unused", Loaded(DataType::kInt32, {})}};
  CommandEncoder::TensorRefMap outputs = *encoder_.Dispatch(set_, inputs, DevicePlacement());
  EXPECT_THAT(outputs, UnorderedElementsAre(::testing::Key("y"), ::testing::Key("next_state")));
  Command* dispatch = outputs["y"].value()->definition();
  EXPECT_EQ(dispatch->input(0), inputs["x"].value());
  EXPECT_EQ(dispatch->input(1), inputs["state"].value());
  EXPECT_EQ(dispatch->output(1), outputs["next_state"].value());

  inputs.erase("state");
  absl::Status status = encoder_.Dispatch(set_, inputs, DevicePlacement()).status();
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "Executable set step required input state not provided");
}

// The queue is passed at recording time and is on the command at once, so no later placement is
// needed. The infinite timeout is only recorded; nothing here waits on it.
TEST_F(CommandEncoderTest, EventCommandsArePlacedWhenRecorded) {
  ref_ptr<Event> event = make_ref<Event>("ready");
  ASSERT_TRUE(encoder_.SignalEvents({event}, cpu_->queue(0)).ok());
  ASSERT_TRUE(encoder_.WaitEvents({event}, absl::InfiniteDuration(), cpu_->queue(0)).ok());
  for (Command* command : encoder_.block()->commands()) {
    EXPECT_EQ(command->device_queue(), cpu_->queue(0));
  }
  EXPECT_THAT(encoder_.DebugStringShort(), HasSubstr("[cpu0] signal_events(, ready)"));
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
