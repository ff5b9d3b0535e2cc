/*
 * Loads a tag map and a network from a task context and gives each token the tag of its
 * highest-scoring output. SimplePOSTagger owns the tags and network parameters and lends them to
 * PosTaggerImpl, which sets up feature extraction and does the scoring. A failed construction step
 * logs and returns early, leaving either no impl_ or one that is not valid, and both Analyze
 * methods check for that before touching the sentence.
 */
#include "nlp/pomar/components/postags/mobile/simple_pos_tagger.h"

#include "absl/log/log.h"
#include "absl/strings/string_view.h"
#include "nlp/pomar/components/common/mobile/embedding_network.pb.h"
#include "nlp/pomar/components/common/mobile/embedding_network_params_from_proto.h"
#include "nlp/pomar/components/common/mobile/in_memory_model.h"
#include "nlp/pomar/components/common/mobile/term_frequency_map.h"

namespace nlp_pomar {
namespace mobile {

PosTaggerImpl::PosTaggerImpl(TaskContext* context, const EmbeddingNetworkParams* params,
                             const std::vector<std::string>* tags)
    : tags_(tags) {
  if (tags == nullptr) {
    LOG(ERROR) << "Null pos_tags";
    return;
  }
  if (context == nullptr || !feature_extractor_.Setup(context) ||
      !feature_extractor_.Init(context)) {
    LOG(ERROR) << "Unable to initialize POS taggers feature extractors";
    return;
  }
  // Records which workspaces the features need; Analyze builds a fresh set from this registry on
  // every call.
  feature_extractor_.RequestWorkspaces(&workspace_registry_);
  if (params == nullptr || !params->is_valid()) {
    LOG(ERROR) << "Null or invalid nn_params";
    return;
  }
  network_ = std::make_unique<EmbeddingNetwork>(params);
  // Set last, so any early return above leaves a tagger that refuses to analyse.
  valid_ = true;
}

bool PosTaggerImpl::Analyze(Sentence* sentence) const {
  if (sentence == nullptr || !valid_) return false;
  WorkspaceSet workspaces;
  workspaces.Reset(workspace_registry_);
  // Must follow Reset and precede the loop, since ExtractFeatures reads the workspaces prepared
  // here.
  feature_extractor_.Preprocess(&workspaces, sentence);
  std::vector<FeatureVector> features(feature_extractor_.NumEmbeddings());
  std::vector<float> scores;
  const int num_tags = static_cast<int>(tags_->size());
  for (int i = 0; i < sentence->token_size(); ++i) {
    feature_extractor_.ExtractFeatures(workspaces, *sentence, i, &features);
    if (!network_->ComputeFinalScores(features, &scores)) {
      // The network logged why; a tag from no scores would be made up.
      LOG(ERROR) << "Unable to score token " << i;
      return false;
    }
    int best = 0;
    // The strict comparison keeps the lowest index on a tie: scores {0, 1, 1} give 1, and {0, 0,
    // 0} give 0.
    for (int k = 1; k < static_cast<int>(scores.size()); ++k) {
      if (scores[k] > scores[best]) best = k;
    }
    // The tag count is not compared with the network's outputs at construction, so a short tag map
    // shows up only when an output beyond it wins.
    if (best >= num_tags) {
      LOG(ERROR) << "Invalid POS tag index " << best << " not in " << "[0, " << num_tags << ")";
      return false;
    }
    sentence->mutable_token(i)->set_tag((*tags_)[best]);
  }
  return true;
}

SimplePOSTagger::SimplePOSTagger(TaskContext* context) {
  if (context == nullptr) {
    LOG(ERROR) << "null context";
    return;
  }
  const absl::string_view tag_map = GetBytesForInput(context, "tag-map");
  // Tests the pointer, not the size: a view with non-null data but no bytes goes on to the parser.
  if (tag_map.data() == nullptr) {
    LOG(ERROR) << "Unable to find tag-map TaskInput bytes";
    return;
  }
  if (!ReadTermsFromTermFrequencyMap(tag_map, &tags_)) {
    LOG(ERROR) << "Unable to parse term frequency map";
    return;
  }
  const absl::string_view network = GetBytesForInput(context, "pos-network");
  if (network.data() == nullptr) {
    LOG(ERROR) << "Unable to find pos-network TaskInput bytes";
    return;
  }
  auto proto = std::make_unique<EmbeddingNetworkProto>();
  if (!proto->ParseFromArray(network.data(), static_cast<int>(network.size()))) {
    LOG(ERROR) << "Unable to parse EmbeddingNetworkProto for pos-network";
    return;
  }
  auto params = std::make_unique<EmbeddingNetworkParamsFromProto>(std::move(proto));
  if (!params->is_valid()) {
    LOG(ERROR) << "Unable to create EmbeddingNetworkParamsFromProto " << "for simple pos tagger";
    return;
  }
  // The parameters must be in place before impl_ borrows them. As impl_ is declared after
  // nn_params_ and tags_, it is also destroyed before them.
  nn_params_ = std::move(params);
  impl_ = std::make_unique<PosTaggerImpl>(context, nn_params_.get(), &tags_);
}

SimplePOSTagger::~SimplePOSTagger() = default;

bool SimplePOSTagger::Analyze(Sentence* sentence) const {
  if (!IsValid()) return false;
  return impl_->Analyze(sentence);
}

}  // namespace mobile
}  // namespace nlp_pomar
