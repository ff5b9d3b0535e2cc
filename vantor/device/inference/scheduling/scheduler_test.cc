/*
 * Runs a Scheduler against one host test driver with a single queue, and checks both the tensors
 * it writes and the commands the queue logs. The fixture supplies tensors of ones and small
 * encoders; the tests submit, flush or prepare them and compare the tensors with what was there
 * before. WaitIdle with a deadline already past serves as a probe: OK means no flushed command
 * buffer still awaits a waiter, DeadlineExceeded means one does. Outside the death test, handles
 * of successfully flushed work are waited on, since a notified fence freed without a wait stops
 * the process. The last test counts drivers built through the device registry.
 */
#include "vantor/device/inference/scheduling/scheduler.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/status/status.h"
#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/inference/host_test_driver.h"
#include "vantor/device/base/ref_ptr.h"
#include "vantor/device/inference/driver/device_driver_registry.h"
#include "vantor/device/inference/sync/event.h"
#include "vantor/device/inference/types/scalar_value.h"
#include "vantor/device/inference/buffers/tensor.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using tolva_testing::HostTestDriver;

class SchedulerTest : public ::testing::Test {
 protected:
  SchedulerTest() : manager_(std::make_shared<DeviceManager>()) {
    auto driver = std::make_unique<HostTestDriver>(
        "cpu", std::vector<tolva_testing::HostTestQueueSpec>{{"cpu0", tolva_testing::kAllQueueCaps}});
    // The raw pointer is taken before the move below empties `driver`; the tests reach the
    // allocator and the queue log through it, so it must not be used once the manager is gone.
    cpu_ = driver.get();
    EXPECT_TRUE(manager_->RegisterDevice(std::move(driver)).ok());
    scheduler_ = std::make_unique<Scheduler>(manager_);
  }

  // A [n] float tensor holding ones, in memory the device can see.
  Tensor* Ones(int n) {
    // Four bytes per float, so Ones(4) takes 16 bytes and Ones(8) takes 32; these are the sizes
    // that the "fill 16" and "fill 32" log entries refer to.
    auto buffer = cpu_->allocator()->Allocate(MemoryType::kDeviceVisible | MemoryType::kHostLocal,
                                              BufferUsage::kAll, n * sizeof(float));
    EXPECT_TRUE(buffer.ok()) << buffer.status();
    // The fixture owns the tensor. Growing the vector moves the unique_ptrs and not the tensors,
    // so pointers returned by earlier calls stay valid for the whole test.
    tensors_.push_back(*Tensor::Wrap(TensorAttr(DataType::kFloat32, Shape({n})), *buffer));
    EXPECT_TRUE(tensors_.back()->WriteQuantized(std::vector<float>(n, 1.0f)).ok());
    return tensors_.back().get();
  }
  static std::vector<float> Read(const Tensor& tensor) {
    std::vector<float> values;
    EXPECT_TRUE(tensor.ReadDequantized(&values, 0).ok());
    return values;
  }
  // An encoder that zeroes `tensor`: one fill on the queue.
  static std::unique_ptr<CommandEncoder> Zero(const Tensor& tensor) {
    auto encoder = std::make_unique<CommandEncoder>();
    EXPECT_TRUE(encoder->StoreZeros(tensor).ok());
    return encoder;
  }
  // The copy of `source` into `target`, prepared once.
  std::unique_ptr<PreparedCommands> PrepareCopy(const Tensor& source, const Tensor& target) {
    auto encoder = std::make_unique<CommandEncoder>();
    EXPECT_TRUE(encoder->Copy(source, {}, target, {}).ok());
    absl::StatusOr<std::unique_ptr<PreparedCommands>> prepared =
        scheduler_->Prepare(std::move(encoder));
    EXPECT_TRUE(prepared.ok()) << prepared.status();
    // A failed Prepare gives null besides the recorded expectation failure, so callers assert on
    // the pointer before they dereference it.
    return prepared.ok() ? *std::move(prepared) : nullptr;
  }
  static absl::Status Wait(WaitHandle* handle) {
    WaitHandle* handles[] = {handle};
    // With no deadline, a signal that never comes shows up as a hanging test and not as a failed
    // status.
    return WaitHandle::WaitAll(handles, absl::InfiniteFuture());
  }
  std::vector<std::string> log() { return cpu_->queue(0)->log(); }

