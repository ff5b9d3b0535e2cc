/*
 * Checks the temporary-directory list, the account look-ups and the log-to-files switch against
 * the real environment and databases of the machine. ScopedEnv pins the variables that shape the
 * directory list and puts them back on scope exit, so one test does not disturb the next.
 */
#include "base/init/log_directories.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using ::testing::ElementsAre;

// Sets or unsets environment variables for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    // Copied, because setenv or unsetenv may invalidate the pointer that getenv returned.
    if (old != nullptr) old_ = old;
    // Tells a variable that was unset from one that was empty; the destructor restores each case
    // differently.
    had_ = old != nullptr;
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool had_;
};

TEST(TempDirectoriesTest, VariablesThenFixedDirectories) {
  ScopedEnv test_tmpdir("TEST_TMPDIR", nullptr);
  ScopedEnv tmpdir("TMPDIR", nullptr);
  ScopedEnv tmp("TMP", nullptr);
  EXPECT_THAT(base::internal::TempDirectories(), ElementsAre("/export/hda3/tmp/", "/tmp/"));
  EXPECT_THAT(base::internal::ExistingTempDirectories(), ElementsAre("/tmp/"));
  // Nested over the earlier guard for TMPDIR: destructors run in reverse, so this one unsets it
  // again and the first then restores the original value.
  ScopedEnv set_tmpdir("TMPDIR", "/var/tmp");
  ScopedEnv empty_tmp("TMP", "");
  EXPECT_THAT(base::internal::TempDirectories(),
              ElementsAre("/var/tmp/", "/export/hda3/tmp/", "/tmp/"));
}

TEST(UserNameTest, RootNeedsNoLookUp) { EXPECT_EQ(UserName(0), "root"); }

TEST(UserNameTest, EffectiveUserAndLookUps) {
  const uid_t me = geteuid();
  std::string name = "untouched";
  // The effective user may have no database entry, as in some containers; the name is then
  // expected to be empty.
  if (LookupNameByUID(me, &name)) {
    EXPECT_EQ(MyUserName(), name);
    uid_t uid = 12345;
    EXPECT_TRUE(LookupUIDByName(name, &uid));
    EXPECT_EQ(uid, me);
    std::shared_ptr<passwd> entry = LookupUserByUID(me);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->pw_name, name);
  } else {
    EXPECT_EQ(MyUserName(), "");
  }
  // An id no database holds: false and untouched, also from the cache.
  const uid_t nobody_has = 3999999999u;
  for (int i = 0; i < 2; ++i) {
    std::string none = "untouched";
    EXPECT_FALSE(LookupNameByUID(nobody_has, &none));
    EXPECT_EQ(none, "untouched");
    EXPECT_EQ(LookupUserByUID(nobody_has), nullptr);
  }
  EXPECT_EQ(UserName(nobody_has), "");
  gid_t gid = 7;
  EXPECT_FALSE(LookupGIDByGroupName("no-such-group-here", &gid));
  EXPECT_EQ(gid, 7u);
  std::string root_group;
  ASSERT_TRUE(LookupGroupNameByGID(0, &root_group));
  EXPECT_EQ(root_group, "root");
}

TEST(LogToFilesTest, TrueUntilDisabled) {
  EXPECT_TRUE(base_logging::LogToFiles());
  base_logging::EnableLogToFiles(false);
  EXPECT_FALSE(base_logging::LogToFiles());
  // Switched back on, since the setting outlives this test.
  base_logging::EnableLogToFiles(true);
}

}  // namespace
