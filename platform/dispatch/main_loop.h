// The main loop: the main thread runs the work of the main queue here.
//
// An application runs RunMainLoop() until something calls StopMainLoop().
// Tests, which run on the main thread, pump the main queue instead:
//
//   bool done = false;
//   StartSomethingThatCompletesOnMain([&] { done = true; });
//   ASSERT_TRUE(platform::dispatch::RunMainLoopUntil([&] { return done; },
//                                                    absl::Seconds(10)));
//
// All functions here except StopMainLoop() must be called on the main thread.
#ifndef TOLVA_PLATFORM_DISPATCH_MAIN_LOOP_H_
#define TOLVA_PLATFORM_DISPATCH_MAIN_LOOP_H_

#include "absl/functional/function_ref.h"
#include "absl/time/time.h"

namespace platform::dispatch {

// Runs main-queue work until StopMainLoop() is called. A stop requested
// before the loop starts is not lost: the loop then returns at once. Work
// still queued when the loop returns stays queued.
void RunMainLoop();

// Makes RunMainLoop() return once the work item it is running (if any) has
// finished. May be called from any thread.
void StopMainLoop();

// Runs main-queue work until `condition` holds or `timeout` has passed.
// `condition` is checked on the main thread after every work item and every
// few milliseconds while no work is queued. Returns the last value of
// `condition`.
bool RunMainLoopUntil(absl::FunctionRef<bool()> condition, absl::Duration timeout);

// Runs the main-queue work that is ready now, and the work that it queues in
// turn, until the queue is empty. Returns the number of items run.
int DrainMainQueue();

}  // namespace platform::dispatch

#endif  // TOLVA_PLATFORM_DISPATCH_MAIN_LOOP_H_
