/*
 * Checks which memory values end up in and whether the data survives that choice. Except for the
 * last, the tests record commands with the fixture's encoder, run the planning passes through
 * Plan, and compare the buffers of values and tensors. Evaluating the block afterwards backs this
 * up: a wrongly shared buffer would show as overwritten contents. Plan has to come before
 * Evaluate, since it gives commands their queues and values their memory. The last test calls the
 * allocation passes directly on commands that have no queue yet.
 */
#include "vantor/device/inference/optimizer/allocation_passes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/log/globals.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/inference/device_test_rig.h"
#include "testing/fixtures/log_capture.h"
#include "vantor/device/inference/ir/command_encoder.h"
#include "vantor/device/inference/ir/data_movement_commands.h"
#include "vantor/device/inference/optimizer/device_placement_pass.h"
#include "vantor/device/inference/sync/resource_set.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tolva_testing::HostTestDriver;

using tolva_testing::kAllQueueCaps;
// Both option bits together. Passing 0 instead turns off aliasing and the arena alike, which is
// how the tests get a baseline.
constexpr uint32_t kLevel3 = TransientAllocationPass::kAliasing | TransientAllocationPass::kArena;

// One driver "cpu" with a queue that transfers and dispatches, and the
// pipeline "add" (c = a + b, float32 [1, 4]) on it.
class AllocationTest : public ::testing::Test {
 protected:
  // The driver has to be added first, because the pipeline is loaded for it by name.
  void SetUp() override {
    cpu_ = rig_.AddDriver("cpu", {{"cpu0", kAllQueueCaps}});
    add_ = *rig_.Load(tolva_testing::AddPipeline("add"), "cpu");
  }

  // A tensor in memory the device can use.
  std::unique_ptr<Tensor> TensorOf(std::vector<float> values) {
    // Four bytes for each float, in shape [1, n]: {1, 2, 3, 4} gives a [1, 4] tensor of 16 bytes,
    // which is what the pipeline takes. Being device-local, the memory also ties its loads and
    // stores to the transfer queue of the driver that owns it.
    auto buffer =
        *cpu_->allocator()->Allocate(MemoryType::kDeviceLocal, BufferUsage::kAll, 4 * values.size());
    auto tensor = std::make_unique<Tensor>(
        "t", TensorAttr(DataType::kFloat32, {1, static_cast<int>(values.size())}), buffer);
    EXPECT_TRUE(tensor->buffer()->WriteData(0, values.data(), 4 * values.size()).ok());
    return tensor;
  }
  static std::vector<float> Read(const Tensor& tensor) {
    std::vector<float> values(tensor.element_count());
    EXPECT_TRUE(tensor.buffer()->ReadData(0, values.data(), 4 * values.size()).ok());
    return values;
  }
  // Only records the dispatch; the sum exists once Evaluate has run. A recording error ends the
  // test at the dereference, since the StatusOr is not checked.
  TensorRef Add(TensorRef a, TensorRef b) {
    TensorRef inputs[] = {a, b};
    return (*encoder_.Dispatch(add_, inputs, DevicePlacement()))[0];
  }

  // Placement and allocation at `options`, as the pipeline runs them.
  absl::Status Plan(uint32_t options) {
    // The order matters. Both allocation passes need to know the queue of a command, so placement
    // comes first. Synchronisation comes last because allocation can add copies that need it, and
    // can leave a store with nothing to do, which then needs none.
    Block* block = encoder_.block();
    RETURN_IF_ERROR(DevicePlacementPass(rig_.resolver()).Run(block));
    RETURN_IF_ERROR(BlockPass::Apply<ConstantAllocationPass>(block));
    RETURN_IF_ERROR(TransientAllocationPass(options).Run(block));
    return BlockPass::Apply<CrossQueueTransferInsertionPass>(block);
  }
  absl::Status Evaluate() {
    EvaluationContext context{&resources_};
    return encoder_.block()->Evaluate(&context);
  }
  // Compares the two buffers over their whole length and takes any nonzero overlap result as
  // sharing. Tests that need exactly the same range use AreBuffersIdentical instead.
  static bool Shares(TensorRef value, const Tensor& tensor) {
    return Buffer::TestOverlap(value.value()->buffer().get(), 0, kWholeBuffer,
                               tensor.buffer().get(), 0, kWholeBuffer) != 0;
  }

