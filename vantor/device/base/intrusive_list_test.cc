/*
 * Runs the operations of an intrusive list, whose links live inside the elements, and reads the
 * resulting order back. Forward and Backward turn a list into a vector of values, so the same
 * contents are compared along both directions of linking. Non-owning lists hold items that the
 * test itself keeps alive, while the owning list deletes its items, which a counter outside the
 * list observes. RecordingList replaces the hooks with logging, which exposes the order of calls
 * behind each operation.
 */
#include "vantor/device/base/intrusive_list.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vantor {
namespace device {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// In two lists at once, as a command sits in its block and on a worklist.
struct Item : IntrusiveListLinks<Item, 2> {
  // Each destruction adds one to the counter when one is given, so the counter must outlive the
  // item. A copy shares its source's counter.
  explicit Item(int value, int* deleted = nullptr) : value(value), deleted(deleted) {}
  ~Item() {
    if (deleted != nullptr) ++*deleted;
  }
  int value;
  int* deleted;
};

// A template because the plain, owning and second-link lists are different types; iterating each
// of them yields Item*.
template <typename List>
std::vector<int> Forward(const List& list) {
  std::vector<int> values;
  for (Item* item : list) values.push_back(item->value);
  return values;
}

template <typename List>
std::vector<int> Backward(const List& list) {
  std::vector<int> values;
  for (auto it = list.rbegin(); it != list.rend(); ++it) values.push_back((*it)->value);
  return values;
}

TEST(IntrusiveListTest, AddsAtBothEndsAndBeforeAnElement) {
  Item a(1), b(2), c(3), d(4), e(5);
  IntrusiveList<Item> list;
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.begin(), list.end());
  list.push_back(&b);
  list.push_front(&a);
  list.push_back(&d);
  // The position comes first and the new element second; a null position means the end.
  list.insert(&d, &c);       // before d
  list.insert(nullptr, &e);  // at the end
  EXPECT_THAT(Forward(list), ElementsAre(1, 2, 3, 4, 5));
  EXPECT_THAT(Backward(list), ElementsAre(5, 4, 3, 2, 1));
  EXPECT_EQ(list.size(), 5u);
  EXPECT_EQ(list.front(), &a);
  EXPECT_EQ(list.back(), &e);
  EXPECT_EQ(IntrusiveList<Item>::next(&b), &c);
  EXPECT_EQ(IntrusiveList<Item>::previous(&a), nullptr);
  EXPECT_EQ(IntrusiveList<Item>::next(&e), nullptr);

  Item f(0);
  // Inserting before the head has to move front() as well, and the backward walk must now end at
  // f.
  list.insert(&a, &f);  // before the head
  EXPECT_EQ(list.front(), &f);
  EXPECT_THAT(Backward(list), ElementsAre(5, 4, 3, 2, 1, 0));
  // f is declared after the list and so is destroyed before it; clearing drops the list's pointer
  // to f while f still exists.
  list.clear();
}

TEST(IntrusiveListTest, EraseUnlinksAndClearsTheLinks) {
  Item a(1), b(2), c(3), d(4);
  IntrusiveList<Item> list;
  for (Item* item : {&a, &b, &c, &d}) list.push_back(item);
  list.erase(&b);  // middle
  list.erase(&d);  // tail
  EXPECT_THAT(Forward(list), ElementsAre(1, 3));
  EXPECT_THAT(Backward(list), ElementsAre(3, 1));
  // b had a neighbour on each side, so both of its links were non-null before the erase and both
  // checks mean something.
  EXPECT_EQ(b.intrusive_list_link<0>().prev, nullptr);
  EXPECT_EQ(b.intrusive_list_link<0>().next, nullptr);
  list.pop_front();  // head
  EXPECT_THAT(Forward(list), ElementsAre(3));
  EXPECT_EQ(list.front(), &c);
  EXPECT_EQ(list.back(), &c);
  // Erasing the sole element must reset both head and tail, which the null front() and back()
  // below confirm.
  list.erase(&c);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.front(), nullptr);
  EXPECT_EQ(list.back(), nullptr);

  // Erased elements can join again.
  list.push_back(&d);
  list.push_back(&b);
  EXPECT_THAT(Forward(list), ElementsAre(4, 2));
  list.clear();
  // d was followed by b until clear(), so a null link here shows that clear() resets the elements
  // and not just the list's own ends.
  EXPECT_EQ(d.intrusive_list_link<0>().next, nullptr);
}

// The vector is declared before the list, so the items outlive it.
TEST(IntrusiveListTest, ErasingTheElementJustPassedKeepsIterating) {
  std::vector<std::unique_ptr<Item>> items;
  IntrusiveList<Item> list;
  for (int i = 0; i < 6; ++i) {
    items.push_back(std::make_unique<Item>(i));
    list.push_back(items.back().get());
  }
  for (auto it = list.begin(); it != list.end();) {
    // The iterator steps on before the erase, because erasing nulls the item's links and leaves no
    // way onward from it. With 0 erased, the iterator already stands on 1.
    Item* item = *it++;
    if (item->value % 2 == 0) list.erase(item);
  }
  EXPECT_THAT(Forward(list), ElementsAre(1, 3, 5));
}

