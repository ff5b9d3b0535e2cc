/*
 * Checks that stored defaults survive in a new instance, convert or decline on reading, and stay
 * whole under failures and concurrent use. Each test works in a directory named after itself, so
 * tests do not see each other's files. Durability is judged by opening a second UserDefaults on
 * the same path, because the first would also answer from memory. The last two tests drive the
 * order of writes, one through the before-write hook and one through a barrier that compares file
 * and memory after every round.
 */
#include "platform/foundation/user_defaults.h"

#include <barrier>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/synchronization/notification.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "gtest/gtest.h"

namespace platform::foundation {
namespace {

namespace fs = std::filesystem;

class UserDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory is also cleared before the test, since a run that was killed leaves its files
    // behind.
    dir_ = fs::path(::testing::TempDir()) /
           absl::StrCat("defaults_", ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    // The "prefs" directory is not made here, so the first write of a test has to create it.
    path_ = (dir_ / "prefs" / "app.json").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Gives an empty string when the file cannot be opened.
  std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void WriteFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the test goes on.
    std::ofstream(path) << text;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(UserDefaultsTest, ValuesSurviveInANewInstanceAndNoTemporaryFileRemains) {
  {
    UserDefaults defaults(path_);
    ASSERT_TRUE(defaults.SetString("s", "hash").ok());
    ASSERT_TRUE(defaults.SetBool("b", true).ok());
    ASSERT_TRUE(defaults.SetInteger("i", -42).ok());
    ASSERT_TRUE(defaults.SetDouble("d", 0.25).ok());
    ASSERT_TRUE(defaults.SetObject("a", std::vector<std::string>{"x", "y"}).ok());
    ASSERT_TRUE(defaults.SetString("gone", "soon").ok());
    ASSERT_TRUE(defaults.RemoveObjectForKey("gone").ok());
  }
  UserDefaults again(path_);
  EXPECT_EQ(again.StringForKey("s"), "hash");
  EXPECT_TRUE(again.BoolForKey("b"));
  EXPECT_EQ(again.IntegerForKey("i"), -42);
  EXPECT_EQ(again.DoubleForKey("d"), 0.25);
  EXPECT_EQ(again.StringArrayForKey("a"), (std::vector<std::string>{"x", "y"}));
  EXPECT_FALSE(again.ObjectForKey("gone").has_value());
  // Five are left of the six keys set: s, b, i, d and a.
  EXPECT_EQ(again.DictionaryRepresentation().size(), 5u);

  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(fs::path(path_).parent_path())) {
    files.push_back(entry.path().filename().string());
  }
  // The rewrites must leave no temporary file beside the target, which a leftover from the rename
  // step would show.
  EXPECT_EQ(files, std::vector<std::string>{"app.json"});
}

TEST_F(UserDefaultsTest, ReadersConvertOrDeclineMismatchedKinds) {
  UserDefaults defaults(path_);
  ASSERT_TRUE(defaults.SetInteger("n", 2).ok());
  ASSERT_TRUE(defaults.SetString("t", "7").ok());
  EXPECT_FALSE(defaults.StringForKey("n").has_value());
  // A number other than zero reads as true, but the string "7" below is not parsed and gives 0 and
  // false.
  EXPECT_TRUE(defaults.BoolForKey("n"));
  EXPECT_EQ(defaults.DoubleForKey("n"), 2.0);
  EXPECT_EQ(defaults.IntegerForKey("t"), 0);
  EXPECT_FALSE(defaults.BoolForKey("t"));
  EXPECT_FALSE(defaults.StringArrayForKey("t").has_value());
  EXPECT_FALSE(defaults.StringForKey("missing").has_value());
}

TEST_F(UserDefaultsTest, StoredNumbersBeyondTheIntegersSaturate) {
  // The big value lies above even the unsigned 64-bit range, about 1.845e19, so no integer type
  // could hold it. The fraction is cut towards zero: -2.75 gives -2, not -3.
  WriteFile(path_, R"({"big": 1.8546744073709552e19, "small": -1e300, "fraction": -2.75})");
  UserDefaults defaults(path_);
  EXPECT_EQ(defaults.IntegerForKey("big"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(defaults.IntegerForKey("small"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(defaults.IntegerForKey("fraction"), -2);
}

TEST_F(UserDefaultsTest, KeepsValuesOfOtherKindsWhenRewriting) {
  WriteFile(path_, R"({"nested": {"a": [1, 2]}, "s": "x"})");
  UserDefaults defaults(path_);
  EXPECT_FALSE(defaults.ObjectForKey("nested").has_value());
  ASSERT_TRUE(defaults.SetString("t", "y").ok());
  // The raw text is searched because the interface declines to read a nested object and could not
  // show that it was kept.
  EXPECT_NE(ReadFile(path_).find("\"nested\""), std::string::npos);
  UserDefaults again(path_);
  EXPECT_EQ(again.StringForKey("s"), "x");
  EXPECT_EQ(again.StringForKey("t"), "y");
}

TEST_F(UserDefaultsTest, StringDictionariesRoundTripAndMixedObjectsAreDeclined) {
  WriteFile(path_, R"({"mixed": {"a": "x", "n": 1}})");
  {
    UserDefaults defaults(path_);
    // One member that is not a string makes the whole object unreadable as a dictionary; the
    // string members are not returned alone.
    EXPECT_FALSE(defaults.StringDictionaryForKey("mixed").has_value());
    ASSERT_TRUE(defaults.SetStringDictionary("d", {{"hash", "ab"}, {"name", "m"}}).ok());
    EXPECT_FALSE(defaults.StringForKey("d").has_value());
    // The byte 0xFF occurs in no valid UTF-8 text. The key must also be absent after the reopening
    // below, so the refusal comes before any change.
    EXPECT_EQ(defaults.SetStringDictionary("bad", {{"k", "\xff"}}).code(),
              absl::StatusCode::kInvalidArgument);
  }
  UserDefaults again(path_);
  EXPECT_EQ(again.StringDictionaryForKey("d"),
            (std::map<std::string, std::string>{{"hash", "ab"}, {"name", "m"}}));
  EXPECT_FALSE(again.StringDictionaryForKey("missing").has_value());
  EXPECT_FALSE(again.StringDictionaryForKey("bad").has_value());
}

TEST_F(UserDefaultsTest, UnreadableFileIsMovedAsideNotOverwritten) {
  WriteFile(path_, "{not json");
  UserDefaults defaults(path_);
  EXPECT_TRUE(defaults.DictionaryRepresentation().empty());
  EXPECT_EQ(ReadFile(path_ + ".corrupt"), "{not json");
  ASSERT_TRUE(defaults.SetString("k", "v").ok());
  // The defaults stay usable after the bad file was moved: the next change writes a new file under
  // the old name.
  EXPECT_EQ(UserDefaults(path_).StringForKey("k"), "v");
}

TEST_F(UserDefaultsTest, RejectsTextThatIsNotUtf8) {
  UserDefaults defaults(path_);
  EXPECT_EQ(defaults.SetString("k", "bad \xff").code(), absl::StatusCode::kInvalidArgument);
  EXPECT_FALSE(defaults.ObjectForKey("k").has_value());
}

TEST_F(UserDefaultsTest, FailedWriteIsReportedAndKeepsTheValueInMemory) {
  // A plain file stands where the directory should be, so creating anything below it fails
  // whatever the user's permissions.
  WriteFile((dir_ / "file").string(), "");
  UserDefaults defaults((dir_ / "file" / "app.json").string());  // parent is a file
  EXPECT_FALSE(defaults.SetString("k", "v").ok());
  EXPECT_EQ(defaults.StringForKey("k"), "v");
}

TEST_F(UserDefaultsTest, ReloadSeesTheFileAsItIsNow) {
  UserDefaults defaults(path_);
  ASSERT_TRUE(defaults.SetString("k", "old").ok());
  UserDefaults other(path_);
  ASSERT_TRUE(other.SetString("k", "new").ok());
  // An instance does not notice writes of another one until Reload.
  EXPECT_EQ(defaults.StringForKey("k"), "old");
  ASSERT_TRUE(defaults.Reload().ok());
  EXPECT_EQ(defaults.StringForKey("k"), "new");
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing) {
  UserDefaults defaults(path_);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&defaults, t] {
      for (int i = 0; i < 25; ++i) {
        // Every thread has its own keys, so 8 threads of 25 changes must leave 200 values. A write
        // that put older values over newer ones would lose some.
        ASSERT_TRUE(defaults.SetInteger(absl::StrCat("k", t, "_", i), t * 100 + i).ok());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  UserDefaults again(path_);
  auto all = again.DictionaryRepresentation();
  EXPECT_EQ(all.size(), 200u);
  // Thread 7 stored 7 * 100 + 24 under this key.
  EXPECT_EQ(again.IntegerForKey("k7_24"), 724);
}

// Only guards against a hang; a passing run never waits this long.
constexpr absl::Duration kHangGuard = absl::Seconds(30);

TEST_F(UserDefaultsTest, ReadsAnswerWhileAWriteIsHeldAndTheNewestValuesReachTheFile) {
  UserDefaults defaults(path_);
  ASSERT_TRUE(defaults.SetStringDictionary("m", {{"a", "b"}}).ok());
  absl::Notification held;
  absl::Notification release;
  bool first = true;  // the hook runs with the writes serialised
  defaults.SetBeforeWriteForTesting([&] {
    // Holds the first write after the hook is set and lets the later ones through.
    if (!std::exchange(first, false)) return;
    held.Notify();
    release.WaitForNotification();
  });
  std::thread first_writer([&] { EXPECT_TRUE(defaults.SetString("k", "new").ok()); });
  // From here the first writer is inside its write, with its value already changed in memory.
  EXPECT_TRUE(held.WaitForNotificationWithTimeout(kHangGuard));
  // Changed in memory while the older write is held: this value must end in
  // the file.
  std::thread second_writer([&] { EXPECT_TRUE(defaults.SetString("k", "newer").ok()); });
  absl::Notification answered;
  std::thread reader([&] {
    const absl::Time deadline = absl::Now() + kHangGuard;
    // The second writer's value shows up in memory before its own write can begin, so the reader
    // polls for it. The deadline turns a blocked change into a failed check instead of an endless
    // loop.
    while (defaults.StringForKey("k") != "newer" && absl::Now() < deadline) {
      std::this_thread::yield();
    }
    EXPECT_EQ(defaults.StringForKey("k"), "newer");
    EXPECT_EQ(defaults.StringDictionaryForKey("m"),
              (std::map<std::string, std::string>{{"a", "b"}}));
    // Only "k" counts, because "m" holds an object and Value has no such kind.
    EXPECT_EQ(defaults.DictionaryRepresentation().size(), 1u);
    answered.Notify();
  });
  EXPECT_TRUE(answered.WaitForNotificationWithTimeout(kHangGuard))
      << "reads waited for a file write";
  // Released only after the reads were answered or timed out, and in both cases, as the joins
  // below would otherwise hang.
  release.Notify();
  first_writer.join();
  second_writer.join();
  reader.join();
  UserDefaults again(path_);
  EXPECT_EQ(again.StringForKey("k"), "newer");
  EXPECT_EQ(again.StringDictionaryForKey("m"), defaults.StringDictionaryForKey("m"));
}

TEST_F(UserDefaultsTest, ConcurrentChangesLeaveTheFileEqualToTheValues) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 20;
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    fs::remove_all(dir_);
    UserDefaults defaults(path_);
    // Once every change of a round has returned, the file holds the values.
    std::barrier round_done(kThreads, [&]() noexcept {
      // The barrier runs this on one thread while the others still wait, so nothing changes
      // between the two readings.
      EXPECT_EQ(UserDefaults(path_).DictionaryRepresentation(), defaults.DictionaryRepresentation())
          << "seed " << seed;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&defaults, &round_done, seed, t] {
        // Gives every thread of every seed its own sequence: seed 1 uses 6 to 11, seed 2 uses 12
        // to 17, seed 3 uses 18 to 23.
        std::mt19937 random(seed * kThreads + t);
        for (int round = 0; round < kRounds; ++round) {
          // Few keys, so that the threads overwrite each other's values.
          std::string key = absl::StrCat("k", random() % 4);
          absl::Status status;
          switch (random() % 4) {
            case 0:
              status = defaults.RemoveObjectForKey(key);
              break;
            case 1:
              status = defaults.SetInteger(key, random());
              break;
            case 2:
              status = defaults.SetString(key, absl::StrCat(t, "/", round));
              break;
            default:
              status = defaults.SetObject(key, std::vector<std::string>{absl::StrCat(t), key});
          }
          // An ASSERT would return from the lambda here, and the other threads would wait at the
          // barrier for ever.
          EXPECT_TRUE(status.ok()) << status;
          round_done.arrive_and_wait();
        }
      });
    }
    for (auto& thread : threads) thread.join();
  }
}

}  // namespace
}  // namespace platform::foundation
