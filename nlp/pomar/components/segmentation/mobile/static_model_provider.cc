/*
 * Serves the compiled-in model through the network-parameter and provider interfaces. The weights
 * stay in the built-in arrays and are reached by pointer, while the task specification is parsed
 * from bytes when first asked for. Constructing the provider fills its task context from the
 * parameters, and registration then publishes one provider under a fixed name.
 */
#include "nlp/pomar/components/segmentation/mobile/static_model_provider.h"

#include "nlp/pomar/components/segmentation/mobile/segmenter_model_data.h"

namespace nlp_pomar {
namespace mobile {
namespace segmenter {

namespace md = model_data;

// The accessors do no range check: the network's getters check first.
SegmenterParams::SegmenterParams()
    : embeddings_weights_{md::kEmbeddingsWeights0, md::kEmbeddingsWeights1},
      embeddings_quant_scales_{md::kEmbeddingsQuantScales0, md::kEmbeddingsQuantScales1},
      hidden_weights_{md::kHiddenWeights0, md::kHiddenWeights1},
      hidden_bias_weights_{md::kHiddenBiasWeights0, md::kHiddenBiasWeights1},
      softmax_weights_(md::kSoftmaxWeights0),
      softmax_bias_weights_(md::kSoftmaxBiasWeights0) {}

// The pointer tables for weights and scales have two slots, so the built-in size must not exceed
// 2; a caller looping up to it would otherwise read past them.
int SegmenterParams::embeddings_size() const { return md::kEmbeddingsSize; }
int SegmenterParams::embeddings_num_rows(int i) const { return md::kEmbeddingsNumRows[i]; }
int SegmenterParams::embeddings_num_cols(int i) const { return md::kEmbeddingsNumCols[i]; }
const void* SegmenterParams::embeddings_weights(int i) const { return embeddings_weights_[i]; }

SegmenterParams::QuantizationType SegmenterParams::embeddings_quant_type(int i) const {
  return QuantizationType::UINT8;
}

const uint16_t* SegmenterParams::embeddings_quant_scales(int i) const {
  return embeddings_quant_scales_[i];
}

int SegmenterParams::hidden_size() const { return md::kHiddenSize; }
int SegmenterParams::hidden_num_rows(int i) const { return md::kHiddenNumRows[i]; }
int SegmenterParams::hidden_num_cols(int i) const { return md::kHiddenNumCols[i]; }
const void* SegmenterParams::hidden_weights(int i) const { return hidden_weights_[i]; }

int SegmenterParams::hidden_bias_size() const { return md::kHiddenBiasSize; }
int SegmenterParams::hidden_bias_num_rows(int i) const { return md::kHiddenBiasNumRows[i]; }
int SegmenterParams::hidden_bias_num_cols(int i) const { return md::kHiddenBiasNumCols[i]; }
const void* SegmenterParams::hidden_bias_weights(int i) const { return hidden_bias_weights_[i]; }

// There is a single softmax layer, so `i` is ignored here and in the bias getters.
int SegmenterParams::softmax_num_rows(int i) const { return md::kSoftmaxNumRows; }
int SegmenterParams::softmax_num_cols(int i) const { return md::kSoftmaxNumCols; }
const void* SegmenterParams::softmax_weights(int i) const { return softmax_weights_; }

int SegmenterParams::softmax_bias_num_rows(int i) const { return md::kSoftmaxBiasNumRows; }
int SegmenterParams::softmax_bias_num_cols(int i) const { return md::kSoftmaxBiasNumCols; }
const void* SegmenterParams::softmax_bias_weights(int i) const { return softmax_bias_weights_; }

int SegmenterParams::embedding_num_features_size() const { return md::kEmbeddingNumFeaturesSize; }
int SegmenterParams::embedding_num_features(int i) const {
  return md::kEmbeddingNumFeaturesValues[i];
}

// The lock spans both the null check and the parse, so simultaneous first callers build one
// object. Once set it is never replaced, and the returned pointer stays owned by this object.
const TaskSpec* SegmenterParams::GetTaskSpec() {
  absl::MutexLock lock(&spec_mu_);
  if (task_spec_ == nullptr) {
    // Parsed into a local first, so a failure leaves task_spec_ null.
    auto spec = std::make_unique<TaskSpec>();
    if (!spec->ParseFromArray(md::kTaskSpecSerializationBytes, md::kTaskSpecSerializationSize)) {
      return nullptr;
    }
    task_spec_ = std::move(spec);
  }
  return task_spec_.get();
}

ModelProviderFromStaticData::ModelProviderFromStaticData() {
  // All members are constructed before this body runs, so the parameters and the context both
  // exist here.
  nn_params_.UpdateTaskContextParameters(&task_context_);
}

std::string RegisterModelProviderFromStaticData() {
  static const char kName[] = "model-provider-from-static-data";
  // A function-local static is initialised once even with concurrent callers; its stored result,
  // true or false, also answers later calls.
  static const bool registered = RegisterModelProvider(kName, new ModelProviderFromStaticData());
  return registered ? kName : "";
}

}  // namespace segmenter
}  // namespace mobile
}  // namespace nlp_pomar
