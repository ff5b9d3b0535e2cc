/*
 * Checks the base functions and the composers with small scripted children. FanOutFunction and
 * ScriptedFunction count their calls, so the tests can prove not only what came out but also which
 * items or children were never reached. ItemsOf and TextsOf convert between messages and plain
 * strings, and Answers, Condition and Suffix build children for the composers. Most children need
 * no Load; ConstBoolFunction does, and its test calls it first.
 */
#include "nlp/quend/pipeline/function.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/quend/pipeline/composite_function.h"
#include "nlp/quend/pipeline/pipeline.pb.h"

namespace nlp_quend {
namespace pipeline {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

FunctionInitParams TopK(int top_k) {
  FunctionInitParams params;
  params.set_top_k(top_k);
  return params;
}

IOMessage ItemsOf(const std::vector<std::string>& texts) {
  IOMessage message;
  for (const std::string& text : texts) message.add_items()->set_str(text);
  return message;
}

// Reads the top-level text only; scores, flags and sub-items need checks of their own.
std::vector<std::string> TextsOf(const IOMessage& message) {
  std::vector<std::string> texts;
  for (const IOMessage::Item& item : message.items()) texts.push_back(item.str());
  return texts;
}

// Answers each item with `copies` items "<text>/<i>", or fails on the text
// "fail"; counts the items it saw.
class FanOutFunction : public MultiItemFunction {
 public:
  FanOutFunction(const FunctionInitParams& params, int copies)
      : MultiItemFunction(params), copies_(copies) {}

  absl::StatusOr<IOMessage> ApplyOnItem(const IOMessage::Item& item) const override {
    // Counted before the failure test, so an item that fails is included.
    ++calls;
    if (item.str() == "fail") return absl::DataLossError("cannot");
    IOMessage output;
    for (int i = 0; i < copies_; ++i) output.add_items()->set_str(absl::StrCat(item.str(), "/", i));
    return output;
  }

  // Mutable because ApplyOnItem is const, and atomic because Apply may be called from several
  // threads.
  mutable std::atomic<int> calls{0};

