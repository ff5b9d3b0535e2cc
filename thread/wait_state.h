// Marks the calling thread as waiting for work (idle) for a scope, so that
// diagnostics can tell idle threads from busy ones.
//
//   {
//     thread::WaitStateScope idle(thread::WaitState::kWaitingForWork);
//     queue_.Pop();
//   }
//
// The mark lives in the synchronisation library's per-thread identity: a
// thread that has none is left alone.
#ifndef TOLVA_THREAD_WAIT_STATE_H_
#define TOLVA_THREAD_WAIT_STATE_H_

#include "absl/base/internal/thread_identity.h"

namespace thread {

enum class WaitState : int {
  kRunning = 0,
  kWaitingForWork = 1,  // idle
};

// The identity's current state.
WaitState GetWaitState(const absl::base_internal::ThreadIdentity* identity);

class WaitStateScope {
 public:
  explicit WaitStateScope(WaitState state);
  // For a given identity; null: nothing.
  WaitStateScope(absl::base_internal::ThreadIdentity* identity, WaitState state);
  // Only when `enable`.
  WaitStateScope(WaitState state, bool enable);
  ~WaitStateScope();
  WaitStateScope(const WaitStateScope&) = delete;
  WaitStateScope& operator=(const WaitStateScope&) = delete;

 private:
  void Set(absl::base_internal::ThreadIdentity* identity, WaitState state);

  absl::base_internal::ThreadIdentity* identity_ = nullptr;  // null: changed nothing
  WaitState previous_ = WaitState::kRunning;
};

}  // namespace thread

#endif  // TOLVA_THREAD_WAIT_STATE_H_
