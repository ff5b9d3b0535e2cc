/*
 * Checks when a counted object deletes itself and what its owner report says, for untracked,
 * tracked and mixed references. Each ReferenceCountedTest puts a Shared on the heap, drops its
 * references to zero and expects one destruction, counted in a local atomic that has to outlive
 * the object. Reports of tracked objects are matched by prefix, suffix or substring, since their
 * stack traces vary from build to build. The last test races eight threads for the final release.
 */
#include "util/refcount.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_format.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace util {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// Counts its destructions.
class Shared : public ReferenceCounted {
 public:
  explicit Shared(std::atomic<int>* destroyed) : destroyed_(destroyed) {}
  Shared(std::atomic<int>* destroyed, const void* owner)
      : ReferenceCounted(kTrackedReferenceCounted, owner), destroyed_(destroyed) {}

 private:
  // Private, so a test can neither delete a Shared nor put one on the stack; the base's `delete
  // this` reaches it through the virtual destructor.
  ~Shared() override { destroyed_->fetch_add(1); }
  std::atomic<int>* destroyed_;
};

// Must use the same format as RefTracker::ListOwners, since the tests search reports for this
// exact text.
std::string OwnerHeader(const void* owner) {
  return absl::StrFormat("===== owner %p =====\n", owner);
}

