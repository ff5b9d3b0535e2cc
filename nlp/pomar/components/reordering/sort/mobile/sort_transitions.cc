/*
 * Reorders the tokens of a sentence by driving a stack and an input buffer through shift, swap and
 * append actions. The parser state's stack holds only the heads of chains, while SortState keeps
 * the waiting input and the links inside each chain, so each of the three actions updates both. A
 * caller initializes the state, performs allowed actions until input and stack have shrunk to a
 * single chain, and then writes that chain into the sentence's reordering extension. When gold
 * positions are loaded, an oracle compares them to choose the next action.
 */
#include "nlp/pomar/components/reordering/sort/mobile/sort_transitions.h"

#include <algorithm>

#include "absl/log/log.h"
#include "nlp/pomar/components/common/mobile/pomar_logging.h"
#include "nlp/pomar/components/common/mobile/reordering.pb.h"

namespace nlp_pomar {
namespace mobile {
namespace {

// Ends the process when the parser state carries no transition state or one of another type, so
// callers can use the result without a null test.
SortState* MutableSortState(ParserState* state) {
  auto* ss = dynamic_cast<SortState*>(state->transition_state());
  POMAR_CHECK(ss != nullptr) << "the parser state has no sort state";
  return ss;
}

const SortState& GetSortState(const ParserState& state) {
  const auto* ss = dynamic_cast<const SortState*>(state.transition_state());
  POMAR_CHECK(ss != nullptr) << "the parser state has no sort state";
  return *ss;
}

}  // namespace

POMAR_REGISTER_CLASS_COMPONENT(ParserTransitionSystem, "sort", SortTransitionSystem);

// Clone relies on this list: a field added to the class must be added here too, or clones lose its
// value. The vectors are copied, so a clone and its source can advance independently.
SortState::SortState(const SortState* other)
    : target_positions_(other->target_positions_),
      input_(other->input_),
      swapped_(other->swapped_),
      chain_tail_(other->chain_tail_),
      previous_(other->previous_),
      next_(other->next_),
      load_gold_order_(other->load_gold_order_) {}

ParserTransitionState* SortState::Clone() const { return new SortState(this); }

void SortState::Init(ParserState* state) {
  const int n = state->num_tokens();
  // The result is dropped on purpose of carrying on: with too few gold positions the remaining
  // tokens simply count as unplaced.
  if (load_gold_order_) SetOrdering(*state->sentence());
  for (int i = 0; i < n; ++i) state->AddArc(i, state->GoldHead(i), state->GoldLabel(i));
  swapped_.assign(n, false);
  chain_tail_.assign(n, kNullToken);
  previous_.assign(n, kNullToken);
  next_.assign(n, kNullToken);
  input_.clear();
  input_.reserve(n);
  // Runs backwards because the next input token is the last element: three tokens are stored as 2,
  // 1, 0, and ShiftInput takes 0 off the end.
  for (int i = n - 1; i >= 0; --i) {
    input_.push_back(i);
    chain_tail_[i] = i;
  }
}

// Reads only the chains held here; state and rewrite_root_labels have no effect. The state has to
// be final: after two shifts on three tokens GetOrdering yields just token 2, and the size check
// in AddPredictedOrderToSentence ends the process.
void SortState::AddParseToDocument(const ParserState& state, bool rewrite_root_labels,
                                   Sentence* sentence) {
  std::vector<int> order;
  GetOrdering(&order);
  AddPredictedOrderToSentence(order, sentence);
}

bool SortState::SetOrdering(const Sentence& sentence) {
  const int n = sentence.token_size();
  const ReorderingForSentence& reordering = sentence.GetExtension(reordering_for_sentence);
  // HasPosition treats -1 as no target, so three tokens with the single position 1 end up as 1,
  // -1, -1. Surplus positions are ignored.
  target_positions_.assign(n, -1);
  const int given = std::min(n, reordering.positions_size());
  for (int i = 0; i < given; ++i) target_positions_[i] = reordering.positions(i);
  if (given < n) {
    // Reading past the list would be undefined; such tokens just have no
    // target.
    LOG(ERROR) << "The gold order has " << reordering.positions_size() << " positions for " << n
               << " tokens";
    return false;
  }
  return true;
}

void SortState::GetOrdering(std::vector<int>* order) const {
  order->clear();
  const int n = static_cast<int>(previous_.size());
  int head = kNullToken;
  // AppendChain gives the head of the attached chain a predecessor, so once all tokens are joined
  // exactly one has none, and that one starts the order.
  for (int i = n - 1; i >= 0; --i) {
    if (previous_[i] == kNullToken) {
      head = i;
      break;
    }
  }
  if (head == kNullToken) return;
  // Walks back from the tail and reverses at the end: head 1 with tail 2 may collect 2, 0, 1 and
  // return 1, 0, 2. The size bound ends the walk even if the links formed a cycle.
  for (int t = chain_tail_[head]; t != kNullToken && order->size() < previous_.size();
       t = previous_[t]) {
    order->push_back(t);
  }
  std::reverse(order->begin(), order->end());
}

bool SortState::HasPosition(int token) const {
  return token >= 0 && token < static_cast<int>(target_positions_.size()) &&
         target_positions_[token] >= 0;
}

bool SortState::InOrder(int idx1, int idx2) const {
  POMAR_CHECK(idx1 >= 0 && idx2 >= 0) << idx1 << " " << idx2;
  // Unplaced tokens fit anywhere. Two tokens that share a position are in order neither way round,
  // which is how RawGoldAction can arrive at SHIFT with no input left.
  if (!HasPosition(idx1) || !HasPosition(idx2)) return true;
  return target_positions_[idx1] < target_positions_[idx2];
}

int SortState::ShiftInput() {
  if (input_.empty()) return kNullToken;
  const int token = input_.back();
  input_.pop_back();
  return token;
}

// Only the head of a chain comes back here. Its links stay untouched, so the rest of the chain
// moves with it. The swapped mark is not cleared when the token is shifted again.
void SortState::InsertIntoInput(int token) {
  if (token >= 0 && token < static_cast<int>(swapped_.size())) swapped_[token] = true;
  input_.push_back(token);
}

int SortState::Input(int i) const {
  if (i < 0 || i >= static_cast<int>(input_.size())) return kNullToken;
  return input_[input_.size() - 1 - i];
}

bool SortState::Swapped(int token) const {
  return token >= 0 && token < static_cast<int>(swapped_.size()) && swapped_[token];
}

int SortState::ChainTail(int token) const {
  return TokenInRange(token) ? chain_tail_[token] : kNullToken;
}

int SortState::Previous(int token) const {
  return TokenInRange(token) ? previous_[token] : kNullToken;
}

int SortState::NextInChain(int token) const {
  return TokenInRange(token) ? next_[token] : kNullToken;
}

// Both arguments must be chain heads, because chain_tail_ is kept current for heads only.
// Attaching the chain 1, 2 to the chain 0 sets previous_[1] to 0, next_[0] to 1 and chain_tail_[0]
// to 2.
void SortState::AppendChain(int head, int appended) {
  POMAR_CHECK(TokenInRange(head) && TokenInRange(appended)) << head << " " << appended;
  const int tail = chain_tail_[head];
  previous_[appended] = tail;
  next_[tail] = appended;
  chain_tail_[head] = chain_tail_[appended];
}

std::string SortState::BufferToString(const Sentence& sentence) const {
  std::string text;
  bool first = true;
  for (int i = static_cast<int>(input_.size()) - 1; i >= 0; --i) {
    const int token = input_[i];
    if (token < 0 || token >= sentence.token_size()) continue;
    if (!first) text += ' ';
    text += sentence.token(token).word();
    first = false;
  }
  return text;
}

int SortTransitionSystem::GetDefaultAction(const ParserState& state) const {
  if (IsFinalState(state)) return NO_ACTION;
  // With the input empty, a state that is not final has at least two stack tokens, so APPEND is
  // allowed here.
  return GetSortState(state).EndOfInput() ? APPEND : SHIFT;
}

// Targets 2, 0, 1 for tokens 0, 1, 2 give SH SH SH AP SW SH AP: 1 and 2 are joined first, then 0
// goes back to the input, returns on top of 1 and is appended, which makes 1, 2, 0. The answer can
// be a disallowed action, so GetNextGoldAction tests it before use.
int SortTransitionSystem::RawGoldAction(const ParserState& state) const {
  const SortState& ss = GetSortState(state);
  if (IsFinalState(state)) return NO_ACTION;
  if (state.StackSize() < 2) return SHIFT;
  const int s0 = state.Stack(0);
  const int s1 = state.Stack(1);
  // An unplaced token on top is glued on at once. One lying below a placed token is swapped out
  // first and appended when it is shifted back on top.
  if (!ss.HasPosition(s0)) return APPEND;
  if (!ss.HasPosition(s1)) return SWAP;
  // Appending makes the two chains neighbours for good, so it must wait while a token that belongs
  // between them is on the stack or in the input.
  if (ss.InOrder(s1, s0) && !InterveningTokens(state, s1, s0)) return APPEND;
  // Lets s0 collect its direct successor before any swap. Without this rule, targets 2, 0, 1 would
  // take two swaps instead of one.
  if (!ss.EndOfInput() && ss.InOrder(s0, ss.Next()) && !InterveningTokens(state, s0, ss.Next())) {
    return SHIFT;
  }
  return ss.InOrder(s0, s1) ? SWAP : SHIFT;
}

int SortTransitionSystem::GetNextGoldAction(const ParserState& state) const {
  const int action = RawGoldAction(state);
  if (IsAllowedAction(action, state)) return action;
  // Only gold data with shared positions gets here; performing the rules'
  // answer would break the action's precondition.
  return GetSortState(state).EndOfInput() ? APPEND : SHIFT;
}

bool SortTransitionSystem::InterveningTokens(const ParserState& state, int a, int b) const {
  const SortState& ss = GetSortState(state);
  // InOrder answers true for unplaced tokens, so without this test and those in the loops they
  // would count as lying in between.
  if (!ss.HasPosition(a) || !ss.HasPosition(b)) return false;
  for (int i = 0; i < state.StackSize(); ++i) {
    const int s = state.Stack(i);
    if (s == a || s == b || !ss.HasPosition(s)) continue;
    if (ss.InOrder(a, s) && ss.InOrder(s, b)) return true;
  }
  for (int i = 0; i < ss.InputSize(); ++i) {
    const int t = ss.Input(i);
    if (t == a || t == b || !ss.HasPosition(t)) continue;
    if (ss.InOrder(a, t) && ss.InOrder(t, b)) return true;
  }
  return false;
}

bool SortTransitionSystem::IsAllowedAction(int action, const ParserState& state) const {
  switch (action) {
    case SHIFT:
      return !GetSortState(state).EndOfInput();
    case SWAP:
      // After a swap the smaller index returns above the larger one, so the same pair cannot be
      // swapped again. This keeps every action sequence finite.
      return state.StackSize() >= 2 && state.Stack(1) < state.Stack(0);
    case APPEND:
      return state.StackSize() >= 2;
    default:
      // Covers NO_ACTION and any number outside the enum.
      return IsFinalState(state);
  }
}

void SortTransitionSystem::PerformActionWithoutHistory(int action, ParserState* state) const {
  if (VLOG_IS_ON(1)) {
    VLOG(1) << "Input buffer: " << GetSortState(*state).BufferToString(*state->sentence());
    VLOG(1) << "About to perform action: " << ActionAsString(action, *state);
  }
  switch (action) {
    case SHIFT:
      PerformShift(state);
      break;
    case SWAP:
      PerformSwap(state);
      break;
    case APPEND:
      PerformAppend(state);
      break;
    default:
      break;
  }
}

bool SortTransitionSystem::IsDeterministicState(const ParserState& state) const {
  // Below two stack tokens SWAP and APPEND are ruled out, which leaves at most SHIFT.
  return state.StackSize() < 2 || IsFinalState(state);
}

bool SortTransitionSystem::IsFinalState(const ParserState& state) const {
  return GetSortState(state).EndOfInput() && state.StackSize() < 2;
}

std::string SortTransitionSystem::ActionAsString(int action, const ParserState& state) const {
  switch (action) {
    case SHIFT:
      return "SH";
    case SWAP:
      return "SW";
    case APPEND:
      return "AP";
    default:
      return "NO";
  }
}

ParserTransitionState* SortTransitionSystem::NewTransitionState(bool load_gold_order) const {
  return new SortState(load_gold_order);
}

void SortTransitionSystem::PerformShift(ParserState* state) const {
  SortState* ss = MutableSortState(state);
  POMAR_CHECK(!ss->EndOfInput());
  // The parser's cursor follows the sort input only until a token has been
  // put back.
  if (state->Next() == ss->Next()) state->Advance();
  // Must follow the cursor test, which needs the token still in the input. After SH SH SW the
  // cursor is at 2 but the next token is 0, so shifting 0 leaves the cursor alone.
  state->Push(ss->ShiftInput());
}

void SortTransitionSystem::PerformSwap(ParserState* state) const {
  SortState* ss = MutableSortState(state);
  POMAR_CHECK(state->StackSize() >= 2);
  POMAR_CHECK(state->Stack(0) > state->Stack(1));
  const int s0 = state->Pop();
  const int s1 = state->Pop();
  state->Push(s0);
  ss->InsertIntoInput(s1);
}

void SortTransitionSystem::PerformAppend(ParserState* state) const {
  SortState* ss = MutableSortState(state);
  POMAR_CHECK(state->StackSize() >= 2);
  // Popping first makes Top() the former second token, the head that takes over s0's chain.
  const int s0 = state->Pop();
  ss->AppendChain(state->Top(), s0);
}

// The order has to name each token once, because inverse has one slot per token: the order 2, 0, 1
// turns into the positions 1, 2, 0.
void AddPredictedOrderToSentence(const std::vector<int>& predicted_order, Sentence* sentence) {
  const int n = sentence->token_size();
  POMAR_CHECK(predicted_order.size() == sentence->token_size());
  std::string text;
  std::vector<int> inverse(n, -1);
  for (int k = 0; k < n; ++k) {
    const int token = predicted_order[k];
    POMAR_CHECK(token >= 0 && token < n) << token;
    if (k > 0) text += ' ';
    text += sentence->token(token).word();
    inverse[token] = k;
  }
  ReorderingForSentence* reordering = sentence->MutableExtension(reordering_for_sentence);
  reordering->clear_predicted_reordered_text();
  reordering->add_predicted_reordered_text(text);
  reordering->clear_predicted_order();
  for (int token : predicted_order) reordering->add_predicted_order(token);
  // These are the same positions SetOrdering reads, so gold positions in the sentence are replaced
  // by the predicted ones.
  reordering->clear_positions();
  for (int position : inverse) reordering->add_positions(position);
}

}  // namespace mobile
}  // namespace nlp_pomar
