/*
 * Exercises the name-based flag operations on flags defined here, checking what they return
 * against the variables they write and the text they report on standard error. The flags are
 * registered at file scope or, where the registration itself is under test, by static objects
 * inside a test. The tests share one process-wide registry, so a test that changes a shared flag
 * holds an absl::FlagSaver, whose destructor puts the value back, and undoes by hand what the
 * saver leaves alone, such as defaults and validators.
 */
#include "base/flags/commandlineflags.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/internal/registry.h"
#include "absl/flags/reflection.h"
#include "absl/strings/match.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

// The tests spell out these initial values again, so a change here has to be made there too.
DEFINE_V1_bool(v1test_bool, false, "A bool.");
DEFINE_V1_int32(v1test_int32, 7, "An int32.");
DEFINE_V1_int64(v1test_int64, -5, "An int64.");
DEFINE_V1_uint64(v1test_uint64, 9, "A uint64.");
DEFINE_V1_double(v1test_double, 0.5, "A double.");
DEFINE_V1_string(v1test_string, "abc", "A string.");
DEFINE_V1_int32(v1test_mode, 1, "Set through the three modes.");
DEFINE_V1_int32(v1test_validated, 10, "Only even values.");
DEFINE_V1_double(v1test_saved, 1.0, "Saved and restored.");

ABSL_FLAG(int, v1test_abseil_flag, 4, "An Abseil flag beside the V1 ones.");

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The value text of a flag, read by name.
std::string FlagText(absl::string_view name) {
  // An unknown name fails the calling test but does not stop it; the caller then gets the empty
  // string.
  std::string value;
  EXPECT_TRUE(GetCommandLineOption(name, &value)) << name;
  return value;
}

// What SetCommandLineOption reports as a usage error goes to standard error.
struct SetResult {
  std::string result;
  std::string reported;
};

// Captures standard error around the one call, so `reported` holds nothing from earlier steps. The
// capture has to be ended by GetCapturedStderr before another can begin, so calls to this helper
// cannot be nested.
SetResult SetAndCaptureReport(absl::string_view name, absl::string_view value,
                              FlagSettingMode mode = SET_FLAGS_VALUE) {
  testing::internal::CaptureStderr();
  SetResult r;
  r.result = SetCommandLineOptionWithMode(name, value, mode);
  r.reported = testing::internal::GetCapturedStderr();
  return r;
}

TEST(V1FlagTest, ReadsAndSetsEveryTypeByName) {
  struct Case {
    const char* name;
    const char* type;
    const char* initial;
    const char* next;
  };
  // Each `next` differs from `initial`, so that is_default must turn false. 9000000000 does not
  // fit in 32 bits and 18446744073709551615 is the largest uint64, so a parse through a narrower
  // or signed type would show.
  const Case cases[] = {
      {"v1test_bool", "bool", "false", "true"},
      {"v1test_int32", "int32", "7", "-12"},
      {"v1test_int64", "int64", "-5", "9000000000"},
      {"v1test_uint64", "uint64", "9", "18446744073709551615"},
      {"v1test_double", "double", "0.5", "2.25"},
      {"v1test_string", "string", "abc", "x y"},
  };
  // Later checks count on the initial values, such as 7 for v1test_int32, so the changes made in
  // the loop must not outlive this test.
  absl::FlagSaver saver;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandLineFlagInfo info;
    ASSERT_TRUE(GetCommandLineFlagInfo(c.name, &info));
    EXPECT_EQ(info.type, c.type);
    EXPECT_EQ(info.current_value, c.initial);
    EXPECT_EQ(info.default_value, c.initial);
    EXPECT_TRUE(info.is_default);
    EXPECT_FALSE(info.has_validator_fn);

    EXPECT_EQ(SetCommandLineOption(c.name, c.next), absl::StrCat(c.name, " set to ", c.next, "\n"));
    EXPECT_EQ(FlagText(c.name), c.next);
    ASSERT_TRUE(GetCommandLineFlagInfo(c.name, &info));
    EXPECT_FALSE(info.is_default);
    // A plain set moves the current value alone; the default still reads as it was defined.
    EXPECT_EQ(info.default_value, c.initial);
  }
  EXPECT_TRUE(FLAGS_v1test_bool);
  EXPECT_EQ(FLAGS_v1test_int64, 9000000000);
  EXPECT_EQ(FLAGS_v1test_string, "x y");

  CommandLineFlagInfo info;
  ASSERT_TRUE(GetCommandLineFlagInfo("v1test_int32", &info));
  EXPECT_EQ(info.flag_ptr, &FLAGS_v1test_int32);
  EXPECT_EQ(info.description, "An int32.");
}

