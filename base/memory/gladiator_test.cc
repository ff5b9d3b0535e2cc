#include "base/memory/gladiator.h"

#include "gtest/gtest.h"

namespace {

class Counted : public Gladiator {
 public:
  explicit Counted(int* destroyed) : destroyed_(destroyed) {}
  ~Counted() override { ++*destroyed_; }

 private:
  int* destroyed_;
  char payload_[40] = {};
};

TEST(GladiatorTest, DeleteFreesOnlyHeapMemory) {
  int destroyed = 0;
  UnsafeArena arena(1024);
  Gladiator* on_arena = new (&arena) Counted(&destroyed);
  Gladiator* on_heap = new Counted(&destroyed);
  EXPECT_FALSE(on_arena->releases_memory_on_delete());
  EXPECT_TRUE(on_heap->releases_memory_on_delete());
  // Under the sanitizers a free of arena bytes, or a leaked heap object,
  // fails this test.
  delete on_arena;
  delete on_heap;
  EXPECT_EQ(destroyed, 2);
  Counted on_stack(&destroyed);
  EXPECT_FALSE(on_stack.releases_memory_on_delete());
}

TEST(GladiatorTest, ArenaObjectMemoryStaysUsable) {
  int destroyed = 0;
  UnsafeArena arena(1024);
  auto* first = new (&arena) Counted(&destroyed);
  delete first;
  // The arena still owns the bytes: a later allocation does not reuse them.
  void* next = arena.GetMemory(8, 8);
  EXPECT_NE(next, static_cast<void*>(first));
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
