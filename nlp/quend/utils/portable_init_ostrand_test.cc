#include "nlp/quend/utils/portable_init_ostrand.h"

#include <atomic>
#include <thread>
#include <vector>

#include "base/init/init_ostrand.h"
#include "base/init/ostrand_initializer.h"
#include "gtest/gtest.h"

namespace {

std::atomic<int> module_runs{0};

}  // namespace

REGISTER_MODULE_INITIALIZER(portable_init_ostrand_test_counter, { ++module_runs; });

namespace nlp_quend {
namespace utils {
namespace {

// Racing first callers: a second start of process initialisation would end
// the process, and the counting module shows it ran once.
TEST(PortableInitOstrandTest, ConcurrentFirstCallsInitialiseOnce) {
  ASSERT_FALSE(base::InitOstrandState::IsDone());
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&go] {
      while (!go.load()) std::this_thread::yield();
      PortableInitOstrand();
      // Every caller returns only once the process is initialised.
      EXPECT_TRUE(base::InitOstrandState::IsDone());
    });
  }
  go.store(true);
  for (std::thread& thread : threads) thread.join();
  PortableInitOstrand();
  EXPECT_TRUE(base::InitOstrandState::IsDone());
  EXPECT_EQ(module_runs.load(), 1);
}

}  // namespace
}  // namespace utils
}  // namespace nlp_quend
