/*
 * Records small command blocks through an encoder, runs one pass over them and compares the
 * resulting commands, in block order, with the expected queues. The placement tests register
 * drivers, record commands and let the pass pick a queue for each one. The cross-queue tests set
 * the queues by hand instead, so they depend only on the pass that inserts signals and waits where
 * the queue changes.
 */
#include "vantor/device/inference/optimizer/device_placement_pass.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/inference/device_test_rig.h"
#include "vantor/device/inference/ir/command_encoder.h"
#include "vantor/device/inference/driver/host_local_allocator.h"
#include "vantor/device/inference/ir/data_movement_commands.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using ::testing::ElementsAre;
using tolva_testing::HostTestDriver;
using tolva_testing::HostTestQueueSpec;

using tolva_testing::kAllQueueCaps;

// "queue: short text" of every command, in block order.
std::vector<std::string> Placed(const Block& block) {
  std::vector<std::string> placed;
  for (Command* command : block.commands()) {
    // A command left without a queue shows as "-", so a missed placement fails the comparison
    // rather than dereferencing null.
    placed.push_back(command->device_queue() == nullptr ? "-" : command->device_queue()->name());
  }
  return placed;
}

class PlacementTest : public ::testing::Test {
 protected:
  std::unique_ptr<Tensor> HostTensor(Shape shape) {
    return *Tensor::Allocate(DataType::kFloat32, shape);
  }
  // A tensor in the device-local memory of `allocator`.
  std::unique_ptr<Tensor> DeviceTensor(Allocator* allocator, Shape shape) {
    // Four bytes for each float32 element: the shape {1, 4} asks for 16 bytes.
    auto buffer = *allocator->Allocate(MemoryType::kDeviceLocal, BufferUsage::kAll,
                                       4 * shape.element_count());
    return std::make_unique<Tensor>("device", TensorAttr(DataType::kFloat32, shape), buffer);
  }
  absl::Status Place() { return DevicePlacementPass(rig_.resolver()).Run(encoder_.block()); }

  // Members are destroyed in reverse order, so the encoder and the executable set go before the
  // rig they were set up with.
  tolva_testing::DeviceTestRig rig_;
  std::shared_ptr<DeviceExecutableSet> add_;
  CommandEncoder encoder_;
};

TEST_F(PlacementTest, AChainFollowsItsDispatchFromEitherEnd) {
  rig_.AddDriver("gpu", {{"A", DeviceQueueCaps::kDispatch}}, HostTestQueueSpec{"T"});
  add_ = *rig_.Load(tolva_testing::AddPipeline("add"), "gpu");
  auto a = HostTensor({1, 4});
  auto out = HostTensor({1, 4});
  // The load reaches the dispatch only through two casts, and the store sits on its other side, so
  // a queue has to spread over several commands and in both directions.
  TensorRef x = *encoder_.Load(*a);
  TensorRef y = *encoder_.Cast(x, DataType::kFloat32, QuantizationParams(0, 0.5));
  TensorRef z = *encoder_.Cast(y, DataType::kFloat32);
  TensorRef inputs[] = {z, z};
  std::vector<TensorRef> sum = *encoder_.Dispatch(add_, inputs, DevicePlacement());
  ASSERT_TRUE(encoder_.Store(sum[0], *out).ok());
  ASSERT_TRUE(Place().ok());
  // The dispatch queue cannot transfer: its neighbours go to the transfer
  // queue of its driver.
  EXPECT_THAT(Placed(*encoder_.block()), ElementsAre("T", "T", "T", "A", "T"));
}

TEST_F(PlacementTest, DeviceLocalMemoryGoesToItsDriversTransferQueue) {
  HostTestDriver* cpu = rig_.AddDriver("cpu", {{"cpu0", kAllQueueCaps}});
  HostTestDriver* gpu =
      rig_.AddDriver("gpu", {{"A", DeviceQueueCaps::kDispatch}}, HostTestQueueSpec{"T"});
  add_ = *rig_.Load(tolva_testing::AddPipeline("add"), "cpu");
  auto on_gpu = DeviceTensor(gpu->allocator(), {1, 4});
  // Device-local memory no driver provides: the neighbours decide.
  HostLocalAllocator unowned;
  auto nowhere = DeviceTensor(&unowned, {1, 4});
  // List elements are evaluated left to right, so the load from the gpu buffer comes first in the
  // block. Both loads feed the cpu dispatch, yet only the second takes its queue from it.
  TensorRef inputs[] = {*encoder_.Load(*on_gpu), *encoder_.Load(*nowhere)};
  ASSERT_TRUE(encoder_.Dispatch(add_, inputs, DevicePlacement()).ok());
  ASSERT_TRUE(Place().ok());
  EXPECT_THAT(Placed(*encoder_.block()), ElementsAre("T", "cpu0", "cpu0"));
  // The dispatch was recorded last; this compares the queue object itself, not just its name.
  EXPECT_EQ(encoder_.block()->commands().back()->device_queue(), cpu->queue(0));
}