  // Members are destroyed in reverse order: the scheduler first, which waits for flushed work,
  // then the tensors that work may touch, then the fixture's share of the manager. Reordering them
  // could free memory that work in flight still uses.
  std::shared_ptr<DeviceManager> manager_;
  HostTestDriver* cpu_ = nullptr;
  std::vector<std::unique_ptr<Tensor>> tensors_;
  std::unique_ptr<Scheduler> scheduler_;
};

TEST_F(SchedulerTest, AnEmptyEncoderNeedsNoCommandBufferOrFence) {
  EXPECT_TRUE(scheduler_->Execute(std::make_unique<CommandEncoder>()).ok());
  absl::StatusOr<WaitHandle> deferred =
      scheduler_->Submit(ScheduleMode::kDeferred, std::make_unique<CommandEncoder>());
  ASSERT_TRUE(deferred.ok());
  // With nothing recorded there is no work to wait for, so the handle is a plain signal even for
  // kDeferred and can be dropped without a wait.
  EXPECT_EQ(deferred->DebugString(), "signal");
  EXPECT_TRUE(scheduler_->Flush().ok());
  EXPECT_TRUE(log().empty());
  // The deadline has passed before the call, so this cannot block: it is OK because no fence was
  // made.
  EXPECT_TRUE(scheduler_->WaitIdle(absl::InfinitePast()).ok());
}

// A prepared plan is the same commands each time, reading what its buffers
// hold at that execution.
TEST_F(SchedulerTest, APreparedPlanRunsAgainOnWhatItsBuffersHoldThen) {
  Tensor* source = Ones(4);
  Tensor* target = Ones(4);
  std::unique_ptr<PreparedCommands> prepared = PrepareCopy(*source, *target);
  ASSERT_NE(prepared, nullptr);
  // The source is rewritten after Prepare and again between the executions. A plan that had
  // captured the contents at Prepare time would leave ones in the target both times.
  for (const std::vector<float>& values :
       {std::vector<float>{1, 2, 3, 4}, std::vector<float>{5, 6, 7, 8}}) {
    ASSERT_TRUE(source->WriteQuantized(values).ok());
    ASSERT_TRUE(scheduler_->Execute(*prepared).ok());
    EXPECT_THAT(Read(*target), ElementsAreArray(values));
  }
  // Execute waits for its own fence, so two executions leave nothing in flight.
  EXPECT_TRUE(scheduler_->WaitIdle(absl::InfinitePast()).ok());
}

TEST_F(SchedulerTest, PendingWorkRunsBeforeAPreparedPlan) {
  Tensor* source = Ones(4);
  Tensor* target = Ones(4);
  std::unique_ptr<PreparedCommands> prepared = PrepareCopy(*source, *target);
  ASSERT_NE(prepared, nullptr);
  // The fill of the source is still pending when the plan is executed. Were the plan to overtake
  // it, the target would receive the source's ones instead of zeros.
  absl::StatusOr<WaitHandle> zeroed = scheduler_->Submit(ScheduleMode::kDeferred, Zero(*source));
  ASSERT_TRUE(zeroed.ok()) << zeroed.status();
  ASSERT_TRUE(scheduler_->Execute(*prepared).ok());
  EXPECT_THAT(Read(*target), ElementsAre(0, 0, 0, 0));
  // The fill is done by now, but its fence still needs a waiter: without this the probe below
  // would report it in flight, and freeing the handle would stop the process.
  EXPECT_TRUE(Wait(&*zeroed).ok());
  EXPECT_TRUE(scheduler_->WaitIdle(absl::InfinitePast()).ok());
}