  // Members are destroyed in reverse order, so encoder_ and its block go first, while the tensors,
  // the pipeline and the rig with its drivers still exist. Keep encoder_ last.
  tolva_testing::DeviceTestRig rig_;
  HostTestDriver* cpu_ = nullptr;
  std::shared_ptr<DeviceExecutableSet> add_;
  std::vector<std::unique_ptr<Tensor>> tensors_;
  ResourceSet resources_;
  CommandEncoder encoder_;
};

// Runs the same recording twice on one encoder, so each round has to empty the block for the next.
TEST_F(AllocationTest, AReshapeAtItsInputsLastUseSharesTheBufferOnlyAtLevel3) {
  for (uint32_t options : {0u, kLevel3}) {
    CommandEncoder& encoder = encoder_;
    auto a = TensorOf({1, 2, 3, 4});
    auto out = *Tensor::Allocate(DataType::kFloat32, {4});
    TensorRef sum = Add(*encoder.Load(*a), *encoder.Load(*a));
    TensorRef flat = *encoder.Reshape(sum, Shape({4}));
    ASSERT_TRUE(encoder.Store(flat, *out).ok());
    ASSERT_TRUE(Plan(options).ok());
    // The reshape is the only reader of sum, so its result may take over sum's buffer. The
    // comparison checks both directions: identical at level 3, and separate with options 0.
    EXPECT_EQ(Value::AreBuffersIdentical(sum.value(), flat.value()), options == kLevel3)
        << options;
    ASSERT_TRUE(Evaluate().ok());
    // Handing the tensors to the fixture keeps them alive past this round, until after encoder_ is
    // destroyed.
    tensors_.push_back(std::move(a));
    tensors_.push_back(std::move(out));
    // Erases from the back so that readers go before the commands that define what they read.
    while (!encoder.block()->commands().empty()) {
      ASSERT_TRUE(encoder.block()->EraseCommand(encoder.block()->commands().back()).ok());
    }
  }
}

TEST_F(AllocationTest, ADispatchOutputIsWrittenIntoItsStoresTarget) {
  auto a = TensorOf({1, 2, 3, 4});
  auto out = TensorOf({0, 0, 0, 0});
  TensorRef sum = Add(*encoder_.Load(*a), *encoder_.Load(*a));
  ASSERT_TRUE(encoder_.Store(sum, *out).ok());
  ASSERT_TRUE(Plan(kLevel3).ok());
  // The dispatch writes 2, 4, 6, 8 straight into out, so source and target of the store are the
  // same range.
  EXPECT_TRUE(Value::AreBuffersIdentical(sum.value()->buffer().get(), out->buffer().get()));
  // The store has nothing left to copy.
  EXPECT_FALSE(encoder_.block()->commands().back()->HasSideEffects());
  // The loads need no memory beyond a's buffer and the sum lives in out, so nothing is left to
  // reserve.
  EXPECT_TRUE(encoder_.block()->deferred_buffers().empty());
}

TEST_F(AllocationTest, AnInterveningLoadOfTheTargetKeepsTheOutputApart) {
  // The refusal is reported only in verbose logging, so the level is raised before Plan runs and
  // put back afterwards.
  const int saved = absl::SetVLogLevel("allocation_passes", 2);
  LogCapture log;
  auto a = TensorOf({1, 2, 3, 4});
  auto out = TensorOf({0, 0, 0, 0});
  TensorRef sum = Add(*encoder_.Load(*a), *encoder_.Load(*a));
  // This load sits between the dispatch and the store. If sum lived in out, the dispatch would
  // write 2, 4, 6, 8 there before the load had read the zeros.
  TensorRef before = *encoder_.Load(*out);
  ASSERT_TRUE(encoder_.Store(sum, *out).ok());
  // Gives the loaded value a reader after out has been overwritten, so it cannot simply stay in
  // out either. Storing it into a makes the outcome visible.
  ASSERT_TRUE(encoder_.Store(before, *a).ok());
  ASSERT_TRUE(Plan(kLevel3).ok());
  absl::SetVLogLevel("allocation_passes", saved);
  EXPECT_FALSE(Shares(sum, *out));
  EXPECT_THAT(log.Messages(),
              Contains("Unable to alias output buffer " + sum.value()->DebugStringShort() +
                       " through store to " +
                       sum.value()->uses().front()->user()->DebugStringShort() +
                       " as there exists an intervening load"));
  ASSERT_TRUE(Evaluate().ok());
  // The load read the target before the store wrote it.
  EXPECT_THAT(Read(*a), ElementsAre(0, 0, 0, 0));
}

