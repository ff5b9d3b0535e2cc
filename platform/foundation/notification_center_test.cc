/*
 * Exercises matching, removal, the posting thread and sender lifetime on a centre of its own for
 * each test, so no observer leaks from one test to the next. Most checks register labelled
 * observers and compare the labels recorded by one post, which tests both who ran and in what
 * order.
 */
#include "platform/foundation/notification_center.h"

#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/dispatch/queue.h"

namespace platform::foundation {
namespace {

class NotificationCenterTest : public ::testing::Test {
 protected:
  // Adds an observer that records `label` each time it runs.
  ObserverToken Observe(const std::string& label, std::string name, const ObjectPtr& sender) {
    return center_.AddObserver(std::move(name), sender,
                               [this, label](const Notification&) { seen_.push_back(label); });
  }
  std::vector<std::string> Post(const std::string& name, const ObjectPtr& sender) {
    // Cleared first, so that the result covers this post alone.
    seen_.clear();
    center_.Post(name, sender);
    return seen_;
  }

  NotificationCenter center_;
  std::vector<std::string> seen_;
};

TEST_F(NotificationCenterTest, RoutesByNameAndSender) {
  auto s1 = std::make_shared<Object>();
  auto s2 = std::make_shared<Object>();
  // The order of these four calls is the order the expected lists follow.
  Observe("n1-any", "n1", nullptr);
  Observe("n1-s1", "n1", s1);
  Observe("all", "", nullptr);
  Observe("n2-any", "n2", nullptr);

  using V = std::vector<std::string>;
  EXPECT_EQ(Post("n1", s1), (V{"n1-any", "n1-s1", "all"}));
  EXPECT_EQ(Post("n1", s2), (V{"n1-any", "all"}));
  // A null object reaches observers of any sender, but not the one bound to s1.
  EXPECT_EQ(Post("n1", nullptr), (V{"n1-any", "all"}));
  // "all" comes first because it was added before "n2-any".
  EXPECT_EQ(Post("n2", s1), (V{"all", "n2-any"}));
  EXPECT_EQ(Post("n3", nullptr), (V{"all"}));
}

TEST_F(NotificationCenterTest, RemovedObserversAreNotRunIncludingFromTheirOwnBlock) {
  ObserverToken kept = Observe("kept", "n", nullptr);
  ObserverToken removed = Observe("removed", "n", nullptr);
  center_.RemoveObserver(removed);
  EXPECT_EQ(Post("n", nullptr), std::vector<std::string>{"kept"});

  int runs = 0;
  ObserverToken once;
  // The block captures the variable by reference, since the token exists only after AddObserver()
  // returns.
  once = center_.AddObserver("n", nullptr, [&](const Notification&) {
    ++runs;
    // Works from inside the block because Post() has released the mutex by then.
    center_.RemoveObserver(once);
  });
  center_.Post("n", nullptr);
  center_.Post("n", nullptr);
  EXPECT_EQ(runs, 1);

  center_.RemoveObserver(kept);
  center_.RemoveObserver(kept);  // a second removal is harmless
  EXPECT_TRUE(Post("n", nullptr).empty());
}

TEST_F(NotificationCenterTest, RunsOnThePostingThreadWithTheUserInfoAsPosted) {
  std::thread::id ran_on;
  std::optional<Dictionary> info;
  center_.AddObserver("n", nullptr, [&](const Notification& n) {
    ran_on = std::this_thread::get_id();
    info = n.user_info;
  });
  std::thread::id poster;
  auto queue = dispatch::NewSerialQueue("test.poster");
  queue->Sync([&] {
    // Taken inside the queued work, so the comparison holds whichever thread the queue uses.
    poster = std::this_thread::get_id();
    center_.Post("n", nullptr, Dictionary{{"k", StringObject::Make("v")}});
  });
  EXPECT_EQ(ran_on, poster);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(ValueAs<StringObject>(*info, "k")->value(), "v");
  // The value under "k" is a StringObject, so asking for a number gives null.
  EXPECT_EQ(ValueAs<NumberObject>(*info, "k"), nullptr);

  center_.Post("n", nullptr);
  // The second post has no user info, and the block overwrote the earlier copy with that.
  EXPECT_FALSE(info.has_value());
}

TEST_F(NotificationCenterTest, HoldsTheSenderWeakly) {
  auto sender = std::make_shared<Object>();
  // Expires only if the registration added no strong reference to the sender.
  std::weak_ptr<Object> watch = sender;
  Observe("s", "n", sender);
  sender.reset();
  EXPECT_TRUE(watch.expired());
  // A different, live object must not match a registration whose sender is gone.
  EXPECT_TRUE(Post("n", std::make_shared<Object>()).empty());
}

}  // namespace
}  // namespace platform::foundation
