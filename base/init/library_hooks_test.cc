/*
 * Tests the time-zone factory and its memory source, the two-way link between flags and Abseil
 * settings, and the choice of deadlock handling. The factory tests pass in a database that finds
 * nothing, which forces the critical table to answer. The flag tests change process-wide state and
 * put the defaults back for the tests that follow. The deadlock tests provoke a lock-order cycle
 * in a child process and judge the mode by the child's exit status and stderr.
 */
#include "base/init/library_hooks.h"

#include <signal.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/container/internal/hashtablez_sampler.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/threadsafe_death_test.h"

namespace {

using absl::time_internal::cctz::ZoneInfoSource;
using base::internal::CustomFactory;
using ::testing::HasSubstr;

// A time-zone database that has nothing, recording what was asked.
struct EmptyDatabase {
  // A pointer, because CustomFactory takes the functor as a std::function, which holds a copy;
  // copies must all record into the test's own vector.
  std::vector<std::string>* asked;
  std::unique_ptr<ZoneInfoSource> operator()(const std::string& name) const {
    asked->push_back(name);
    return nullptr;
  }
};

TEST(CustomFactoryTest, CriticalZoneServesWhenTheDatabaseLacksIt) {
  std::vector<std::string> asked;
  // The plain and the prefixed name must reach the same entry and log the same text.
  for (const char* name : {"America/Los_Angeles", "crit:America/Los_Angeles"}) {
    ::testing::internal::CaptureStderr();
    std::unique_ptr<ZoneInfoSource> source = CustomFactory(name, EmptyDatabase{&asked});
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("Falling back to critical America/Los_Angeles zoneinfo data"));
    ASSERT_NE(source, nullptr) << name;
    char magic[5] = {};
    EXPECT_EQ(source->Read(magic, 5), 5u);
    // The five bytes have no terminator, so the string is built with an explicit length.
    EXPECT_EQ(std::string(magic, 5), "TZif2");
    EXPECT_EQ(source->Version(), "");
  }
  EXPECT_EQ(CustomFactory("Europe/Nowhere", EmptyDatabase{&asked}), nullptr);
  // Drops the names recorded by the calls above, so that the last check sees the next call alone.
  asked.clear();
  // Null because "Etc/GMT" is not in the critical table either; what matters is the name the
  // database was asked for.
  EXPECT_EQ(CustomFactory("Etc/Unknown", EmptyDatabase{&asked}), nullptr);
  EXPECT_THAT(asked, ::testing::ElementsAre("Etc/GMT"));
}

TEST(CustomFactoryTest, CriticalTableEntry) {
  const FileToc* table = third_party_tz::zoneinfo_critical_create();
  ASSERT_EQ(third_party_tz::zoneinfo_critical_size(), 1u);
  EXPECT_STREQ(table[0].name, "America/Los_Angeles");
  EXPECT_EQ(table[0].size, 2852u);
  // The data is followed by a NUL that its size does not count.
  EXPECT_EQ(table[0].data[table[0].size], '\0');
  // A closing entry with a null name follows the one real entry and is likewise left out of the
  // table's size.
  EXPECT_EQ(table[1].name, nullptr);
  EXPECT_EQ(third_party_tz::zoneinfo_embedded_create(), nullptr);
  EXPECT_EQ(third_party_tz::zoneinfo_embedded_size(), 0u);
}

TEST(MemZoneInfoSourceTest, SkipPastTheEndStopsThere) {
  const char bytes[] = "abcdef";
  // The size 6 leaves out the literal's own terminator.
  base::internal::MemZoneInfoSource source(bytes, 6);
  char out[8] = {};
  // Skipping 2 puts the cursor on 'c', and reading 3 leaves only 'f'. The skip of 100 therefore
  // moves by 1, and the last read finds nothing.
  EXPECT_EQ(source.Skip(2), 0);
  EXPECT_EQ(source.Read(out, 3), 3u);
  EXPECT_EQ(std::string(out, 3), "cde");
  EXPECT_EQ(source.Skip(100), 0);
  EXPECT_EQ(source.Read(out, 3), 0u);
}

TEST(LibraryFlagsTest, SettingAbseilLacksIsKeptHere) {
  absl::SetFlag(&FLAGS_cord_steals_from_rvalue_strings, true);
  EXPECT_TRUE(absl_ostrand::CordStealsFromRvalueStrings());
  absl::SetFlag(&FLAGS_cord_steals_from_rvalue_strings, false);
  EXPECT_FALSE(absl_ostrand::CordStealsFromRvalueStrings());
}

