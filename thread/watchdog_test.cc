/*
 * Drives the periodic check by hand on simulated time, so an expiry needs neither real waiting nor
 * the watcher thread. Tests move the fixture's clock, run passes through CheckAt or CheckAlive,
 * and read what the callbacks recorded. The time source is shared by the whole process, so it is
 * replaced before a test builds its watchdogs and restored afterwards.
 */
#include "thread/watchdog.h"

#include <memory>
#include <string>

#include "absl/strings/str_cat.h"
#include "absl/time/time.h"
#include "base/context/callback.h"
#include "gtest/gtest.h"
#include "testing/fixtures/threadsafe_death_test.h"
#include "util/time/simulated_clock.h"

namespace {

// Checks see time only through the cached clock that each check refreshes,
// so a check observes the time set before the previous check. CheckAt sets
// the time and runs two checks: the second sees `t`.
class WatchDogTest : public testing::Test {
 protected:
  WatchDogTest() : clock_(absl::FromUnixSeconds(1700000000)) {
    WatchDog::SetClockForTesting(&clock_);
    start_ = clock_.TimeNow();
  }
  // Runs before clock_ is destroyed, so the checks are not left with a pointer to a dead clock.
  ~WatchDogTest() override { WatchDog::SetClockForTesting(nullptr); }

  void CheckAt(absl::Duration since_start) {
    clock_.SetTime(start_ + since_start);
    WatchDog::CheckAlive();
    WatchDog::CheckAlive();
  }

