// EmbeddingNetwork: the small feed-forward network of the toolkit's models.
// Sparse features are looked up in embedding matrices and summed into one
// input vector, which passes through hidden layers with rectified-linear
// activation and a linear output layer: one raw score per class.
//
//   EmbeddingNetwork network(&params);    // params outlive the network
//   if (!network.is_valid()) ...          // network.error() says why
//   std::vector<float> scores;
//   if (!network.ComputeFinalScores(features, &scores)) ...
//
// Model data is checked when the network is built (shapes, layer chain,
// storage types): a model that fails a check gives an invalid network,
// logged with the check's text, and is never evaluated. Scoring checks what
// only the features show (their count, feature ids against the matrix
// rows) and fails instead of reading outside a matrix. Quantised embedding
// rows are expanded on the fly; hidden layers skip inputs that are not
// positive. All operations after construction are const and may run on
// several threads at once.
#ifndef NLP_POMAR_COMPONENTS_COMMON_MOBILE_EMBEDDING_NETWORK_H_
#define NLP_POMAR_COMPONENTS_COMMON_MOBILE_EMBEDDING_NETWORK_H_

#include <string>
#include <vector>

#include "nlp/pomar/components/common/mobile/embedding_network_params.h"
#include "nlp/pomar/components/common/mobile/feature_types.h"

namespace nlp_pomar {
namespace mobile {

class EmbeddingNetwork {
 public:
  explicit EmbeddingNetwork(const EmbeddingNetworkParams* model);
  EmbeddingNetwork(const EmbeddingNetwork&) = delete;
  EmbeddingNetwork& operator=(const EmbeddingNetwork&) = delete;
  virtual ~EmbeddingNetwork() = default;

  bool is_valid() const { return valid_; }
  // The failed check of an invalid network.
  const std::string& error() const { return error_; }

  // One feature vector per embedding space, in space order; fills `scores`
  // with one score per class. False (scores cleared) for an invalid
  // network, a feature count that does not match the spaces, and a feature
  // outside its matrix.
  bool ComputeFinalScores(const std::vector<FeatureVector>& features,
                          std::vector<float>* scores) const;
  // The same with `extra_inputs` appended after the embeddings.
  bool ComputeFinalScores(const std::vector<FeatureVector>& features,
                          const std::vector<float>& extra_inputs, std::vector<float>* scores) const;

  // The input layer alone.
  bool ConcatEmbeddings(const std::vector<FeatureVector>& features,
                        std::vector<float>* concat) const;

  int concat_layer_size() const { return concat_layer_size_; }

 private:
  using Matrix = EmbeddingNetworkParams::Matrix;

  void Build();
  void Invalidate(const char* file, int line, const char* condition, const std::string& message);

  const EmbeddingNetworkParams* const model_;
  std::vector<Matrix> embedding_matrices_;
  std::vector<int> embedding_row_size_in_bytes_;
  std::vector<int> concat_offset_;
  int concat_layer_size_ = 0;
  // The hidden layers, then the output layer.
  std::vector<Matrix> layer_weights_;
  std::vector<Matrix> layer_bias_;
  bool valid_ = false;
  std::string error_;
};

}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_COMMON_MOBILE_EMBEDDING_NETWORK_H_
