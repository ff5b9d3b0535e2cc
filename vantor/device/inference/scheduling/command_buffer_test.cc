/*
 * Drives the command buffer through its public calls against a host test driver and checks three
 * things: the tensors' contents, the commands the driver's queue logged and the names of the
 * passes that ran. Pass names are read back from captured log messages, so the fixture raises the
 * log verbosity for each test and restores it afterwards. The tests cover the pass list of each
 * optimisation level, validation of a faulty pass, an evaluation with nothing pending, merging of
 * two encoders and a block that optimisation empties.
 */
#include "vantor/device/inference/scheduling/command_buffer.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/log/globals.h"
#include "absl/strings/match.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/inference/device_test_rig.h"
#include "testing/fixtures/log_capture.h"
#include "vantor/device/base/ref_ptr.h"
#include "vantor/device/inference/scheduling/inference_session_flags.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// The names in the pipeline's "Applying pass" lines.
std::vector<std::string> AppliedPasses(const LogCapture& log) {
  std::vector<std::string> passes;
  for (const std::string& message : log.Messages()) {
    if (absl::StartsWith(message, "Applying pass ")) {
      // The prefix "Applying pass " is 14 characters long, so the name starts at index 14 and runs
      // to the next space. With no later space, find gives npos and substr takes the rest of the
      // message.
      passes.push_back(message.substr(14, message.find(' ', 14) - 14));
    }
  }
  return passes;
}

class CommandBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cpu_ = rig_.AddDriver("cpu", {{"cpu0", tolva_testing::kAllQueueCaps}});
    // SetVLogLevel returns the previous level, kept because the setting is process-wide and would
    // otherwise carry over into later tests. AppliedPasses depends on the lines this verbosity
    // lets through.
    saved_vlog_ = absl::SetVLogLevel("command_buffer", 2);
  }
  void TearDown() override { absl::SetVLogLevel("command_buffer", saved_vlog_); }

  // The fixture keeps ownership, so the returned pointer stays valid for the whole test even when
  // tensors_ grows: the vector moves the unique_ptrs, not the tensors. Without data nothing is
  // written to the buffer.
  Tensor* NewTensor(Shape shape, std::vector<float> data = {}) {
    tensors_.push_back(*Tensor::Allocate(DataType::kFloat32, shape));
    if (!data.empty()) {
      EXPECT_TRUE(tensors_.back()->buffer()->WriteData(0, data.data(), 4 * data.size()).ok());
    }
    return tensors_.back().get();
  }
  // Reads the buffer directly and waits for nothing, so a test must first see the fence notified
  // for the work that writes the tensor.
  static std::vector<float> Read(Tensor* tensor) {
    std::vector<float> data(tensor->attributes().shape.element_count());
    EXPECT_TRUE(tensor->buffer()->ReadData(0, data.data(), 4 * data.size()).ok());
    return data;
  }
  // Rows 2 and 0 of a [4, 3] matrix, through a reshape to its own shape
  // and a one-input concat, stored twice over the same range.
  std::unique_ptr<CommandEncoder> GatherRows(Tensor* out) {
    auto encoder = std::make_unique<CommandEncoder>();
    Tensor* matrix = NewTensor({4, 3}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    TensorRef x = *encoder->Load(*matrix);
    // Row 2 of the matrix is 6, 7, 8 and row 0 is 0, 1, 2, so the gathered result is 6, 7, 8, 0,
    // 1, 2.
    int32_t indices[] = {2, 0};
    TensorRef rows = *encoder->Gather(x, indices, 0);
    TensorRef same = *encoder->Reshape(rows, Shape({2, 3}));
    // The zeros go to the same range as the rows stored next. The later store must win at every
    // level, whether or not the optimiser drops this one.
    EXPECT_TRUE(encoder->Store(*encoder->Zeros(same.attr()), *out).ok());
    EXPECT_TRUE(encoder->Store(same, *out).ok());
    return encoder;
  }

  // Declared before tensors_, so it is destroyed after them.
  tolva_testing::DeviceTestRig rig_;
  tolva_testing::HostTestDriver* cpu_ = nullptr;
  std::vector<std::unique_ptr<Tensor>> tensors_;
  int saved_vlog_ = 0;
};

TEST_F(CommandBufferTest, EveryLevelGivesTheSameResultWithItsOwnPasses) {
  const std::vector<std::string> level0 = {"DevicePlacementPass", "ConstantAllocationPass",
                                           "TransientAllocationPass",
                                           "CrossQueueTransferInsertionPass"};
  const std::vector<std::string> level1 = {
      "ConstantPropagationPass",  "DeadCommandEliminationPass",
      "DevicePlacementPass",      "ConstantAllocationPass",
      "TransientAllocationPass",  "CrossQueueTransferInsertionPass"};
  // The order is part of the expectation. IdentitySimplificationPass appears three times and
  // DeadCommandEliminationPass twice because they run again after passes that leave new work for
  // them.
  const std::vector<std::string> all = {
      "ConstantPropagationPass",    "RedundantAccessEliminationPass",
      "IdentitySimplificationPass", "DispatchCoalescingPass",
      "CommandFusionPass",          "IdentitySimplificationPass",
      "DeadCommandEliminationPass", "DevicePlacementPass",
      "ConstantAllocationPass",     "TransientAllocationPass",
      "CrossQueueTransferInsertionPass", "BufferCopyElisionPass",
      "IdentitySimplificationPass", "DeadCommandEliminationPass"};
  // Indexed by level: levels 2 and 3 run the same list.
  const std::vector<std::string>* kExpected[] = {&level0, &level1, &all, &all};
  for (int level = 0; level <= 3; ++level) {
    SCOPED_TRACE(level);
    // Puts both flags back at the end of each iteration, so no level's settings reach the next one
    // or another test.
    absl::FlagSaver saver;
    absl::SetFlag(&FLAGS_command_buffer_opt, level);
    absl::SetFlag(&FLAGS_command_buffer_validation, true);
    // A new capture for each level keeps the previous level's pass names out of the comparison.
    LogCapture log;
    // Filled with nines, which neither store writes, so a store that was never issued would show
    // in the final read.
    Tensor* out = NewTensor({2, 3}, {9, 9, 9, 9, 9, 9});
    CommandBuffer buffer(rig_.resolver());
    ASSERT_TRUE(buffer.Merge(GatherRows(out)).ok());
    auto fence = make_ref<Fence>();
    absl::Status status = buffer.Evaluate(fence.get());
    ASSERT_TRUE(status.ok()) << status;
    EXPECT_EQ(buffer.pending_count(), 0u);
    EXPECT_THAT(AppliedPasses(log), ElementsAreArray(*kExpected[level]));
    EXPECT_EQ(*fence->OnNotify().TryWait(), true);
    EXPECT_THAT(Read(out), ElementsAre(6, 7, 8, 0, 1, 2));
    if (level == 0) {
      EXPECT_THAT(log.Messages(),
                  Contains("Skipping pass ConstantPropagationPass as it requires at least "
                           "--command_buffer_opt=1"));
    }
  }
}

