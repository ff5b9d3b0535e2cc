// ThreadsafeDeathTest: a fixture whose death tests (EXPECT_DEATH,
// EXPECT_EXIT) run in a freshly started copy of the test program, so that
// the child sees the process state from before anything was set up once per
// process; each case restores the style it found.
//
//   class PoolDeathTest : public tolva_testing::ThreadsafeDeathTest {};
//   class DogDeathTest : public tolva_testing::ThreadsafeDeathTestOf<DogTest> {};
#ifndef TESTING_THREADSAFE_DEATH_TEST_H_
#define TESTING_THREADSAFE_DEATH_TEST_H_

#include <string>

#include "gtest/gtest.h"

namespace tolva_testing {

template <typename Base>
class ThreadsafeDeathTestOf : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    saved_style_ = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  void TearDown() override {
    GTEST_FLAG_SET(death_test_style, saved_style_);
    Base::TearDown();
  }

 private:
  std::string saved_style_;
};

using ThreadsafeDeathTest = ThreadsafeDeathTestOf<testing::Test>;

}  // namespace tolva_testing

#endif  // TESTING_THREADSAFE_DEATH_TEST_H_
