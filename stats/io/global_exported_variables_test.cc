/*
 * Checks the exported variables mostly by printing them and comparing the text. Setup cannot be
 * undone within a process, so the cases that export variables or change limits run as death tests:
 * a child process does the work, gathers mismatches in a Problems object and exits with 0 only
 * when there are none. The parent sees just that exit code, which is why the child functions do
 * not use the EXPECT macros, whose failures would stay in the child. The comparison of every row
 * with getrlimit changes nothing lasting and runs in the test process itself.
 */
#include "stats/io/global_exported_variables.h"

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "absl/base/config.h"
#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/strip.h"
#include "base/flags/commandlineflags.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "stats/io/exported_variable.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/threadsafe_death_test.h"

namespace {

constexpr int64_t kInfinity = std::numeric_limits<int64_t>::max();

// Every setup is once per process: each case runs in a fresh copy of the
// test program and reports what differs on standard error.
class GlobalExportedVariablesTest : public tolva_testing::ThreadsafeDeathTest {};

// Gathers failures instead of stopping at the first, so that one run of the child shows them all.
class Problems {
 public:
  void Expect(bool ok, const std::string& what) {
    if (!ok) text_ += what + "\n";
  }
  void ExpectEq(const std::string& got, const std::string& want) {
    Expect(got == want, absl::StrCat("got [", got, "], want [", want, "]"));
  }
  // Must be the last call of every child function: a death test fails if its statement returns.
  // The exit code carries the verdict and the text explains a 1.
  [[noreturn]] void Exit() {
    if (!text_.empty()) std::fprintf(stderr, "%s", text_.c_str());
    std::exit(text_.empty() ? 0 : 1);
  }

