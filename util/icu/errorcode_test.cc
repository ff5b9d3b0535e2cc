/*
 * Captures log output to check which ErrorCode holders log on destruction, and that a failed
 * assertion ends the process.
 */
#include "util/icu/errorcode.h"

#include <string>
#include <vector>

#include "absl/log/log_sink.h"
#include "absl/log/log_sink_registry.h"
#include "gtest/gtest.h"

namespace vskicu {
namespace {

class CollectingSink : public absl::LogSink {
 public:
  void Send(const absl::LogEntry& entry) override {
    lines.emplace_back(entry.text_message());
  }
  std::vector<std::string> lines;
};

TEST(ErrorCodeTest, LogsFailureStillHeldWhenDestroyed) {
  CollectingSink sink;
  absl::AddLogSink(&sink);
  {
    // Inner scopes run the destructors while the sink is still registered.
    ErrorCode ok;
  }
  {
    ErrorCode cleared;
    cleared.set(U_ILLEGAL_ARGUMENT_ERROR);
    cleared.reset();
  }
  EXPECT_TRUE(sink.lines.empty());
  {
    ErrorCode failed;
    failed.set(U_ILLEGAL_ARGUMENT_ERROR);
  }
  // The sink lives on the stack, so it must be unregistered before the test can return, including
  // through the ASSERT below.
  absl::RemoveLogSink(&sink);
  ASSERT_EQ(sink.lines.size(), 1u);
  EXPECT_EQ(sink.lines[0], "U_ILLEGAL_ARGUMENT_ERROR");
}

TEST(ErrorCodeDeathTest, AssertSuccessOnFailureIsFatal) {
  EXPECT_DEATH(
      {
        ErrorCode status;
        status.set(U_BUFFER_OVERFLOW_ERROR);
        status.assertSuccess();
      },
      "U_BUFFER_OVERFLOW_ERROR");
}

}  // namespace
}  // namespace vskicu
