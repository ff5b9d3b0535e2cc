/*
 * Checks that the guarded operations work normally while the flag is off and that setting it ends
 * the process.
 */
#include "security/coredump_sanitization/coredump_sanitization.h"

#include <cstring>

#include "absl/flags/flag.h"
#include "gtest/gtest.h"

namespace security::coredump_sanitization {
namespace {

TEST(CoredumpSanitizationTest, PlainOperationsWithFlagOff) {
  char dst[4] = {};
  // The fourth byte is the terminating zero, which EXPECT_STREQ needs.
  SafeMemCopy(dst, "abc", 4);
  EXPECT_STREQ(dst, "abc");
  EXPECT_TRUE(SafeCryptoMemEquals("abcd", "abcd", 4));
  EXPECT_FALSE(SafeCryptoMemEquals("abcd", "abce", 4));
  EXPECT_EQ(CallWithCoreDumpProtection([] { return 7; }), 7);
}

TEST(CoredumpSanitizationDeathTest, SettingTheFlagStopsTheProcess) {
  // The statement runs in a child process, so the flag stays off in this one.
  EXPECT_DEATH(absl::SetFlag(&FLAGS_core_register_sanitization_enabled, true),
               "Register sanitization is not supported on this platform");
}

}  // namespace
}  // namespace security::coredump_sanitization
