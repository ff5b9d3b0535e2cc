/*
 * Brings callbacks to the main thread, either in place or through the main queue.
 */
#include "sdk/core/tlv_safe_dispatch.h"

#include <utility>

#include "platform/dispatch/queue.h"

void TLVSafeDispatchOnMain(absl::AnyInvocable<void()> callback) {
  if (!callback) return;
  // Running in place puts this callback ahead of work still waiting in the main queue.
  if (platform::dispatch::IsMainThread()) {
    callback();
    return;
  }
  platform::dispatch::MainQueue()->Async(std::move(callback));
}

void TLVSafeCompleteOnMain(absl::AnyInvocable<void(platform::foundation::ErrorPtr)> completion,
                           platform::foundation::ErrorPtr error) {
  TLVSafeDispatchOnMain([completion = std::move(completion), error = std::move(error)]() mutable {
    // The lambda is mutable so that the captured error can be moved out.
    completion(std::move(error));
  });
}
