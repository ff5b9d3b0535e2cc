/*
 * Finds watchdogs whose Alive() has not been called within their timeout, and then runs their
 * callback or, without one, logs the thread's stack and ends the process. Alive() only copies a
 * cached time, `approximate_now`, into the watchdog. CheckAlive() compares these stamps with the
 * cached time under `dogs_lock_`, refreshes the cache, and runs the collected callbacks after
 * releasing the lock. Watchdogs enter the registry in Init() and leave it in the destructor, which
 * waits while another thread has a callback pending for them.
 */
#include "thread/watchdog.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "absl/base/const_init.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/internal/sysinfo.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/synchronization/mutex.h"
#include "thread/live_thread.h"
#include "thread/thread_stacks.h"
#include "util/time/clock.h"

namespace {

// Added to each timeout. The liveness watcher calls CheckAlive() on every third one-second pass,
// so a stamp is normally about 3 seconds old at most, within these 4.
constexpr int64_t kGraceNanos = int64_t{4} * 1000 * 1000 * 1000;

// The cached time that Alive() stamps, refreshed by every check.
std::atomic<int64_t> approximate_now{0};
// Null selects the real clock.
std::atomic<util::Clock*> test_clock{nullptr};

int64_t RealNowNanos() {
  util::Clock* clock = test_clock.load(std::memory_order_acquire);
  if (clock == nullptr) clock = util::Clock::RealClock();
  return absl::ToUnixNanos(clock->TimeNow());
}

int CurrentTid() { return static_cast<int>(absl::base_internal::GetTID()); }

}  // namespace

// The registry of watchdogs and the state of the checks.
struct WatchDogRegistry {
  // One callback run collected by a check.
  struct DogCall {
    WatchDog* dog;
    // The position at collection time, only a hint for Find(), since removals move watchdogs.
    int index;
    // Tells the collected watchdog from a later one created at the same address.
    int generation;
    // A reference of its own, so the callback outlives a SetCallback() or a destruction that
    // happens while it runs.
    std::shared_ptr<Callback1<WatchDog*>> callback;
  };

  static void CheckTimeout(std::vector<DogCall>* calls) ABSL_EXCLUSIVE_LOCKS_REQUIRED(dogs_lock_);
  static void RunCallbacks(const std::vector<DogCall>& calls) ABSL_LOCKS_EXCLUDED(dogs_lock_);
  // The watchdog `dog` if it is still registered; looked up by address, so
  // a destroyed one is never touched.
  static WatchDog* Find(WatchDog* dog, int index) ABSL_EXCLUSIVE_LOCKS_REQUIRED(dogs_lock_);

  static absl::Mutex dogs_lock_;
  // Null until the first watchdog registers; after that it is never freed and may be empty.
  static std::vector<WatchDog*>* dogs_ ABSL_GUARDED_BY(dogs_lock_);
  static int generation_count_ ABSL_GUARDED_BY(dogs_lock_);
  static bool check_in_progress_ ABSL_GUARDED_BY(dogs_lock_);
  // A count, so pauses nest: after two PauseChecks(), checks resume with the second
  // ResumeChecks().
  static int active_pauses_ ABSL_GUARDED_BY(dogs_lock_);
};

ABSL_CONST_INIT absl::Mutex WatchDogRegistry::dogs_lock_(absl::kConstInit);
std::vector<WatchDog*>* WatchDogRegistry::dogs_ = nullptr;
int WatchDogRegistry::generation_count_ = 0;
bool WatchDogRegistry::check_in_progress_ = false;
int WatchDogRegistry::active_pauses_ = 0;

WatchDog::WatchDog() : name_("?") { Init(absl::Seconds(300)); }

WatchDog::WatchDog(const char* name, absl::Duration timeout) : name_(name) { Init(timeout); }

WatchDog::WatchDog(absl::string_view name, absl::Duration timeout) : name_(name) { Init(timeout); }

WatchDog::WatchDog(std::string name, absl::Duration timeout) : name_(std::move(name)) {
  Init(timeout);
}

WatchDog::WatchDog(std::string name, int timeout_seconds) : name_(std::move(name)) {
  Init(absl::Seconds(timeout_seconds));
}

