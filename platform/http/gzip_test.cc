#include "platform/http/gzip.h"

#include <string>

#include "gtest/gtest.h"

namespace platform::http {
namespace {

TEST(GzipTest, RoundTripsAndRejectsWhatIsNotWholeGzipData) {
  std::string big;
  for (int i = 0; i < 100000; ++i) big += static_cast<char>('a' + i % 7 + i / 5000);
  for (const std::string& data : {std::string(), std::string("{\"a\": 1}"), big}) {
    absl::StatusOr<std::string> packed = GzipCompress(data);
    ASSERT_TRUE(packed.ok()) << packed.status();
    ASSERT_GE(packed->size(), 18u);
    EXPECT_EQ(packed->substr(0, 2), "\x1f\x8b");  // the gzip magic
    absl::StatusOr<std::string> plain = GzipDecompress(*packed);
    ASSERT_TRUE(plain.ok()) << plain.status();
    EXPECT_EQ(*plain, data);
  }

  const std::string packed = *GzipCompress(big);
  EXPECT_EQ(GzipDecompress("{\"a\": 1}").status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(GzipDecompress("").status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(GzipDecompress(packed.substr(0, packed.size() - 4)).status().code(),
            absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(GzipDecompress(packed + "x").status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(GzipDecompress(packed, 1000).status().code(), absl::StatusCode::kResourceExhausted);
}

}  // namespace
}  // namespace platform::http
