/*
 * Tests the parser on literal texts, then the reader on scratch files and on a path that does not
 * exist, and last the process-wide record against the real /proc/version. Where it matters that a
 * field is left alone, the numbers are preset to recognisable values, so that a check can tell a
 * written field from an untouched one. The last test needs a Linux proc file system.
 */
#include "base/system/kernel_version.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "absl/strings/str_format.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/scratch_dir.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct KernelParseCase {
  const char* text;
  bool ok;
  KernelVersion expected;  // after parsing into {-1, ...}
};

TEST(KernelVersionTest, ParsesVersionAndPatchNumbers) {
  // Where -1 is expected beside a successful parse, the parser left the field alone: without a "#"
  // neither patch number is written, and "#DEV" or "#RC2" sets only the major one. "x.5" fails
  // because no number is read, and "-1.5" because the major is negative.
  const KernelParseCase cases[] = {
      {"Linux version 5.10.0 (x) #1 SMP", true, {5, 10, 0, 1, 0}},
      {"Linux version 5.10 #3.7", true, {5, 10, 0, 3, 7}},
      {"Linux version 6.1.0-18-amd64 (gcc) #1 SMP PREEMPT_DYNAMIC", true, {6, 1, 0, 1, 0}},
      {"Darwin version 21.6.0 Darwin Kernel Version 21.6.0: Wed", true, {21, 6, 0, -1, -1}},
      {"Linux version 5.4.2 #DEV", true, {5, 4, 2, 0, -1}},
      {"Linux version 5.4.2 #RC2", true, {5, 4, 2, 0, -1}},
      {"Linux version 5", false, {-1, -1, -1, -1, -1}},
      {"nospace.5", false, {-1, -1, -1, -1, -1}},
      {"Linux version x.5", false, {-1, -1, -1, -1, -1}},
      {"Linux version -1.5", false, {-1, -1, -1, -1, -1}},
  };
  for (const KernelParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    KernelVersion v = {-1, -1, -1, -1, -1};
    EXPECT_EQ(base::internal::ParseKernelVersionString(c.text, &v), c.ok);
    EXPECT_EQ(v.major, c.expected.major);
    EXPECT_EQ(v.minor, c.expected.minor);
    EXPECT_EQ(v.revision, c.expected.revision);
    EXPECT_EQ(v.patch_major, c.expected.patch_major);
    EXPECT_EQ(v.patch_minor, c.expected.patch_minor);
  }
}

TEST(KernelVersionTest, LettersAfterTheHashAreAnUnknownPatch) {
  LogCapture log;
  KernelVersion v = {-1, -1, -1, -1, -1};
  EXPECT_FALSE(base::internal::ParseKernelVersionString("Linux version 5.10.0 #abc", &v));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Unknown kernel patch version abc"));
}

std::string WriteKernelVersionFile(const std::string& name, const std::string& text) {
  static tolva_testing::ScratchDir dir;  // other runs may share TMPDIR
  const std::string path = dir.Path(name);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a test reads it.
  std::ofstream(path) << text;
  return path;
}

TEST(KernelVersionTest, ReadsTheFirstLineOfTheFile) {
  const std::string path =
      WriteKernelVersionFile("kernel_version_ok", "Linux version 5.10.0 (x) #1 SMP\nsecond line\n");
  auto info = base::internal::ReadAndParseKernelVersionString(path.c_str());
  EXPECT_EQ(info->text, "Linux version 5.10.0 (x) #1 SMP\n");
  KernelVersion v;
  ASSERT_TRUE(base::internal::GetKernelVersionIfValid(*info, &v));
  EXPECT_EQ(v.major, 5);
  EXPECT_EQ(v.minor, 10);
  EXPECT_EQ(v.patch_major, 1);
}

TEST(KernelVersionTest, UnparsableTextLeavesNoValidVersion) {
  // The first text fails for want of a dot. The second fails at the patch, after 5, 10 and 0 were
  // stored, and so shows that the reader clears them again.
  for (const char* text : {"no version here\n", "Linux version 5.10.0 #abc\n"}) {
    SCOPED_TRACE(text);
    const std::string path = WriteKernelVersionFile("kernel_version_bad", text);
    LogCapture log;
    auto info = base::internal::ReadAndParseKernelVersionString(path.c_str());
    EXPECT_EQ(info->text, text);
    EXPECT_EQ(info->version.major, -1);
    EXPECT_EQ(info->version.patch_major, -1);
    KernelVersion untouched = {7, 7, 7, 7, 7};
    EXPECT_FALSE(base::internal::GetKernelVersionIfValid(*info, &untouched));
    EXPECT_EQ(untouched.major, 7);
    // For the second text the parser logs its own error first, so the last message is the
    // reader's.
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError).back(),
                HasSubstr("Failed to parse version string read from " + path + ": " + text));
  }
}

TEST(KernelVersionTest, MissingFileFallsBackToUname) {
  struct utsname u;
  ASSERT_NE(uname(&u), -1);
  auto info = base::internal::ReadAndParseKernelVersionString("/nonexistent/kernel/version");
  EXPECT_EQ(info->text, absl::StrFormat("%s version %s %s", u.sysname, u.release, u.version));
  KernelVersion v;
  EXPECT_TRUE(base::internal::GetKernelVersionIfValid(*info, &v));
  int major = -1;
  // The scan stops at the first character that is not a digit, so "6.1.0" gives 6.
  std::sscanf(u.release, "%d", &major);
  EXPECT_EQ(v.major, major);
}

TEST(KernelVersionTest, ProcessRecordIsTheFirstLineOfProcVersion) {
  std::ifstream proc("/proc/version");
  std::string line;
  ASSERT_TRUE(std::getline(proc, line));
  // getline drops the newline that fgets kept in the record, so it is added back.
  EXPECT_EQ(std::string(GetKernelVersionString()), line + "\n");
  EXPECT_EQ(GetKernelVersionString(), GetKernelVersionString());  // one record
  KernelVersion v;
  ASSERT_TRUE(GetKernelVersion(&v));
  EXPECT_GE(v.major, 3);
}

}  // namespace
