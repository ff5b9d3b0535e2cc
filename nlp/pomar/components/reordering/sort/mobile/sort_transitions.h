// The "sort" transition system: reorders the tokens of a sentence with a
// stack, an input buffer and three actions that glue tokens into chains.
//
//   0 SHIFT  "SH"  the next input token goes onto the stack
//   1 SWAP   "SW"  the second stack token goes back in front of the input
//                  (only when its index is below the top's)
//   2 APPEND "AP"  the top's chain is attached after the second's; pop
//   3        "NO"  no action (default and gold action of a final state)
//
//   std::unique_ptr<ParserTransitionSystem> sort(ParserTransitionSystem::Create("sort"));
//   ParserState state(&sentence, sort->NewTransitionState(false));
//   while (!sort->IsFinalState(state)) sort->PerformAction(ChooseAllowed(state), &state);
//   state.AddParseToDocument(&sentence, false);   // reordering_for_sentence
//
// The actions' preconditions are the model's invariants (it applies only
// allowed actions): breaking one ends the process.
#ifndef NLP_POMAR_COMPONENTS_REORDERING_SORT_MOBILE_SORT_TRANSITIONS_H_
#define NLP_POMAR_COMPONENTS_REORDERING_SORT_MOBILE_SORT_TRANSITIONS_H_

#include <string>
#include <vector>

#include "nlp/pomar/components/common/mobile/sentence.pb.h"
#include "nlp/pomar/components/dependencies/mobile/parser_state.h"
#include "nlp/pomar/components/dependencies/mobile/parser_transitions.h"

namespace nlp_pomar {
namespace mobile {

// The per-sentence state: the input buffer and the chains.
class SortState : public ParserTransitionState {
 public:
  static constexpr int kNullToken = -2;

  // With `load_gold_order`, Init reads each token's target position from
  // the sentence's reordering_for_sentence positions.
  explicit SortState(bool load_gold_order) : load_gold_order_(load_gold_order) {}
  explicit SortState(const SortState* other);

  ParserTransitionState* Clone() const override;
  // Adds the gold arcs, puts every token into the input (token 0 next) and
  // makes each token a chain of its own.
  void Init(ParserState* state) override;
  // GetOrdering, then AddPredictedOrderToSentence.
  void AddParseToDocument(const ParserState& state, bool rewrite_root_labels,
                          Sentence* sentence) override;

  // Copies each token's target position. False, after an error log, when
  // the sentence has fewer positions than tokens: tokens without one get
  // no position.
  bool SetOrdering(const Sentence& sentence);
  // The tokens of the chain that starts at the highest token without a
  // predecessor, first to last: the whole order in a final state.
  void GetOrdering(std::vector<int>* order) const;

  bool HasPosition(int token) const;
  // Both tokens must be non-negative: true when either has no position or
  // a's position is below b's.
  bool InOrder(int idx1, int idx2) const;

  // Removes and returns the next input token; kNullToken when none.
  int ShiftInput();
  // Marks the token swapped and makes it the next input token.
  void InsertIntoInput(int token);
  // The i-th upcoming input token (0: next); kNullToken outside.
  int Input(int i) const;
  int Next() const { return Input(0); }
  bool EndOfInput() const { return input_.empty(); }
  int InputSize() const { return static_cast<int>(input_.size()); }

  // Per token; false or kNullToken for an index outside the sentence.
  bool Swapped(int token) const;
  int ChainTail(int token) const;
  int Previous(int token) const;
  int NextInChain(int token) const;

  // Attaches the chain headed by `appended` after the chain headed by
  // `head`.
  void AppendChain(int head, int appended);

  // The words of the input tokens from the next on, joined by blanks.
  std::string BufferToString(const Sentence& sentence) const;

 private:
  bool TokenInRange(int token) const {
    return token >= 0 && token < static_cast<int>(chain_tail_.size());
  }

  std::vector<int> target_positions_;
  // The next token is the last element.
  std::vector<int> input_;
  std::vector<bool> swapped_;
  std::vector<int> chain_tail_;
  std::vector<int> previous_;
  std::vector<int> next_;
  const bool load_gold_order_;
};

class SortTransitionSystem : public ParserTransitionSystem {
 public:
  enum Action { SHIFT = 0, SWAP = 1, APPEND = 2, NO_ACTION = 3 };

  static bool RegisterClass();

  int GetDefaultAction(const ParserState& state) const override;
  // The oracle towards the target positions. It never answers an action
  // that is not allowed: where the rules would (tokens sharing a position),
  // it shifts while input remains and appends otherwise.
  int GetNextGoldAction(const ParserState& state) const override;
  bool IsAllowedAction(int action, const ParserState& state) const override;
  void PerformActionWithoutHistory(int action, ParserState* state) const override;
  bool IsDeterministicState(const ParserState& state) const override;
  bool IsFinalState(const ParserState& state) const override;
  std::string ActionAsString(int action, const ParserState& state) const override;
  ParserTransitionState* NewTransitionState(bool load_gold_order) const override;

  // Whether a token with a position between a's and b's is still on the
  // stack (chain heads only) or in the input.
  bool InterveningTokens(const ParserState& state, int a, int b) const;

  void PerformShift(ParserState* state) const;
  void PerformSwap(ParserState* state) const;
  void PerformAppend(ParserState* state) const;

 private:
  int RawGoldAction(const ParserState& state) const;
};

// Writes `predicted_order` (entry k: the token placed at position k; one
// entry per token) into the sentence's reordering_for_sentence: the
// reordered words, the order and, for every token, its new position.
void AddPredictedOrderToSentence(const std::vector<int>& predicted_order, Sentence* sentence);

}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_REORDERING_SORT_MOBILE_SORT_TRANSITIONS_H_
