/*
 * Takes ownership of a network proto, checks it once in the constructor and then serves its
 * matrices through index-checked getters. Embeddings come first: quantised weights and row scales
 * are checked for length and moved out of the proto's byte strings into vectors, while float
 * matrices stay in the proto. Then the hidden and output layers are checked, each on its own, to
 * be floats of the declared shape. The first failure is logged and leaves valid_ false, so
 * is_valid() has to be asked before the matrices are used. Pointers handed out point into this
 * object and last no longer than it does.
 */
#include "nlp/pomar/components/common/mobile/embedding_network_params_from_proto.h"

#include <utility>

#include "nlp/pomar/components/common/mobile/pomar_logging.h"

namespace nlp_pomar {
namespace mobile {
namespace {

// Logs the byte-count mismatch in the words of
// FillVectorFromDataBytesInLittleEndian; true when the count is right.
bool HasLittleEndianValueBytes(const std::string& bytes, int64_t n, size_t element_size) {
  // The sign is tested first because a negative n would turn into a huge unsigned count. The
  // product cannot wrap: n is at most rows x cols of two ints, below 2^62, with one-byte elements,
  // or a single int with two-byte ones.
  if (n >= 0 && static_cast<uint64_t>(n) * element_size == bytes.size()) return true;
  POMAR_LOG(ERROR) << "Wrong number of bytes: actual " << bytes.size() << " vs expected " << n
                   << " elements of sizeof(element) = " << element_size
                   << " bytes each ; will fill vector with zeros";
  return false;
}

// The elements a rows x cols matrix has; -1 for a negative dimension.
int64_t MatrixElementCount(const MatrixParams& matrix) {
  if (matrix.rows() < 0 || matrix.cols() < 0) return -1;
  // Widened before multiplying: 2000000000 x 2000000000 is 4 * 10^18, which fits 64 bits but
  // overflows an int.
  return static_cast<int64_t>(matrix.rows()) * matrix.cols();
}

// A float matrix must hold exactly its rows x cols values.
bool CheckFloatMatrix(const MatrixParams& matrix, const std::string& what) {
  const int64_t expected = MatrixElementCount(matrix);
  if (expected < 0) {
    POMAR_LOG(ERROR) << "Negative shape " << matrix.rows() << " x " << matrix.cols() << " for "
                     << what;
    return false;
  }
  // The type is checked before the values are counted, so a quantised layer is reported by its
  // type and not as one that lacks values.
  if (GetQuantizationType(matrix) != QuantizationType::NONE) {
    POMAR_LOG(ERROR) << "Unsupported quantization type: "
                     << static_cast<int>(GetQuantizationType(matrix)) << " for " << what;
    return false;
  }
  if (matrix.value_size() != expected) {
    POMAR_LOG(ERROR) << "Wrong number of values for " << what << ": actual "
                     << matrix.value_size() << " vs expected " << expected;
    return false;
  }
  return true;
}

}  // namespace

QuantizationType GetQuantizationType(const MatrixParams& matrix) {
  // An explicit quant_type wins over is_quantized: with is_quantized set and quant_type 2 the
  // result is UINT4. The cast does not check the range, so callers that switch on the result need
  // a default branch.
  if (matrix.has_quant_type()) return static_cast<QuantizationType>(matrix.quant_type());
  return matrix.is_quantized() ? QuantizationType::UINT8 : QuantizationType::NONE;
}

template <typename T>
bool FillVectorFromDataBytesInLittleEndian(const std::string& bytes, int64_t n,
                                           std::vector<T>* out) {
  if (!HasLittleEndianValueBytes(bytes, n, sizeof(T))) {
    // A negative n gives an empty vector, as a vector cannot have a negative size.
    out->assign(n < 0 ? 0 : n, 0);
    return false;
  }
  out->resize(n);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (int64_t i = 0; i < n; ++i) {
    T value = 0;
    // The lowest byte comes first: 0x80 0x3E gives 0x80 | 0x3E << 8 = 0x3E80. Building the value
    // with shifts gives the same result on hosts of either byte order.
    for (size_t b = 0; b < sizeof(T); ++b) value |= static_cast<T>(p[i * sizeof(T) + b]) << (8 * b);
    (*out)[i] = value;
  }
  return true;
}

// The template is defined in this source file, so other translation units can link only against
// the two instantiations named here.
template bool FillVectorFromDataBytesInLittleEndian<uint8_t>(const std::string&, int64_t,
                                                             std::vector<uint8_t>*);
template bool FillVectorFromDataBytesInLittleEndian<uint16_t>(const std::string&, int64_t,
                                                              std::vector<uint16_t>*);

EmbeddingNetworkParamsFromProto::EmbeddingNetworkParamsFromProto(
    std::unique_ptr<EmbeddingNetworkProto> proto)
    : proto_(std::move(proto)) {
  // The getters dereference proto_ without a test, so null is replaced by an empty message. An
  // empty message passes both checks below and counts as valid, with every size 0.
  if (proto_ == nullptr) proto_ = std::make_unique<EmbeddingNetworkProto>();
  // && stops at the first failure: when an embedding is refused, the layers are not looked at and
  // log nothing.
  valid_ = DecodeEmbeddings() && CheckLayerShapes();
}

bool EmbeddingNetworkParamsFromProto::DecodeEmbeddings() {
  const int n = proto_->embeddings_size();
  // Both vectors get one entry per embedding, float ones included, so that the same index i works
  // for the proto and for the decoded data.
  embeddings_quant_scales_.resize(n);
  embeddings_quant_weights_.resize(n);
  for (int i = 0; i < n; ++i) {
    MatrixParams* matrix = proto_->mutable_embeddings(i);
    const int64_t elements = MatrixElementCount(*matrix);
    if (elements < 0) {
      POMAR_LOG(ERROR) << "Negative shape " << matrix->rows() << " x " << matrix->cols()
                       << " for embeddings #" << i;
      return false;
    }
    const QuantizationType type = GetQuantizationType(*matrix);
    int64_t num_bytes = 0;
    switch (type) {
      case QuantizationType::NONE:
        if (!CheckFloatMatrix(*matrix, "embeddings #" + std::to_string(i))) return false;
        // Float embeddings have no bytes or scales to decode; their two entries stay empty and
        // embeddings_weights() serves the proto's own values.
        continue;
      case QuantizationType::UINT8:
        num_bytes = elements;
        break;
      case QuantizationType::UINT4:
        // A row has to end on a byte boundary: with two elements per byte, 3 columns would need
        // one and a half bytes.
        if (matrix->cols() % 2 != 0) {
          POMAR_LOG(ERROR) << "UINT4 quantization with odd #cols";
          return false;
        }
        // For example 1 x 4 elements take 2 bytes. The division is exact because cols is even
        // here.
        num_bytes = elements / 2;
        break;
      // FLOAT16 ends here, as do numbers outside the enumeration.
      default:
        POMAR_LOG(ERROR) << "Unsupported quantization type: " << static_cast<int>(type);
        return false;
    }
    // The count is checked before anything is filled, so that a model's
    // shape never makes us allocate what its bytes do not hold.
    if (!HasLittleEndianValueBytes(matrix->quant_weights(), num_bytes, sizeof(uint8_t)) ||
        !FillVectorFromDataBytesInLittleEndian(matrix->quant_weights(), num_bytes,
                                               &embeddings_quant_weights_[i])) {
      POMAR_LOG(ERROR) << "Problem decoding quant_weights for embeddings #" << i;
      return false;
    }
    // From here on the weights are read from embeddings_quant_weights_ and the proto's field is
    // empty, so a second decoding pass would find no bytes.
    matrix->clear_quant_weights();
    // In spite of the field's name there is one 16-bit scale per row: a matrix of 2 rows needs 4
    // bytes, whatever its number of columns.
    if (!HasLittleEndianValueBytes(matrix->col_scales(), matrix->rows(), sizeof(uint16_t)) ||
        !FillVectorFromDataBytesInLittleEndian(matrix->col_scales(), matrix->rows(),
                                               &embeddings_quant_scales_[i])) {
      POMAR_LOG(ERROR) << "Problem decoding col_scales for embeddings #" << i;
      return false;
    }
    matrix->clear_col_scales();
  }
  return true;
}

// Looks at each matrix alone. Whether every hidden layer has a bias, or whether the width of one
// layer fits the next, is not decided here.
bool EmbeddingNetworkParamsFromProto::CheckLayerShapes() {
  for (int i = 0; i < proto_->hidden_size(); ++i) {
    if (!CheckFloatMatrix(proto_->hidden(i), "hidden #" + std::to_string(i))) return false;
  }
  for (int i = 0; i < proto_->hidden_bias_size(); ++i) {
    if (!CheckFloatMatrix(proto_->hidden_bias(i), "hidden_bias #" + std::to_string(i))) {
      return false;
    }
  }
  // An absent output layer or bias is accepted and shows as size 0.
  if (proto_->has_softmax() && !CheckFloatMatrix(proto_->softmax(), "softmax")) return false;
  if (proto_->has_softmax_bias() && !CheckFloatMatrix(proto_->softmax_bias(), "softmax_bias")) {
    return false;
  }
  return true;
}

int EmbeddingNetworkParamsFromProto::embeddings_size() const { return proto_->embeddings_size(); }

int EmbeddingNetworkParamsFromProto::embeddings_num_rows(int i) const {
  CheckIndex(i, embeddings_size(), "embedding num rows");
  return proto_->embeddings(i).rows();
}

int EmbeddingNetworkParamsFromProto::embeddings_num_cols(int i) const {
  CheckIndex(i, embeddings_size(), "embedding num cols");
  return proto_->embeddings(i).cols();
}

const void* EmbeddingNetworkParamsFromProto::embeddings_weights(int i) const {
  CheckIndex(i, embeddings_size(), "embeddings weights");
  // The same choice as in DecodeEmbeddings(): quantised types were decoded into the vector, and in
  // valid parameters the default branch is reached by NONE alone.
  switch (GetQuantizationType(proto_->embeddings(i))) {
    case QuantizationType::UINT8:
    case QuantizationType::UINT4:
      return embeddings_quant_weights_[i].data();
    default:
      return proto_->embeddings(i).value().data();
  }
}

QuantizationType EmbeddingNetworkParamsFromProto::embeddings_quant_type(int i) const {
  CheckIndex(i, embeddings_size(), "embeddings quant type");
  return GetQuantizationType(proto_->embeddings(i));
}

const uint16_t* EmbeddingNetworkParamsFromProto::embeddings_quant_scales(int i) const {
  CheckIndex(i, embeddings_size(), "embeddings quant scale");
  switch (GetQuantizationType(proto_->embeddings(i))) {
    case QuantizationType::UINT8:
    case QuantizationType::UINT4:
      return embeddings_quant_scales_[i].data();
    // Float elements are complete without a scale, so callers must look at the type before they
    // read one.
    default:
      return nullptr;
  }
}

int EmbeddingNetworkParamsFromProto::hidden_size() const { return proto_->hidden_size(); }

int EmbeddingNetworkParamsFromProto::hidden_num_rows(int i) const {
  CheckIndex(i, hidden_size(), "hidden num rows");
  return proto_->hidden(i).rows();
}

int EmbeddingNetworkParamsFromProto::hidden_num_cols(int i) const {
  CheckIndex(i, hidden_size(), "hidden num cols");
  return proto_->hidden(i).cols();
}

QuantizationType EmbeddingNetworkParamsFromProto::hidden_weights_quant_type(int i) const {
  CheckIndex(i, hidden_size(), "hidden weights quant type");
  // Other declared types make the parameters invalid at construction.
  return QuantizationType::NONE;
}

const void* EmbeddingNetworkParamsFromProto::hidden_weights(int i) const {
  CheckIndex(i, hidden_size(), "hidden weights");
  return proto_->hidden(i).value().data();
}

int EmbeddingNetworkParamsFromProto::hidden_bias_size() const { return proto_->hidden_bias_size(); }

int EmbeddingNetworkParamsFromProto::hidden_bias_num_rows(int i) const {
  CheckIndex(i, hidden_bias_size(), "hidden bias num rows");
  return proto_->hidden_bias(i).rows();
}

int EmbeddingNetworkParamsFromProto::hidden_bias_num_cols(int i) const {
  CheckIndex(i, hidden_bias_size(), "hidden bias num cols");
  return proto_->hidden_bias(i).cols();
}

const void* EmbeddingNetworkParamsFromProto::hidden_bias_weights(int i) const {
  CheckIndex(i, hidden_bias_size(), "hidden bias weights");
  return proto_->hidden_bias(i).value().data();
}

// The size is 0 or 1, so CheckIndex in the softmax getters admits i == 0 alone, and only when the
// layer is present. The bias getters follow the same pattern with their own presence flag.
int EmbeddingNetworkParamsFromProto::softmax_size() const { return proto_->has_softmax() ? 1 : 0; }

int EmbeddingNetworkParamsFromProto::softmax_num_rows(int i) const {
  CheckIndex(i, softmax_size(), "softmax rows");
  return proto_->softmax().rows();
}

int EmbeddingNetworkParamsFromProto::softmax_num_cols(int i) const {
  CheckIndex(i, softmax_size(), "softmax cols");
  return proto_->softmax().cols();
}

QuantizationType EmbeddingNetworkParamsFromProto::softmax_weights_quant_type(int i) const {
  CheckIndex(i, softmax_size(), "softmax weights quant type");
  return QuantizationType::NONE;
}

const void* EmbeddingNetworkParamsFromProto::softmax_weights(int i) const {
  CheckIndex(i, softmax_size(), "softmax weights");
  return proto_->has_softmax() ? proto_->softmax().value().data() : nullptr;
}

int EmbeddingNetworkParamsFromProto::softmax_bias_size() const {
  return proto_->has_softmax_bias() ? 1 : 0;
}

int EmbeddingNetworkParamsFromProto::softmax_bias_num_rows(int i) const {
  CheckIndex(i, softmax_bias_size(), "softmax bias rows");
  return proto_->softmax_bias().rows();
}

int EmbeddingNetworkParamsFromProto::softmax_bias_num_cols(int i) const {
  CheckIndex(i, softmax_bias_size(), "softmax bias cols");
  return proto_->softmax_bias().cols();
}

const void* EmbeddingNetworkParamsFromProto::softmax_bias_weights(int i) const {
  CheckIndex(i, softmax_bias_size(), "softmax bias weights");
  return proto_->has_softmax_bias() ? proto_->softmax_bias().value().data() : nullptr;
}

int EmbeddingNetworkParamsFromProto::embedding_num_features_size() const {
  return proto_->embedding_num_features_size();
}

// This list has a length of its own, which is not compared with embeddings_size(), and its values
// are returned unchecked, negative ones too.
int EmbeddingNetworkParamsFromProto::embedding_num_features(int i) const {
  CheckIndex(i, embedding_num_features_size(), "embedding num features");
  return proto_->embedding_num_features(i);
}

bool EmbeddingNetworkParamsFromProto::has_is_precomputed() const {
  return proto_->has_is_precomputed();
}

// Returns the field's default when the model does not set it; has_is_precomputed() tells the two
// cases apart.
bool EmbeddingNetworkParamsFromProto::is_precomputed() const { return proto_->is_precomputed(); }

const TaskSpec* EmbeddingNetworkParamsFromProto::GetTaskSpec() {
  if (!proto_->HasExtension(task_spec_in_embedding_network_proto)) {
    POMAR_LOG(ERROR) << "Unable to get TaskSpec from EmbeddingNetworkProto";
    return nullptr;
  }
  // Points into proto_, so the specification must not be used after this object is gone.
  return &proto_->GetExtension(task_spec_in_embedding_network_proto);
}

}  // namespace mobile
}  // namespace nlp_pomar
