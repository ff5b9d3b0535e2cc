/*
 * Keeps the progress of parsing one sentence: the next input position, a stack of positions, and
 * the head and label given to each token. Input and Stack answer -2 for a place that does not
 * exist, while Pop, Top and AddArc check their preconditions. The transition state is owned here
 * and writes the finished parse into a sentence.
 */
#include "nlp/pomar/components/dependencies/mobile/parser_state.h"

#include <cstdint>

#include "absl/log/log.h"
#include "nlp/pomar/components/common/mobile/pomar_logging.h"
#include "nlp/pomar/components/dependencies/mobile/parser_transitions.h"

POMAR_DEFINE_CLASS_REGISTRY("transition system", nlp_pomar::mobile::ParserTransitionSystem)

namespace nlp_pomar {
namespace mobile {

ParserState::ParserState(Sentence* sentence, ParserTransitionState* transition_state)
    : sentence_(sentence),
      num_tokens_(sentence->token_size()),
      transition_state_(transition_state),
      heads_(num_tokens_, -1),
      labels_(num_tokens_, -1) {
  stack_.reserve(num_tokens_ + 1);
  // Comes last because Init receives this object, whose arrays must be ready by then.
  if (transition_state_ != nullptr) transition_state_->Init(this);
}

ParserState::~ParserState() { delete transition_state_; }

int ParserState::Input(int offset) const {
  // In 64 bits, so that far offsets stay outside instead of wrapping.
  const int64_t i = static_cast<int64_t>(next_) + offset;
  if (i < -1 || i >= num_tokens_) return -2;
  return static_cast<int>(i);
}

int ParserState::Pop() {
  POMAR_CHECK(!stack_.empty());
  const int top = stack_.back();
  stack_.pop_back();
  return top;
}

int ParserState::Top() const {
  POMAR_CHECK(!stack_.empty());
  return stack_.back();
}

int ParserState::Stack(int position) const {
  if (position < 0 || position >= StackSize()) return -2;
  // Counts from the top: with 4, 7, 9 pushed in that order, position 0 gives 9 and position 2
  // gives 4.
  return stack_[stack_.size() - 1 - position];
}

void ParserState::AddArc(int index, int head, int label) {
  POMAR_CHECK(index >= 0 && index < num_tokens_) << index;
  heads_[index] = head;
  labels_[index] = label;
}

int ParserState::GoldHead(int index) const {
  // -1 is no token index and would fail the check below, so it is answered first.
  if (index == -1) return -1;
  POMAR_CHECK(index >= 0 && index < num_tokens_) << index;
  return sentence_->token(index).head();
}

int ParserState::GoldLabel(int index) const {
  VLOG(1) << "Label map not yet implemented in parser state, returning default as the gold label";
  return 0;
}

void ParserState::AddParseToDocument(Sentence* sentence, bool rewrite_root_labels) const {
  POMAR_CHECK(transition_state_ != nullptr);
  transition_state_->AddParseToDocument(*this, rewrite_root_labels, sentence);
}

}  // namespace mobile
}  // namespace nlp_pomar
