// Parser feature functions over the sort system's state:
//
//   "sort-input" (parser)            the nested functions at the argument-th
//                                    upcoming token of the sort input
//   "span-rightmost" (parser+index)  moves the focus to its chain's last token
//   "precedes" (parser+index)        ... to the token before it in its chain
//   "follows" (parser+index)         ... to the token after it in its chain
//   "has-swapped-while-sorting"      1 when the token was put back by SWAP
//
//   reordering_features = "stack.span-rightmost.follows.token.word-byte"
//
// On a parser state without a sort state the locators give -2 and the
// value feature nothing.
#ifndef NLP_POMAR_COMPONENTS_REORDERING_SORT_MOBILE_SORT_FEATURES_H_
#define NLP_POMAR_COMPONENTS_REORDERING_SORT_MOBILE_SORT_FEATURES_H_

#include "nlp/pomar/components/dependencies/mobile/parser_features.h"

namespace nlp_pomar {
namespace mobile {

class SortInputFeatureLocator
    : public FeatureAddFocusLocator<SortInputFeatureLocator, ParserState, int> {
 public:
  static bool RegisterClass();
  int GetFocus(const WorkspaceSet& workspaces, const ParserState& state) const;
};

class SpanRightmostFeatureLocator
    : public FeatureLocator<SpanRightmostFeatureLocator, ParserState, int> {
 public:
  static bool RegisterClass();
  void UpdateArgs(const WorkspaceSet& workspaces, const ParserState& state, int* focus) const;
};

class PrecedesFeatureLocator : public FeatureLocator<PrecedesFeatureLocator, ParserState, int> {
 public:
  static bool RegisterClass();
  void UpdateArgs(const WorkspaceSet& workspaces, const ParserState& state, int* focus) const;
};

class FollowsFeatureLocator : public FeatureLocator<FollowsFeatureLocator, ParserState, int> {
 public:
  static bool RegisterClass();
  void UpdateArgs(const WorkspaceSet& workspaces, const ParserState& state, int* focus) const;
};

class HasSwappedWhileSortingFeatureFunction : public ParserIndexFeatureFunction {
 public:
  static bool RegisterClass();
  bool Init(TaskContext* context) override;
  FeatureValue Compute(const WorkspaceSet& workspaces, const ParserState& state,
                       int focus) const override;
};

}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_REORDERING_SORT_MOBILE_SORT_FEATURES_H_
