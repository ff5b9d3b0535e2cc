// SortReordering: the transition-based word reorderer. The words enter an
// input buffer, and a small network over feature embeddings picks, step by
// step, one of the "sort" system's actions (shift, swap, append) until
// every word is placed; the chain of appended words is the order.
//
//   LiveModelBlock block(model.data(), model.size());   // the model's owner
//   ASSIGN_OR_RETURN(std::unique_ptr<SortReordering> reorderer,
//       SortReordering::Create({{"model_data_address", SimplePtoa(block.handle())},
//                               {"model_data_size", absl::StrCat(model.size())}}));
//   std::vector<std::vector<int>> orders;
//   std::vector<double> scores;
//   std::string text = reorderer->Reorder(1, {"a", "b", "c"}, &orders, &scores);
//
// The model is a memory image (a task spec with the inputs "network" and,
// for the part-of-speech tagger, "tag-map" and "pos-network"), handed over
// as a live model block: the address option names the block's handle and
// the size must be the block's. Bad options are refused with
// InvalidArgument. A model whose contents cannot serve gives an object that
// is not valid (the reason is logged), and it answers every sentence with
// the identity order. Reorder keeps its state local: one object serves
// several threads.
#ifndef NLP_POMAR_COMPONENTS_REORDERING_SORT_MOBILE_SORT_REORDERING_H_
#define NLP_POMAR_COMPONENTS_REORDERING_SORT_MOBILE_SORT_REORDERING_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "nlp/pomar/components/common/mobile/embedding_network.h"
#include "nlp/pomar/components/common/mobile/embedding_network_params.h"
#include "nlp/pomar/components/common/mobile/in_memory_model.h"
#include "nlp/pomar/components/common/mobile/workspace.h"
#include "nlp/pomar/components/dependencies/mobile/parser_features.h"
#include "nlp/pomar/components/dependencies/mobile/parser_state.h"
#include "nlp/pomar/components/dependencies/mobile/parser_transitions.h"
#include "nlp/pomar/components/postags/mobile/simple_pos_tagger.h"

namespace nlp_pomar {
namespace mobile {

// The parser-state features of the reordering network, read from the task
// parameters cortel_parser_features, _embedding_names and _embedding_dims.
class ReorderingFeatureExtractor : public ParserEmbeddingFeatureExtractor {
 public:
  ReorderingFeatureExtractor() : ParserEmbeddingFeatureExtractor("cortel_parser") {}
};

class SortReordering {
 public:
  // Options: "model_data_address" (a live block's handle, hexadecimal) and
  // "model_data_size" (decimal, the block's size). Anything else, a
  // missing or unparsable value, a handle of no live block and another
  // size are InvalidArgument.
  static absl::StatusOr<std::unique_ptr<SortReordering>> Create(
      const std::vector<std::pair<std::string, std::string>>& options);

  SortReordering(const SortReordering&) = delete;
  SortReordering& operator=(const SortReordering&) = delete;
  virtual ~SortReordering();

  // Whether the model could be put together.
  bool valid() const { return valid_; }

  // One order of the tokens (nbest is not used) with the score 0.0; returns
  // the tokens in that order joined with " ".
  std::string Reorder(int nbest, const std::vector<absl::string_view>& tokens,
                      std::vector<std::vector<int>>* orders, std::vector<double>* scores) const;

  // The allowed action the network scores highest (ties: the lowest action;
  // NaN never wins); -1 when no allowed action has a score above minus
  // infinity or the network cannot score the state.
  int PredictAction(const WorkspaceSet& workspaces, const ParserState& state) const;
  // The workspaces a PredictAction caller resets its set to.
  const WorkspaceRegistry& workspace_registry() const { return workspace_registry_; }

 private:
  explicit SortReordering(absl::string_view model);
  // Builds the pieces; false, after an error log, where the model fails.
  bool Build();

  bool valid_ = false;
  std::unique_ptr<ScopedInMemoryModel> model_;
  std::unique_ptr<SimplePOSTagger> pos_tagger_;
  std::unique_ptr<EmbeddingNetworkParams> network_params_;
  std::unique_ptr<EmbeddingNetwork> network_;
  ReorderingFeatureExtractor feature_extractor_;
  std::unique_ptr<ParserTransitionSystem> transition_system_;
  WorkspaceRegistry workspace_registry_;
};

}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_REORDERING_SORT_MOBILE_SORT_REORDERING_H_
