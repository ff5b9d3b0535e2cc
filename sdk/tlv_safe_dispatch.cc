/*
 * Runs a callback at once on the main thread, otherwise queues it there; empty ones are dropped.
 */
#include "sdk/tlv_safe_dispatch.h"

#include <utility>

#include "platform/dispatch/queue.h"

void TLVSafeDispatchOnMain(absl::AnyInvocable<void()> callback) {
  if (!callback) return;
  if (platform::dispatch::IsMainThread()) {
    callback();
    return;
  }
  platform::dispatch::MainQueue()->Async(std::move(callback));
}