int CountOf(const std::string& text, const std::string& piece) {
  int n = 0;
  // Stepping by one character counts overlapping matches too: "aa" is found twice in "aaa".
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST(ReferenceCountedTest, FreshUntrackedObject) {
  std::atomic<int> destroyed{0};
  auto* object = new Shared(&destroyed);
  EXPECT_TRUE(object->RefIsUnique());
  EXPECT_EQ(object->ListOwners(), "held 1 times by untracked owners");
  EXPECT_TRUE(object->Unref());
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(ReferenceCountedTest, LastUnrefDeletes) {
  std::atomic<int> destroyed{0};
  auto* object = new Shared(&destroyed);
  object->Ref();
  EXPECT_FALSE(object->RefIsUnique());
  EXPECT_EQ(object->ListOwners(), "held 2 times by untracked owners");
  EXPECT_FALSE(object->Unref());
  EXPECT_EQ(destroyed.load(), 0);
  EXPECT_TRUE(object->RefIsUnique());
  EXPECT_TRUE(object->Unref());
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(ReferenceCountedTest, TypeZeroIsUntracked) {
  std::atomic<int> destroyed{0};
  int owner = 0;
  // This constructor makes no tracking record, so RefFor and UnrefFor come down to plain Ref and
  // Unref.
  auto* object = new Shared(&destroyed);
  object->RefFor(&owner);  // counted, not recorded
  EXPECT_EQ(object->ListOwners(), "held 2 times by untracked owners");
  EXPECT_FALSE(object->UnrefFor(&owner));
  EXPECT_TRUE(object->UnrefFor(&owner));
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(ReferenceCountedTest, OwnerTakingASecondReferenceIsAmbiguous) {
  std::atomic<int> destroyed{0};
  int a = 0;
  auto* object = new Shared(&destroyed, &a);
  // rfind with position 0 can match only at the start, so a result of 0 means the report begins
  // with this header.
  EXPECT_EQ(object->ListOwners().rfind(OwnerHeader(&a), 0), 0u);
  EXPECT_THAT(object->ListOwners(), Not(HasSubstr("ambiguous")));
  EXPECT_THAT(object->ListOwners(), Not(HasSubstr("currently held")));

  object->RefFor(&a);
  const std::string report = object->ListOwners();
  EXPECT_EQ(CountOf(report, "===== owner "), 1);
  EXPECT_EQ(report.rfind(OwnerHeader(&a) +
                             "reported stack trace may be incorrect (ambiguous owner)\n"
                             "currently held 2 times by owner\n",
                         0),
            0u)
      << report;
  // The count and the owner's record both stand at 2, so the difference is 0 and the untracked
  // line is left out.
  EXPECT_THAT(report, Not(HasSubstr("untracked")));
  // The recorded stack follows, one "    @ " line per frame: that of the
  // owner's first reference, which starts at the constructor.
  EXPECT_GE(CountOf(report, "    @ "), 1) << report;
  EXPECT_THAT(report, HasSubstr("  util::ReferenceCounted::ReferenceCounted()\n")) << report;
  // The second reference's stack, taken through RefFor, was discarded in favour of the first.
  EXPECT_THAT(report, Not(HasSubstr("RefFor"))) << report;
  EXPECT_THAT(report, EndsWith("\n"));

  EXPECT_FALSE(object->UnrefFor(&a));
  EXPECT_TRUE(object->RefIsUnique());
  EXPECT_TRUE(object->UnrefFor(&a));
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(ReferenceCountedTest, PlainRefOfATrackedObjectIsUntracked) {
  std::atomic<int> destroyed{0};
  int a = 0;
  auto* object = new Shared(&destroyed, &a);
  object->Ref();
  // The count is 2 and the record holds 1, which leaves 1 untracked. The leading newline shows
  // that the line follows the owner block on a line of its own.
  EXPECT_THAT(object->ListOwners(), EndsWith("\nheld 1 times by untracked owners"));
  EXPECT_FALSE(object->Unref());
  EXPECT_TRUE(object->UnrefFor(&a));
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(ReferenceCountedTest, UnrefForAStrangerStillDropsAReference) {
  std::atomic<int> destroyed{0};
  int a = 0;
  int stranger = 0;
  auto* object = new Shared(&destroyed, &a);
  object->RefFor(&a);
  // The tracker has no entry for the stranger and ignores it, yet the count still goes from 2 to
  // 1.
  EXPECT_FALSE(object->UnrefFor(&stranger));
  EXPECT_TRUE(object->RefIsUnique());
  // A still holds two by its record; the count says one, so the untracked
  // line shows the difference.
  EXPECT_THAT(object->ListOwners(), EndsWith("held -1 times by untracked owners"));
  // Deletes the object although the record still lists two references for a: only the count
  // matters.
  EXPECT_TRUE(object->UnrefFor(&stranger));
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(ReferenceCountedTest, OwnersAreListedByAscendingAddress) {
  std::atomic<int> destroyed{0};
  char owners[2] = {};
  // The higher address is recorded first, so insertion order could not produce the expected
  // listing.
  auto* object = new Shared(&destroyed, &owners[1]);
  object->RefFor(&owners[0]);
  const std::string report = object->ListOwners();
  const size_t first = report.find(OwnerHeader(&owners[0]));
  const size_t second = report.find(OwnerHeader(&owners[1]));
  ASSERT_NE(first, std::string::npos) << report;
  ASSERT_NE(second, std::string::npos) << report;
  EXPECT_LT(first, second);
  EXPECT_THAT(report, Not(HasSubstr("ambiguous")));
  EXPECT_THAT(report, Not(HasSubstr("untracked")));
  // An owner whose count drops to zero leaves the list.
  EXPECT_FALSE(object->UnrefFor(&owners[1]));
  EXPECT_THAT(object->ListOwners(), Not(HasSubstr(OwnerHeader(&owners[1]))));
  EXPECT_TRUE(object->UnrefFor(&owners[0]));
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(RefTrackerTest, TotalsAndRemovalOfUnknownOwners) {
  RefTracker tracker;
  int a = 0;
  int b = 0;
  // Starts at a value no listing here gives, to show that ListOwners sets the total even when
  // there are no owners.
  int total = -1;
  EXPECT_EQ(tracker.ListOwners(&total), "");
  EXPECT_EQ(total, 0);
  tracker.Add(&a);
  tracker.Add(&a);
  tracker.Add(&b);
  tracker.Remove(&total);  // never added: ignored
  tracker.ListOwners(&total);
  EXPECT_EQ(total, 3);
  tracker.Remove(&a);
  tracker.Remove(&a);
  const std::string report = tracker.ListOwners(&total);
  // The two removals took a's count from 2 to 0 and erased its entry, leaving the single reference
  // of b.
  EXPECT_EQ(total, 1);
  EXPECT_EQ(CountOf(report, "===== owner "), 1);
}

TEST(ReferenceCountedTest, EightThreadsDeleteOnce) {
  for (int round = 0; round < 50; ++round) {
    std::atomic<int> destroyed{0};
    std::atomic<int> deleted_by{0};
    int creator = 0;
    auto* object = new Shared(&destroyed, &creator);
    constexpr int kThreads = 8;
    int owners[kThreads] = {};
    for (int i = 0; i < kThreads; ++i) object->RefFor(&owners[i]);
    // The creator leaves before any thread starts, so exactly eight references remain, one for
    // each thread to drop last.
    ASSERT_FALSE(object->UnrefFor(&creator));
    // Holds the threads back until all are created, so that their loops overlap more.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      // The index is captured by value because the loop variable changes while the threads run.
      threads.emplace_back([&, i] {
        while (!go.load()) std::this_thread::yield();
        for (int n = 0; n < 50; ++n) {
          object->RefFor(&owners[i]);
          object->Ref();
          // Cannot be the last reference: this thread still holds its starting one and the one
          // RefFor just took.
          ASSERT_FALSE(object->Unref());
          ASSERT_FALSE(object->UnrefFor(&owners[i]));
        }
        // From here the thread no longer holds a reference and must not touch the object,
        // whichever result it got.
        if (object->UnrefFor(&owners[i])) deleted_by.fetch_add(1);
      });
    }
    go.store(true);
    // Joining first makes both counters final and keeps the captured locals alive until no thread
    // uses them.
    for (std::thread& t : threads) t.join();
    ASSERT_EQ(deleted_by.load(), 1) << round;
    ASSERT_EQ(destroyed.load(), 1) << round;
  }
}

}  // namespace
}  // namespace util