TEST(V1FlagTest, BadValuesLeaveTheFlagAndReportTheParseError) {
  SetResult bad_bool = SetAndCaptureReport("v1test_bool", "maybe");
  EXPECT_EQ(bad_bool.result, "");
  EXPECT_THAT(bad_bool.reported,
              HasSubstr("Illegal value 'maybe' specified for bool flag 'v1test_bool'"));
  EXPECT_FALSE(FLAGS_v1test_bool);

  SetResult bad_int = SetAndCaptureReport("v1test_int32", "12x");
  EXPECT_EQ(bad_int.result, "");
  EXPECT_THAT(bad_int.reported,
              HasSubstr("Illegal value '12x' specified for int32 flag 'v1test_int32'"));
  EXPECT_EQ(FLAGS_v1test_int32, 7);

  // Absent names are not reported at all.
  SetResult absent = SetAndCaptureReport("v1test_no_such_flag", "1");
  EXPECT_EQ(absent.result, "");
  EXPECT_EQ(absent.reported, "");
  // A failed lookup must leave the caller's string untouched, which a non-empty start value makes
  // visible.
  std::string value = "kept";
  EXPECT_FALSE(GetCommandLineOption("v1test_no_such_flag", &value));
  // This flag exists, so the false comes from the null output pointer alone.
  EXPECT_FALSE(GetCommandLineOption("v1test_int32", nullptr));
  EXPECT_EQ(value, "kept");
  CommandLineFlagInfo info;
  EXPECT_FALSE(GetCommandLineFlagInfo("v1test_no_such_flag", &info));
}

// Storage for flags that the test below registers by hand. It is at file scope because a
// registered flag goes on using its variables until the process ends.
float g_float_storage = 0;
float g_float_default = 0;
std::string g_qualified_storage = "q";
std::string g_qualified_default = "q";

TEST(V1FlagTest, TypeNamesCountAfterTheLastColonAndUnknownTypesHoldNothing) {
  // Must come before the registerers, since the unknown type is logged while the second one is
  // constructed.
  LogCapture log;
  static FlagRegisterer qualified("v1test_qualified", "std::string", nullptr, __FILE__,
                                  &g_qualified_storage, &g_qualified_default);
  static FlagRegisterer unknown("v1test_float", "float", "A float.", __FILE__, &g_float_storage,
                                &g_float_default);
  // Exactly one error: "std::string" is cut to "string" after its last colon and accepted, while
  // "float" matches no supported type.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre("Unknown flag type 'float'"));

  CommandLineFlagInfo info;
  ASSERT_TRUE(GetCommandLineFlagInfo("v1test_qualified", &info));
  EXPECT_EQ(info.type, "string");
  EXPECT_EQ(info.description, "");
  EXPECT_EQ(SetCommandLineOption("v1test_qualified", "r"), "v1test_qualified set to r\n");
  EXPECT_EQ(g_qualified_storage, "r");

  ASSERT_TRUE(GetCommandLineFlagInfo("v1test_float", &info));
  EXPECT_EQ(info.type, "");
  EXPECT_EQ(info.current_value, "");
  // Text that would parse as a float is refused all the same, and the message has no type name
  // before the word "flag".
  SetResult set = SetAndCaptureReport("v1test_float", "1.5");
  EXPECT_EQ(set.result, "");
  EXPECT_THAT(set.reported, HasSubstr("Illegal value '1.5' specified for flag 'v1test_float'"));
}

