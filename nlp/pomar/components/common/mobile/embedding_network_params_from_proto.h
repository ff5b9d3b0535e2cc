// EmbeddingNetworkParamsFromProto: network parameters read from an
// EmbeddingNetworkProto, whose quantised embedding bytes are decoded once.
//
//   auto proto = std::make_unique<EmbeddingNetworkProto>();
//   if (!proto->ParseFromArray(data, size)) ...
//   EmbeddingNetworkParamsFromProto params(std::move(proto));
//   if (!params.is_valid()) ...   // the reason was logged
//   EmbeddingNetwork network(&params);
//
// Model bytes are checked, not trusted: every matrix must hold exactly the
// elements its shape needs, embeddings must be NONE, UINT8 or UINT4 and the
// other layers NONE; anything else leaves the parameters invalid.
#ifndef NLP_POMAR_COMPONENTS_COMMON_MOBILE_EMBEDDING_NETWORK_PARAMS_FROM_PROTO_H_
#define NLP_POMAR_COMPONENTS_COMMON_MOBILE_EMBEDDING_NETWORK_PARAMS_FROM_PROTO_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nlp/pomar/components/common/mobile/embedding_network.pb.h"
#include "nlp/pomar/components/common/mobile/embedding_network_params.h"

namespace nlp_pomar {
namespace mobile {

// quant_type when present, else UINT8 for is_quantized, else NONE. A
// value outside the enumeration is returned as it is.
QuantizationType GetQuantizationType(const MatrixParams& matrix);

// When `bytes` holds exactly n values of T, `out` becomes those values
// (little-endian) and the result is true; otherwise the mismatch is logged,
// `out` becomes n zeros and the result is false.
template <typename T>
bool FillVectorFromDataBytesInLittleEndian(const std::string& bytes, int64_t n,
                                           std::vector<T>* out);

class EmbeddingNetworkParamsFromProto : public EmbeddingNetworkParamsWithSpec {
 public:
  explicit EmbeddingNetworkParamsFromProto(std::unique_ptr<EmbeddingNetworkProto> proto);

  bool is_valid() const override { return valid_; }

  int embeddings_size() const override;
  int embeddings_num_rows(int i) const override;
  int embeddings_num_cols(int i) const override;
  const void* embeddings_weights(int i) const override;
  QuantizationType embeddings_quant_type(int i) const override;
  const uint16_t* embeddings_quant_scales(int i) const override;

  int hidden_size() const override;
  int hidden_num_rows(int i) const override;
  int hidden_num_cols(int i) const override;
  QuantizationType hidden_weights_quant_type(int i) const override;
  const void* hidden_weights(int i) const override;

  int hidden_bias_size() const override;
  int hidden_bias_num_rows(int i) const override;
  int hidden_bias_num_cols(int i) const override;
  const void* hidden_bias_weights(int i) const override;

  int softmax_size() const override;
  int softmax_num_rows(int i) const override;
  int softmax_num_cols(int i) const override;
  QuantizationType softmax_weights_quant_type(int i) const override;
  const void* softmax_weights(int i) const override;

  int softmax_bias_size() const override;
  int softmax_bias_num_rows(int i) const override;
  int softmax_bias_num_cols(int i) const override;
  const void* softmax_bias_weights(int i) const override;

  int embedding_num_features_size() const override;
  int embedding_num_features(int i) const override;

  bool has_is_precomputed() const override;
  bool is_precomputed() const override;

  // The task_spec_in_embedding_network_proto extension; null, after an
  // error log, when absent.
  const TaskSpec* GetTaskSpec() override;

 private:
  bool DecodeEmbeddings();
  bool CheckLayerShapes();

  std::unique_ptr<EmbeddingNetworkProto> proto_;
  bool valid_ = false;
  std::vector<std::vector<uint16_t>> embeddings_quant_scales_;
  std::vector<std::vector<uint8_t>> embeddings_quant_weights_;
};

}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_COMMON_MOBILE_EMBEDDING_NETWORK_PARAMS_FROM_PROTO_H_
