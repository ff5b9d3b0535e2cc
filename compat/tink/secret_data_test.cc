/*
 * Checks SecretData's allocator type at compile time and its conversions to and from string views.
 */
#include "tink/util/secret_data.h"

#include <type_traits>

#include "gtest/gtest.h"

namespace crypto::tink::util {
namespace {

static_assert(std::is_same_v<SecretData::allocator_type,
                             internal::SanitizingAllocator<uint8_t>>);

TEST(SecretDataTest, RoundTripsThroughStringViews) {
  // The explicit length 4 keeps the embedded NUL, where a plain C string would end after "k".
  SecretData s = SecretDataFromStringView(absl::string_view("k\0ey", 4));
  EXPECT_EQ(SecretDataAsStringView(s), absl::string_view("k\0ey", 4));
  SecretData copy = s;
  EXPECT_EQ(copy, s);
  EXPECT_TRUE(SecretDataAsStringView(SecretData()).empty());
}

}  // namespace
}  // namespace crypto::tink::util