// A caller's own event is the caller's to wait on and is signalled once, so
// a plan that signals one runs once: each later execution fails before it
// runs any of its commands, and names the event.
TEST_F(SchedulerTest, APreparedPlanThatSignalsACallersEventRunsOnce) {
  Tensor* source = Ones(4);
  Tensor* target = Ones(4);
  ref_ptr<Event> copied = make_ref<Event>("copied");
  auto encoder = std::make_unique<CommandEncoder>();
  ASSERT_TRUE(encoder->Copy(*source, {}, *target, {}).ok());
  // Recorded after the copy, so the event tells its waiter that the target has been written.
  ASSERT_TRUE(encoder->SignalEvents({copied}, cpu_->queue(0)).ok());
  absl::StatusOr<std::unique_ptr<PreparedCommands>> prepared =
      scheduler_->Prepare(std::move(encoder));
  ASSERT_TRUE(prepared.ok()) << prepared.status();

  ASSERT_TRUE(source->WriteQuantized({1, 2, 3, 4}).ok());
  ASSERT_TRUE(scheduler_->Execute(**prepared).ok());
  // The event can be waited on apart from the scheduler's own fence; Execute having returned does
  // not use it up.
  WaitHandle signalled = copied->OnSignal();
  EXPECT_TRUE(Wait(&signalled).ok());
  // Taken after the one successful run, so that a refused execution can be shown to have added no
  // queue entry at all.
  const std::vector<std::string> first_log = log();
  // Two attempts show that the refusal lasts and that the first refusal does not reset the event.
  for (int execution = 2; execution <= 3; ++execution) {
    SCOPED_TRACE(execution);
    // New source values make a stray copy visible: had it run, the target would hold 5, 6, 7, 8
    // and not the 1, 2, 3, 4 of the first execution.
    ASSERT_TRUE(source->WriteQuantized({5, 6, 7, 8}).ok());
    const absl::Status again = scheduler_->Execute(**prepared);
    EXPECT_EQ(again.code(), absl::StatusCode::kFailedPrecondition);
    EXPECT_THAT(again.message(), HasSubstr("event 'copied'"));
    EXPECT_THAT(again.message(), HasSubstr("already signalled"));
    EXPECT_THAT(Read(*target), ElementsAre(1, 2, 3, 4));
    EXPECT_EQ(log(), first_log);
    // The refusal comes before anything is flushed for the plan, so no unresolved fence is left
    // behind.
    EXPECT_TRUE(scheduler_->WaitIdle(absl::InfinitePast()).ok());
  }
  // The scheduler goes on working.
  EXPECT_TRUE(scheduler_->Execute(Zero(*target)).ok());
  EXPECT_THAT(Read(*target), ElementsAre(0, 0, 0, 0));
}

TEST_F(SchedulerTest, PreparingWithoutAnEncoderFails) {
  absl::StatusOr<std::unique_ptr<PreparedCommands>> prepared = scheduler_->Prepare(nullptr);
  EXPECT_EQ(prepared.status().code(), absl::StatusCode::kInvalidArgument);
}

TEST_F(SchedulerTest, ExecuteReturnsOnceTheWorkIsDoneAndResolved) {
  Tensor* t = Ones(4);
  ASSERT_TRUE(scheduler_->Execute(Zero(*t)).ok());
  EXPECT_THAT(Read(*t), ElementsAre(0, 0, 0, 0));
  // One fill of 4 floats at 4 bytes, then the single fence notification of the command buffer.
  EXPECT_THAT(log(), ElementsAre("fill 16", "notify"));
  EXPECT_TRUE(scheduler_->WaitIdle(absl::InfinitePast()).ok());
}

TEST_F(SchedulerTest, ImmediateWorkIsInFlightUntilAWaiterResolvesIt) {
  Tensor* t = Ones(4);
  absl::StatusOr<WaitHandle> handle = scheduler_->Submit(ScheduleMode::kImmediate, Zero(*t));
  ASSERT_TRUE(handle.ok()) << handle.status();
  // Flushed before Submit returned.
  EXPECT_THAT(Read(*t), ElementsAre(0, 0, 0, 0));
  // The zeros above show that the work is finished, yet it counts as in flight: what WaitIdle
  // looks at is whether a waiter has resolved the fence, not whether the device is done.
  absl::Status idle = scheduler_->WaitIdle(absl::InfinitePast());
  EXPECT_EQ(idle.code(), absl::StatusCode::kDeadlineExceeded);
  EXPECT_EQ(idle.message(), "Deadline expired waiting for idle");
  // A deadline in the future expires as well, because time alone does not resolve a fence; it
  // takes the wait on the handle below.
  EXPECT_EQ(scheduler_->WaitIdle(absl::Now() + absl::Milliseconds(5)).code(),
            absl::StatusCode::kDeadlineExceeded);

  ASSERT_TRUE(Wait(&*handle).ok());
  EXPECT_TRUE(scheduler_->WaitIdle(absl::InfinitePast()).ok());
}

