/*
 * Checks the sort features by running real feature texts through the parser's extractor on
 * hand-made states. One test drives the "sort" system through a short action sequence, so that a
 * chain, a put-back token and waiting input exist at the same time. The others cover the
 * registered names and a parser state that has no transition state. Words are single letters, so
 * an expected value such as 'c' names the token a locator reached.
 */
#include "nlp/pomar/components/reordering/sort/mobile/sort_features.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/pomar/components/reordering/sort/mobile/sort_transitions.h"
#include "testing/fixtures/log_capture.h"

namespace nlp_pomar {
namespace mobile {
namespace {

using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

// The byte offsets stay 0 because the features tested here tell tokens apart by the word's text.
Sentence SortFeatureSentence(const std::vector<std::string>& words) {
  Sentence sentence;
  for (const std::string& w : words) {
    Token* token = sentence.add_token();
    token->set_word(w);
    token->set_first_byte(0);
    token->set_last_byte(0);
  }
  return sentence;
}

// The FEL text's values on a state; the first byte of a word stands for
// its token, 256 for none.
std::vector<FeatureValue> SortFeatureValues(const std::string& fel, ParserState* state) {
  // The steps depend on each other: the text is parsed and set up, the workspaces requested, and
  // the workspace set reset from that registry before Preprocess and extraction use it.
  TaskContext context;
  ParserFeatureExtractor extractor;
  WorkspaceRegistry registry;
  // The value -100 marks a text that did not parse or set up, so it fails a comparison without
  // being mistaken for a feature value.
  if (!extractor.Parse(fel) || !extractor.Setup(&context)) return {-100};
  extractor.RequestWorkspaces(&registry);
  if (!extractor.Init(&context)) return {-100};
  WorkspaceSet workspaces;
  workspaces.Reset(registry);
  extractor.Preprocess(&workspaces, state);
  FeatureVector features;
  extractor.ExtractFeatures(workspaces, *state, &features);
  std::vector<FeatureValue> values;
  for (int i = 0; i < features.size(); ++i) values.push_back(features.value(i));
  return values;
}

TEST(SortFeatureRegistryTest, ListsItsNames) {
  EXPECT_THAT(ParserFeatureFunction::registry()->Names(), IsSupersetOf({"sort-input"}));
  EXPECT_THAT(ParserIndexFeatureFunction::registry()->Names(),
              IsSupersetOf({"span-rightmost", "precedes", "follows", "has-swapped-while-sorting"}));
  // The totals are exact, so registering one more feature of either kind in this binary means
  // changing them.
  EXPECT_EQ(ParserFeatureFunction::registry()->Names().size(), 3u);
  EXPECT_EQ(ParserIndexFeatureFunction::registry()->Names().size(), 9u);
}

TEST(SortFeatureTest, ChainsSortInputAndSwaps) {
  std::unique_ptr<ParserTransitionSystem> sort(ParserTransitionSystem::Create("sort"));
  Sentence sentence = SortFeatureSentence({"a", "b", "c", "d"});
  ParserState state(&sentence, sort->NewTransitionState(false));
  // SH SH SW SH AP: chain b a on the stack, a put back once; input c d.
  for (int action : {0, 0, 1, 0, 2}) sort->PerformAction(action, &state);
  // After two shifts the swap puts a back before c, leaving b on the stack. The next shift brings
  // a in again on top of b, and the append joins it to b's chain, so b alone is left on the stack.
  ASSERT_EQ(state.StackSize(), 1);

  // Only c and d are waiting, so sort-input(2) runs past the end and yields 256.
  EXPECT_THAT(SortFeatureValues("sort-input.token.word-byte sort-input(1).token.word-byte "
                                "sort-input(2).token.word-byte input.token.word-byte",
                                &state),
              ElementsAre('c', 'd', 256, 'c'));
  // The stack's top is b, the head of the chain. Its chain ends in a, nothing precedes it, and
  // going to the end and one back returns to b. The next input is token 2, so input(-3) is the
  // root at -1, from which the locators reach no token.
  EXPECT_THAT(SortFeatureValues("stack.span-rightmost.token.word-byte "
                                "stack.follows.token.word-byte "
                                "stack.precedes.token.word-byte "
                                "stack.span-rightmost.precedes.token.word-byte "
                                "input(-3).span-rightmost.token.word-byte "
                                "input(-3).precedes.token.word-byte "
                                "input(-3).follows.token.word-byte",
                                &state),
              ElementsAre('a', 'a', 256, 'b', 256, 256, 256));
  // The root adds no feature.
  EXPECT_THAT(SortFeatureValues("stack.span-rightmost.has-swapped-while-sorting "
                                "stack.has-swapped-while-sorting input.has-swapped-while-sorting "
                                "input(-3).has-swapped-while-sorting",
                                &state),
              ElementsAre(1, 0, 0));
}

TEST(SortFeatureTest, WithoutASortStateThereIsNoFocus) {
  Sentence sentence = SortFeatureSentence({"a", "b"});
  ParserState state(&sentence, nullptr);
  LogCapture log;
  // Three features give two values: both locators yield the null token and so 256, while the swap
  // feature adds nothing.
  EXPECT_THAT(SortFeatureValues("sort-input.token.word-byte input.follows.token.word-byte "
                                "input.has-swapped-while-sorting",
                                &state),
              ElementsAre(256, 256));
  // Just one message is expected although several functions miss the state, because sort-input is
  // the one that logs.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("No transition_state set in the parser state"));
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_pomar
