// The hop to the main thread for every SDK completion.
// (Placeholder until the SDK lands.)
#ifndef TOLVA_SDK_PLACEHOLDER_TLV_SAFE_DISPATCH_ON_MAIN_H_
#define TOLVA_SDK_PLACEHOLDER_TLV_SAFE_DISPATCH_ON_MAIN_H_

#include <functional>

// Runs `callback` at once when called on the main thread, otherwise queues it
// on the main queue; nothing when it is empty.
void TLVSafeDispatchOnMain(std::function<void()> callback);

#endif  // TOLVA_SDK_PLACEHOLDER_TLV_SAFE_DISPATCH_ON_MAIN_H_
