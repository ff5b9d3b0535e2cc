/*
 * Lets feature texts walk the chains that the sort system builds while it reorders. A locator
 * turns one token index into another and hands it to the next function in the text, so
 * "stack.span-rightmost.precedes" goes from the stack's top to the end of its chain and then one
 * token back. The functions keep nothing of the sentence themselves: they read the SortState held
 * by the parser state, and fall back to a null token or no value where there is none.
 */
#include "nlp/pomar/components/reordering/sort/mobile/sort_features.h"

#include "absl/log/log.h"
#include "nlp/pomar/components/reordering/sort/mobile/sort_transitions.h"

namespace nlp_pomar {
namespace mobile {
namespace {

// The cast gives null both for a parser state without a transition state and for one that belongs
// to another transition system, so callers have to test the result.
const SortState* SortStateOf(const ParserState& state) {
  return dynamic_cast<const SortState*>(state.transition_state());
}

// The sort state when `focus` is a token of the sentence; null otherwise.
const SortState* SortStateAtToken(const ParserState& state, int focus) {
  // The index may be the root's -1 or the null token left by an earlier locator; stopping it here
  // keeps it out of the chain lookups.
  if (focus < 0 || focus >= state.num_tokens()) return nullptr;
  return SortStateOf(state);
}

}  // namespace

// The quoted names are what feature texts in a model refer to, so changing one breaks the models
// that use it.
POMAR_REGISTER_CLASS_COMPONENT(ParserFeatureFunction, "sort-input", SortInputFeatureLocator);
POMAR_REGISTER_CLASS_COMPONENT(ParserIndexFeatureFunction, "span-rightmost",
                               SpanRightmostFeatureLocator);
POMAR_REGISTER_CLASS_COMPONENT(ParserIndexFeatureFunction, "precedes", PrecedesFeatureLocator);
POMAR_REGISTER_CLASS_COMPONENT(ParserIndexFeatureFunction, "follows", FollowsFeatureLocator);
POMAR_REGISTER_CLASS_COMPONENT(ParserIndexFeatureFunction, "has-swapped-while-sorting",
                               HasSwappedWhileSortingFeatureFunction);

int SortInputFeatureLocator::GetFocus(const WorkspaceSet& workspaces,
                                      const ParserState& state) const {
  const SortState* ss = SortStateOf(state);
  if (ss == nullptr) {
    LOG(ERROR) << "No transition_state set in the parser state";
    return SortState::kNullToken;
  }
  // The argument counts from the next token: with c and d still waiting, sort-input gives c and
  // sort-input(1) gives d.
  return ss->Input(descriptor()->argument());
}

void SpanRightmostFeatureLocator::UpdateArgs(const WorkspaceSet& workspaces,
                                             const ParserState& state, int* focus) const {
  const SortState* ss = SortStateAtToken(state, *focus);
  *focus = ss == nullptr ? SortState::kNullToken : ss->ChainTail(*focus);
}

void PrecedesFeatureLocator::UpdateArgs(const WorkspaceSet& workspaces, const ParserState& state,
                                        int* focus) const {
  const SortState* ss = SortStateAtToken(state, *focus);
  *focus = ss == nullptr ? SortState::kNullToken : ss->Previous(*focus);
}

void FollowsFeatureLocator::UpdateArgs(const WorkspaceSet& workspaces, const ParserState& state,
                                       int* focus) const {
  const SortState* ss = SortStateAtToken(state, *focus);
  *focus = ss == nullptr ? SortState::kNullToken : ss->NextInChain(*focus);
}

bool HasSwappedWhileSortingFeatureFunction::Init(TaskContext* context) {
  // The names stand in the order of the values 0 and 1 that Compute returns.
  set_feature_type(new BinaryFeatureType(name(), "FALSE", "TRUE"));
  return true;
}

FeatureValue HasSwappedWhileSortingFeatureFunction::Compute(const WorkspaceSet& workspaces,
                                                            const ParserState& state,
                                                            int focus) const {
  const SortState* ss = SortStateAtToken(state, focus);
  // A value of -1 adds no feature at all, which is different from the 0 of a token that was not
  // put back.
  if (ss == nullptr) return -1;
  return ss->Swapped(focus) ? 1 : 0;
}

}  // namespace mobile
}  // namespace nlp_pomar