TEST(LibraryFlagsTest, HashtablezListenerCopiesTheLibrarySettingsBack) {
  absl_ostrand::InitFlags();
  // Makes the flag differ from its default first. This push does not call the listener, so the
  // 4096 seen below can only have come from the library's side.
  absl::SetFlag(&FLAGS_hashtablez_sample_parameter, 2048);
  // A change made in the library reaches the flag through the listener.
  absl::container_internal::SetHashtablezSampleParameter(4096);
  EXPECT_EQ(absl::GetFlag(FLAGS_hashtablez_sample_parameter), 4096);
  absl::SetFlag(&FLAGS_hashtablez_sample_parameter, 1024);
}

// Locks two mutexes in both orders, which Abseil's deadlock detection
// reports as a cycle, and ends the process with 0 when it survives.
[[noreturn]] void InvertLockOrderThenExit() {
  // One thread takes a then b, releases both, and takes b then a. It can never block, so the
  // detector's reaction to the order alone decides how the process ends.
  absl::Mutex a, b;
  a.Lock();
  b.Lock();
  b.Unlock();
  a.Unlock();
  b.Lock();
  a.Lock();
  a.Unlock();
  b.Unlock();
  std::exit(0);
}

constexpr char kCycleReport[] = "Potential Mutex deadlock";

// Each case runs in a fresh copy of the program, whose lock-order history
// and flag defaults are its own.
class DeadlockDetectionTest : public tolva_testing::ThreadsafeDeathTest {
 protected:
  void TearDown() override {
    // The environment belongs to the whole test process, so a value left behind would change the
    // defaults seen by later children.
    unsetenv("OSTRAND_SYNCH_DEADLOCK_DETECTION");
    tolva_testing::ThreadsafeDeathTest::TearDown();
  }
};

TEST_F(DeadlockDetectionTest, TheFlagSelectsIgnoreReportOrAbort) {
  // The flag is set inside the child, so the parent's value stays as it was. Zero and negative
  // values must both exit normally with no report.
  for (int32_t value : {-5, 0}) {
    EXPECT_EXIT(
        {
          absl::SetFlag(&FLAGS_synch_deadlock_detection, value);
          InvertLockOrderThenExit();
        },
        ::testing::ExitedWithCode(0), ::testing::Not(HasSubstr(kCycleReport)))
        << value;
  }
  // With 1 the cycle is reported and the process still carries on to exit with 0.
  EXPECT_EXIT(
      {
        absl::SetFlag(&FLAGS_synch_deadlock_detection, 1);
        InvertLockOrderThenExit();
      },
      ::testing::ExitedWithCode(0), HasSubstr(kCycleReport));
  // Values above 2 behave like 2: the report is printed and the process aborts.
  for (int32_t value : {2, 7}) {
    EXPECT_EXIT(
        {
          absl::SetFlag(&FLAGS_synch_deadlock_detection, value);
          InvertLockOrderThenExit();
        },
        ::testing::KilledBySignal(SIGABRT), HasSubstr(kCycleReport))
        << value;
  }
}

// The environment of the process decides the flag's default when it parses
// as a number; the default then applies from start-up on.
TEST_F(DeadlockDetectionTest, TheEnvironmentSetsTheDefault) {
  // The child inherits the variable and computes its default from it while starting. The parent's
  // flag was set up earlier and does not change.
  setenv("OSTRAND_SYNCH_DEADLOCK_DETECTION", "1", 1);
  EXPECT_EXIT(
      {
        if (absl::GetFlag(FLAGS_synch_deadlock_detection) != 1) std::exit(2);
        InvertLockOrderThenExit();
      },
      ::testing::ExitedWithCode(0), HasSubstr(kCycleReport));
  // Text that does not parse falls back to 2, so this child must abort.
  setenv("OSTRAND_SYNCH_DEADLOCK_DETECTION", "x", 1);
  EXPECT_EXIT(
      {
        if (absl::GetFlag(FLAGS_synch_deadlock_detection) != 2) std::exit(2);
        InvertLockOrderThenExit();
      },
      ::testing::KilledBySignal(SIGABRT), HasSubstr(kCycleReport));
  unsetenv("OSTRAND_SYNCH_DEADLOCK_DETECTION");
  EXPECT_EXIT(
      {
        if (absl::GetFlag(FLAGS_synch_deadlock_detection) != 2) std::exit(2);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
