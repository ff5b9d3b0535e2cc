/*
 * Checks that start-up stays silent by default and logs exactly one warning once a save path is
 * set.
 */
#include "vantor/device/base/tracing_disabled.h"

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace vantor {
namespace device {
namespace {

using ::testing::ElementsAre;

TEST(TracingDisabledTest, ASaveRequestOnlyWarns) {
  // Restores the flags when the test ends, so the path set below does not leak into other tests.
  absl::FlagSaver saver;
  {
    LogCapture log;
    InitializeTracing();
    EXPECT_TRUE(log.Messages(absl::LogSeverity::kWarning).empty());
  }
  absl::SetFlag(&FLAGS_vantor_save_pelto, "/tmp/trace");
  LogCapture log;
  InitializeTracing();
  FlushTrace();
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("PELTO trace save requested but PELTO is not compiled in. Enable by "
                          "building with --define=GLOBAL_PELTO_ENABLE=1."));
  // Neither call touches the period flag, so it keeps its default.
  EXPECT_EQ(absl::GetFlag(FLAGS_vantor_save_pelto_period), 0);
}

}  // namespace
}  // namespace device
}  // namespace vantor
