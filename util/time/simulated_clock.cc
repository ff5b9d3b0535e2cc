/*
 * Keeps a hand-moved time and a table of waiting threads ordered by deadline. A waiter adds an
 * entry and blocks on its own mutex until its condition holds or the entry is woken. Moving the
 * time takes the due entries out under the clock's mutex and wakes them after releasing it.
 * Waiters lock their own mutex before the clock's, so the clock must not lock theirs while holding
 * its own. Each wait is also counted, which lets a test wait for its threads to arrive before it
 * moves the time.
 */
#include "util/time/simulated_clock.h"

#include <utility>
#include <vector>

#include "absl/log/log.h"

namespace util {

// What a sleeper and the clock share: the sleeper's mutex and condition,
// and the hand-shake that keeps a wake-up from touching the sleeper's mutex
// after the sleeper has left.
class SimulatedClock::WakeUpInfo {
 public:
  WakeUpInfo(absl::Mutex* mu, const absl::Condition& cond) : mu_(mu), cond_(cond) {}

  // Evaluated with the sleeper's mutex held.
  bool Ready() const { return woken_ || cond_.Eval(); }

  // Run by the clock, without its own mutex held.
  void WakeUp() {
    {
      absl::MutexLock lock(&state_mu_);
      if (cancelled_) return;
      wakeup_started_ = true;
    }
    // Locks the sleeper's own mutex, so whoever moves the time or destroys the clock must not be
    // holding it.
    absl::MutexLock lock(mu_);
    woken_ = true;
  }

  // Run by the sleeper with its mutex held, when it leaves.
  void CancelOrAwaitWakeUp() {
    bool started;
    {
      absl::MutexLock lock(&state_mu_);
      cancelled_ = true;
      started = wakeup_started_;
    }
    // Await gives up the mutex so that WakeUp can lock it and set woken_. Leaving sooner would let
    // the caller destroy a mutex that WakeUp is about to lock, such as the local one in
    // SleepUntil.
    if (started) mu_->Await(absl::Condition(&woken_));
  }

 private:
  absl::Mutex* const mu_;
  const absl::Condition cond_;
  bool woken_ = false;  // guarded by *mu_
  absl::Mutex state_mu_;
  bool cancelled_ ABSL_GUARDED_BY(state_mu_) = false;
  bool wakeup_started_ ABSL_GUARDED_BY(state_mu_) = false;
};

SimulatedClock::SimulatedClock(absl::Time start)
    : now_(start), wakeup_table_(std::make_unique<WakeUpTable>()) {}

SimulatedClock::~SimulatedClock() {
  std::unique_ptr<WakeUpTable> table;
  {
    absl::MutexLock lock(&mu_);
    // Taking the table away leaves the entries alive in a local, so the wake-ups run without mu_.
    table = std::move(wakeup_table_);
  }
  for (auto& [deadline, info] : *table) info->WakeUp();
}

absl::Time SimulatedClock::TimeNow() {
  absl::ReaderMutexLock lock(&mu_);
  return now_;
}

void SimulatedClock::Sleep(absl::Duration d) { SleepUntil(TimeNow() + d); }

void SimulatedClock::SleepUntil(absl::Time wakeup_time) {
  absl::Mutex mu;
  absl::MutexLock lock(&mu);
  static constexpr bool kNever = false;
  // The condition is constantly false, so only the deadline or the clock's destruction ends the
  // wait.
  AwaitWithDeadline(&mu, absl::Condition(&kNever), wakeup_time);
}

bool SimulatedClock::AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                                       absl::Time deadline) {
  const bool ready = cond.Eval();
  std::shared_ptr<WakeUpInfo> info;
  {
    absl::MutexLock lock(&mu_);
    // Counted under the same lock as the insertion below, so a thread that sees the new count also
    // finds the entry in the table. Calls that return at once count too.
    ++num_await_calls_;
    if (ready || deadline <= now_ || wakeup_table_ == nullptr) return cond.Eval();
    info = std::make_shared<WakeUpInfo>(mu, cond);
    wakeup_table_->emplace(deadline, info);
  }
  mu->Await(absl::Condition(info.get(), &WakeUpInfo::Ready));
  info->CancelOrAwaitWakeUp();
  return cond.Eval();
}

int64_t SimulatedClock::WakeDue(absl::Time now) {
  std::vector<std::shared_ptr<WakeUpInfo>> due;
  {
    absl::MutexLock lock(&mu_);
    while (wakeup_table_ != nullptr && !wakeup_table_->empty() &&
           wakeup_table_->begin()->first <= now) {
      due.push_back(std::move(wakeup_table_->begin()->second));
      wakeup_table_->erase(wakeup_table_->begin());
    }
  }
  for (const std::shared_ptr<WakeUpInfo>& info : due) info->WakeUp();
  // Counts entries taken out, including one whose sleeper had already left because its condition
  // held.
  return static_cast<int64_t>(due.size());
}

int64_t SimulatedClock::SetTime(absl::Time t) {
  {
    absl::MutexLock lock(&mu_);
    // The new time is stored before anything is woken, so a woken sleeper that reads the clock
    // sees it.
    now_ = t;
  }
  return WakeDue(t);
}

int64_t SimulatedClock::AdvanceTime(absl::Duration d) {
  absl::Time now;
  {
    absl::MutexLock lock(&mu_);
    now_ += d;
    now = now_;
  }
  return WakeDue(now);
}

void SimulatedClock::WaitUntilThreadsAsleep(int n) {
  absl::MutexLock lock(&mu_);
  // With 3 calls accounted for and n = 1, the wait ends at 4 calls; if 5 have already happened, it
  // logs the error.
  const int64_t expected = accounted_await_calls_ + n;
  struct Arrived {
    const int64_t* calls;
    int64_t expected;
    bool Eval() const { return *calls >= expected; }
  } arrived{&num_await_calls_, expected};
  mu_.Await(absl::Condition(&arrived, &Arrived::Eval));
  if (num_await_calls_ > expected) {
    LOG(ERROR) << "Equality condition can never be satisfied:"
               << " exp_await_calls=" << expected << " num_await_calls_=" << num_await_calls_;
  }
  // Takes the actual count even after an overshoot, so the next wait starts from a true base.
  accounted_await_calls_ = num_await_calls_;
}

void SimulatedClock::CatchUpThreadsAsleep() {
  absl::MutexLock lock(&mu_);
  accounted_await_calls_ = num_await_calls_;
}

std::optional<absl::Time> SimulatedClock::GetEarliestWakeupTime() const {
  absl::ReaderMutexLock lock(&mu_);
  if (wakeup_table_ == nullptr || wakeup_table_->empty()) return std::nullopt;
  return wakeup_table_->begin()->first;
}

}  // namespace util