  util::SimulatedClock clock_;
  absl::Time start_;
};

struct Expiries {
  int count = 0;
  WatchDog* last = nullptr;
  void Record(WatchDog* dog) {
    ++count;
    last = dog;
  }
};

// Repeatable, since one watchdog can expire several times; the watchdog owns the callback, not
// `expiries`.
Callback1<WatchDog*>* Counting(Expiries* expiries) {
  return NewPermanentCallback(expiries, &Expiries::Record);
}

TEST_F(WatchDogTest, ExpiresOnlyAfterTimeoutPlusGraceThenAfterAnotherFullRound) {
  WatchDog dog("decoder", absl::Seconds(1));
  dog.Alive();
  Expiries expiries;
  dog.SetCallback(Counting(&expiries));

  CheckAt(absl::Milliseconds(1500));  // past the timeout, inside the grace
  CheckAt(absl::Seconds(5));          // exactly timeout + grace: not yet
  EXPECT_EQ(expiries.count, 0);
  CheckAt(absl::Milliseconds(5001));
  EXPECT_EQ(expiries.count, 1);
  EXPECT_EQ(expiries.last, &dog);

  // Refreshed by the run: the next expiry needs another 1 + 4 seconds.
  CheckAt(absl::Milliseconds(5001 + 5000));
  EXPECT_EQ(expiries.count, 1);
  CheckAt(absl::Milliseconds(5001 + 5001));
  EXPECT_EQ(expiries.count, 2);

  // Feeding it keeps it from expiring.
  for (int s = 11; s < 40; ++s) {
    // Alive() stamps the time cached by the previous check, so a stamp is at most 1 second old
    // when examined, against a limit of 5. Unfed since 10.002 s, the watchdog would expire at 16
    // s.
    dog.Alive();
    CheckAt(absl::Seconds(s));
  }
  EXPECT_EQ(expiries.count, 2);
}

TEST_F(WatchDogTest, IdleWatchdogNeverExpires) {
  WatchDog dog("waiting", absl::Seconds(1));
  Expiries expiries;
  dog.SetCallback(Counting(&expiries));
  dog.SetIdle();
  CheckAt(absl::Hours(1));
  EXPECT_EQ(expiries.count, 0);
  dog.Alive();  // clears the mark
  CheckAt(absl::Hours(1) + absl::Seconds(6));
  EXPECT_EQ(expiries.count, 1);
}

TEST_F(WatchDogTest, PausedTimeNeverCounts) {
  WatchDog dog("paused", absl::Seconds(2));
  Expiries expiries;
  dog.SetCallback(Counting(&expiries));
  WatchDog::PauseChecks();
  CheckAt(absl::Hours(2));
  WatchDog::ResumeChecks();
  // The limit is 2 + 4 seconds, counted from the resume at 2 h: 6 seconds only reaches it, 7
  // passes it.
  CheckAt(absl::Hours(2) + absl::Seconds(6));
  EXPECT_EQ(expiries.count, 0);
  CheckAt(absl::Hours(2) + absl::Seconds(7));
  EXPECT_EQ(expiries.count, 1);
}

// A check from inside the callback finds the watchdog still being handled,
// and a callback may destroy its own watchdog.
struct Reentrant {
  util::SimulatedClock* clock;
  WatchDog* dog;
  int runs = 0;
  void Run(WatchDog* expired) {
    ++runs;
    clock->AdvanceTime(absl::Hours(1));
    WatchDog::CheckAlive();
    WatchDog::CheckAlive();
    // The first run leaves the watchdog for a later check. The second deletes it inside its own
    // callback, where a destructor waiting for that callback would never return.
    if (runs == 2) {
      EXPECT_EQ(expired, dog);
      delete dog;
    }
  }
};

TEST_F(WatchDogTest, CallbackRunsOnceAtATimeAndMayDestroyItsWatchdog) {
  Reentrant reentrant{&clock_, new WatchDog("reentrant", absl::Seconds(1))};
  reentrant.dog->SetCallback(NewPermanentCallback(&reentrant, &Reentrant::Run));
  // Still registered after the other is deleted. It has no callback, so expiring would end the
  // process, but time moves only about 4 hours here.
  WatchDog bystander("bystander", absl::Hours(10));
  CheckAt(absl::Seconds(6));
  EXPECT_EQ(reentrant.runs, 1);
  clock_.AdvanceTime(absl::Seconds(6));
  // One pass is enough: the checks nested in the first run already cached the hour it added.
  WatchDog::CheckAlive();
  EXPECT_EQ(reentrant.runs, 2);  // and the watchdog is gone
  clock_.AdvanceTime(absl::Hours(2));
  WatchDog::CheckAlive();
  WatchDog::CheckAlive();
  EXPECT_EQ(reentrant.runs, 2);
}

TEST_F(WatchDogTest, StatusLineNamesTheThreadAndTheTimes) {
  WatchDog dog(std::string("status"), 3);
  dog.Alive();
  // No check follows, so the cached clock stays 7 seconds behind; the age is measured on the
  // current time and the lag shows as 7000ms.
  clock_.AdvanceTime(absl::Seconds(7));
  char buf[200];
  const int length = dog.PrintStatus(buf, sizeof(buf));
  const std::string status(buf, length);
  EXPECT_EQ(
      status.find(absl::StrCat("Thread id ", dog.thread_id(), " last called Alive() 7s ago (")), 0u)
      << status;
  EXPECT_NE(status.find("); timeout is 3s; cached_time_diff=7000ms\n"), std::string::npos)
      << status;
  EXPECT_EQ(dog.SetTimeoutDuration(absl::Seconds(9)), absl::Seconds(3));
  EXPECT_EQ(dog.timeout_duration(), absl::Seconds(9));
}

class WatchDogDeathTest : public tolva_testing::ThreadsafeDeathTestOf<WatchDogTest> {};

TEST_F(WatchDogDeathTest, ExpiryWithoutCallbackEndsTheProcess) {
  // The statement runs in a child process, so neither its exit nor the time it sets reaches the
  // statements below.
  EXPECT_DEATH(
      {
        WatchDog dog("stuck", absl::Seconds(1));
        dog.Alive();
        CheckAt(absl::Seconds(6));
      },
      "Watchdog: stuck \\(pthread id: [0-9a-f]+, tid: [0-9]+\\) expired; Thread id [0-9]+ last "
      "called Alive\\(\\) 6s ago \\([0-9:]+\\); timeout is 1s");
  EXPECT_DEATH(WatchDog("short", absl::Milliseconds(999)), "timeout >= absl::Seconds\\(1\\)");
  EXPECT_DEATH(
      {
        WatchDog dog("zero", absl::Seconds(1));
        dog.SetTimeoutDuration(absl::ZeroDuration());
      },
      "timeout > absl::ZeroDuration\\(\\)");
  EXPECT_DEATH(
      {
        WatchDog dog("once", absl::Seconds(1));
        Expiries expiries;
        dog.SetCallback(NewCallback(&expiries, &Expiries::Record));
      },
      "callback should be NULL or repeatable");
}

}  // namespace
