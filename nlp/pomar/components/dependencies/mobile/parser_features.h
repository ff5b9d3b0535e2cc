// Feature functions over parser states, registered in two registries:
//
//   "parser feature function" (a state alone; they add a focus):
//     "input"    the nested functions at Input(argument)
//     "stack"    the nested functions at Stack(argument)
//   "parser+index feature function" (a state and a focus):
//     "offset"              moves the focus by the argument, staying in -1..n-1
//     "token"               runs sentence+index functions on the state's sentence
//     "hashed-word"         Hash32 of the word modulo "hashed_word_dimension"
//     "no-morvane-tag"      the index of the token's tag in the "tag-map" input
//     "approx-map-cluster"  the word's cluster from the "approx-map-clusters" input
//
//   ParserEmbeddingFeatureExtractor extractor("reordering");
//   // reordering_features = "input.token.capitalization stack.no-morvane-tag"
//
// Model data that cannot serve (a missing or unreadable input, a tag map
// that repeats a term, a cluster map that does not load, a dimension below
// 1) makes Init fail: the model is refused, the process goes on.
#ifndef NLP_POMAR_COMPONENTS_DEPENDENCIES_MOBILE_PARSER_FEATURES_H_
#define NLP_POMAR_COMPONENTS_DEPENDENCIES_MOBILE_PARSER_FEATURES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "nlp/pomar/components/common/mobile/feature_extractor.h"
#include "nlp/pomar/components/common/mobile/sentence_features.h"
#include "nlp/pomar/components/dependencies/mobile/parser_state.h"

namespace nlp {
template <typename Key, typename Value, typename Hash>
class ApproxMap;
struct StringApproxMapHash;
}  // namespace nlp

namespace nlp_pomar {
namespace mobile {

using ParserFeatureFunction = FeatureFunction<ParserState>;
using ParserIndexFeatureFunction = FeatureFunction<ParserState, int>;
using ParserFeatureExtractor = FeatureExtractor<ParserState>;
using ParserEmbeddingFeatureExtractor =
    EmbeddingFeatureExtractor<ParserFeatureExtractor, ParserState>;

}  // namespace mobile
}  // namespace nlp_pomar

POMAR_DECLARE_CLASS_REGISTRY(nlp_pomar::mobile::ParserFeatureFunction);
POMAR_DECLARE_CLASS_REGISTRY(nlp_pomar::mobile::ParserIndexFeatureFunction);

namespace nlp_pomar {
namespace mobile {

// "input": focus Input(argument).
class InputParserLocator : public FeatureAddFocusLocator<InputParserLocator, ParserState, int> {
 public:
  static bool RegisterClass();
  int GetFocus(const WorkspaceSet& workspaces, const ParserState& state) const;
};

// "stack": focus Stack(argument).
class StackParserLocator : public FeatureAddFocusLocator<StackParserLocator, ParserState, int> {
 public:
  static bool RegisterClass();
  int GetFocus(const WorkspaceSet& workspaces, const ParserState& state) const;
};

// "offset": f + argument when f and the result lie in -1..n-1, else -2.
class OffsetFeatureLocator : public FeatureLocator<OffsetFeatureLocator, ParserState, int> {
 public:
  static bool RegisterClass();
  void UpdateArgs(const WorkspaceSet& workspaces, const ParserState& state, int* focus) const;
};

// "token": the nested sentence+index functions on the state's sentence at
// the same focus.
class ParserTokenFeatureFunction
    : public NestedFeatureFunction<SentenceFeature, ParserState, int> {
 public:
  static bool RegisterClass();
  void Preprocess(WorkspaceSet* workspaces, const ParserState* state) const override;
  void Evaluate(const WorkspaceSet& workspaces, const ParserState& state, int focus,
                FeatureVector* result) const override;
  FeatureValue Compute(const WorkspaceSet& workspaces, const ParserState& state,
                       int focus) const override;
};

// "hashed-word": Hash32 (seed 0xBEEF) of the token's word modulo the
// dimension; no feature outside the sentence.
class ParserHashedWordFeatureFunction : public ParserIndexFeatureFunction {
 public:
  static bool RegisterClass();
  // Fails for a "hashed_word_dimension" below 1 (absent included).
  bool Init(TaskContext* context) override;
  FeatureValue Compute(const WorkspaceSet& workspaces, const ParserState& state,
                       int focus) const override;

 private:
  uint32_t dimension_ = 0;
};

// "no-morvane-tag": tag i of the tag map for a token tagged with it; T (the
// tag count) for a tag the map lacks; T + 1 outside the sentence.
class ParserTagFeatureFunction : public ParserIndexFeatureFunction {
 public:
  static bool RegisterClass();
  bool Init(TaskContext* context) override;
  FeatureValue Compute(const WorkspaceSet& workspaces, const ParserState& state,
                       int focus) const override;

  // Maps each term to its position; false, naming the term, when one
  // repeats (its index could then reach the absent-tag value).
  bool AddTags(const std::vector<std::string>& tags);

 private:
  absl::flat_hash_map<std::string, int32_t> tag_to_index_;
  int32_t outside_value_ = 1;
  int32_t absent_tag_value_ = 0;
};

// "approx-map-cluster": the word's value in the cluster map, V (the number
// of values) for a word it does not answer, V + 1 outside the sentence.
class ApproxMapClusterFeatureFunction : public ParserIndexFeatureFunction {
 public:
  using ClusterMap = nlp::ApproxMap<std::string, long long, nlp::StringApproxMapHash>;

  ApproxMapClusterFeatureFunction();
  ~ApproxMapClusterFeatureFunction() override;

  static bool RegisterClass();
  bool Init(TaskContext* context) override;
  FeatureValue Compute(const WorkspaceSet& workspaces, const ParserState& state,
                       int focus) const override;

 private:
  std::unique_ptr<ClusterMap> map_;
  int64_t num_values_ = 0;
};

}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_DEPENDENCIES_MOBILE_PARSER_FEATURES_H_