// load R -> x; store y -> R; identity(x): x must not live in R.
TEST_F(AllocationTest, ALoadIsNotAliasedToARangeOverwrittenBeforeItsLastRead) {
  auto r = TensorOf({1, 2, 3, 4});
  auto s = TensorOf({5, 6, 7, 8});
  auto out = TensorOf({0, 0, 0, 0});
  TensorRef x = *encoder_.Load(*r);
  TensorRef y = *encoder_.Load(*s);
  ASSERT_TRUE(encoder_.Store(y, *r).ok());
  TensorRef copy = *encoder_.Identity(x);
  ASSERT_TRUE(encoder_.Store(copy, *out).ok());
  ASSERT_TRUE(Plan(kLevel3).ok());
  // With x left in r, the identity would read 5, 6, 7, 8, so x needs a copy made before the store.
  // Nothing writes s, so y can stay where it was loaded from.
  EXPECT_FALSE(Shares(x, *r));
  EXPECT_TRUE(Shares(y, *s));
  ASSERT_TRUE(Evaluate().ok());
  EXPECT_THAT(Read(*out), ElementsAre(1, 2, 3, 4));
  EXPECT_THAT(Read(*r), ElementsAre(5, 6, 7, 8));
}

// load R -> x; c = dispatch; identity(x); store c -> R: the dispatch must
// not write R while x, living there, is still to be read.
TEST_F(AllocationTest, AnOutputIsNotAliasedOverAValueStillToBeRead) {
  auto r = TensorOf({1, 2, 3, 4});
  auto b = TensorOf({1, 1, 1, 1});
  auto out = TensorOf({0, 0, 0, 0});
  TensorRef x = *encoder_.Load(*r);
  TensorRef sum = Add(*encoder_.Load(*b), *encoder_.Load(*b));
  TensorRef copy = *encoder_.Identity(x);
  ASSERT_TRUE(encoder_.Store(copy, *out).ok());
  ASSERT_TRUE(encoder_.Store(sum, *r).ok());
  ASSERT_TRUE(Plan(kLevel3).ok());
  // x may live in r because r is written only after x's last read. That very choice rules r out
  // for sum: the dispatch runs before the identity, which would then copy 2, 2, 2, 2.
  EXPECT_TRUE(Shares(x, *r));
  EXPECT_FALSE(Shares(sum, *r));
  ASSERT_TRUE(Evaluate().ok());
  EXPECT_THAT(Read(*out), ElementsAre(1, 2, 3, 4));
}

// A scalar stored over a longer range fills it: the value cannot stand in
// for the range, which would leave all but its first element unwritten.
// Filling from a computed scalar is not supported, and says so.
TEST_F(AllocationTest, AFillingStoreIsNotAnAliasTarget) {
  // A scalar of 4 bytes against the 16 bytes of out is what makes the store below a fill.
  auto scalar = *Tensor::Allocate(DataType::kFloat32, {});
  const float seven = 7;
  ASSERT_TRUE(scalar->buffer()->WriteData(0, &seven, 4).ok());
  auto out = TensorOf({0, 0, 0, 0});
  TensorRef x = *encoder_.Load(*scalar);
  TensorRef copy = *encoder_.Identity(x);
  ASSERT_TRUE(encoder_.Store(copy, out->buffer(), 0).ok());
  // A later read of x means the identity is not its last use, so copy cannot take over x's buffer
  // and the store's target comes up as a candidate.
  ASSERT_TRUE(encoder_.Store(x, *scalar).ok());
  ASSERT_TRUE(Plan(kLevel3).ok());
  EXPECT_FALSE(Shares(copy, *out));
  EXPECT_EQ(Evaluate().code(), absl::StatusCode::kUnimplemented);
}