TEST_F(PlacementTest, ProducersComeBeforeConsumers) {
  rig_.AddDriver("cpu", {{"cpu0", kAllQueueCaps}, {"cpu1", kAllQueueCaps}});
  add_ = *rig_.Load(tolva_testing::AddPipeline("add"), "cpu");
  auto a = HostTensor({1, 4});
  TensorRef x = *encoder_.Load(*a);
  TensorRef inputs[] = {x, x};
  std::vector<TensorRef> first = *encoder_.Dispatch(add_, inputs, DevicePlacement::FromString("cpu:0"));
  // The copy lies between a dispatch on cpu:0 and one on cpu:1, so either could decide its queue.
  // It is expected on cpu0, where its producer runs.
  TensorRef copy = *encoder_.Identity(first[0]);
  TensorRef again[] = {copy, copy};
  ASSERT_TRUE(encoder_.Dispatch(add_, again, DevicePlacement::FromString("cpu:1")).ok());
  ASSERT_TRUE(Place().ok());
  EXPECT_THAT(Placed(*encoder_.block()), ElementsAre("cpu0", "cpu0", "cpu0", "cpu1"));
}

TEST_F(PlacementTest, WithoutNeighboursCommandsTakeTheDefaultQueue) {
  // The gpu is registered first and is the default here; the cpu queue, able to do everything,
  // must not be chosen in its place.
  rig_.AddDriver("gpu", {{"A", DeviceQueueCaps::kDispatch}}, HostTestQueueSpec{"T"});
  rig_.AddDriver("cpu", {{"cpu0", kAllQueueCaps}});
  auto out = HostTensor({2});
  ASSERT_TRUE(encoder_.StoreZeros(*out).ok());
  ASSERT_TRUE(Place().ok());
  // The default driver's dispatch queue cannot transfer.
  EXPECT_THAT(Placed(*encoder_.block()), ElementsAre("T", "T"));
}

// No driver is registered, so the resolver has nothing to offer and its error must come out of the
// pass with code and message intact.
TEST_F(PlacementTest, ResolverErrorsEndThePass) {
  auto out = HostTensor({2});
  ASSERT_TRUE(encoder_.StoreZeros(*out).ok());
  absl::Status status = Place();
  EXPECT_EQ(status.code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(status.message(), "No drivers have been registered; unable to resolve placement");
}

class CrossQueueTest : public PlacementTest {
 protected:
  void SetUp() override {
    HostTestDriver* gpu = rig_.AddDriver("gpu", {{"A", kAllQueueCaps}, {"B", kAllQueueCaps}});
    a_ = gpu->queue(0);
    b_ = gpu->queue(1);
  }
  // A print (always side-effecting) placed on `queue`.
  void PrintOn(DeviceQueue* queue) {
    // The zeros are an argument, so they are encoded before the print, which leaves the print as
    // the block's last command for the line below.
    ASSERT_TRUE(encoder_.Print(kPrintMessage, "", *encoder_.Zeros(TensorAttr(DataType::kInt32, {})))
                    .ok());
    encoder_.block()->commands().back()->set_device_queue(queue);
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (Command* command : encoder_.block()->commands()) {
      if (command->type() == Command::Type::kConstant) continue;
      std::string text = command->DebugStringShort();
      // Keeps the queue prefix up to ']', then the type name, then the text from the first '(', as
      // in "[   A]signal_events(, e0)". Prints drop that last part; any other command's text must
      // contain a '('.
      texts.push_back(text.substr(0, text.find(']') + 1) +
                      std::string(Command::TypeToString(command->type())) +
                      (command->type() == Command::Type::kPrint ? "" : text.substr(text.find('('))));
    }
    return texts;
  }

  DeviceQueue* a_ = nullptr;
  DeviceQueue* b_ = nullptr;
};

TEST_F(CrossQueueTest, EveryChangeOfQueueGetsASyncPoint) {
  for (DeviceQueue* queue : {a_, a_, b_, b_, a_}) PrintOn(queue);
  // PrintOn places only the print, so the constant at the front still needs a queue.
  encoder_.block()->commands().front()->set_device_queue(a_);
  ASSERT_TRUE(BlockPass::Apply<CrossQueueTransferInsertionPass>(encoder_.block()).ok());
  // The order A A B B A changes queue twice, which gives two events: e0 from A to B and e1 from B
  // to A. The queue being left signals, and the one being entered waits before its next print.
  EXPECT_THAT(Texts(), ElementsAre("[   A]print", "[   A]print", "[   A]signal_events(, e0)",
                                   "[   B]wait_events(, e0)", "[   B]print", "[   B]print",
                                   "[   B]signal_events(, e1)", "[   A]wait_events(, e1)",
                                   "[   A]print"));
  ASSERT_TRUE(encoder_.block()->Validate().ok());
}

TEST_F(CrossQueueTest, SideEffectFreeCommandsDoNotMoveTheQueue) {
  PrintOn(a_);
  encoder_.block()->commands().front()->set_device_queue(a_);
  // A constant has no side effects, wherever it runs.
  ASSERT_TRUE(encoder_.Constant(TensorAttr(DataType::kInt32, {}),
                                ScalarValue(DataType::kInt32, {}, 5.0f))
                  .ok());
  // If this constant on B counted, the block would read A, B, A and gain two sync points.
  encoder_.block()->commands().back()->set_device_queue(b_);
  PrintOn(a_);
  ASSERT_TRUE(BlockPass::Apply<CrossQueueTransferInsertionPass>(encoder_.block()).ok());
  // Two prints and two constants, with no signal or wait added.
  EXPECT_EQ(encoder_.block()->commands().size(), 4u);
  EXPECT_THAT(Texts(), ElementsAre("[   A]print", "[   A]print"));
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