TEST(V1FlagTest, RetiredFlagsCountAsAbsent) {
  // Static because the registry keeps referring to the flag after this test has returned.
  static absl::flags_internal::RetiredFlag<int> retired;
  retired.Retire("v1test_retired");
  SetResult set = SetAndCaptureReport("v1test_retired", "3");
  EXPECT_EQ(set.result, "");
  std::string value;
  EXPECT_FALSE(GetCommandLineOption("v1test_retired", &value));
  CommandLineFlagInfo info;
  EXPECT_FALSE(GetCommandLineFlagInfo("v1test_retired", &info));
  // For a retired name the text is not parsed at all, so any value passes, whereas an unknown name
  // is refused.
  EXPECT_TRUE(base::IsValidFlagValue("v1test_retired", "anything"));
  EXPECT_FALSE(base::IsValidFlagValue("v1test_no_such_flag", "1"));
  EXPECT_TRUE(base::IsValidFlagValue("v1test_int32", "3"));
  EXPECT_FALSE(base::IsValidFlagValue("v1test_int32", "three"));
}

TEST(V1FlagTest, SettingModes) {
  absl::FlagSaver saver;
  // Mode 2 on a flag that was not modified moves default and value.
  EXPECT_EQ(SetCommandLineOptionWithMode("v1test_mode", "2", SET_FLAGS_DEFAULT),
            "v1test_mode set to 2\n");
  CommandLineFlagInfo info;
  ASSERT_TRUE(GetCommandLineFlagInfo("v1test_mode", &info));
  EXPECT_EQ(info.default_value, "2");
  EXPECT_EQ(info.current_value, "2");
  EXPECT_TRUE(info.is_default);

  // Mode 1 sets a flag that was not modified, and nothing once it was.
  EXPECT_EQ(SetCommandLineOptionWithMode("v1test_mode", "3", SET_FLAG_IF_DEFAULT),
            "v1test_mode set to 3\n");
  // The returned text gives the value in effect, not the one asked for: the flag was modified by
  // the step before, so "4" is dropped and 3 is reported.
  EXPECT_EQ(SetCommandLineOptionWithMode("v1test_mode", "4", SET_FLAG_IF_DEFAULT),
            "v1test_mode set to 3\n");
  EXPECT_EQ(FLAGS_v1test_mode, 3);

  // Mode 2 on a modified flag moves only the default.
  EXPECT_EQ(SetCommandLineOptionWithMode("v1test_mode", "5", SET_FLAGS_DEFAULT),
            "v1test_mode set to 3\n");
  ASSERT_TRUE(GetCommandLineFlagInfo("v1test_mode", &info));
  EXPECT_EQ(info.default_value, "5");
  EXPECT_EQ(info.current_value, "3");
  EXPECT_FALSE(info.is_default);
  // The flag is modified at this point, so the call moves just the default, from 5 back to 1; the
  // value 3 is put back to 1 by the saver.
  SetCommandLineOptionWithMode("v1test_mode", "1", SET_FLAGS_DEFAULT);  // savers keep values only
}

TEST(V1FlagTest, DirectAssignmentCountsAsModified) {
  absl::FlagSaver saver;
  FLAGS_v1test_double = 8.0;
  CommandLineFlagInfo info;
  ASSERT_TRUE(GetCommandLineFlagInfo("v1test_double", &info));
  // No set operation has run, so the change shows only through the variable itself, now 8.0
  // against a default of 0.5.
  EXPECT_FALSE(info.is_default);
  // Once modified, mode 1 leaves the variable alone.
  SetCommandLineOptionWithMode("v1test_double", "9", SET_FLAG_IF_DEFAULT);
  EXPECT_EQ(FLAGS_v1test_double, 8.0);
}

bool IsEven(const char* name, int32_t value) { return value % 2 == 0; }
bool IsSmall(const char* name, int32_t value) { return value < 100; }
// Accepts everything, so that when its registration fails the cause can only be the address.
bool AnyString(const char* name, const std::string& value) { return true; }