 private:
  int copies_;
};

TEST(MultiItemFunctionTest, StopsOnceTheOutputReachesTopK) {
  // The calls column shows where the loop stopped. With top_k 2 and 3 copies, item a already gives
  // 3 results, so b is not run. With top_k 1 and 0 copies the output stays at 0, below the limit,
  // and all three items run.
  const struct {
    int top_k;
    int copies;
    std::vector<std::string> input;
    std::vector<std::string> output;
    int calls;
  } kCases[] = {
      // The first item always runs, whatever the limit.
      {0, 1, {"a", "b", "c"}, {"a/0"}, 1},
      {-3, 1, {"a", "b"}, {"a/0"}, 1},
      {0, 1, {}, {}, 0},
      {2, 1, {"a", "b", "c"}, {"a/0", "b/0"}, 2},
      {5, 1, {"a", "b", "c"}, {"a/0", "b/0", "c/0"}, 3},
      // One item may overshoot the limit.
      {2, 3, {"a", "b"}, {"a/0", "a/1", "a/2"}, 1},
      // Items that yield nothing count for nothing.
      {1, 0, {"a", "b", "c"}, {}, 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(absl::StrCat("top_k ", c.top_k, " copies ", c.copies));
    FanOutFunction function(TopK(c.top_k), c.copies);
    absl::StatusOr<IOMessage> output = function.Apply(ItemsOf(c.input));
    ASSERT_TRUE(output.ok()) << output.status();
    EXPECT_EQ(TextsOf(*output), c.output);
    EXPECT_EQ(function.calls, c.calls);
  }
}

TEST(MultiItemFunctionTest, FailingItemFailsTheWholeCall) {
  FanOutFunction function(TopK(10), 1);
  // The limit of 10 cannot end the loop early, so the 2 calls are due to the failure: c is not
  // reached, and the result already made for a is dropped.
  absl::StatusOr<IOMessage> output = function.Apply(ItemsOf({"a", "fail", "c"}));
  EXPECT_EQ(output.status(), absl::DataLossError("cannot"));
  EXPECT_EQ(function.calls, 2);
}

class ReverseFunction : public StringModifyFunction {
 public:
  using StringModifyFunction::StringModifyFunction;
  absl::StatusOr<std::string> Modify(absl::string_view text) const override {
    // Gives the test below a way to make Modify fail.
    if (text.empty()) return absl::InvalidArgumentError("empty");
    return std::string(text.rbegin(), text.rend());
  }
};

TEST(StringModifyFunctionTest, KeepsTextAndScoreOnly) {
  // Sets four fields so that the ones that must not be carried over can be seen to vanish.
  IOMessage input;
  IOMessage::Item* item = input.add_items();
  item->set_str("abc");
  item->set_score(2.5f);
  item->set_bool_value(true);
  item->add_sub_items()->set_str("sub");
  ReverseFunction reverse(TopK(5));
  absl::StatusOr<IOMessage> output = reverse.Apply(input);
  ASSERT_TRUE(output.ok()) << output.status();
  ASSERT_EQ(output->items_size(), 1);
  EXPECT_EQ(output->items(0).str(), "cba");
  EXPECT_EQ(output->items(0).score(), 2.5f);
  EXPECT_FALSE(output->items(0).bool_value());
  EXPECT_THAT(output->items(0).sub_items(), IsEmpty());

  // The first text succeeds and the empty second one fails the whole call. A limit of 1 would stop
  // before reaching it.
  EXPECT_EQ(reverse.Apply(ItemsOf({"ab", ""})).status(), absl::InvalidArgumentError("empty"));
}

TEST(DefaultPerItemFunctionTest, AppendsItsName) {
  IOMessage input = ItemsOf({"x", "y"});
  // Set only to show that the score is not passed on, unlike in StringModifyFunction.
  input.mutable_items(0)->set_score(1.0f);
  DefaultPerItemFunction function(TopK(2), "fn");
  absl::StatusOr<IOMessage> output = function.Apply(input);
  ASSERT_TRUE(output.ok()) << output.status();
  EXPECT_THAT(TextsOf(*output), ElementsAre("x.fn", "y.fn"));
  EXPECT_EQ(output->items(0).score(), 0.0f);
}

class ConstTrueFunction : public ConstBoolFunction {
 public:
  using ConstBoolFunction::ConstBoolFunction;
  bool GetValue() const override { return true; }
};

TEST(ConstBoolFunctionTest, AnswersOneItemWhateverTheInput) {
  // The limit of 0 has no effect here, because ConstBoolFunction does not use the item loop.
  ConstTrueFunction function(TopK(0));
  // The answer is built in Load; without it Apply would return an empty message.
  ASSERT_TRUE(function.Load().ok());
  for (const IOMessage& input : {IOMessage(), ItemsOf({"a", "b"})}) {
    absl::StatusOr<IOMessage> output = function.Apply(input);
    ASSERT_TRUE(output.ok()) << output.status();
    ASSERT_EQ(output->items_size(), 1);
    EXPECT_TRUE(output->items(0).bool_value());
    EXPECT_EQ(output->items(0).str(), "");
  }
}

// Answers every call with a fixed message (or status) and counts the calls;
// keeps the last input it saw.
class ScriptedFunction : public Function {
 public:
  explicit ScriptedFunction(absl::StatusOr<IOMessage> answer)
      : Function(FunctionInitParams()), answer_(std::move(answer)) {}

  absl::StatusOr<IOMessage> Apply(const IOMessage& input) const override {
    // A plain int is enough, since these tests call it from a single thread.
    ++calls;
    last_input = input;
    // Returns a copy, so each call gets the same answer however the composer treats the result.
    return answer_;
  }

  mutable int calls = 0;
  mutable IOMessage last_input;

 private:
  absl::StatusOr<IOMessage> answer_;
};

// Returns the concrete type, so that a test can hand the child to a composer and still read its
// calls and last input afterwards.
std::shared_ptr<ScriptedFunction> Answers(const std::vector<std::string>& texts) {
  return std::make_shared<ScriptedFunction>(ItemsOf(texts));
}

std::shared_ptr<ScriptedFunction> Condition(bool value) {
  IOMessage answer;
  answer.add_items()->set_bool_value(value);
  return std::make_shared<ScriptedFunction>(answer);
}

std::shared_ptr<Function> Suffix(absl::string_view name) {
  // A limit of 100 is far above the few items used here, so the child never cuts the list.
  return std::make_shared<DefaultPerItemFunction>(TopK(100), name);
}

TEST(PipeFunctionTest, FeedsEachChildThePreviousOutput) {
  // The pipe ignores its own top_k of 0, and both items come through. Item a becomes a.one and
  // then a.one.two, which also proves the order of the children.
  PipeFunction pipe(TopK(0), {Suffix("one"), Suffix("two")});
  absl::StatusOr<IOMessage> output = pipe.Apply(ItemsOf({"a", "b"}));
  ASSERT_TRUE(output.ok()) << output.status();
  EXPECT_THAT(TextsOf(*output), ElementsAre("a.one.two", "b.one.two"));

  PipeFunction empty(TopK(0), {});
  EXPECT_THAT(TextsOf(*empty.Apply(ItemsOf({"a"}))), ElementsAre("a"));

  // Placed behind the failing child to show that it is not run.
  auto after = Answers({"never"});
  PipeFunction failing(TopK(0),
                       {std::make_shared<ScriptedFunction>(absl::AbortedError("x")), after});
  EXPECT_EQ(failing.Apply(ItemsOf({"a"})).status(), absl::AbortedError("x"));
  EXPECT_EQ(after->calls, 0);
}

TEST(CascadeFunctionTest, StopsAtTheFirstChildWithItems) {
  auto nothing = Answers({});
  auto two = Answers({"x", "y"});
  auto third = Answers({"z"});
  // The first child yields nothing, so the second runs; its two items end the cascade, and both
  // are kept although top_k is 0.
  CascadeFunction cascade(TopK(0), {nothing, two, third});
  const IOMessage input = ItemsOf({"in"});
  absl::StatusOr<IOMessage> output = cascade.Apply(input);
  ASSERT_TRUE(output.ok()) << output.status();
  EXPECT_THAT(TextsOf(*output), ElementsAre("x", "y"));
  EXPECT_EQ(third->calls, 0);
  // Every child sees the unchanged input.
  EXPECT_THAT(TextsOf(nothing->last_input), ElementsAre("in"));
  EXPECT_THAT(TextsOf(two->last_input), ElementsAre("in"));

  CascadeFunction none(TopK(0), {});
  EXPECT_THAT(none.Apply(input)->items(), IsEmpty());
  // A failure does not count as an empty answer: the cascade returns the status instead of trying
  // further children.
  CascadeFunction failing(TopK(0), {nothing, std::make_shared<ScriptedFunction>(
                                                 absl::UnavailableError("down"))});
  EXPECT_EQ(failing.Apply(input).status(), absl::UnavailableError("down"));
}

TEST(SwitchFunctionTest, ConditionChoosesTheBranchPerItem) {
  // Covers both branches with two and three children, a condition that answers no item, and child
  // counts of 1 and 4. In the last three the item must come back as it was. Suffix marks the
  // branch taken, so a.yes means child 1 ran and a.no means child 2 did.
  const struct {
    const char* label;
    std::vector<std::shared_ptr<Function>> children;
    std::vector<std::string> output;
  } kCases[] = {
      {"two children, false", {Condition(false), Suffix("yes")}, {"a"}},
      {"two children, true", {Condition(true), Suffix("yes")}, {"a.yes"}},
      {"three children, false", {Condition(false), Suffix("yes"), Suffix("no")}, {"a.no"}},
      {"three children, true", {Condition(true), Suffix("yes"), Suffix("no")}, {"a.yes"}},
      {"condition without an item", {Answers({}), Suffix("yes"), Suffix("no")}, {"a"}},
      {"one child", {Condition(true)}, {"a"}},
      {"four children", {Condition(true), Suffix("1"), Suffix("2"), Suffix("3")}, {"a"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    SwitchFunction switch_function(TopK(1), c.children);
    absl::StatusOr<IOMessage> output = switch_function.Apply(ItemsOf({"a"}));
    ASSERT_TRUE(output.ok()) << output.status();
    EXPECT_EQ(TextsOf(*output), c.output);
  }
}

TEST(SwitchFunctionTest, DecidesEachItemOnItsOwn) {
  // The condition is true for the item "b" only.
  class IsB : public MultiItemFunction {
   public:
    using MultiItemFunction::MultiItemFunction;
    absl::StatusOr<IOMessage> ApplyOnItem(const IOMessage::Item& item) const override {
      IOMessage output;
      output.add_items()->set_bool_value(item.str() == "b");
      return output;
    }
  };
  // The condition gets one item at a time; a single decision for the whole list would give all
  // items the same suffix. The limit of 10 lets all three through.
  SwitchFunction switch_function(
      TopK(10), {std::make_shared<IsB>(TopK(10)), Suffix("yes"), Suffix("no")});
  absl::StatusOr<IOMessage> output = switch_function.Apply(ItemsOf({"a", "b", "c"}));
  ASSERT_TRUE(output.ok()) << output.status();
  EXPECT_THAT(TextsOf(*output), ElementsAre("a.no", "b.yes", "c.no"));
}

// Splits an item's text at spaces.
class SpaceSplitFunction : public MultiItemFunction {
 public:
  using MultiItemFunction::MultiItemFunction;
  absl::StatusOr<IOMessage> ApplyOnItem(const IOMessage::Item& item) const override {
    return ItemsOf(absl::StrSplit(item.str(), ' '));
  }
};

// Answers each part with its lower and upper case.
class CaseVariantsFunction : public MultiItemFunction {
 public:
  using MultiItemFunction::MultiItemFunction;
  absl::StatusOr<IOMessage> ApplyOnItem(const IOMessage::Item& item) const override {
    return ItemsOf({absl::AsciiStrToLower(item.str()), absl::AsciiStrToUpper(item.str())});
  }
};

TEST(ForEachFunctionTest, SplitsMapsAndJoins) {
  auto joiner = Answers({"joined"});
  // The splitter turns the text into Ab and cD, and the mapper is applied to each part separately,
  // giving ab, AB and cd, CD. The mapper's limit of 5 therefore counts per part, not over the
  // whole text.
  ForEachFunction for_each(TopK(5), {std::make_shared<SpaceSplitFunction>(TopK(5)),
                                     std::make_shared<CaseVariantsFunction>(TopK(5)), joiner});
  absl::StatusOr<IOMessage> output = for_each.Apply(ItemsOf({"Ab cD"}));
  ASSERT_TRUE(output.ok()) << output.status();
  // The joiner's answer is the final output; the message it was given is examined below through
  // its last input.
  EXPECT_THAT(TextsOf(*output), ElementsAre("joined"));

  // The joiner saw one item per part, its mapped items as sub-items.
  const IOMessage& joined = joiner->last_input;
  ASSERT_EQ(joined.items_size(), 2);
  // The item for a part carries nothing but sub-items: neither the part's text nor a score is
  // copied, so a joiner must read the mapped items.
  for (const IOMessage::Item& part : joined.items()) {
    EXPECT_EQ(part.str(), "");
    EXPECT_EQ(part.score(), 0.0f);
  }
  std::vector<std::string> first, second;
  for (const auto& sub : joined.items(0).sub_items()) first.push_back(sub.str());
  for (const auto& sub : joined.items(1).sub_items()) second.push_back(sub.str());
  EXPECT_THAT(first, ElementsAre("ab", "AB"));
  EXPECT_THAT(second, ElementsAre("cd", "CD"));
}

TEST(ForEachFunctionTest, OtherThanThreeChildrenIsAnError) {
  // Zero, one, two and four children, on both sides of the required three. The constructor accepts
  // each list, and the error appears only when an item is processed.
  const std::vector<std::vector<std::shared_ptr<Function>>> kChildren = {
      {},
      {Answers({"a"})},
      {Answers({"a"}), Answers({"b"})},
      {Answers({"a"}), Answers({"b"}), Answers({"c"}), Answers({"d"})},
  };
  for (const auto& children : kChildren) {
    ForEachFunction for_each(TopK(1), children);
    absl::StatusOr<IOMessage> output = for_each.Apply(ItemsOf({"x"}));
    EXPECT_EQ(output.status().code(), absl::StatusCode::kInvalidArgument);
    // The message must state the actual count, such as "got 4" for the last list.
    EXPECT_THAT(output.status().message(),
                HasSubstr(absl::StrCat("got ", children.size())));
    // No item, no check: an empty input gives an empty output.
    EXPECT_THAT(for_each.Apply(IOMessage())->items(), IsEmpty());
  }
}

// The base functions of every folder register here, created from the params.
static_assert(std::is_same_v<FunctionRegisterer::Function,
                             std::function<Function*(const FunctionInitParams&)>>);

}  // namespace
}  // namespace pipeline
}  // namespace nlp_quend