TEST_F(SchedulerTest, DeferredWorkWaitsForOneFlushOfOneCommandBuffer) {
  // The sizes differ so that the log can tell the two fills apart and show their order.
  Tensor* a = Ones(4);
  Tensor* b = Ones(8);
  absl::StatusOr<WaitHandle> first = scheduler_->Submit(ScheduleMode::kDeferred, Zero(*a));
  absl::StatusOr<WaitHandle> second =
      scheduler_->Submit(static_cast<ScheduleMode>(7), Zero(*b));  // any non-zero mode defers
  ASSERT_TRUE(first.ok() && second.ok());
  // Both encoders were merged into one pending command buffer, so the two handles refer to the
  // same underlying object.
  EXPECT_EQ(first->object().get(), second->object().get());
  EXPECT_TRUE(log().empty());
  // Pending work is not in flight.
  EXPECT_TRUE(scheduler_->WaitIdle(absl::InfinitePast()).ok());

  ASSERT_TRUE(scheduler_->Flush().ok());
  // Both encoders, in submission order, and one fence.
  EXPECT_THAT(log(), ElementsAre("fill 16", "fill 32", "notify"));
  // The flush has turned the pending work into a command buffer in flight, so the probe that
  // passed before the flush now fails.
  EXPECT_EQ(scheduler_->WaitIdle(absl::InfinitePast()).code(),
            absl::StatusCode::kDeadlineExceeded);
  // This wait resolves the shared fence; the second handle must still be good for a wait of its
  // own afterwards.
  EXPECT_TRUE(Wait(&*first).ok());
  EXPECT_TRUE(Wait(&*second).ok());
  EXPECT_TRUE(scheduler_->WaitIdle(absl::InfinitePast()).ok());
  // A second flush has nothing to do.
  EXPECT_TRUE(scheduler_->Flush().ok());
  // Still the two fills and one notification of the first flush.
  EXPECT_EQ(log().size(), 3u);
}

TEST_F(SchedulerTest, WaitingOnDeferredWorkFromAnotherThreadFlushesIt) {
  Tensor* t = Ones(4);
  absl::StatusOr<WaitHandle> handle = scheduler_->Submit(ScheduleMode::kDeferred, Zero(*t));
  ASSERT_TRUE(handle.ok());
  // A starting value that is not OK, so the test cannot pass if the thread never stores its
  // result.
  absl::Status waited = absl::UnknownError("not run");
  // Nobody calls Flush here: the wait itself has to push the pending work out, from a thread that
  // did not submit it. The join orders the write of `waited` before the read.
  std::thread waiter([&] { waited = Wait(&*handle); });
  waiter.join();
  EXPECT_TRUE(waited.ok()) << waited;
  EXPECT_THAT(Read(*t), ElementsAre(0, 0, 0, 0));
  EXPECT_TRUE(scheduler_->WaitIdle(absl::InfinitePast()).ok());
}