TEST(V1FlagTest, ValidatorsGuardNewValues) {
  absl::FlagSaver saver;
  ASSERT_TRUE(RegisterFlagValidator(&FLAGS_v1test_validated, &IsEven));
  EXPECT_TRUE(RegisterFlagValidator(&FLAGS_v1test_validated, &IsEven));  // the same again
  // IsEven stays attached. The refusal of 3 below confirms it, as 3 would pass IsSmall.
  EXPECT_FALSE(RegisterFlagValidator(&FLAGS_v1test_validated, &IsSmall));
  EXPECT_TRUE(base::FlagHasValidatorFn(*absl::FindCommandLineFlag("v1test_validated")));

  SetResult odd = SetAndCaptureReport("v1test_validated", "3");
  EXPECT_EQ(odd.result, "");
  EXPECT_THAT(odd.reported,
              HasSubstr("Failed validation of new value '3' for flag 'v1test_validated'"));
  EXPECT_EQ(FLAGS_v1test_validated, 10);
  // "3" parses as an int32, so the false here comes from the validator: the check covers both
  // steps without setting the flag.
  EXPECT_FALSE(base::IsValidFlagValue("v1test_validated", "3"));
  EXPECT_EQ(SetCommandLineOption("v1test_validated", "12"), "v1test_validated set to 12\n");

  // Null clears the validator; then another may be attached.
  EXPECT_TRUE(RegisterFlagValidator(&FLAGS_v1test_validated,
                                    static_cast<bool (*)(const char*, int32_t)>(nullptr)));
  EXPECT_EQ(SetCommandLineOption("v1test_validated", "3"), "v1test_validated set to 3\n");
  EXPECT_TRUE(RegisterFlagValidator(&FLAGS_v1test_validated, &IsSmall));
  // The saver does not detach validators. Were IsSmall left in place, running this test again in
  // the same process would fail at its first registration, which attaches a different function.
  EXPECT_TRUE(RegisterFlagValidator(&FLAGS_v1test_validated,
                                    static_cast<bool (*)(const char*, int32_t)>(nullptr)));
}

TEST(V1FlagTest, ValidatorForAnAddressThatIsNoFlagIsIgnored) {
  static std::string not_a_flag;
  LogCapture log;
  // The warning names the caller's line, taken from the default source location argument, so the
  // registration must stay on the line directly after this one.
  const int line = __LINE__ + 1;
  EXPECT_FALSE(RegisterFlagValidator(&not_a_flag, &AnyString));
  // Stops the test here if the warning is absent, since the next statement indexes the first
  // message.
  ASSERT_EQ(log.Messages(absl::LogSeverity::kWarning).size(), 1u);
  const std::string warning = log.Messages(absl::LogSeverity::kWarning)[0];
  // The address differs from run to run, so the text before it and the text after it are matched
  // separately.
  EXPECT_THAT(warning, HasSubstr(absl::StrCat(__FILE__, ":", line,
                                              " Ignoring RegisterValidateFunction() for flag "
                                              "address ")));
  EXPECT_THAT(warning, HasSubstr(": no flag found at that address"));
}

TEST(V1FlagTest, FlagSaverRestoresV1Flags) {
  {
    absl::FlagSaver saver;
    EXPECT_EQ(SetCommandLineOption("v1test_saved", "3"), "v1test_saved set to 3\n");
    EXPECT_EQ(FLAGS_v1test_saved, 3.0);
    // Created after the set above, so it sees only what the inner saver logs.
    LogCapture log;
    {
      absl::FlagSaver inner;  // nothing changes: nothing is restored
    }
    EXPECT_THAT(log.Messages(), ElementsAre());
  }
  EXPECT_EQ(FLAGS_v1test_saved, 1.0);
  CommandLineFlagInfo info;
  ASSERT_TRUE(GetCommandLineFlagInfo("v1test_saved", &info));
  // Restoring brings back the unmodified state along with the value.
  EXPECT_TRUE(info.is_default);
}

