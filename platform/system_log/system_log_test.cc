/*
 * Checks the format of log lines through a capturing sink, then the real standard error path. The
 * first test must remove its sink, because the second relies on the default destination.
 */
#include "platform/system_log/system_log.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace platform::system_log {
namespace {

TEST(SystemLogTest, OneLinePerMessageWithLevelCategoryAndCode) {
  std::vector<std::string> lines;
  SetSinkForTesting([&](const std::string& line) { lines.push_back(line); });
  Write(kWarning, "tolva-sdk", "[Tolva]", "I-TLV000004", "two\nlines");
  Write(kDebug, "", "[Tolva]", "I-TLV021000", "plain");
  Write(12, "", "[X]", "C", "odd level");
  // The sink holds a reference to the local `lines`, so it has to go before the test returns.
  SetSinkForTesting(nullptr);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "<Warning> tolva-sdk [Tolva][I-TLV000004] two\\nlines",
                       "<Debug> [Tolva][I-TLV021000] plain",
                       "<Level 12> [X][C] odd level",
                   }));
}

TEST(SystemLogTest, WritesToStandardErrorWithTimeAndProcess) {
  ::testing::internal::CaptureStderr();
  Write(kError, "", "[Tolva]", "I-TLV016000", "disk full");
  std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("] <Error> [Tolva][I-TLV016000] disk full\n"), std::string::npos) << out;
  // The first line break is also the last character, so exactly one line was written.
  EXPECT_EQ(out.find('\n'), out.size() - 1);
}

}  // namespace
}  // namespace platform::system_log