TEST(IntrusiveListTest, SpliceMovesEverythingOntoTheEnd) {
  Item a(1), b(2), c(3), d(4);
  IntrusiveList<Item> list, other, empty;
  list.push_back(&a);
  other.push_back(&b);
  other.push_back(&c);
  other.push_back(&d);
  // The source must end up empty with its ends reset, or both lists would claim the same elements.
  list.splice(&other);
  EXPECT_THAT(Forward(list), ElementsAre(1, 2, 3, 4));
  EXPECT_THAT(Backward(list), ElementsAre(4, 3, 2, 1));
  EXPECT_EQ(list.size(), 4u);
  EXPECT_TRUE(other.empty());
  EXPECT_EQ(other.front(), nullptr);
  // Splicing an empty list changes nothing; the reverse case below has no tail to attach to and
  // must take over the other list's head.
  list.splice(&empty);
  EXPECT_EQ(list.size(), 4u);
  other.splice(&list);  // into an empty list
  EXPECT_THAT(Forward(other), ElementsAre(1, 2, 3, 4));
  other.clear();
}

TEST(IntrusiveListTest, AnElementSitsInTwoListsThroughItsTwoLinks) {
  Item a(1), b(2), c(3);
  IntrusiveList<Item, 0> block;
  IntrusiveList<Item, 1> worklist;
  for (Item* item : {&a, &b, &c}) block.push_back(item);
  worklist.push_back(&c);
  worklist.push_back(&a);
  // a is in both lists at this point. Unlinking it through link 0 must leave link 1 alone, so the
  // worklist still reads 3, 1.
  block.erase(&a);
  EXPECT_THAT(Forward(block), ElementsAre(2, 3));
  EXPECT_THAT(Forward(worklist), ElementsAre(3, 1));
  worklist.erase(&c);
  EXPECT_THAT(Forward(block), ElementsAre(2, 3));
  EXPECT_THAT(Forward(worklist), ElementsAre(1));
  block.clear();
  worklist.clear();
}

TEST(IntrusiveListTest, OwningListDeletesWhatLeavesItExceptByTake) {
  // Declared outside the block so that the items destroyed with the list at its end can still
  // count themselves.
  int deleted = 0;
  {
    IntrusiveList<std::unique_ptr<Item>> list;
    for (int i = 0; i < 5; ++i) list.push_back(std::make_unique<Item>(i, &deleted));
    list.push_front(std::make_unique<Item>(-1, &deleted));
    // The back is 4, so 9 lands just before it. That makes seven items in all: five from the loop,
    // then -1 and 9.
    list.insert(list.back(), std::make_unique<Item>(9, &deleted));
    EXPECT_THAT(Forward(list), ElementsAre(-1, 0, 1, 2, 3, 9, 4));

    list.pop_front();
    EXPECT_EQ(deleted, 1);
    list.erase(list.front());
    EXPECT_EQ(deleted, 2);
    // take() unlinks the item and hands ownership back, so the counter stays at 2, where erase()
    // would have made it 3.
    std::unique_ptr<Item> taken = list.take(list.back());
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(taken->value, 4);
    EXPECT_EQ(taken->intrusive_list_link<0>().prev, nullptr);

    IntrusiveList<std::unique_ptr<Item>> other;
    other.push_back(std::move(taken));
    list.splice(&other);
    EXPECT_THAT(Forward(list), ElementsAre(1, 2, 3, 9, 4));
    EXPECT_THAT(Forward(other), IsEmpty());
  }
  // The five left were deleted with the list, the spliced one among them.
  EXPECT_EQ(deleted, 7);
}

// Records the hooks in the order they ran.
class RecordingList : public IntrusiveListBase<Item, 0> {
 public:
  // Clears here because a base class destructor no longer reaches these overrides; `calls` still
  // exists while this body runs.
  ~RecordingList() override { clear(); }
  std::vector<std::string> calls;

 protected:
  void OnAdd(Item* item) override { calls.push_back("add" + std::to_string(item->value)); }
  void OnRemove(Item* item) override { calls.push_back("remove" + std::to_string(item->value)); }
  // Only records and never deletes, which lets the test use items on the stack.
  void OnDeallocate(Item* item) override {
    calls.push_back("deallocate" + std::to_string(item->value));
  }
};

TEST(IntrusiveListTest, HooksRunAsElementsComeAndGo) {
  Item a(1), b(2), c(3);
  RecordingList list, other;
  list.push_back(&a);
  list.push_front(&b);
  list.erase(&a);
  // take() runs the remove hook without the deallocate hook, whereas erase() runs both, in that
  // order.
  list.take(&b);
  other.push_back(&c);
  // Splicing between two lists with hooks reports c as removed from the source and added to the
  // target, with no deallocation.
  list.splice(&other);
  // clear() runs the deallocate hook alone, so the log ends with "deallocate3" and has no
  // "remove3".
  list.clear();
  EXPECT_THAT(list.calls, ElementsAre("add1", "add2", "remove1", "deallocate1", "remove2",
                                      "add3", "deallocate3"));
  EXPECT_THAT(other.calls, ElementsAre("add3", "remove3"));
}

TEST(IntrusiveListTest, ACopiedElementStartsInNoList) {
  Item a(1), b(2);
  IntrusiveList<Item> list;
  list.push_back(&a);
  list.push_back(&b);
  // a links to b at this moment, so copying the links along with the value would make the next
  // check fail.
  Item copy = a;
  EXPECT_EQ(copy.intrusive_list_link<0>().next, nullptr);
  list.push_back(&copy);
  EXPECT_THAT(Forward(list), ElementsAre(1, 2, 1));
  list.clear();
}

}  // namespace
}  // namespace device
}  // namespace vantor