TEST(V1FlagTest, AbseilAndV1FlagsAreTold) {
  absl::CommandLineFlag* abseil = absl::FindCommandLineFlag("v1test_abseil_flag");
  absl::CommandLineFlag* v1 = absl::FindCommandLineFlag("v1test_int32");
  ASSERT_NE(abseil, nullptr);
  ASSERT_NE(v1, nullptr);
  EXPECT_TRUE(base::IsAbseilFlag(*abseil));
  EXPECT_FALSE(base::IsAbseilFlag(*v1));
  EXPECT_FALSE(base::FlagHasValidatorFn(*abseil));

  // Abseil flags keep their names, so the name-based operations reach them.
  absl::FlagSaver saver;
  EXPECT_EQ(FlagText("v1test_abseil_flag"), "4");
  EXPECT_EQ(SetCommandLineOption("v1test_abseil_flag", "6"), "v1test_abseil_flag set to 6\n");
  // Reading through Abseil's own accessor confirms that the set by name reached the real flag and
  // not a copy.
  EXPECT_EQ(absl::GetFlag(FLAGS_v1test_abseil_flag), 6);
  CommandLineFlagInfo info;
  ASSERT_TRUE(GetCommandLineFlagInfo("v1test_abseil_flag", &info));
  EXPECT_EQ(info.type, "");
  EXPECT_FALSE(info.is_default);
  EXPECT_EQ(info.flag_ptr, nullptr);
}

// Zero-initialised, which is why the dump below shows "=0" for each of these flags.
int32_t g_sort_storage[4];
int32_t g_sort_default[4];

TEST(V1FlagTest, AllFlagsSortByFileThenName) {
  // The made-up file names run against the registration order and, for "one" and "two", against
  // the flag names: "two" comes first because "sortcheck/a/x" sorts before "sortcheck/a/y". The
  // two flags in "sortcheck/a/w" are left to be ordered by name.
  static FlagRegisterer y_flag("sortcheck_one", "int32", "", "sortcheck/a/y", &g_sort_storage[0],
                               &g_sort_default[0]);
  static FlagRegisterer x_flag("sortcheck_two", "int32", "", "sortcheck/a/x", &g_sort_storage[1],
                               &g_sort_default[1]);
  static FlagRegisterer same_b("sortcheck_b", "int32", "", "sortcheck/a/w", &g_sort_storage[2],
                               &g_sort_default[2]);
  static FlagRegisterer same_a("sortcheck_a", "int32", "", "sortcheck/a/w", &g_sort_storage[3],
                               &g_sort_default[3]);
  // '~' sorts after letters, digits and '/', so this entry must move from first to last, showing
  // that entries already in the vector are kept and sorted with the rest.
  std::vector<CommandLineFlagInfo> all = {CommandLineFlagInfo()};  // not cleared
  all[0].filename = "~~~";
  GetAllFlags(&all);
  std::vector<std::string> names;
  for (const CommandLineFlagInfo& info : all) {
    if (absl::StrContains(info.filename, "sortcheck/")) names.push_back(info.name);
  }
  EXPECT_THAT(names, ElementsAre("sortcheck_a", "sortcheck_b", "sortcheck_two", "sortcheck_one"));
  EXPECT_EQ(all.back().filename, "~~~");

  const std::string dump = CommandlineFlagsIntoString();
  const size_t a = dump.find("--sortcheck_a=0\n");
  const size_t b = dump.find("--sortcheck_b=0\n");
  const size_t two = dump.find("--sortcheck_two=0\n");
  const size_t one = dump.find("--sortcheck_one=0\n");
  // Checking the last position is enough: npos is the largest size_t, so if any of the other three
  // were missing, one of the less-than checks would fail.
  ASSERT_NE(one, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_LT(b, two);
  EXPECT_LT(two, one);
  EXPECT_NE(dump.find("--v1test_string="), std::string::npos);
}

// googletest runs suites whose names end in DeathTest ahead of the others. The failing call runs
// in a child process, and the pattern is a regular expression, hence the escaped parentheses.
TEST(V1FlagDeathTest, InfoOrDieEndsTheProcessForAnUnknownName) {
  EXPECT_EQ(GetCommandLineFlagInfoOrDie("v1test_int32").name, "v1test_int32");
  EXPECT_DEATH(GetCommandLineFlagInfoOrDie("v1test_no_such_flag"),
               "GetCommandLineFlagInfoOrDie\\(\\) should not be called.");
}

}  // namespace
