/*
 * Checks the form of the generated UUIDs and that a hundred of them differ.
 */
#include "platform/foundation/uuid.h"

#include <set>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace platform::foundation {
namespace {

TEST(UuidTest, UpperCaseVersionFourTextThatDiffers) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string uuid = NewUUIDString();
    // The variant bits 10 leave 8, 9, A or B as the fourth group's first digit.
    EXPECT_THAT(uuid, ::testing::MatchesRegex(
                          "[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}"));
    seen.insert(uuid);
  }
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace platform::foundation