void WatchDog::Init(absl::Duration timeout) {
  CHECK_GE(timeout, absl::Seconds(1));
  timeout_ns_ = absl::ToInt64Nanoseconds(timeout);
  const int64_t now = RealNowNanos();
  approximate_now.store(now, std::memory_order_relaxed);
  // Stamped at creation, so a new watchdog has its full timeout before the first Alive() is due.
  last_alive_ns_.store(now, std::memory_order_relaxed);
  // The creating thread stands in as the watched one until the first Alive() records its caller.
  thread_id_.store(CurrentTid(), std::memory_order_relaxed);
  pthread_id_.store(pthread_self(), std::memory_order_relaxed);
  absl::MutexLock lock(&WatchDogRegistry::dogs_lock_);
  std::vector<WatchDog*>*& dogs = WatchDogRegistry::dogs_;
  if (dogs == nullptr) dogs = new std::vector<WatchDog*>;
  dogs_index_ = static_cast<int>(dogs->size());
  // Registered last, when the stamp and timeout are set: from here on a check on another thread
  // can see the watchdog once the lock is released.
  dogs->push_back(this);
  generation_ = ++WatchDogRegistry::generation_count_;
}

WatchDog::~WatchDog() {
  std::shared_ptr<Callback1<WatchDog*>> callback;
  {
    absl::MutexLock lock(&WatchDogRegistry::dogs_lock_);
    // A callback may destroy its own watchdog: it does not wait for itself.
    struct NotRunningElsewhere {
      const WatchDog* dog;
      int me;
      bool Eval() const { return dog->callback_runner_ == 0 || dog->callback_runner_ == me; }
    } not_running{this, CurrentTid()};
    // CheckTimeout() sets `callback_runner_` when it collects the callback, so this waits for one
    // that is collected but not yet started as well as for a running one.
    WatchDogRegistry::dogs_lock_.Await(absl::Condition(&not_running, &NotRunningElsewhere::Eval));
    std::vector<WatchDog*>& dogs = *WatchDogRegistry::dogs_;
    CHECK_LT(static_cast<size_t>(dogs_index_), dogs.size());
    CHECK((*WatchDogRegistry::dogs_)[dogs_index_] == this) << "Watchdog " << this << " not found";
    // The last entry fills the gap, so removal needs no shifting: removing B from [A, B, C] leaves
    // [A, C], and C's index changes from 2 to 1.
    WatchDog* last = dogs.back();
    dogs[dogs_index_] = last;
    last->dogs_index_ = dogs_index_;
    dogs.pop_back();
    // The local was declared outside the locked block, so this reference is dropped after the lock
    // is released, and a callback's destructor may use watchdogs.
    callback.swap(callback_);
  }
}

void WatchDog::Alive() {
  int64_t previous = last_alive_ns_.load(std::memory_order_relaxed);
  // Tried once only: if another thread changed the stamp since the load, that stamp stays.
  last_alive_ns_.compare_exchange_strong(previous, approximate_now.load(std::memory_order_relaxed),
                                         std::memory_order_relaxed);
  // Only the first call records its thread; later calls from other threads do not change whose
  // stack PrintStackTraceTo() looks for.
  if (!thread_recorded_) {
    thread_id_.store(CurrentTid(), std::memory_order_relaxed);
    pthread_id_.store(pthread_self(), std::memory_order_relaxed);
    thread_recorded_ = true;
  }
  // CheckTimeout() skips idle watchdogs, so this puts the watchdog back under watch.
  idle_.store(false, std::memory_order_relaxed);
}