// A scatter writes its updates into its input's buffer when that is a
// transient one at its last use; never into the tensor a load read, nor
// into a constant.
TEST_F(AllocationTest, AScatterWritesInPlaceOnlyIntoItsOwnTransientMemory) {
  // Three scatters replace row 1 of their input with 9, 9. They differ only in where that input
  // lives: a loaded tensor, a computed sum, and a constant.
  auto rows = TensorOf({1, 2, 3, 4, 5, 6});
  auto update = TensorOf({9, 9});
  auto out = TensorOf({0, 0, 0, 0, 0, 0});
  auto from_sum = TensorOf({0, 0, 0, 0, 0, 0});
  // Starts as ones, so the zeros expected at the end can only come from the store.
  auto zeros_out = TensorOf({1, 1, 1, 1, 1, 1});
  const int32_t second[] = {1};
  TensorRef loaded = *encoder_.Reshape(*encoder_.Load(*rows), Shape({3, 2}));
  TensorRef updates = *encoder_.Reshape(*encoder_.Load(*update), Shape({1, 2}));
  TensorRef scattered = *encoder_.ScatterUpdate(loaded, second, updates);
  ASSERT_TRUE(encoder_.Store(*encoder_.Reshape(scattered, Shape({1, 6})), *out).ok());

  auto pair = TensorOf({1, 2, 3, 4});
  TensorRef sum = Add(*encoder_.Load(*pair), *encoder_.Load(*pair));
  // The reshape passes on the memory of sum, which is transient, and the scatter is its last
  // reader. That makes this the one case where updating in place is allowed.
  TensorRef sum_rows = *encoder_.Reshape(sum, Shape({2, 2}));
  TensorRef in_place = *encoder_.ScatterUpdate(sum_rows, second, updates);
  ASSERT_TRUE(encoder_.Store(*encoder_.Reshape(in_place, Shape({1, 4})), from_sum->buffer(), 0).ok());

  const float six_zeros[6] = {};
  TensorRef zeros = *encoder_.Constant(TensorAttr(DataType::kFloat32, {3, 2}),
                                       ArrayValue(absl::MakeConstSpan(six_zeros)));
  TensorRef on_zeros = *encoder_.ScatterUpdate(zeros, second, updates);
  ASSERT_TRUE(encoder_.Store(*encoder_.Reshape(on_zeros, Shape({1, 6})), *zeros_out).ok());
  ASSERT_TRUE(Plan(kLevel3).ok());
  EXPECT_FALSE(Value::AreBuffersIdentical(loaded.value(), scattered.value()));
  EXPECT_TRUE(Value::AreBuffersIdentical(sum_rows.value(), in_place.value()));
  EXPECT_FALSE(Value::AreBuffersIdentical(zeros.value(), on_zeros.value()));
  ASSERT_TRUE(Evaluate().ok());
  // Rows of two: {1, 2}, {3, 4}, {5, 6} with row 1 replaced give 1, 2, 9, 9, 5, 6. The source
  // tensor must still hold 3, 4 there, which shows the update went into a copy.
  EXPECT_THAT(Read(*out), ElementsAre(1, 2, 9, 9, 5, 6));
  EXPECT_THAT(Read(*rows), ElementsAre(1, 2, 3, 4, 5, 6));
  EXPECT_THAT(Read(*zeros_out), ElementsAre(0, 0, 9, 9, 0, 0));
}

// Nor into memory its result cannot live in: a dispatch reads it here, and
// the concat's memory was made for copies only.
TEST_F(AllocationTest, AScatterDoesNotUpdateInPlaceMemoryItsReadersCannotUse) {
  auto left = TensorOf({1, 2});
  auto right = TensorOf({3, 4});
  auto update = TensorOf({5, 6, 7, 8});
  auto out = TensorOf({0, 0, 0, 0});
  TensorRef halves[] = {*encoder_.Load(*left), *encoder_.Load(*right)};
  // Joins [1, 2] and [1, 2] along axis 1 into [1, 4]. Being transient and at its last use, the
  // result would qualify for an in-place update but for the dispatch that reads the scatter's
  // output.
  TensorRef rows = *encoder_.Concat(halves, 1);
  const int32_t first[] = {0};
  TensorRef scattered = *encoder_.ScatterUpdate(rows, first, *encoder_.Load(*update));
  ASSERT_TRUE(encoder_.Store(Add(scattered, scattered), *out).ok());
  ASSERT_TRUE(Plan(kLevel3).ok());
  EXPECT_FALSE(Value::AreBuffersIdentical(rows.value(), scattered.value()));
  ASSERT_TRUE(Evaluate().ok());
  // The dispatch has to have run, so the scattered value was in memory it could read.
  EXPECT_THAT(cpu_->queue(0)->log(), Contains("dispatch add.0"));
}

