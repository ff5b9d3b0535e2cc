/*
 * Stores the idle mark in a thread's identity for a scope and puts the earlier state back at its
 * end; without an identity, `identity_` stays null and the destructor does nothing.
 */
#include "thread/wait_state.h"

namespace thread {

WaitState GetWaitState(const absl::base_internal::ThreadIdentity* identity) {
  return identity->is_idle.load(std::memory_order_relaxed) ? WaitState::kWaitingForWork
                                                           : WaitState::kRunning;
}

WaitStateScope::WaitStateScope(WaitState state) {
  Set(absl::base_internal::CurrentThreadIdentityIfPresent(), state);
}

WaitStateScope::WaitStateScope(absl::base_internal::ThreadIdentity* identity, WaitState state) {
  Set(identity, state);
}

WaitStateScope::WaitStateScope(WaitState state, bool enable) {
  if (enable) Set(absl::base_internal::CurrentThreadIdentityIfPresent(), state);
}

void WaitStateScope::Set(absl::base_internal::ThreadIdentity* identity, WaitState state) {
  if (identity == nullptr) return;
  identity_ = identity;
  // Read before the store below, so that scopes nest: a kRunning scope inside an idle one leaves
  // the thread idle again.
  previous_ = GetWaitState(identity);
  identity->is_idle.store(state == WaitState::kWaitingForWork, std::memory_order_relaxed);
}

WaitStateScope::~WaitStateScope() {
  if (identity_ == nullptr) return;
  identity_->is_idle.store(previous_ == WaitState::kWaitingForWork, std::memory_order_relaxed);
}

}  // namespace thread
