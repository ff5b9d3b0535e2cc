/*
 * Looks up the start-up flags by name and compares type, text value and default state, then reads
 * two of them as variables. The expected values are the defaults, so nothing in the process may
 * set these flags first. A second test pins the names of two process states.
 */
#include "base/flags/startup_flags.h"

#include <string>

#include "base/flags/commandlineflags.h"
#include "base/flags/process_state.h"
#include "gtest/gtest.h"

namespace {

TEST(StartupFlagsTest, DefaultsReadByName) {
  struct Case {
    const char* name;
    const char* type;
    const char* value;
  };
  const Case cases[] = {
      {"silent_init", "bool", "true"},
      {"chroot", "string", ""},
      {"uid", "string", ""},
      {"gid", "string", "=uid"},
      {"data_version", "string", ""},
      {"nice_priority_level", "int32", "0"},
      {"temp_bad_calls_before_init_ostrand_returns_action", "int32", "3"},
      {"temp_grandfathered_bad_calls_before_init_ostrand_returns_action", "int32", "-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandLineFlagInfo info;
    // Ends the test at the first missing name, since the checks below need a filled info.
    ASSERT_TRUE(GetCommandLineFlagInfo(c.name, &info));
    EXPECT_EQ(info.type, c.type);
    EXPECT_EQ(info.current_value, c.value);
    EXPECT_TRUE(info.is_default);
  }
  EXPECT_TRUE(FLAGS_silent_init);
  EXPECT_EQ(FLAGS_temp_bad_calls_before_init_ostrand_returns_action, 3);
}

TEST(StartupFlagsTest, ProcessStateNames) {
  EXPECT_STREQ(base::process_state::kInitOstrandDone.name, "InitOstrandDone");
  EXPECT_STREQ(base::process_state::kShutdownBegin.name, "ShutdownBegin");
}

}  // namespace
