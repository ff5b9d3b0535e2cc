// The model provider over the segmentation model compiled into the program
// (one model for Chinese, Japanese, Korean and Thai; segmenter_model_data.h).
//
//   const std::string name = RegisterModelProviderFromStaticData();
//   BinarySegmenter segmenter(name);    // or simply SegmenterForTranslate
//
// The provider is built and registered once per process and never freed.
#ifndef NLP_POMAR_COMPONENTS_SEGMENTATION_MOBILE_STATIC_MODEL_PROVIDER_H_
#define NLP_POMAR_COMPONENTS_SEGMENTATION_MOBILE_STATIC_MODEL_PROVIDER_H_

#include <memory>
#include <string>

#include "absl/synchronization/mutex.h"
#include "nlp/pomar/components/common/mobile/embedding_network_params.h"
#include "nlp/pomar/components/common/mobile/task_context.h"
#include "nlp/pomar/components/common/mobile/task_spec.pb.h"
#include "nlp/pomar/components/segmentation/mobile/model_provider.h"

namespace nlp_pomar {
namespace mobile {
namespace segmenter {

// The network of the built-in model: views of the built-in arrays, the
// embeddings UINT8 and everything else float.
class SegmenterParams : public EmbeddingNetworkParamsWithSpec {
 public:
  SegmenterParams();

  bool is_valid() const override { return true; }

  int embeddings_size() const override;
  int embeddings_num_rows(int i) const override;
  int embeddings_num_cols(int i) const override;
  const void* embeddings_weights(int i) const override;
  QuantizationType embeddings_quant_type(int i) const override;
  const uint16_t* embeddings_quant_scales(int i) const override;

  int hidden_size() const override;
  int hidden_num_rows(int i) const override;
  int hidden_num_cols(int i) const override;
  const void* hidden_weights(int i) const override;

  int hidden_bias_size() const override;
  int hidden_bias_num_rows(int i) const override;
  int hidden_bias_num_cols(int i) const override;
  const void* hidden_bias_weights(int i) const override;

  int softmax_size() const override { return 1; }
  int softmax_num_rows(int i) const override;
  int softmax_num_cols(int i) const override;
  const void* softmax_weights(int i) const override;

  int softmax_bias_size() const override { return 1; }
  int softmax_bias_num_rows(int i) const override;
  int softmax_bias_num_cols(int i) const override;
  const void* softmax_bias_weights(int i) const override;

  int embedding_num_features_size() const override;
  int embedding_num_features(int i) const override;

  bool has_is_precomputed() const override { return false; }
  bool is_precomputed() const override { return false; }

  // The built-in task specification, parsed on first use; null when the
  // bytes do not parse (tried again on the next call).
  const TaskSpec* GetTaskSpec() override;

 private:
  const void* embeddings_weights_[2];
  const uint16_t* embeddings_quant_scales_[2];
  const void* hidden_weights_[2];
  const void* hidden_bias_weights_[2];
  const void* softmax_weights_;
  const void* softmax_bias_weights_;
  absl::Mutex spec_mu_;
  std::unique_ptr<TaskSpec> task_spec_;
};

class ModelProviderFromStaticData : public ModelProvider {
 public:
  // Builds the maps from the built-in lists and copies the built-in task
  // parameters into the task context.
  ModelProviderFromStaticData();

  const TaskContext* GetTaskContext() const override { return &task_context_; }
  const EmbeddingNetworkParams* GetNnParams() const override { return &nn_params_; }
  const CJKTCharacterMap* GetCharMap() const override { return &char_map_; }
  const CJKTCharBigramMap* GetCharBigramMap() const override { return &char_bigram_map_; }

 private:
  TaskContext task_context_;
  SegmenterParams nn_params_;
  CJKTCharacterMap char_map_;
  CJKTCharBigramMap char_bigram_map_;
};

// Registers the built-in provider once per process under
// "model-provider-from-static-data" and returns that name, or "" when the
// registration failed (not retried).
std::string RegisterModelProviderFromStaticData();

}  // namespace segmenter
}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_SEGMENTATION_MOBILE_STATIC_MODEL_PROVIDER_H_
