// ParserState: the state of a transition system over the tokens of one
// sentence: a stack of token indices, an input cursor, the arcs found so far
// and the concrete system's own per-sentence state.
//
//   ParserState state(&sentence, system->NewTransitionState(false));
//   while (!system->IsFinalState(state)) {
//     system->PerformAction(system->GetDefaultAction(state), &state);
//   }
//   state.AddParseToDocument(&sentence, false);
//
// Token indices are 0-based positions in the sentence's tokens; -1 is the
// root (the position before the first token) and -2 no token at all.
#ifndef NLP_POMAR_COMPONENTS_DEPENDENCIES_MOBILE_PARSER_STATE_H_
#define NLP_POMAR_COMPONENTS_DEPENDENCIES_MOBILE_PARSER_STATE_H_

#include <vector>

#include "nlp/pomar/components/common/mobile/sentence.pb.h"

namespace nlp_pomar {
namespace mobile {

class ParserTransitionState;

class ParserState {
 public:
  // Takes ownership of `transition_state` (may be null) and, when given,
  // lets it initialise the state (it may push, advance and add arcs). The
  // sentence is not owned and must outlive the state.
  ParserState(Sentence* sentence, ParserTransitionState* transition_state);
  ~ParserState();
  ParserState(const ParserState&) = delete;
  ParserState& operator=(const ParserState&) = delete;

  // The index of the next input token.
  int Next() const { return next_; }
  // Next() + offset; -2 when that is below -1 or not below the token count.
  int Input(int offset) const;
  void Advance() { ++next_; }
  bool EndOfInput() const { return next_ == num_tokens_; }

  void Push(int index) { stack_.push_back(index); }
  // Pop and Top need a non-empty stack.
  int Pop();
  int Top() const;
  // Position 0 is the top; -2 for a negative position or one past the
  // bottom.
  int Stack(int position) const;
  int StackSize() const { return static_cast<int>(stack_.size()); }
  bool StackEmpty() const { return stack_.empty(); }

  // 0 <= index < token count.
  void AddArc(int index, int head, int label);
  int Head(int index) const { return heads_[index]; }
  int Label(int index) const { return labels_[index]; }
  // -1 for the root; otherwise the token's `head` field (0 <= index < n).
  int GoldHead(int index) const;
  // Always 0: there is no label map.
  int GoldLabel(int index) const;

  // Lets the transition state write its result into `sentence`; needs one.
  void AddParseToDocument(Sentence* sentence, bool rewrite_root_labels) const;

  Sentence* sentence() const { return sentence_; }
  int num_tokens() const { return num_tokens_; }
  ParserTransitionState* transition_state() const { return transition_state_; }

 private:
  Sentence* const sentence_;
  const int num_tokens_;
  ParserTransitionState* const transition_state_;
  int next_ = 0;
  std::vector<int> stack_;
  std::vector<int> heads_;
  std::vector<int> labels_;
};

}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_DEPENDENCIES_MOBILE_PARSER_STATE_H_
