/*
 * Checks how errors read their text and cause from user info, with the entries absent, present and
 * of the wrong type, then how a progress object turns its counts into a fraction and a text. No
 * test shares state with another.
 */
#include "platform/foundation/error.h"

#include "gtest/gtest.h"
#include "platform/foundation/progress.h"

namespace platform::foundation {
namespace {

TEST(ErrorTest, DescriptionAndUnderlyingErrorComeFromUserInfo) {
  ErrorPtr cause = Error::Make("posix", 2);
  EXPECT_EQ(cause->LocalizedDescription(), "The operation could not be completed (posix error 2).");
  EXPECT_EQ(cause->UnderlyingError(), nullptr);

  ErrorPtr error = Error::Make("com.example", 13,
                               {{kLocalizedDescriptionKey, StringObject::Make("It broke.")},
                                {kUnderlyingErrorKey, cause},
                                {"status", NumberObject::Make(500)}});
  EXPECT_EQ(error->domain(), "com.example");
  EXPECT_EQ(error->code(), 13);
  EXPECT_EQ(error->LocalizedDescription(), "It broke.");
  // Pointer equality: the cause comes back as the same object, not as a copy.
  EXPECT_EQ(error->UnderlyingError(), cause);
  EXPECT_EQ(ValueAs<NumberObject>(error->user_info(), "status")->integer_value(), 500);
  EXPECT_EQ(error->Description(), "Error Domain=com.example Code=13 \"It broke.\"");

  // Values of the wrong kind under the well-known keys are not used.
  ErrorPtr odd = Error::Make("d", 1,
                             {{kLocalizedDescriptionKey, NumberObject::Make(1)},
                              {kUnderlyingErrorKey, StringObject::Make("no")}});
  EXPECT_EQ(odd->LocalizedDescription(), "The operation could not be completed (d error 1).");
  EXPECT_EQ(odd->UnderlyingError(), nullptr);
}

TEST(ProgressTest, CountsAndFraction) {
  auto progress = Progress::WithTotalUnitCount(4);
  EXPECT_EQ(progress->FractionCompleted(), 0);
  progress->set_completed_unit_count(1);
  // 1 of 4 is exactly 0.25 in binary, so plain equality will do.
  EXPECT_EQ(progress->FractionCompleted(), 0.25);
  EXPECT_EQ(progress->Description(), "1 of 4");
  // One unit is still complete, so dividing would be 1 by 0; the fraction is expected to be 0
  // instead.
  progress->set_total_unit_count(0);
  EXPECT_EQ(progress->FractionCompleted(), 0);
}

}  // namespace
}  // namespace platform::foundation
