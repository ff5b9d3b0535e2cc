#include "nlp/common/quantizer.h"

#include <cstdint>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

TEST(EqualSizeBinQuantizerTest, EncodesToTheRoundingStep) {
  EqualSizeBinQuantizer q(10.0f, 2);
  ASSERT_TRUE(q.is_initialized());
  EXPECT_EQ(q.max_encoded(), 3u);
  const struct {
    float value;
    uint32_t code;
  } kCases[] = {{5.0f, 2}, {1.6666f, 0}, {1.67f, 1}, {12.0f, 3}, {-1.0f, 0}, {10.0f, 3}};
  for (const auto& c : kCases) EXPECT_EQ(q.Encode(c.value), c.code) << c.value;
  EXPECT_EQ(q.Decode(3), 10.0f);

  EqualSizeBinQuantizer wide(1.0f, 32);
  EXPECT_EQ(wide.max_encoded(), 4294967295u);
}

TEST(EqualSizeBinQuantizerTest, BadInputsAreReportedNotFatal) {
  LogCapture log;
  EqualSizeBinQuantizer q(10.0f, 2);
  EXPECT_EQ(q.Decode(4), 0.0f);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              Contains(HasSubstr("max_encoded_ >= i")));
  const struct {
    float max;
    int nbits;
    const char* text;
  } kBadInits[] = {{-1.0f, 8, "max >= 0.0"}, {1.0f, 0, "nbits > 0"}, {1.0f, 33, "nbits <= 32"}};
  for (const auto& c : kBadInits) {
    LogCapture bad;
    EqualSizeBinQuantizer u(c.max, c.nbits);
    EXPECT_FALSE(u.is_initialized()) << c.text;
    EXPECT_EQ(u.Decode(0), 0.0f);
    EXPECT_THAT(bad.Messages(absl::LogSeverity::kError), Contains(HasSubstr(c.text)));
  }
}

TEST(EqualSizeBinQuantizerTest, DecodeMaskApplies) {
  absl::FlagSaver saver;
  absl::SetFlag(&FLAGS_quantizer_decode_mask, 1);
  EqualSizeBinQuantizer q(10.0f, 2);
  EXPECT_FLOAT_EQ(q.Decode(3), 10.0f / 3);
}

TEST(UpTo8BitEqualSizeBinQuantizerTest, MidwayTakesTheLowerCode) {
  UpTo8BitEqualSizeBinQuantizer q(3.0f, 2);
  const struct {
    float value;
    uint32_t code;
  } kCases[] = {{0.5f, 0}, {1.5f, 1}, {2.6f, 3}, {-1.0f, 0}, {7.0f, 3}};
  for (const auto& c : kCases) EXPECT_EQ(q.Encode(c.value), c.code) << c.value;
  EXPECT_EQ(q.Decode(2), 2.0f);
  LogCapture log;
  EXPECT_EQ(q.Decode(4), 0.0f);
  UpTo8BitEqualSizeBinQuantizer nine(1.0f, 9);
  EXPECT_FALSE(nine.is_initialized());
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), Contains(HasSubstr("nbits <= 8")));
}

TEST(LogCountQuantizerTest, TableAndCodes) {
  LogCountQuantizer q(100.0f, 4);
  const std::vector<float> expected = {0,      1,      1,      2,      2.6827f, 3.7276f,
                                       5.1795f, 7.1969f, 10,     13.895f, 19.307f, 26.827f,
                                       37.276f, 51.795f, 71.969f, 100};
  for (uint32_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(q.Decode(i), expected[i], 1e-3 * expected[i]) << i;
  }
  const struct {
    float value;
    uint32_t code;
  } kCases[] = {{0.4f, 0}, {0.5f, 1}, {1.0f, 2}, {1.5f, 3}, {2.3f, 3}, {2.35f, 4}, {150, 15}};
  for (const auto& c : kCases) EXPECT_EQ(q.Encode(c.value), c.code) << c.value;
  EXPECT_NEAR(q.RelativeErrorBound(), 0.1630032f, 1e-6);

  LogCountQuantizer unrounded(255.0f, 3);
  EXPECT_NEAR(unrounded.Decode(2), 2.5182f, 1e-4);
  EXPECT_NEAR(unrounded.Decode(3), 6.3413f, 1e-4);
}

TEST(LogCountQuantizerTest, RefusedBitCountsAndBits) {
  const struct {
    int nbits;
    const char* text;
  } kCases[] = {{1, "Need at least 2 bits for LogCountQuantizer"},
                {17, "LogCountQuantizer can't use  more than 16"}};
  for (const auto& c : kCases) {
    LogCapture log;
    LogCountQuantizer q(100.0f, c.nbits);
    EXPECT_FALSE(q.is_initialized());
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), Contains(HasSubstr(c.text)));
  }
  EXPECT_EQ(LogCountQuantizer::GetNBitsForErrorRateAndMaxCount(0.1f, 100), 6);
  EXPECT_EQ(LogCountQuantizer::GetNBitsForErrorRateAndMaxCount(0.1f, 1), 2);
}

TEST(TableQuantizerTest, CodebookSizesAndEdges) {
  LogCapture log;
  TableQuantizer three(10.0f, 3);
  EXPECT_TRUE(three.CheckOrSetCodebookSize(8));
  EXPECT_FALSE(three.CheckOrSetCodebookSize(9));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), Contains("Wrong number of codes: 9"));
  TableQuantizer fresh;
  EXPECT_TRUE(fresh.CheckOrSetCodebookSize(5));
  EXPECT_EQ(fresh.nbits(), 3);

  TableQuantizer q;
  const float edges[] = {0, 10, 20};
  const float values[] = {5, 15, 25};
  ASSERT_TRUE(q.InitEncodingTable(edges, 3));
  ASSERT_TRUE(q.InitDecodingTable(values, 3));
  EXPECT_FALSE(q.InitDecodingTable(values, 3));  // once only
  EXPECT_EQ(q.Encode(9.99f), 0u);
  EXPECT_EQ(q.Encode(10), 1u);
  EXPECT_EQ(q.Encode(1000), 2u);
  EXPECT_EQ(q.Encode(-1), 0u);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), Contains(HasSubstr("code < num_")));
  EXPECT_EQ(q.Decode(2), 25.0f);

  TableQuantizer unsorted;
  const float down[] = {3, 2};
  EXPECT_FALSE(unsorted.InitDecodingTable(down, 2));
  EXPECT_FALSE(TableQuantizer(1.0f, 17).is_initialized());
}

}  // namespace
