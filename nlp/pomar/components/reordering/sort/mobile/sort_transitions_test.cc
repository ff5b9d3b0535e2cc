/*
 * Checks the sort transition system by running action sequences on small sentences and comparing
 * the resulting chains and the reordering data written back. One fixture creates the system
 * through its registered name and offers two ways to drive it: a fixed list of actions, or the
 * oracle followed to the final state. The oracle is tried on every permutation of five tokens and
 * on shared or missing positions. The remaining tests cover empty input, out-of-range indexes and
 * the independence of clones.
 */
#include "nlp/pomar/components/reordering/sort/mobile/sort_transitions.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/pomar/components/common/mobile/reordering.pb.h"
#include "testing/fixtures/log_capture.h"

namespace nlp_pomar {
namespace mobile {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The byte offsets play no part in sorting, so they are all zero. Without gold positions the
// extension exists but is empty, so such a sentence suits states that do not load the gold order.
Sentence SortTestSentence(const std::vector<std::string>& words,
                          const std::vector<int>& gold_positions = {}) {
  Sentence sentence;
  for (const std::string& w : words) {
    Token* token = sentence.add_token();
    token->set_word(w);
    token->set_first_byte(0);
    token->set_last_byte(0);
  }
  ReorderingForSentence* reordering = sentence.MutableExtension(reordering_for_sentence);
  for (int p : gold_positions) reordering->add_positions(p);
  return sentence;
}

class SortTransitionTest : public ::testing::Test {
 protected:
  SortTransitionTest() : sort_(ParserTransitionSystem::Create("sort")) {}

  const SortState& Sort(const ParserState& state) const {
    // The static cast holds because the tests build their parser states with a transition state
    // from the sort system.
    return *static_cast<const SortState*>(state.transition_state());
  }

  // Tests permission first, since performing a disallowed action would end the process. A failed
  // ASSERT leaves only this helper; the calling test runs on.
  void Apply(ParserState* state, const std::vector<int>& actions) const {
    for (int action : actions) {
      ASSERT_TRUE(sort_->IsAllowedAction(action, *state)) << sort_->ActionAsString(action, *state);
      sort_->PerformAction(action, state);
    }
  }

  // Follows the oracle to the end; every gold action must be allowed.
  std::vector<int> GoldOrder(Sentence* sentence) const {
    ParserState state(sentence, sort_->NewTransitionState(true));
    for (int steps = 0; !sort_->IsFinalState(state); ++steps) {
      const int action = sort_->GetNextGoldAction(state);
      EXPECT_TRUE(sort_->IsAllowedAction(action, state)) << action;
      // EXPECT_TRUE does not stop the loop, so this return keeps a disallowed action from being
      // performed. The step limit turns an endless oracle into an empty order, which the callers'
      // comparisons reject.
      if (!sort_->IsAllowedAction(action, state) || steps > 1000) return {};
      sort_->PerformAction(action, &state);
    }
    EXPECT_EQ(sort_->GetNextGoldAction(state), 3);
    std::vector<int> order;
    Sort(state).GetOrdering(&order);
    return order;
  }

