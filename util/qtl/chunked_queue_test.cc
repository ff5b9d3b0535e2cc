#include "util/qtl/chunked_queue.h"

#include <deque>
#include <memory>
#include <random>
#include <string>

#include "gtest/gtest.h"

namespace {

// Random pushes and pops against std::deque, with an element type that
// counts its live instances, for several first-block sizes.
TEST(ChunkedQueueTest, AgreesWithADequeAndDestroysEveryElement) {
  for (size_t first_block : {1, 3, 64}) {
    auto token = std::make_shared<int>(0);
    {
      std::mt19937 rng(static_cast<unsigned>(first_block));
      qtl::chunked_queue<std::pair<int, std::shared_ptr<int>>> queue(first_block);
      std::deque<int> oracle;
      int next = 0;
      for (int step = 0; step < 20000; ++step) {
        // Phases of growth and of draining, so blocks are freed and reused.
        const bool grow = (step / 500) % 2 == 0;
        if (oracle.empty() || rng() % 10 < (grow ? 7u : 3u)) {
          queue.push_back({next, token});
          oracle.push_back(next++);
        } else {
          ASSERT_EQ(queue.front().first, oracle.front());
          queue.pop_front();
          oracle.pop_front();
        }
        ASSERT_EQ(queue.size(), oracle.size());
        ASSERT_EQ(token.use_count(), static_cast<long>(oracle.size()) + 1);
      }
      queue.clear();
      EXPECT_TRUE(queue.empty());
      EXPECT_EQ(token.use_count(), 1);
      for (int i = 0; i < 100; ++i) queue.push_back({i, token});
    }
    // The destructor released what was left.
    EXPECT_EQ(token.use_count(), 1) << first_block;
  }
}

TEST(ChunkedQueueTest, ElementsStayInPlaceWhileQueued) {
  qtl::chunked_queue<std::string, 4> queue;
  queue.push_back("first");
  const std::string* first = &queue.front();
  for (int i = 0; i < 50; ++i) queue.push_back(std::to_string(i));
  EXPECT_EQ(&queue.front(), first);
  EXPECT_EQ(queue.front(), "first");
}

TEST(ChunkedQueueDeathTest, FrontOfAnEmptyQueueIsFatal) {
  qtl::chunked_queue<int> queue;
  EXPECT_DEATH(queue.front(), "!empty\\(\\)");
  EXPECT_DEATH(queue.pop_front(), "!empty\\(\\)");
}

}  // namespace
