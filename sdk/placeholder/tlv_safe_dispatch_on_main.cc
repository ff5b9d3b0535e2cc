/*
 * Delivers callbacks on the main thread; an inline callback finishes before the call returns, so
 * callers must not hold a lock it needs.
 */
#include "sdk/placeholder/tlv_safe_dispatch_on_main.h"

#include <utility>

#include "platform/dispatch/queue.h"

void TLVSafeDispatchOnMain(std::function<void()> callback) {
  if (!callback) return;
  if (platform::dispatch::IsMainThread()) {
    callback();
    return;
  }
  platform::dispatch::MainQueue()->Async(std::move(callback));
}