TEST_F(SchedulerTest, AFailedEvaluationIsReturnedAndLeavesNothingInFlight) {
  // Waits on an event that failed; each its own, as a wait resolves it.
  auto failing = [&] {
    ref_ptr<Event> lost = make_ref<Event>("lost");
    // The event has failed before anything waits on it, so the evaluation ends with this DataLoss
    // status and not with the one-second timeout given below.
    EXPECT_TRUE(lost->Fail(absl::DataLossError("device lost")).ok());
    auto encoder = std::make_unique<CommandEncoder>();
    EXPECT_TRUE(encoder->WaitEvents({lost}, absl::Seconds(1), cpu_->queue(0)).ok());
    return encoder;
  };

  absl::Status executed = scheduler_->Execute(failing());
  EXPECT_EQ(executed.code(), absl::StatusCode::kDataLoss);
  EXPECT_THAT(executed.message(), HasSubstr("device lost"));
  EXPECT_TRUE(scheduler_->WaitIdle(absl::InfinitePast()).ok());

  // Explicitly flushed, the failure goes to the flusher.
  ASSERT_TRUE(scheduler_->Submit(ScheduleMode::kDeferred, failing()).ok());
  // The handle of the deferred submission was a temporary and is already gone. Unlike in the death
  // test, the evaluation fails, and the flush returns that error instead of stopping the process.
  EXPECT_EQ(scheduler_->Flush().code(), absl::StatusCode::kDataLoss);
  EXPECT_TRUE(scheduler_->WaitIdle(absl::InfinitePast()).ok());

  // The scheduler goes on working afterwards.
  Tensor* t = Ones(2);
  EXPECT_TRUE(scheduler_->Execute(Zero(*t)).ok());
  EXPECT_THAT(Read(*t), ElementsAre(0, 0));
}

TEST_F(SchedulerTest, AHandleOfWorkDroppedWithTheSchedulerFailsItsWait) {
  Tensor* t = Ones(4);
  absl::StatusOr<WaitHandle> handle = scheduler_->Submit(ScheduleMode::kDeferred, Zero(*t));
  ASSERT_TRUE(handle.ok());
  // Destroying the scheduler drops the pending fill without running it, while the handle lives on
  // and must end its wait with an error rather than block.
  scheduler_.reset();
  absl::Status waited = Wait(&*handle);
  EXPECT_EQ(waited.code(), absl::StatusCode::kCancelled);
  // Still the initial ones, so the fill was dropped and not flushed on the way out.
  EXPECT_THAT(Read(*t), ElementsAre(1, 1, 1, 1));
}

// Threads submitting to one scheduler at once, immediately or deferred,
// each keeping its handles until it has waited on them: whoever flushes the
// command buffers their encoders were merged into, every write lands. Round
// r writes r into element r - 1 (command buffers that two threads flush at
// once run in no particular order, so rounds do not overwrite each other).
TEST_F(SchedulerTest, ThreadsSubmittingAtOnceEachGetAllTheirWorkDone) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 40;
  std::vector<Tensor*> targets;
  // All tensors are made before a thread starts, because Ones changes the fixture's vector without
  // a lock.
  for (int t = 0; t < kThreads; ++t) targets.push_back(Ones(kRounds));
  // One slot per thread, written by that thread alone and read after the join, so the statuses
  // need no lock.
  std::vector<absl::Status> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<WaitHandle> held;
      // Waits on all handles held so far, then lets them go, whatever the outcome. The pointers
      // are collected just before the wait, since a push to `held` may move the handles.
      auto wait_held = [&]() -> absl::Status {
        std::vector<WaitHandle*> handles;
        for (WaitHandle& handle : held) handles.push_back(&handle);
        absl::Status status = WaitHandle::WaitAll(handles, absl::InfiniteFuture());
        held.clear();
        return status;
      };
      for (int round = 1; round <= kRounds && results[t].ok(); ++round) {
        auto encoder = std::make_unique<CommandEncoder>();
        // Round 1 writes 1 at byte 0 and round 40 writes 40 at byte 156, so the 40 rounds fill the
        // tensor exactly.
        results[t] = encoder->StoreConstant(
            ScalarValue(DataType::kFloat32, {}, static_cast<float>(round)), targets[t]->buffer(),
            (round - 1) * sizeof(float), sizeof(float));
        if (!results[t].ok()) break;
        // Rounds 3, 6, up to 39 flush at once, 13 of the 40; the other 27 stay pending until some
        // thread flushes or waits.
        const ScheduleMode mode =
            round % 3 == 0 ? ScheduleMode::kImmediate : ScheduleMode::kDeferred;
        absl::StatusOr<WaitHandle> handle = scheduler_->Submit(mode, std::move(encoder));
        if (!handle.ok()) {
          results[t] = handle.status();
          break;
        }
        held.push_back(*std::move(handle));
        // Waits after rounds 8, 16, 24, 32 and 40, so a thread holds at most eight handles. A
        // failure here ends the loop through its condition.
        if (round % 8 == 0) results[t] = wait_held();
      }
      // Also reached after an early break, when handles may still be held and must be waited on
      // before they are freed. The earlier error, if there is one, is the one kept.
      absl::Status last = wait_held();
      if (results[t].ok()) results[t] = last;
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<float> expected;
  for (int k = 0; k < kRounds; ++k) expected.push_back(k + 1);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(results[t].ok()) << t << ": " << results[t];
    EXPECT_THAT(Read(*targets[t]), ElementsAreArray(expected)) << t;
  }
  EXPECT_TRUE(scheduler_->WaitIdle(absl::InfinitePast()).ok());
}

