/*
 * Checks that the map refuses even a block with a plausible header, reports that no bytes were
 * used and logs why.
 */
#include "nlp/prodlm/internal/offline_lm_approx_map.h"

#include <cstdint>
#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/log_capture.h"

namespace {

TEST(OfflineLMApproxMapTest, AcceptsNoDataAndUsesNoBytes) {
  // A header that a built store would read: file code and subtype.
  std::vector<uint64_t> block = {0x30304D4F444E4153ull, 0x0000000100000000ull,
                                 0, 0};
  LogCapture log;
  // Both results start at values the constructor must overwrite, so a missing write would fail the
  // checks below.
  bool ok = true;
  uint64_t used = 99;
  OfflineLMApproxMap lm(block.data(), block.size() * 8, 8, &ok, &used);
  EXPECT_FALSE(ok);
  EXPECT_EQ(used, 0u);
  EXPECT_NE(lm.GetVocabFingerprintingName(), "Thumbprint");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              testing::Contains("phrase-based engine not built"));
}

}  // namespace
