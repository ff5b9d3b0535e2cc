/*
 * Checks the cursor, stack and arc bookkeeping of ParserState and how it works with a transition
 * state. The input, stack and arc cases pass a null transition state, so the cursor starts at 0,
 * the stack starts empty, and the test makes every move itself. The ownership case passes a
 * recording state that moves both from Init and raises a flag when deleted. Each sentence is
 * declared before its state, which only borrows it and so must be destroyed first.
 */
#include "nlp/pomar/components/dependencies/mobile/parser_state.h"

#include <string>
#include <vector>

#include "absl/log/globals.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/pomar/components/dependencies/mobile/parser_transitions.h"
#include "testing/fixtures/log_capture.h"

namespace nlp_pomar {
namespace mobile {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

// The byte offsets are fillers, as no check here depends on text positions. The head field stays
// unset, which lets a test see its default.
Sentence ParserStateTestSentence(const std::vector<std::string>& words) {
  Sentence sentence;
  for (const std::string& w : words) {
    Token* token = sentence.add_token();
    token->set_word(w);
    token->set_first_byte(0);
    token->set_last_byte(0);
  }
  return sentence;
}

// Records what the state lets it do, and that it is deleted with the state.
class RecordingTransitionState : public ParserTransitionState {
 public:
  // The flag is borrowed and written by the destructor, so it must outlive this object and its
  // clones, which share it.
  explicit RecordingTransitionState(bool* deleted) : deleted_(deleted) {}
  ~RecordingTransitionState() override { *deleted_ = true; }
  ParserTransitionState* Clone() const override { return new RecordingTransitionState(deleted_); }
  void Init(ParserState* state) override {
    // Init may already move the state.
    state->Push(state->num_tokens() - 1);
    state->Advance();
  }
  void AddParseToDocument(const ParserState& state, bool rewrite_root_labels,
                          Sentence* sentence) override {
    // Putting the stack size in the text shows that the live state was passed in: one pushed token
    // gives "written 1".
    sentence->set_sentence_text("written " + std::to_string(state.StackSize()));
  }

 private:
  bool* deleted_;
};

TEST(ParserStateTest, InputCoversTheRootAndNothingPastTheEnd) {
  Sentence sentence = ParserStateTestSentence({"a", "b", "c"});
  ParserState state(&sentence, nullptr);
  EXPECT_EQ(state.num_tokens(), 3);
  EXPECT_EQ(state.Next(), 0);
  EXPECT_EQ(state.Input(-1), -1);
  EXPECT_EQ(state.Input(-2), -2);
  EXPECT_EQ(state.Input(0), 0);
  EXPECT_EQ(state.Input(2), 2);
  EXPECT_EQ(state.Input(3), -2);
  // The largest and smallest int must also give -2, so adding the offset to the cursor must not
  // wrap into the valid range.
  EXPECT_EQ(state.Input(2147483647), -2);
  EXPECT_EQ(state.Input(-2147483647 - 1), -2);
  EXPECT_FALSE(state.EndOfInput());
  state.Advance();
  state.Advance();
  // The cursor is now 2: offset -1 gives token 1, while offset 1 gives 3, which equals the token
  // count and so is -2.
  EXPECT_EQ(state.Input(-1), 1);
  EXPECT_EQ(state.Input(1), -2);
  state.Advance();
  EXPECT_TRUE(state.EndOfInput());
}

TEST(ParserStateTest, StackPositionsCountFromTheTop) {
  Sentence sentence = ParserStateTestSentence({"a", "b", "c", "d", "e", "f", "g", "h"});
  ParserState state(&sentence, nullptr);
  EXPECT_TRUE(state.StackEmpty());
  EXPECT_EQ(state.Stack(0), -2);
  state.Push(4);
  state.Push(7);
  EXPECT_EQ(state.StackSize(), 2);
  EXPECT_EQ(state.Top(), 7);
  EXPECT_EQ(state.Stack(0), 7);
  EXPECT_EQ(state.Stack(1), 4);
  EXPECT_EQ(state.Stack(2), -2);
  EXPECT_EQ(state.Stack(-1), -2);
  EXPECT_EQ(state.Pop(), 7);
  EXPECT_EQ(state.Stack(0), 4);
}

TEST(ParserStateTest, ArcsAndGoldHeads) {
  Sentence sentence = ParserStateTestSentence({"a", "b"});
  sentence.mutable_token(1)->set_head(0);
  ParserState state(&sentence, nullptr);
  // Before any AddArc, head and label are both -1, so an unattached token reads as a child of the
  // root.
  EXPECT_EQ(state.Head(0), -1);
  EXPECT_EQ(state.Label(1), -1);
  state.AddArc(1, 0, 5);
  EXPECT_EQ(state.Head(1), 0);
  EXPECT_EQ(state.Label(1), 5);
  EXPECT_EQ(state.GoldHead(-1), -1);
  EXPECT_EQ(state.GoldHead(0), -1);  // the field's default
  EXPECT_EQ(state.GoldHead(1), 0);

  // The message appears only at verbose level 1. The old level is put back so that later tests log
  // as before.
  const int old_level = absl::SetVLogLevel("parser_state", 1);
  LogCapture log;
  EXPECT_EQ(state.GoldLabel(0), 0);
  absl::SetVLogLevel("parser_state", old_level);
  EXPECT_THAT(log.Messages(), Contains("Label map not yet implemented in parser state, returning "
                                       "default as the gold label"));
}

TEST(ParserStateTest, OwnsItsTransitionState) {
  Sentence sentence = ParserStateTestSentence({"a", "b", "c"});
  bool deleted = false;
  {
    ParserState state(&sentence, new RecordingTransitionState(&deleted));
    // With three tokens, Init pushed 3 - 1 = 2 and moved the cursor from 0 to 1.
    EXPECT_THAT(std::vector<int>({state.Stack(0), state.Next()}), ElementsAre(2, 1));
    state.AddParseToDocument(&sentence, false);
    EXPECT_EQ(sentence.sentence_text(), "written 1");
    EXPECT_FALSE(deleted);
  }
  // The inner block has ended, so the state's destructor must have deleted the transition state by
  // now.
  EXPECT_TRUE(deleted);
}

TEST(ParserTransitionSystemTest, UnknownSystemIsNull) {
  EXPECT_STREQ(ParserTransitionSystem::registry()->kind(), "transition system");
  EXPECT_EQ(ParserTransitionSystem::Create("no-such-system"), nullptr);
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_pomar