TEST_F(CommandBufferTest, APassThatBreaksTheOrderFailsValidationNamingIt) {
  CommandEncoder encoder;
  Tensor* in = NewTensor({2});
  ASSERT_TRUE(encoder.Store(*encoder.Load(*in), *NewTensor({2})).ok());
  // A minimum level of 0 makes the entry run at the level 0 passed below. The block holds a load
  // and the store that uses its value, so exchanging them puts a use ahead of its definition.
  const PipelineEntry pipeline[] = {
      {0, "ReorderingPass", [](Block* block) {
         return block->MoveCommandBefore(block->commands().front(), block->commands().back());
       }}};
  // The recorded block is valid before the pass, so the check that fails is the one after it, and
  // the message can name the pass.
  absl::Status status = RunPipeline(encoder.block(), 0, true, pipeline);
  EXPECT_EQ(status.code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_THAT(status.message(), HasSubstr("Validation failed after applying pass ReorderingPass"));
  // Without validation the broken block is not caught here.
  EXPECT_TRUE(RunPipeline(encoder.block(), 0, false, pipeline).ok());
}

TEST_F(CommandBufferTest, NothingPendingLeavesTheFenceAlone) {
  CommandBuffer buffer(rig_.resolver());
  auto fence = make_ref<Fence>();
  EXPECT_TRUE(buffer.Evaluate(fence.get()).ok());
  // TryWait gives false for a fence that is not yet notified, as opposed to an error. The empty
  // queue log shows that not even a notification was queued.
  EXPECT_EQ(*fence->OnNotify().TryWait(), false);
  EXPECT_TRUE(cpu_->queue(0)->log().empty());
}

TEST_F(CommandBufferTest, MergedEncodersCombineInMergeOrder) {
  auto a = std::make_unique<CommandEncoder>();
  auto b = std::make_unique<CommandEncoder>();
  Tensor* x = NewTensor({2});
  // Nothing uses this load, yet it must still appear in the combined block: combining only joins
  // blocks and runs no pass.
  TensorRef from_a = *a->Load(*x);
  TensorRef from_b = *b->Load(*x);
  ASSERT_TRUE(b->Store(from_b, *NewTensor({2})).ok());
  CommandBuffer buffer(rig_.resolver());
  ASSERT_TRUE(buffer.Merge(std::move(a)).ok());
  ASSERT_TRUE(buffer.Merge(std::move(b)).ok());
  Block* block = *buffer.CombinePendingBlocks();
  // Values are compared by address, so this also checks that merging moves the commands themselves
  // and keeps the values their encoders defined.
  std::vector<Value*> defined;
  for (Command* command : block->commands()) {
    if (command->outputs().size() > 0) defined.push_back(command->output(0));
  }
  EXPECT_THAT(defined, ElementsAre(from_a.value(), from_b.value()));
  EXPECT_EQ(block->commands().back()->type(), Command::Type::kStore);
  // The combined block belongs to the first pending encoder, which Reset deletes, so block must
  // not be used after this.
  EXPECT_TRUE(buffer.Reset().ok());
  EXPECT_EQ(buffer.pending_count(), 0u);
}

TEST_F(CommandBufferTest, ABlockTheOptimizerEmptiesOnlyNotifiesTheFence) {
  absl::FlagSaver saver;
  absl::SetFlag(&FLAGS_command_buffer_opt, 1);
  LogCapture log;
  auto encoder = std::make_unique<CommandEncoder>();
  // A load whose result is never used is all the block holds, so dead command elimination leaves
  // it empty.
  ASSERT_TRUE(encoder->Load(*NewTensor({2})).ok());
  CommandBuffer buffer(rig_.resolver());
  ASSERT_TRUE(buffer.Merge(std::move(encoder)).ok());
  auto fence = make_ref<Fence>();
  ASSERT_TRUE(buffer.Evaluate(fence.get()).ok());
  // Level 1 has six passes, but the pipeline stops once the block is empty, so the four after dead
  // command elimination never run.
  EXPECT_THAT(AppliedPasses(log),
              ElementsAre("ConstantPropagationPass", "DeadCommandEliminationPass"));
  // The fence is still queued, behind nothing, so a caller waiting on it is released although no
  // command was issued.
  EXPECT_THAT(cpu_->queue(0)->log(), ElementsAre("notify"));
  EXPECT_EQ(*fence->OnNotify().TryWait(), true);
  EXPECT_EQ(buffer.pending_count(), 0u);
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
