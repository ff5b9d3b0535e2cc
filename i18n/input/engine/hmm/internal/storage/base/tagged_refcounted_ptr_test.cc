/*
 * Exercises the shared holder and the smart pointer around it by counting how often a value is
 * destroyed. Each test builds a holder whose value adds one to a counter in its destructor, moves
 * references around, then checks the count and that counter. The counter lives on the test's
 * stack, outside the holder, so it can still be read after the holder has deleted itself. The
 * first tests balance IncRef and DecRef by hand, while the later ones leave that to reffed_ptr.
 */
#include "i18n/input/engine/hmm/internal/storage/base/tagged_refcounted_ptr.h"

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/base/reffed_ptr.h"

namespace i18n_input::engine::hmm {
namespace {

// Counts its destructions, to show that a value is freed exactly once.
struct Counted {
  explicit Counted(std::atomic<int>* destroyed) : destroyed(destroyed) {}
  // Virtual because the holder deletes through a Counted pointer: without it, deleting a
  // DerivedCounted would be undefined and its string would not be destroyed.
  virtual ~Counted() { destroyed->fetch_add(1); }
  std::atomic<int>* destroyed;
};
struct DerivedCounted : Counted {
  using Counted::Counted;
  std::string payload = std::string(100, 'x');
};

using Holder = TaggedRefcountedPtr<Counted>;

TEST(TaggedRefcountedPtrTest, LastDecRefFreesValueAndHolder) {
  std::atomic<int> destroyed{0};
  auto* holder = new Holder(new DerivedCounted(&destroyed));
  EXPECT_EQ(holder->ref_count(), 1);
  EXPECT_EQ(holder->tag(), 0);
  // The count goes 1, 2 here, then 1 and 0 with the two DecRef calls. Only the step from 1 to 0
  // returns true and frees the value.
  holder->IncRef();
  holder->set_tag(Holder::kOutdatedTag);
  EXPECT_FALSE(holder->DecRef());
  EXPECT_EQ(destroyed.load(), 0);
  EXPECT_EQ(holder->tag(), 1);
  EXPECT_EQ(holder->get()->destroyed, &destroyed);
  EXPECT_TRUE(holder->DecRef());
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(TaggedRefcountedPtrTest, NullValueAndStartingTag) {
  auto* holder = new TaggedRefcountedPtr<std::string>(nullptr, 7);
  EXPECT_EQ(holder->get(), nullptr);
  EXPECT_EQ(holder->tag(), 7);
  EXPECT_TRUE(holder->DecRef());
}

TEST(TaggedRefcountedPtrTest, EightThreadsDroppingTheLastReferencesFreeOnce) {
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> destroyed{0};
    std::atomic<int> last_drops{0};
    auto* holder = new Holder(new Counted(&destroyed));
    constexpr int kThreads = 8;
    // Starts at 1 because the constructor already counted one reference: 1 + 7 gives one for each
    // of the eight threads.
    for (int i = 1; i < kThreads; ++i) holder->IncRef();
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        for (int n = 0; n < 100; ++n) {
          holder->IncRef();
          // Cannot be the last drop, since this thread still keeps its own reference until after
          // the loop.
          ASSERT_FALSE(holder->DecRef());
        }
        if (holder->DecRef()) last_drops.fetch_add(1);
      });
    }
    go.store(true);
    // Joining must come before the checks and the end of the round, because the threads use the
    // round's locals by reference.
    for (std::thread& t : threads) t.join();
    ASSERT_EQ(last_drops.load(), 1) << round;
    ASSERT_EQ(destroyed.load(), 1) << round;
  }
}

TEST(ReffedPtrTest, AdoptsCopiesAndGivesBack) {
  std::atomic<int> destroyed{0};
  refcount::reffed_ptr<Holder> a(new Holder(new Counted(&destroyed)));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->ref_count(), 1);  // adopted, not added
  {
    refcount::reffed_ptr<Holder> b = a;
    EXPECT_EQ(a->ref_count(), 2);
    EXPECT_EQ(b, a);
    refcount::reffed_ptr<Holder> c = std::move(b);
    EXPECT_FALSE(b);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(a->ref_count(), 2);
  }
  EXPECT_EQ(a->ref_count(), 1);
  EXPECT_EQ(destroyed.load(), 0);
  a.reset();
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_EQ(a, nullptr);
}

TEST(ReffedPtrTest, AssigningTheHeldObjectToItselfKeepsIt) {
  std::atomic<int> destroyed{0};
  refcount::reffed_ptr<Holder> a(new Holder(new Counted(&destroyed)));
  refcount::reffed_ptr<Holder>& alias = a;
  // With a count of 1, an assignment that released the old object before securing the new one
  // would free the very holder being assigned.
  a = alias;
  a = std::move(alias);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->ref_count(), 1);
  EXPECT_EQ(destroyed.load(), 0);
}

TEST(ReffedPtrTest, AssignmentReleasesTheOldObject) {
  std::atomic<int> first{0};
  std::atomic<int> second{0};
  refcount::reffed_ptr<Holder> a(new Holder(new Counted(&first)));
  refcount::reffed_ptr<Holder> b(new Holder(new Counted(&second)));
  a = b;
  EXPECT_EQ(first.load(), 1);
  EXPECT_EQ(b->ref_count(), 2);
  // The reference passes to the raw pointer without being given back, so the count stays 2 and the
  // explicit DecRef below is needed to balance it.
  Holder* raw = b.release();
  EXPECT_FALSE(b);
  EXPECT_EQ(raw->ref_count(), 2);
  EXPECT_FALSE(raw->DecRef());
  a = nullptr;
  EXPECT_EQ(second.load(), 1);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