 private:
  std::string text_;
};

// The text lines of the selected names; "" when any is missing.
std::string Selected(std::vector<absl::string_view> names) {
  IOBuffer out(1024, 0, 1024);
  // An option that travels in the list as if it were one more name, which is why the list is taken
  // by value.
  names.push_back("ignore_missing_vars");
  ExportedVariableList::PrintSelected(names, &out, ExportedVariableList::EMIT_VALUES);
  return out.ToString();
}

// Calls the exporter directly, with no setup or registration. Equal names would fall together in
// the map, so its size also shows that the names are distinct.
std::map<std::string, int64_t> Limits() {
  expvar::ListProto list;
  ResourceLimitExporter(&list);
  std::map<std::string, int64_t> values;
  for (const expvar::VariableProto& variable : list.variable()) {
    values[variable.name()] = variable.int_value();
  }
  return values;
}

int64_t Expected(rlim_t value) { return value == RLIM_INFINITY ? kInfinity : value; }

void SetUpAndCheckAll() {
  Problems problems;
  // Has to come before the first setup, the only one that reads the flag.
  SetCommandLineOption("static_exported_variables", "a=1,b{x=y}=two");
  SetupGlobalExportedVariables("1.0");
  SetupGlobalExportedVariables("2.0");
  // A repeated version must not be added twice: the text goes from "1.0" to "1.0; 2.0" and stays
  // there.
  SetupGlobalExportedVariables("1.0");
  problems.ExpectEq(Selected({"version"}), "version \"1.0; 2.0\"\n");
  // "1" occurs inside the text already; null and empty add nothing.
  SetupGlobalExportedVariables("1");
  SetupGlobalExportedVariables(nullptr);
  SetupGlobalExportedVariables("");
  problems.ExpectEq(Selected({"version"}), "version \"1.0; 2.0\"\n");

  // The label is part of the variable's name, so b is asked for as "b{x=y}".
  problems.ExpectEq(Selected({"a", "b{x=y}"}), "a 1\nb{x=y} two\n");
  problems.ExpectEq(Selected({"debug-binary", "memory-address-size", "build-has-pdproto"}),
                    "debug-binary 0\nmemory-address-size 64\nbuild-has-pdproto 0\n");
  // This build carries no label, depot path or client name.
  problems.ExpectEq(
      Selected({"build-label", "build-label-map", "build-depot-path", "build-client"}), "");
  problems.ExpectEq(Selected({"rlimit-infinity"}), "rlimit-infinity 9223372036854775807\n");

  const std::string speed = Selected({"cpu-speed"});
  int64_t hz = 0;
  // The speed differs between machines, so only a positive whole number is asked for. The prefix
  // is ten characters long, and testing it first ensures that substr(10) is within the string.
  problems.Expect(absl::StartsWith(speed, "cpu-speed ") &&
                      absl::SimpleAtoi(absl::StripSuffix(speed.substr(10), "\n"), &hz) && hz > 0,
                  "cpu-speed: " + speed);
  const std::string stamp = Selected({"build-timestamp-as-int"});
  int64_t seconds = 0;
  // If the variable were missing, the text would be empty, find() would give npos, and npos + 1
  // wraps to 0; the empty string then fails to parse and is reported. A zero stamp parses but
  // falls below the bound.
  problems.Expect(absl::SimpleAtoi(absl::StripSuffix(stamp.substr(stamp.find(' ') + 1), "\n"),
                                   &seconds) &&
                      seconds > 1600000000,
                  "build-timestamp-as-int: " + stamp);

  // Hidden build variables show by name, and every name under "hidden".
  IOBuffer names(1024, 0, 1024);
  ExportedVariableList::Print("hidden", &names, ExportedVariableList::EMIT_VALUES);
  for (const char* name : {"hidden-build-info", "hidden-build-tool", "hidden-build-id", "argv",
                           "argv-sum", "qplatform", "version-info", "target-name"}) {
    problems.Expect(absl::StrContains(names.ToString(), name), absl::StrCat("no ", name));
  }
  IOBuffer all(1024, 0, 1024);
  ExportedVariableList::PrintAll(&all, ExportedVariableList::EMIT_VALUES);
  problems.Expect(!absl::StrContains(all.ToString(), "hidden-build-info"),
                  "hidden variable in PrintAll");
  // The limits come from the exporter rather than from variables of their own, so finding one here
  // shows that the setup registered it. The space at the end makes the whole name match.
  problems.Expect(absl::StrContains(all.ToString(), "rlimit-open-files-current "),
                  "resource limits not exported");
  problems.Exit();
}

TEST_F(GlobalExportedVariablesTest, VersionsFlagVariablesAndBuildStamps) {
  // The empty pattern accepts any error output, so the exit code alone decides.
  EXPECT_EXIT(SetUpAndCheckAll(), testing::ExitedWithCode(0), "");
}

void ParseUntilTheBadPart() {
  Problems problems;
  // Created before the setup, since the error is logged during it.
  LogCapture log;
  // The first match takes "x=1,", which leaves "=2", a pair with no name.
  SetCommandLineOption("static_exported_variables", "x=1,=2");
  // A null version adds no text but still runs the whole first setup.
  SetupGlobalExportedVariables(nullptr);
  problems.ExpectEq(Selected({"x"}), "x 1\n");
  const std::vector<std::string> errors = log.Messages(absl::LogSeverity::kError);
  problems.Expect(errors == std::vector<std::string>{"Cannot parse --static_exported_variables, "
                                                     "remainder: =2"},
                  "errors: " + absl::StrJoin(errors, " | "));
  // The rest of the setup still ran.
  problems.ExpectEq(Selected({"rlimit-infinity"}), "rlimit-infinity 9223372036854775807\n");
  problems.Exit();
}

TEST_F(GlobalExportedVariablesTest, UnparsableFlagKeepsWhatCameBefore) {
  EXPECT_EXIT(ParseUntilTheBadPart(), testing::ExitedWithCode(0), "");
}

void ExportLabel() {
  Problems problems;
  // The empty label goes first: once "L" is exported, these names exist and could no longer be
  // shown to be absent.
  ExportBuildLabelVariables("");
  problems.ExpectEq(Selected({"build-label", "build-label-map"}), "");
  ExportBuildLabelVariables("L");
  problems.ExpectEq(Selected({"build-label", "build-label-map"}),
                    "build-label L\nbuild-label-map map:version L:1 \n");
  problems.Exit();
}

TEST_F(GlobalExportedVariablesTest, BuildLabelMap) {
  EXPECT_EXIT(ExportLabel(), testing::ExitedWithCode(0), "");
}

// Lowers limits of its own process, so it runs in a child and leaves those of the test program
// alone.
void ExportLimits() {
  Problems problems;
  struct rlimit as, rss, core;
  getrlimit(RLIMIT_AS, &as);
  getrlimit(RLIMIT_CORE, &core);
  // A finite soft limit of its own: the resident-set row must not follow it.
  const rlim_t lowered = rlim_t{1} << 40;
  // A soft limit may not exceed the hard one, so the address space is left as it is when its hard
  // limit is already 1099511627776 bytes (1 << 40) or less.
  if (as.rlim_max == RLIM_INFINITY || as.rlim_max > lowered) {
    as.rlim_cur = lowered;
    problems.Expect(setrlimit(RLIMIT_AS, &as) == 0, "setrlimit AS");
  }
  // Zero is within any hard limit and gives the core row a known value.
  core.rlim_cur = 0;
  problems.Expect(setrlimit(RLIMIT_CORE, &core) == 0, "setrlimit CORE");
  // Read back from the system, because the lowering above may have been skipped.
  getrlimit(RLIMIT_AS, &as);
  getrlimit(RLIMIT_RSS, &rss);

  std::map<std::string, int64_t> values = Limits();
  // Ten resources with two values each, and "rlimit-infinity".
  problems.Expect(values.size() == 21, absl::StrCat(values.size(), " variables"));
  problems.Expect(values["rlimit-virtual-memory-bytes-current"] == Expected(as.rlim_cur), "AS");
  problems.Expect(values["rlimit-virtual-memory-bytes-maximum"] == Expected(as.rlim_max),
                  "AS max");
  problems.Expect(values["rlimit-resident-set-size-bytes-current"] == Expected(rss.rlim_cur),
                  "RSS");
  problems.Expect(values["rlimit-core-file-bytes-current"] == 0, "core");
  problems.Expect(values["rlimit-infinity"] == kInfinity, "infinity");
  problems.Exit();
}

TEST_F(GlobalExportedVariablesTest, ResourceLimitsOfTheirOwnResource) {
#ifdef ABSL_HAVE_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer's shadow memory exceeds a 1 TB address space";
#endif
  EXPECT_EXIT(ExportLimits(), testing::ExitedWithCode(0), "");
}

// Every row against getrlimit, unlimited values as "rlimit-infinity".
TEST(ResourceLimitExporterTest, MatchesGetrlimit) {
  // The pairing of names and resources is written out again here, so a wrong resource in the
  // exporter's table shows as a difference.
  const std::map<std::string, int> rows = {
      {"rlimit-virtual-memory-bytes", RLIMIT_AS},  {"rlimit-core-file-bytes", RLIMIT_CORE},
      {"rlimit-cpu-seconds", RLIMIT_CPU},          {"rlimit-data-segment-bytes", RLIMIT_DATA},
      {"rlimit-file-size-bytes", RLIMIT_FSIZE},    {"rlimit-memory-lock-bytes", RLIMIT_MEMLOCK},
      {"rlimit-open-files", RLIMIT_NOFILE},        {"rlimit-processes-for-user", RLIMIT_NPROC},
      {"rlimit-resident-set-size-bytes", RLIMIT_RSS}, {"rlimit-stack-size-bytes", RLIMIT_STACK}};
  std::map<std::string, int64_t> values = Limits();
  for (const auto& [name, resource] : rows) {
    struct rlimit limit;
    ASSERT_EQ(getrlimit(static_cast<__rlimit_resource_t>(resource), &limit), 0) << name;
    EXPECT_EQ(values[name + "-current"], Expected(limit.rlim_cur)) << name;
    EXPECT_EQ(values[name + "-maximum"], Expected(limit.rlim_max)) << name;
  }
  expvar::ListProto list;
  ResourceLimitExporter(&list);
  // Must hold before the indexed reads below, as index 20 is the last of 21. The first and last
  // entries pin the order of the output.
  ASSERT_EQ(list.variable_size(), 21);
  EXPECT_EQ(list.variable(0).name(), "rlimit-virtual-memory-bytes-current");
  EXPECT_EQ(list.variable(0).docstring(), "(bytes) Maximum size of this process's virtual memory.");
  EXPECT_EQ(list.variable(20).name(), "rlimit-infinity");
  EXPECT_EQ(list.variable(20).docstring(), "Value of infinity, for an rlimit");
}

}  // namespace