  std::unique_ptr<ParserTransitionSystem> sort_;
};

TEST_F(SortTransitionTest, RegisteredAsSort) {
  // Expects exactly one registered name, so linking another transition system into this test would
  // make it fail.
  EXPECT_THAT(ParserTransitionSystem::registry()->Names(), ElementsAre("sort"));
  ASSERT_NE(sort_, nullptr);
  EXPECT_NE(dynamic_cast<SortTransitionSystem*>(sort_.get()), nullptr);
}

TEST_F(SortTransitionTest, WorkedExampleWritesOrderTextAndPositions) {
  Sentence sentence = SortTestSentence({"a", "b", "c"});
  ParserState state(&sentence, sort_->NewTransitionState(false));
  const SortTransitionSystem::Action SH = SortTransitionSystem::SHIFT;
  const SortTransitionSystem::Action SW = SortTransitionSystem::SWAP;
  const SortTransitionSystem::Action AP = SortTransitionSystem::APPEND;
  // The shifts put 0 and 1 on the stack, then the swap sends 0 back in front of 2, leaving 1 alone
  // on the stack.
  Apply(&state, {SH, SH, SW});
  EXPECT_THAT(std::vector<int>({Sort(state).Input(0), Sort(state).Input(1)}), ElementsAre(0, 2));
  EXPECT_TRUE(Sort(state).Swapped(0));
  EXPECT_EQ(Sort(state).BufferToString(sentence), "a c");
  // SWAP may not undo itself.
  Apply(&state, {SH});
  // The stack now holds 1 below 0, and SWAP needs the lower index underneath.
  EXPECT_FALSE(sort_->IsAllowedAction(SW, state));
  EXPECT_EQ(state.Next(), 2);  // the cursor did not follow the put-back token
  // Appends 0 to 1, shifts 2 and appends it as well, which gives the chain 1, 0, 2.
  Apply(&state, {AP, SH, AP});
  EXPECT_TRUE(sort_->IsFinalState(state));
  EXPECT_TRUE(Sort(state).Swapped(0));
  EXPECT_EQ(sort_->GetDefaultAction(state), 3);
  EXPECT_TRUE(sort_->IsAllowedAction(3, state));

  std::vector<int> order;
  Sort(state).GetOrdering(&order);
  EXPECT_THAT(order, ElementsAre(1, 0, 2));
  state.AddParseToDocument(&sentence, false);
  // Refers to the extension inside the sentence, so the checks after the second write see the new
  // values.
  const ReorderingForSentence& r = sentence.GetExtension(reordering_for_sentence);
  EXPECT_THAT(r.predicted_reordered_text(), ElementsAre("b a c"));
  EXPECT_THAT(r.predicted_order(), ElementsAre(1, 0, 2));
  // The order 1, 0, 2 is its own inverse, so this check alone could not tell positions from order.
  EXPECT_THAT(r.positions(), ElementsAre(1, 0, 2));

  // Writing again replaces, never appends.
  AddPredictedOrderToSentence({2, 0, 1}, &sentence);
  EXPECT_THAT(r.predicted_reordered_text(), ElementsAre("c a b"));
  EXPECT_THAT(r.predicted_order(), ElementsAre(2, 0, 1));
  // Token 0 is now at position 1, token 1 at 2 and token 2 at 0, which differs from the order 2,
  // 0, 1.
  EXPECT_THAT(r.positions(), ElementsAre(1, 2, 0));
}

TEST_F(SortTransitionTest, ActionNamesAndPermissions) {
  Sentence sentence = SortTestSentence({"x", "y"});
  ParserState state(&sentence, sort_->NewTransitionState(false));
  EXPECT_EQ(sort_->ActionAsString(0, state), "SH");
  EXPECT_EQ(sort_->ActionAsString(1, state), "SW");
  EXPECT_EQ(sort_->ActionAsString(2, state), "AP");
  for (int action : {3, -1, 7}) EXPECT_EQ(sort_->ActionAsString(action, state), "NO");

  EXPECT_TRUE(sort_->IsDeterministicState(state));
  EXPECT_EQ(sort_->GetDefaultAction(state), 0);
  // SWAP and APPEND need two stack tokens, while 3 and -1 are allowed only in a final state.
  for (int action : {1, 2, 3, -1}) EXPECT_FALSE(sort_->IsAllowedAction(action, state)) << action;
  // The longest sequence for two tokens.
  Apply(&state, {0, 0});
  // With 0 below 1 and no input left, both SWAP and APPEND are allowed, so there is a real choice.
  EXPECT_FALSE(sort_->IsDeterministicState(state));
  Apply(&state, {1, 0, 2});
  EXPECT_TRUE(sort_->IsFinalState(state));
  // An action outside 0..2 changes nothing.
  sort_->PerformAction(7, &state);
  EXPECT_EQ(state.StackSize(), 1);
}

TEST_F(SortTransitionTest, EmptyAndOneTokenSentences) {
  Sentence empty = SortTestSentence({});
  ParserState empty_state(&empty, sort_->NewTransitionState(false));
  EXPECT_TRUE(sort_->IsFinalState(empty_state));
  empty_state.AddParseToDocument(&empty, false);
  const ReorderingForSentence& r = empty.GetExtension(reordering_for_sentence);
  // The text is added even when there are no words, so the list holds one empty entry instead of
  // none.
  EXPECT_THAT(r.predicted_reordered_text(), ElementsAre(""));
  EXPECT_THAT(r.predicted_order(), IsEmpty());
  EXPECT_THAT(r.positions(), IsEmpty());

  Sentence one = SortTestSentence({"solo"});
  ParserState state(&one, sort_->NewTransitionState(false));
  EXPECT_FALSE(sort_->IsFinalState(state));
  EXPECT_EQ(sort_->GetDefaultAction(state), 0);
  Apply(&state, {0});
  EXPECT_TRUE(sort_->IsFinalState(state));
  state.AddParseToDocument(&one, false);
  EXPECT_THAT(one.GetExtension(reordering_for_sentence).predicted_order(), ElementsAre(0));
}

TEST_F(SortTransitionTest, DefaultActionsKeepTheSourceOrder) {
  Sentence sentence = SortTestSentence({"p", "q", "r", "s"});
  ParserState state(&sentence, sort_->NewTransitionState(false));
  while (!sort_->IsFinalState(state)) sort_->PerformAction(sort_->GetDefaultAction(state), &state);
  std::vector<int> order;
  Sort(state).GetOrdering(&order);
  // The four shifts leave each token as its own chain; the appends then join them from the top: 3
  // after 2, that chain after 1, and the result after 0.
  EXPECT_THAT(order, ElementsAre(0, 1, 2, 3));
}

TEST_F(SortTransitionTest, GoldActionsReachTheGoldOrder) {
  Sentence sentence = SortTestSentence({"a", "b", "c"}, {2, 0, 1});
  // The positions say where each token goes: a to 2, b to 0, c to 1. Read as an order that is b,
  // c, a.
  EXPECT_THAT(GoldOrder(&sentence), ElementsAre(1, 2, 0));
  // Arcs come from the gold heads.
  sentence.mutable_token(2)->set_head(0);
  ParserState state(&sentence, sort_->NewTransitionState(true));
  EXPECT_EQ(state.Head(2), 0);
  // A token without a gold head gets -1.
  EXPECT_EQ(state.Head(1), -1);

  // Every permutation of five tokens.
  std::vector<int> positions(5);
  // next_permutation visits all 120 arrangements only when it starts from the ascending one.
  std::iota(positions.begin(), positions.end(), 0);
  do {
    Sentence s = SortTestSentence({"t0", "t1", "t2", "t3", "t4"}, positions);
    std::vector<int> expected(5);
    // Inverts the positions, because GetOrdering lists tokens by place: a token t with position 3
    // is expected as entry 3.
    for (int t = 0; t < 5; ++t) expected[positions[t]] = t;
    ASSERT_THAT(GoldOrder(&s), ElementsAreArray(expected))
        << ::testing::PrintToString(positions);
  } while (std::next_permutation(positions.begin(), positions.end()));
}

TEST_F(SortTransitionTest, SharedOrMissingGoldPositionsStillEndInAnOrder) {
  // Every assignment of the positions -1, 0 and 1 to four tokens: shared
  // positions can make the rules answer SHIFT on an empty input.
  for (int code = 0; code < 81; ++code) {
    std::vector<int> positions;
    // Reads code as four base-3 digits, lowest first, and lowers each by one: code 5 gives 1, 0,
    // -1, -1.
    for (int t = 0, c = code; t < 4; ++t, c /= 3) positions.push_back(c % 3 - 1);
    Sentence s = SortTestSentence({"a", "b", "c", "d"}, positions);
    std::vector<int> order = GoldOrder(&s);
    // Ties leave more than one acceptable order, so only completeness is checked: each token must
    // appear once. The empty result of a failed GoldOrder is caught here too.
    std::sort(order.begin(), order.end());
    ASSERT_THAT(order, ElementsAre(0, 1, 2, 3)) << ::testing::PrintToString(positions);
  }
  // Fewer positions than tokens: the rest have none.
  LogCapture log;
  Sentence short_gold = SortTestSentence({"a", "b", "c"}, {1});
  std::vector<int> order = GoldOrder(&short_gold);
  EXPECT_EQ(order.size(), 3u);
  // GoldOrder builds a single parser state, so the gold order is loaded, and the error logged,
  // just once.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("The gold order has 1 positions for 3 tokens"));
  // Init has not run on this state, so it holds no positions at all: every token is unplaced and
  // any pair counts as in order.
  SortState no_gold(false);
  EXPECT_FALSE(no_gold.HasPosition(0));
  EXPECT_TRUE(no_gold.InOrder(3, 1));
}

TEST_F(SortTransitionTest, CloneCopiesEverything) {
  Sentence sentence = SortTestSentence({"a", "b", "c"}, {2, 1, 0});
  ParserState state(&sentence, sort_->NewTransitionState(true));
  Apply(&state, {0, 0, 1});
  // Clone returns a new object that the caller must delete, hence the unique_ptr.
  std::unique_ptr<SortState> copy(static_cast<SortState*>(Sort(state).Clone()));
  EXPECT_EQ(copy->Next(), 0);
  EXPECT_TRUE(copy->Swapped(0));
  // Tokens 0 and 1 have the targets 2 and 1. A clone that lost its targets would answer true here.
  EXPECT_FALSE(copy->InOrder(0, 1));
  EXPECT_EQ(copy->BufferToString(sentence), Sort(state).BufferToString(sentence));
  // Consuming input from the copy must leave the original's buffer as it was.
  copy->ShiftInput();
  EXPECT_EQ(Sort(state).Next(), 0);
}

TEST(SortStateTest, InputAndLinksOutsideTheSentence) {
  Sentence sentence = SortTestSentence({"a", "b"});
  ParserState state(&sentence, new SortState(false));
  const SortState& ss = *static_cast<const SortState*>(state.transition_state());
  EXPECT_EQ(ss.Input(0), 0);
  EXPECT_EQ(ss.Input(1), 1);
  EXPECT_EQ(ss.Input(2), -2);
  EXPECT_EQ(ss.Input(-1), -2);
  // In a two-token sentence these are the nearest indexes on either side of the valid range.
  for (int token : {-1, 2}) {
    EXPECT_EQ(ss.ChainTail(token), -2);
    EXPECT_EQ(ss.Previous(token), -2);
    EXPECT_EQ(ss.NextInChain(token), -2);
    EXPECT_FALSE(ss.Swapped(token));
  }
  EXPECT_EQ(ss.ChainTail(1), 1);
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_pomar
