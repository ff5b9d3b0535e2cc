// EmbeddingNetworkParams: the abstract source of an embedding network's
// matrices (embedding spaces, hidden layers, output layer), and the
// quantisation types of their elements.
//
//   const EmbeddingNetworkParams* params = ...;
//   EmbeddingNetworkParams::Matrix m = params->GetEmbeddingMatrix(0);
//   // m.rows feature ids, m.cols dimensions, m.quant_type storage
//
// The indexed getters end the process on an index out of range: callers
// pass indices that they checked against the sizes (the network checks
// every model-given size when it is built).
#ifndef NLP_POMAR_COMPONENTS_COMMON_MOBILE_EMBEDDING_NETWORK_PARAMS_H_
#define NLP_POMAR_COMPONENTS_COMMON_MOBILE_EMBEDDING_NETWORK_PARAMS_H_

#include <cstdint>
#include <string>

#include "nlp/pomar/components/common/mobile/task_context.h"
#include "nlp/pomar/components/common/mobile/task_spec.pb.h"

namespace nlp_pomar {
namespace mobile {

// How the elements of a matrix are stored.
enum class QuantizationType : int {
  NONE = 0,     // float32
  UINT8 = 1,    // one byte per element (value - 128) and a scale per row
  UINT4 = 2,    // two elements per byte, high four bits first, a scale per row
  FLOAT16 = 3,  // the upper 16 bits of a float32
};

// The type named exactly "NONE", "UINT8", "UINT4" or "FLOAT16"; false,
// after logging "Unsupported quantization type: " + name, for any other.
bool ParseQuantizationType(const std::string& name, QuantizationType* type);

// A 16-bit scale or FLOAT16 element as a float: the bits shifted up by 16.
float Float16BitsToFloat(uint16_t bits);

}  // namespace mobile

class EmbeddingNetworkParams {
 public:
  using QuantizationType = mobile::QuantizationType;

  // A view of one matrix; nothing is owned.
  struct Matrix {
    int rows = 0;
    int cols = 0;
    QuantizationType quant_type = QuantizationType::NONE;
    // rows x cols elements, row-major, stored as quant_type says.
    const void* elements = nullptr;
    // One scale per row for UINT8 and UINT4; null otherwise.
    const uint16_t* quant_scales = nullptr;
  };

  EmbeddingNetworkParams() = default;
  EmbeddingNetworkParams(const EmbeddingNetworkParams&) = delete;
  EmbeddingNetworkParams& operator=(const EmbeddingNetworkParams&) = delete;
  virtual ~EmbeddingNetworkParams() = default;

  virtual bool is_valid() const = 0;
  // Copies the model's task parameters into `context`.
  virtual bool UpdateTaskContextParameters(mobile::TaskContext* context) = 0;

  virtual int embeddings_size() const = 0;
  virtual int embeddings_num_rows(int i) const = 0;
  virtual int embeddings_num_cols(int i) const = 0;
  virtual const void* embeddings_weights(int i) const = 0;
  virtual QuantizationType embeddings_quant_type(int i) const = 0;
  virtual const uint16_t* embeddings_quant_scales(int i) const = 0;

  virtual int hidden_size() const = 0;
  virtual int hidden_num_rows(int i) const = 0;
  virtual int hidden_num_cols(int i) const = 0;
  virtual QuantizationType hidden_weights_quant_type(int i) const { return QuantizationType::NONE; }
  virtual const void* hidden_weights(int i) const = 0;

  virtual int hidden_bias_size() const = 0;
  virtual int hidden_bias_num_rows(int i) const = 0;
  virtual int hidden_bias_num_cols(int i) const = 0;
  virtual const void* hidden_bias_weights(int i) const = 0;

  // 0 or 1.
  virtual int softmax_size() const = 0;
  virtual int softmax_num_rows(int i) const = 0;
  virtual int softmax_num_cols(int i) const = 0;
  virtual QuantizationType softmax_weights_quant_type(int i) const {
    return QuantizationType::NONE;
  }
  virtual const void* softmax_weights(int i) const = 0;

  // 0 or 1.
  virtual int softmax_bias_size() const = 0;
  virtual int softmax_bias_num_rows(int i) const = 0;
  virtual int softmax_bias_num_cols(int i) const = 0;
  virtual const void* softmax_bias_weights(int i) const = 0;

  virtual int embedding_num_features_size() const = 0;
  virtual int embedding_num_features(int i) const = 0;

  virtual bool has_is_precomputed() const = 0;
  virtual bool is_precomputed() const = 0;

  // The model's task specification; null when it has none.
  virtual const mobile::TaskSpec* GetTaskSpec() = 0;

  // Ends the process unless 0 <= index < size.
  void CheckIndex(int index, int size, const std::string& description) const;

  Matrix GetEmbeddingMatrix(int i) const;
  Matrix GetHiddenLayerMatrix(int i) const;
  Matrix GetHiddenLayerBias(int i) const;
  bool HasSoftmax() const { return softmax_size() == 1; }
  Matrix GetSoftmaxMatrix() const;
  Matrix GetSoftmaxBias() const;
};

// Parameters that carry a TaskSpec: its parameters fill a task context.
class EmbeddingNetworkParamsWithSpec : public EmbeddingNetworkParams {
 public:
  // Sets every parameter of GetTaskSpec() in `context`; false, after
  // logging "Unable to get TaskSpec", without one.
  bool UpdateTaskContextParameters(mobile::TaskContext* context) override;
};

}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_COMMON_MOBILE_EMBEDDING_NETWORK_PARAMS_H_
