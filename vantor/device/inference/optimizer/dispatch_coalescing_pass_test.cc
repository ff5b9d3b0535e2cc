#include "vantor/device/inference/optimizer/dispatch_coalescing_pass.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/inference/device_test_rig.h"
#include "vantor/device/inference/ir/command_encoder.h"
#include "vantor/device/inference/ir/dispatch_commands.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using ::testing::ElementsAreArray;

class CoalescingTest : public ::testing::Test {
 protected:
  void SetUp() override { rig_.AddDriver("cpu", {{"cpu0", tolva_testing::kAllQueueCaps}}); }
  void TearDown() override {
    encoder_.reset();
    set_.reset();
  }

  // `count` dispatches of "step" with strides `strides`, each reading its
  // own input and the state the one before left.
  void Record(const std::vector<int>& strides, int count, int rows = 1) {
    auto set = rig_.Load(tolva_testing::AccumulatePipeline("step", strides), "cpu");
    ASSERT_TRUE(set.ok()) << set.status();
    set_ = *set;
    TensorRef state = Loaded(1);
    for (int i = 0; i < count; ++i) {
      TensorRef inputs[] = {Loaded(rows), state};
      std::vector<TensorRef> outputs = *encoder_->Dispatch(set_, inputs, DevicePlacement());
      ASSERT_TRUE(encoder_->Store(outputs[0], *Tensor::Allocate(DataType::kFloat32, {rows, 4}).value())
                      .ok());
      state = outputs[1];
    }
  }
  TensorRef Loaded(int rows) {
    tensors_.push_back(*Tensor::Allocate(DataType::kFloat32, {rows, 4}));
    return *encoder_->Load(*tensors_.back());
  }
  // The extent of each dispatch's strided input, in block order.
  std::vector<int> Strides() const {
    std::vector<int> strides;
    for (Command* command : encoder_->block()->commands()) {
      if (command->type() == Command::Type::kDispatch) {
        strides.push_back(command->input(0)->attr().shape[0]);
      }
    }
    return strides;
  }

  tolva_testing::DeviceTestRig rig_;
  std::shared_ptr<DeviceExecutableSet> set_;
  std::vector<std::unique_ptr<Tensor>> tensors_;
  std::unique_ptr<CommandEncoder> encoder_ = std::make_unique<CommandEncoder>();
};

TEST_F(CoalescingTest, RunsTakeTheLargestSupportedStrideFirst) {
  struct {
    std::vector<int> strides;
    int count;
    std::vector<int> expected;
  } const kCases[] = {
      {{1, 2, 4}, 4, {4}},
      {{1, 2, 4}, 3, {2, 1}},
      {{1, 4}, 5, {4, 1}},
      {{1, 2}, 1, {1}},
      // The variant of three rows, not the first whose extent goes once
      // into three.
      {{1, 2, 3, 4, 8}, 3, {3}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.count);
    encoder_ = std::make_unique<CommandEncoder>();
    tensors_.clear();
    Record(c.strides, c.count);
    absl::Status status = BlockPass::Apply<DispatchCoalescingPass>(encoder_->block());
    ASSERT_TRUE(status.ok()) << status;
    ASSERT_TRUE(encoder_->block()->Validate().ok());
    EXPECT_THAT(Strides(), ElementsAreArray(c.expected));
  }
}

// The state passed between two dispatches through an identity that a store
// reads too: batched, nothing would make it, so they stay apart.
TEST_F(CoalescingTest, StateWithAnotherReaderKeepsDispatchesApart) {
  set_ = *rig_.Load(tolva_testing::AccumulatePipeline("step", {1, 2}), "cpu");
  TensorRef first[] = {Loaded(1), Loaded(1)};
  std::vector<TensorRef> outputs = *encoder_->Dispatch(set_, first, DevicePlacement());
  TensorRef passed = *encoder_->Identity(outputs[1]);
  ASSERT_TRUE(encoder_->Store(passed, *Tensor::Allocate(DataType::kFloat32, {1, 4}).value()).ok());
  TensorRef second[] = {Loaded(1), passed};
  outputs = *encoder_->Dispatch(set_, second, DevicePlacement());
  for (const TensorRef& output : outputs) {
    ASSERT_TRUE(
        encoder_->Store(output, *Tensor::Allocate(DataType::kFloat32, {1, 4}).value()).ok());
  }
  ASSERT_TRUE(BlockPass::Apply<DispatchCoalescingPass>(encoder_->block()).ok());
  EXPECT_TRUE(encoder_->block()->Validate().ok());
  EXPECT_THAT(Strides(), ElementsAreArray({1, 1}));
}

TEST_F(CoalescingTest, ARunNoSupportedStrideCoversFails) {
  // Three dispatches of stride 4 cannot go together as 3, 2 or 1 of them.
  Record({4}, 3, 4);
  absl::Status status = BlockPass::Apply<DispatchCoalescingPass>(encoder_->block());
  EXPECT_EQ(status.code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(status.message(), "Executable step does not support minimum dispatch stride of 1");
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