using SchedulerDeathTest = SchedulerTest;

TEST_F(SchedulerDeathTest, DroppingTheHandleOfDeferredWorkStopsTheProcessAtTheNextFlush) {
  Tensor* t = Ones(4);
  // The statement runs in a child process, so the parent's scheduler never receives the
  // submission. The inner braces end the handle's life before Flush, leaving the pending work with
  // no handle to wait on its fence.
  EXPECT_DEATH(
      {
        {
          // The handle goes at once; the work stays pending.
          absl::StatusOr<WaitHandle> dropped =
              scheduler_->Submit(ScheduleMode::kDeferred, Zero(*t));
        }
        scheduler_->Flush().IgnoreError();
      },
      "Fence freed without waiting");
}

// Counts the drivers the registry's "schedtest" factory made.
std::atomic<int> test_drivers_made{0};

void RegisterTestFactory() {
  // The static makes the registration happen once per process, however often this function is
  // called; later calls check the stored result.
  static const bool registered = [] {
    return DeviceDriverRegistry::Get()
        ->Register("schedtest",
                   []() -> absl::StatusOr<std::unique_ptr<DeviceDriver>> {
                     ++test_drivers_made;
                     return std::make_unique<HostTestDriver>("schedtest");
                   })
        .ok();
  }();
  ASSERT_TRUE(registered);
}

TEST(SchedulerCreateTest, OneDriverPerDeviceTypeDuplicatesKept) {
  RegisterTestFactory();
  struct Case {
    std::vector<std::string> device_types;
    int drivers;
    absl::StatusCode code;
  };
  // Types are handled in order: in the last case the driver for "schedtest" has already been made
  // when "no_such_device" is refused, hence one driver together with NotFound.
  const Case cases[] = {
      {{}, 0, absl::StatusCode::kOk},
      {{"schedtest"}, 1, absl::StatusCode::kOk},
      {{"schedtest", "schedtest"}, 2, absl::StatusCode::kOk},
      {{"schedtest", "no_such_device"}, 1, absl::StatusCode::kNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device_types.size());
    // The counter is shared by the whole process, so it starts again from zero for each case.
    test_drivers_made = 0;
    auto scheduler = Scheduler::CreateForDeviceTypes(c.device_types);
    EXPECT_EQ(scheduler.status().code(), c.code);
    EXPECT_EQ(test_drivers_made, c.drivers);
    if (!scheduler.ok()) {
      EXPECT_THAT(scheduler.status().message(),
                  HasSubstr("Driver factory not registered: no_such_device"));
      continue;
    }
    // Without a driver nothing resolves; with one, the default placement does.
    EXPECT_EQ((*scheduler)->device_manager()->ResolvePlacement(DevicePlacement()).ok(),
              c.drivers > 0);
  }

  test_drivers_made = 0;
  // The same target twice must give two drivers, as the repeated device type does above.
  Target target("schedtest", "", InferenceType::kFloat);
  const Target targets[] = {target, target};
  ASSERT_TRUE(Scheduler::CreateForTargets(targets).ok());
  EXPECT_EQ(test_drivers_made, 2);
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