// Each sum is read only by the next dispatch, so few values are live at once.
TEST_F(AllocationTest, ArenaRangesAreReusedAfterTheLastUse) {
  auto a = TensorOf({1, 2, 3, 4});
  auto out = TensorOf({0, 0, 0, 0});
  TensorRef x = *encoder_.Load(*a);
  TensorRef first = Add(x, x);
  TensorRef second = Add(first, first);
  TensorRef third = Add(second, second);
  ASSERT_TRUE(encoder_.Store(third, *out).ok());
  ASSERT_TRUE(Plan(kLevel3).ok());
  // first dies at the second dispatch, so the third reuses its range.
  ASSERT_EQ(encoder_.block()->deferred_buffers().size(), 1u);
  // The block covers first and second, which are both needed while the second dispatch reads one
  // and writes the other. The third adds nothing, since it is written into out.
  EXPECT_EQ(encoder_.block()->deferred_buffers()[0]->byte_length(), 512u);
  EXPECT_TRUE(Value::AreBuffersIdentical(third.value()->buffer().get(), out->buffer().get()));
  ASSERT_TRUE(Evaluate().ok());
  // Three dispatches and no copy: x is read from a directly and third is already in out.
  EXPECT_THAT(cpu_->queue(0)->log(), ElementsAre("dispatch add.0", "dispatch add.0", "dispatch add.0"));
}

TEST_F(AllocationTest, InputsInMemoryTheDeviceCannotUseAreCopiedFirst) {
  HostTestDriver* gpu = rig_.AddDriver("gpu", {{"G", kAllQueueCaps}});
  // Makes the gpu refuse buffers from other allocators, so the sum made on cpu0 cannot be bound
  // there as it is.
  gpu->test_allocator()->set_own_buffers_only(true);
  auto on_gpu = *rig_.Load(tolva_testing::AddPipeline("add"), "gpu");
  auto a = TensorOf({1, 2, 3, 4});
  TensorRef sum = Add(*encoder_.Load(*a), *encoder_.Load(*a));
  TensorRef inputs[] = {sum, sum};
  ASSERT_TRUE(encoder_.Dispatch(on_gpu, inputs, DevicePlacement::FromString("gpu")).ok());
  ASSERT_TRUE(Plan(0).ok());
  std::vector<std::string> kinds;
  for (Command* command : encoder_.block()->commands()) {
    kinds.push_back(std::string(Command::TypeToString(command->type())) + "@" +
                    command->device_queue()->name());
  }
  // Allocation inserted the identity on G ahead of the dispatch. It is the first work on the new
  // queue, so the signal and wait land before it and the dispatch needs no second pair.
  EXPECT_THAT(kinds, ElementsAre("load@cpu0", "load@cpu0", "dispatch@cpu0", "signal_events@cpu0",
                                 "wait_events@G", "identity@G", "dispatch@G"));
  Command* last = encoder_.block()->commands().back();
  // Both inputs read the one copy.
  EXPECT_EQ(last->input(0), last->input(1));
  EXPECT_NE(last->input(0), sum.value());
  ASSERT_TRUE(Evaluate().ok());
  // The one copy moves four floats, 16 bytes, and only after the wait.
  EXPECT_THAT(gpu->queue(0)->log(), ElementsAre("wait e0", "copy 16", "dispatch add.0"));
}

// Calls the passes without placing anything first. The constant pass accepts the unplaced load,
// since it concerns itself with constants, and refuses once an unplaced constant is added.
TEST_F(AllocationTest, UnplacedCommandsAreRefused) {
  auto a = TensorOf({1});
  ASSERT_TRUE(encoder_.Load(*a).ok());
  Block* block = encoder_.block();
  absl::Status status = BlockPass::Apply<ConstantAllocationPass>(block);
  EXPECT_TRUE(status.ok());
  ASSERT_TRUE(encoder_.Constant(TensorAttr(DataType::kInt32, {}),
                                ScalarValue(DataType::kInt32, {}, 1.0f))
                  .ok());
  status = BlockPass::Apply<ConstantAllocationPass>(block);
  EXPECT_EQ(status.code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_THAT(status.message(),
              HasSubstr("ConstantAllocationPass requires that all commands have been placed "
                        "prior to running; command is missing placement: "));
  // The transient pass gives the same kind of refusal even with every option on.
  status = TransientAllocationPass(kLevel3).Run(block);
  EXPECT_THAT(status.message(), HasSubstr("TransientAllocationPass requires that all commands"));
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