void WatchDog::RefreshAliveTimestamp() {
  last_alive_ns_.store(approximate_now.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void WatchDog::SetCallback(Callback1<WatchDog*>* callback) {
  // It must be repeatable because the same callback may run again at a later expiry.
  CHECK(callback == nullptr || callback->IsRepeatable()) << "callback should be NULL or repeatable";
  // Takes ownership of `callback`. After the swap it holds the old one, and being declared before
  // the lock it releases that outside it.
  std::shared_ptr<Callback1<WatchDog*>> replacement(callback);
  absl::MutexLock lock(&WatchDogRegistry::dogs_lock_);
  callback_.swap(replacement);
}

absl::Duration WatchDog::SetTimeoutDuration(absl::Duration timeout) {
  CHECK_GT(timeout, absl::ZeroDuration());
  const absl::Duration previous = timeout_duration();
  timeout_ns_ = absl::ToInt64Nanoseconds(timeout);
  const int64_t now = RealNowNanos();
  approximate_now.store(now, std::memory_order_relaxed);
  // Time already spent does not count against the new timeout: after 250 silent seconds, a cut
  // from 300 to 60 would otherwise expire at the next checks.
  last_alive_ns_.store(now, std::memory_order_relaxed);
  return previous;
}

int WatchDog::PrintStatus(char* buf, int size) {
  if (size <= 0) return 0;
  const int64_t real_now = RealNowNanos();
  const int64_t last = last_alive_ns_.load(std::memory_order_relaxed);
  const time_t last_seconds = static_cast<time_t>(last / 1000000000);
  struct tm local = {};
  localtime_r(&last_seconds, &local);
  const int length = std::snprintf(
      buf, static_cast<size_t>(size),
      "Thread id %d last called Alive() %ds ago (%02d:%02d:%02d); timeout is %ds; "
      "cached_time_diff=%dms\n",
      thread_id_.load(std::memory_order_relaxed), static_cast<int>((real_now - last) / 1000000000),
      local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(timeout_ns_ / 1000000000),
      static_cast<int>((real_now - approximate_now.load(std::memory_order_relaxed)) / 1000000));
  if (length < 0) return 0;
  // snprintf() returns the length the whole text would need; for a cut text the result is what
  // fits, so a `size` of 10 gives at most 9.
  return length < size ? length : size - 1;
}

void WatchDog::PrintStackTraceTo(base::DebugWriter* writer, void* arg) {
  struct Search {
    int tid;
    base::DebugWriter* writer;
    void* arg;
    bool found = false;
    bool extracted = false;
  } search{thread_id_.load(std::memory_order_relaxed), writer, arg};
  ABSL_RAW_LOG(ERROR, "Stack trace of thread %d:", search.tid);
  Thread_ProcessStackTracesArg request;
  request.picker = [](void* s, const LiveThread* t) {
    return LiveThread_OS_TID(t) == static_cast<Search*>(s)->tid;
  };
  request.picker_arg = &search;
  // `found` means the thread was matched, `extracted` that a trace came with it; a matched thread
  // without a trace gets the "Unable to extract" line below.
  request.callback = [](void* s, const LiveThread*, const StackTrace* trace) {
    auto* found = static_cast<Search*>(s);
    found->found = true;
    if (trace == nullptr) return;
    found->extracted = true;
    const void* pcs[32];
    const int depth = StackTrace_GetPCs(trace, 32, pcs);
    if (depth == 0) return;
    // The first address is passed as the current PC and the others as the stack, hence `depth -
    // 1`.
    base::DumpPCAndStackTrace(const_cast<void*>(pcs[0]), const_cast<void* const*>(pcs + 1),
                              depth - 1, found->writer, found->arg);
  };
  request.callback_arg = &search;
  request.ms = 10000;
  Thread_ProcessStackTraces(request);
  if (search.found) {
    ABSL_RAW_LOG(ERROR, "Stack dump of thread %d done.", search.tid);
  } else {
    ABSL_RAW_LOG(ERROR, "Thread %d not found.", search.tid);
  }
  if (!search.extracted) writer("Unable to extract user stack.\n", arg);
  writer("Kernel stack unavailable.\n", arg);
}

// CheckTimeout() calls this with `dogs_lock_` held, so nothing here may create, destroy or pause
// watchdogs: absl::Mutex is not reentrant.
void WatchDog::TimedOutInternal() {
  char message[456];
  int length = std::snprintf(message, sizeof(message),
                             "Watchdog: %s (pthread id: %x, tid: %u) expired; ", name_.c_str(),
                             static_cast<unsigned>(pthread_id_.load(std::memory_order_relaxed)),
                             static_cast<unsigned>(thread_id_.load(std::memory_order_relaxed)));
  if (length < 0) length = 0;
  // A very long name can fill the buffer alone; the status is then left out. Otherwise it starts
  // on the terminating null, so a prefix of 100 characters leaves it 356 bytes.
  if (length < static_cast<int>(sizeof(message))) {
    PrintStatus(message + length, static_cast<int>(sizeof(message)) - length);
  }
  ABSL_RAW_LOG(ERROR, "%s", message);
  PrintStackTraceTo(base::DebugWriteToStderr, nullptr);
  crash_reason_ = message;
  LOG(FATAL) << message;
  std::abort();  // not reached
}

void WatchDog::CheckAlive() {
  std::vector<WatchDogRegistry::DogCall> calls;
  {
    absl::MutexLock lock(&WatchDogRegistry::dogs_lock_);
    if (WatchDogRegistry::dogs_ == nullptr || WatchDogRegistry::dogs_->empty() ||
        WatchDogRegistry::active_pauses_ >= 1) {
      return;
    }
    WatchDogRegistry::check_in_progress_ = true;
    WatchDogRegistry::CheckTimeout(&calls);
    WatchDogRegistry::check_in_progress_ = false;
  }
  // Runs without the lock, as a callback may call SetCallback() or destroy its watchdog, and both
  // take it.
  WatchDogRegistry::RunCallbacks(calls);
}

void WatchDogRegistry::CheckTimeout(std::vector<DogCall>* calls) {
  // This is the time cached before this check, the same clock Alive() stamps from. If one check
  // stores 100 s and the next runs at 103 s, the latter compares with 100 and then stores 103.
  int64_t now = approximate_now.load(std::memory_order_relaxed);
  if (now == 0) {
    now = RealNowNanos();
    approximate_now.store(now, std::memory_order_relaxed);
  }
  for (WatchDog* dog : *dogs_) {
    if (dog->idle_.load(std::memory_order_acquire)) continue;
    const int64_t deadline =
        dog->last_alive_ns_.load(std::memory_order_relaxed) + dog->timeout_ns_ + kGraceNanos;
    // With a 300 s timeout, a stamp of 1000 s expires only once the cached time exceeds 1304 s. A
    // watchdog whose callback is still pending is not collected twice.
    if (deadline >= now || dog->callback_runner_ != 0) continue;
    // Does not return, so the code below has a callback to collect.
    if (dog->callback_ == nullptr) dog->TimedOutInternal();
    dog->callback_runner_ = CurrentTid();
    calls->push_back({dog, dog->dogs_index_, dog->generation_, dog->callback_});
  }
  // The only regular refresh of the cached clock: Alive() stamps times up
  // to one check old, which the grace absorbs.
  approximate_now.store(RealNowNanos(), std::memory_order_relaxed);
}

WatchDog* WatchDogRegistry::Find(WatchDog* dog, int index) {
  std::vector<WatchDog*>& dogs = *dogs_;
  if (index >= 0 && static_cast<size_t>(index) < dogs.size() && dogs[index] == dog) return dog;
  // A removal may have moved the watchdog since it was collected, so a miss at the hinted index is
  // not final.
  for (WatchDog* registered : dogs) {
    if (registered == dog) return dog;
  }
  return nullptr;
}

void WatchDogRegistry::RunCallbacks(const std::vector<DogCall>& calls) {
  if (calls.empty()) return;
  // Taken before the callbacks run, so their running time counts towards the next timeout: a
  // callback that takes 20 s leaves about 280 of 300 s.
  const int64_t stamp = approximate_now.load(std::memory_order_relaxed);
  for (const DogCall& call : calls) call.callback->Run(call.dog);
  // A callback may have destroyed its watchdog: only one still registered
  // under the same generation is refreshed and released.
  absl::MutexLock lock(&dogs_lock_);
  for (const DogCall& call : calls) {
    WatchDog* dog = Find(call.dog, call.index);
    if (dog == nullptr || dog->generation_ != call.generation) continue;
    dog->last_alive_ns_.store(stamp, std::memory_order_relaxed);
    dog->callback_runner_ = 0;
  }
}

void WatchDog::PauseChecks() {
  WatchDogRegistry::dogs_lock_.LockWhen(absl::Condition(
      +[](bool* in_progress) { return !*in_progress; }, &WatchDogRegistry::check_in_progress_));
  ++WatchDogRegistry::active_pauses_;
  WatchDogRegistry::dogs_lock_.Unlock();
}

void WatchDog::ResumeChecks() {
  absl::MutexLock lock(&WatchDogRegistry::dogs_lock_);
  if (--WatchDogRegistry::active_pauses_ != 0) return;
  const int64_t now = RealNowNanos();
  // Without this, an Alive() right after the pause would stamp the time cached before it.
  approximate_now.store(now, std::memory_order_relaxed);
  if (WatchDogRegistry::dogs_ == nullptr) return;
  for (WatchDog* dog : *WatchDogRegistry::dogs_) {
    // Paused time does not count; otherwise a pause longer than a timeout could expire watchdogs
    // that had no chance to report.
    dog->last_alive_ns_.store(now, std::memory_order_relaxed);
  }
}

bool WatchDog::GetKernelStack(int /*tid*/, std::string* /*stack*/) { return false; }

void WatchDog::SetClockForTesting(util::Clock* clock) {
  test_clock.store(clock, std::memory_order_release);
  // Moves the cached time to the new clock at once; stamps of existing watchdogs keep their old
  // values.
  approximate_now.store(RealNowNanos(), std::memory_order_relaxed);
}
