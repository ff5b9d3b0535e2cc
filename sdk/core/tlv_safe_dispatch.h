// The one way the SDK hands results back: completions run on the main
// thread.
//
//   TLVSafeDispatchOnMain([completion = std::move(completion), error] () mutable {
//     completion(error);
//   });
#ifndef TOLVA_SDK_CORE_TLV_SAFE_DISPATCH_H_
#define TOLVA_SDK_CORE_TLV_SAFE_DISPATCH_H_

#include "absl/functional/any_invocable.h"
#include "platform/foundation/error.h"

// Runs `callback` at once, before returning, when called on the main thread;
// otherwise queues it on the main queue. An empty callback does nothing.
void TLVSafeDispatchOnMain(absl::AnyInvocable<void()> callback);

// Calls `completion` with `error` (which may be null) on the main thread, as
// TLVSafeDispatchOnMain does.
void TLVSafeCompleteOnMain(absl::AnyInvocable<void(platform::foundation::ErrorPtr)> completion,
                           platform::foundation::ErrorPtr error);

#endif  // TOLVA_SDK_CORE_TLV_SAFE_DISPATCH_H_
