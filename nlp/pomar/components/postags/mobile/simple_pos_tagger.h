// SimplePOSTagger: tags every token of a sentence with the best-scoring tag
// of a small embedding network over sentence features.
//
//   ScopedInMemoryModel model("reordering", image);   // inputs "tag-map",
//                                                     // "pos-network"
//   SimplePOSTagger tagger(&model);
//   if (tagger.IsValid() && tagger.Analyze(&sentence)) ...   // token.tag()
//
// The task context gives the inputs "tag-map" (a term-frequency map whose
// terms, in file order, name the network's outputs) and "pos-network" (a
// serialised EmbeddingNetworkProto), and the parameters
// cortel_simple_pos_features, _embedding_names and _embedding_dims. Every
// failure is logged; a tagger that failed to build leaves sentences alone.
// Analyze keeps its state local: one tagger may tag different sentences on
// several threads at once.
#ifndef NLP_POMAR_COMPONENTS_POSTAGS_MOBILE_SIMPLE_POS_TAGGER_H_
#define NLP_POMAR_COMPONENTS_POSTAGS_MOBILE_SIMPLE_POS_TAGGER_H_

#include <memory>
#include <string>
#include <vector>

#include "nlp/pomar/components/common/mobile/embedding_network.h"
#include "nlp/pomar/components/common/mobile/embedding_network_params.h"
#include "nlp/pomar/components/common/mobile/sentence_features.h"
#include "nlp/pomar/components/common/mobile/task_context.h"
#include "nlp/pomar/components/common/mobile/workspace.h"

namespace nlp_pomar {
namespace mobile {

class PosTaggerImpl {
 public:
  // `params` and `tags` are not owned and must outlive the tagger.
  PosTaggerImpl(TaskContext* context, const EmbeddingNetworkParams* params,
                const std::vector<std::string>* tags);
  PosTaggerImpl(const PosTaggerImpl&) = delete;
  PosTaggerImpl& operator=(const PosTaggerImpl&) = delete;

  bool is_valid() const { return valid_; }

  // Tags every token; false for a null sentence, an invalid tagger, a
  // failed scoring and a best output without a tag (the tokens before it
  // keep their new tags).
  bool Analyze(Sentence* sentence) const;

 private:
  bool valid_ = false;
  EmbeddingFeatureExtractor<SentenceExtractor, Sentence, int> feature_extractor_{
      "cortel_simple_pos"};
  WorkspaceRegistry workspace_registry_;
  std::unique_ptr<EmbeddingNetwork> network_;
  const std::vector<std::string>* tags_ = nullptr;
};

class SimplePOSTagger {
 public:
  explicit SimplePOSTagger(TaskContext* context);
  ~SimplePOSTagger();
  SimplePOSTagger(const SimplePOSTagger&) = delete;
  SimplePOSTagger& operator=(const SimplePOSTagger&) = delete;

  bool IsValid() const { return impl_ != nullptr && impl_->is_valid(); }

  // The result of PosTaggerImpl::Analyze; false, leaving the sentence
  // alone, for a tagger that is not valid.
  bool Analyze(Sentence* sentence) const;

  const std::vector<std::string>& tags() const { return tags_; }

 private:
  std::unique_ptr<EmbeddingNetworkParams> nn_params_;
  std::vector<std::string> tags_;
  std::unique_ptr<PosTaggerImpl> impl_;
};

}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_POSTAGS_MOBILE_SIMPLE_POS_TAGGER_H_
