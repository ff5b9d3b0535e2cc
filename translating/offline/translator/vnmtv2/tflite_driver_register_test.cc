#include "translating/offline/translator/vnmtv2/tflite_driver_register.h"

#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace {

using translating::offline::translator::vnmtv2::RegisteredTfliteDriverThreads;
using translating::offline::translator::vnmtv2::RegisterTfliteDriver;

TEST(RegisterTfliteDriverTest, TheFirstThreadCountStays) {
  // Nothing else in this executable registers the driver.
  ASSERT_EQ(RegisteredTfliteDriverThreads(), 0);
  RegisterTfliteDriver(1);
  EXPECT_EQ(RegisteredTfliteDriverThreads(), 1);
  std::vector<std::thread> racers;
  for (int i = 2; i < 6; ++i) racers.emplace_back([i] { RegisterTfliteDriver(i); });
  for (auto& t : racers) t.join();
  RegisterTfliteDriver(4);
  EXPECT_EQ(RegisteredTfliteDriverThreads(), 1);
}

}  // namespace
