/*
 * Turns the per-field getters of a parameter source into Matrix views, parses quantisation type
 * names and widens 16-bit floats. Each view getter first checks its index or the presence of the
 * output layer, ending the process on failure, and only then calls the virtual accessors. The
 * views hold pointers obtained from the source and copy no elements. The task specification, when
 * there is one, is copied parameter by parameter into a context.
 */
#include "nlp/pomar/components/common/mobile/embedding_network_params.h"

#include <cstring>

#include "nlp/pomar/components/common/mobile/pomar_logging.h"

namespace nlp_pomar {
namespace mobile {

bool ParseQuantizationType(const std::string& name, QuantizationType* type) {
  if (name == "NONE") {
    *type = QuantizationType::NONE;
  } else if (name == "UINT8") {
    *type = QuantizationType::UINT8;
  } else if (name == "UINT4") {
    *type = QuantizationType::UINT4;
  } else if (name == "FLOAT16") {
    *type = QuantizationType::FLOAT16;
  } else {
    // *type keeps its earlier value on this path.
    POMAR_LOG(ERROR) << "Unsupported quantization type: " << name;
    return false;
  }
  return true;
}

float Float16BitsToFloat(uint16_t bits) {
  // For example 0x3E80 becomes 0x3E800000, which is 0.25f; the lower 16 mantissa bits are 0.
  // memcpy reinterprets the bits without breaking the aliasing rules.
  const uint32_t word = static_cast<uint32_t>(bits) << 16;
  float value;
  std::memcpy(&value, &word, sizeof(value));
  return value;
}

}  // namespace mobile

void EmbeddingNetworkParams::CheckIndex(int index, int size, const std::string& description) const {
  POMAR_CHECK((index) >= (0)) << "Out-of-range index for " << description << ": " << index;
  POMAR_CHECK((index) < (size)) << "Out-of-range index for " << description << ": " << index;
}

EmbeddingNetworkParams::Matrix EmbeddingNetworkParams::GetEmbeddingMatrix(int i) const {
  CheckIndex(i, embeddings_size(), "embedding matrix");
  Matrix matrix;
  matrix.rows = embeddings_num_rows(i);
  matrix.cols = embeddings_num_cols(i);
  matrix.elements = embeddings_weights(i);
  matrix.quant_type = embeddings_quant_type(i);
  matrix.quant_scales = embeddings_quant_scales(i);
  return matrix;
}

EmbeddingNetworkParams::Matrix EmbeddingNetworkParams::GetHiddenLayerMatrix(int i) const {
  CheckIndex(i, hidden_size(), "hidden layer");
  Matrix matrix;
  matrix.rows = hidden_num_rows(i);
  matrix.cols = hidden_num_cols(i);
  matrix.quant_type = hidden_weights_quant_type(i);
  matrix.elements = hidden_weights(i);
  return matrix;
}

EmbeddingNetworkParams::Matrix EmbeddingNetworkParams::GetHiddenLayerBias(int i) const {
  CheckIndex(i, hidden_bias_size(), "hidden layer bias");
  // quant_type and quant_scales keep their defaults, since a bias is plain floats.
  Matrix matrix;
  matrix.rows = hidden_bias_num_rows(i);
  matrix.cols = hidden_bias_num_cols(i);
  matrix.elements = hidden_bias_weights(i);
  return matrix;
}

EmbeddingNetworkParams::Matrix EmbeddingNetworkParams::GetSoftmaxMatrix() const {
  POMAR_CHECK(HasSoftmax()) << "No softmax layer.";
  Matrix matrix;
  // HasSoftmax() means a size of exactly 1, so 0 is the only index.
  matrix.rows = softmax_num_rows(0);
  matrix.cols = softmax_num_cols(0);
  matrix.quant_type = softmax_weights_quant_type(0);
  matrix.elements = softmax_weights(0);
  return matrix;
}

EmbeddingNetworkParams::Matrix EmbeddingNetworkParams::GetSoftmaxBias() const {
  POMAR_CHECK(HasSoftmax()) << "No softmax layer.";
  Matrix matrix;
  matrix.rows = softmax_bias_num_rows(0);
  matrix.cols = softmax_bias_num_cols(0);
  matrix.elements = softmax_bias_weights(0);
  return matrix;
}

bool EmbeddingNetworkParamsWithSpec::UpdateTaskContextParameters(mobile::TaskContext* context) {
  const mobile::TaskSpec* spec = GetTaskSpec();
  if (spec == nullptr) {
    // The context is left as it was.
    POMAR_LOG(ERROR) << "Unable to get TaskSpec";
    return false;
  }
  for (const mobile::TaskSpec_Parameter& parameter : spec->parameter()) {
    context->SetParameter(parameter.name(), parameter.value());
  }
  return true;
}

}  // namespace nlp_pomar
