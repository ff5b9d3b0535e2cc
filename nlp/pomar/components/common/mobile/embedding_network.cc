/*
 * Checks a model once, then scores feature vectors against it. The constructor runs Build, which
 * gathers the matrix descriptors from model_, gives each embedding space its place in one input
 * layer, and sets valid_ as its last step. ConcatEmbeddings adds weighted embedding rows into that
 * input layer; ComputeFinalScores calls it, appends the extra inputs and runs the layers in order,
 * each one accumulating onto a copy of its bias. Float layers and the float and UINT8 rows go
 * through kernels picked once for the CPU, while FLOAT16 weights and UINT4 rows use plain loops.
 */
#include "nlp/pomar/components/common/mobile/embedding_network.h"

#include <immintrin.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "nlp/pomar/components/common/mobile/pomar_logging.h"

namespace nlp_pomar {
namespace mobile {
namespace {

// One layer: y[k] += W[j][k] * x[j] (fused) for every input j in increasing
// order, skipping inputs that are not positive when asked. Every path does
// the same fused operations per element in the same order, so all give the
// same bits.
using FloatLayerFn = void (*)(const float* weights, int rows, int cols, const float* x,
                              bool skip_non_positive, float* y);

// Weights are stored with one row per input and one column per output: with 2 rows and 3 columns,
// x[1] multiplies weights[3] to weights[5]. The caller must have filled y, since the products are
// added to it.
void FloatLayerPortable(const float* weights, int rows, int cols, const float* x,
                        bool skip_non_positive, float* y) {
  for (int j = 0; j < rows; ++j) {
    const float a = x[j];
    // A NaN input compares false here, so it is not skipped and reaches the outputs. The vector
    // version uses the same test to stay in step.
    if (skip_non_positive && a <= 0) continue;
    // The index is widened before multiplying, because rows times columns may not fit in an int.
    const float* row = weights + static_cast<int64_t>(j) * cols;
    for (int k = 0; k < cols; ++k) y[k] = __builtin_fmaf(row[k], a, y[k]);
  }
}

// Keeps a block of 64 outputs in registers while it walks all inputs, so
// that only the weights stream through memory.
__attribute__((target("avx2,fma"))) void FloatLayerAvx2(const float* weights, int rows, int cols,
                                                         const float* x, bool skip_non_positive,
                                                         float* y) {
  // Outputs are handled in blocks of 64, then 8, then singly: 77 columns make one block of 64, one
  // of 8 and 5 single outputs. Each stage walks all inputs in increasing order, which keeps the
  // sequence of roundings per output the same as in the portable loop.
  int k = 0;
  for (; k + 64 <= cols; k += 64) {
    __m256 acc[8];
    for (int b = 0; b < 8; ++b) acc[b] = _mm256_loadu_ps(y + k + 8 * b);
    for (int j = 0; j < rows; ++j) {
      const float a = x[j];
      if (skip_non_positive && a <= 0) continue;
      const __m256 va = _mm256_set1_ps(a);
      const float* row = weights + static_cast<int64_t>(j) * cols + k;
      for (int b = 0; b < 8; ++b) acc[b] = _mm256_fmadd_ps(_mm256_loadu_ps(row + 8 * b), va, acc[b]);
    }
    for (int b = 0; b < 8; ++b) _mm256_storeu_ps(y + k + 8 * b, acc[b]);
  }
  for (; k + 8 <= cols; k += 8) {
    __m256 acc = _mm256_loadu_ps(y + k);
    for (int j = 0; j < rows; ++j) {
      const float a = x[j];
      if (skip_non_positive && a <= 0) continue;
      const float* row = weights + static_cast<int64_t>(j) * cols + k;
      acc = _mm256_fmadd_ps(_mm256_loadu_ps(row), _mm256_set1_ps(a), acc);
    }
    _mm256_storeu_ps(y + k, acc);
  }
  // The scalar fused call rounds once, as the vector instruction does. A separate multiply and add
  // would round twice and could give the last columns different bits.
  for (; k < cols; ++k) {
    float acc = y[k];
    for (int j = 0; j < rows; ++j) {
      const float a = x[j];
      if (skip_non_positive && a <= 0) continue;
      acc = __builtin_fmaf(weights[static_cast<int64_t>(j) * cols + k], a, acc);
    }
    y[k] = acc;
  }
}

// One embedding row added into its slots: slot[k] += (byte k - 128) * scale
// for UINT8, slot[k] += value k * scale for float rows (fused).
using Uint8RowFn = void (*)(const uint8_t* bytes, int dim, float scale, float* slot);
using FloatRowFn = void (*)(const float* values, int dim, float scale, float* slot);

void AddUint8RowPortable(const uint8_t* bytes, int dim, float scale, float* slot) {
  for (int k = 0; k < dim; ++k) {
    // Byte 128 stands for zero, 0 for -128 and 255 for 127. With a scale of 0.5, byte 130 adds 1.0
    // to its slot.
    slot[k] = __builtin_fmaf(static_cast<float>(static_cast<int>(bytes[k]) - 128), scale, slot[k]);
  }
}

void AddFloatRowPortable(const float* values, int dim, float scale, float* slot) {
  for (int k = 0; k < dim; ++k) slot[k] = __builtin_fmaf(values[k], scale, slot[k]);
}

__attribute__((target("avx2,fma"))) void AddUint8RowAvx2(const uint8_t* bytes, int dim,
                                                          float scale, float* slot) {
  const __m256 vscale = _mm256_set1_ps(scale);
  const __m256i offset = _mm256_set1_epi32(128);
  int k = 0;
  for (; k + 8 <= dim; k += 8) {
    // Loads exactly 8 bytes, so the last full group does not read past the row. The bytes are
    // widened to 32 bits before 128 is subtracted, leaving room for negative results.
    const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + k));
    const __m256 q =
        _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_cvtepu8_epi32(eight), offset));
    _mm256_storeu_ps(slot + k, _mm256_fmadd_ps(q, vscale, _mm256_loadu_ps(slot + k)));
  }
  for (; k < dim; ++k) {
    slot[k] = __builtin_fmaf(static_cast<float>(static_cast<int>(bytes[k]) - 128), scale, slot[k]);
  }
}

__attribute__((target("avx2,fma"))) void AddFloatRowAvx2(const float* values, int dim,
                                                          float scale, float* slot) {
  const __m256 vscale = _mm256_set1_ps(scale);
  int k = 0;
  for (; k + 8 <= dim; k += 8) {
    _mm256_storeu_ps(slot + k,
                     _mm256_fmadd_ps(_mm256_loadu_ps(values + k), vscale, _mm256_loadu_ps(slot + k)));
  }
  for (; k < dim; ++k) slot[k] = __builtin_fmaf(values[k], scale, slot[k]);
}

// The defaults run on any CPU the program is built for. The three pointers are replaced together,
// so a network never mixes vector and portable kernels.
struct NetworkKernels {
  FloatLayerFn float_layer = FloatLayerPortable;
  Uint8RowFn add_uint8_row = AddUint8RowPortable;
  FloatRowFn add_float_row = AddFloatRowPortable;
};

// The static local is initialised once even when several threads score for the first time
// together; later calls only read it.
const NetworkKernels& Kernels() {
  static const NetworkKernels kernels = [] {
    NetworkKernels chosen;
    __builtin_cpu_init();
    // Both features are required because the vector functions are compiled for both, and running
    // them on a CPU that lacks either could stop on an illegal instruction.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
      chosen.float_layer = FloatLayerAvx2;
      chosen.add_uint8_row = AddUint8RowAvx2;
      chosen.add_float_row = AddFloatRowAvx2;
    }
    return chosen;
  }();
  return kernels;
}

// Each half-precision weight is widened to float just before its multiplication, so no expanded
// copy of the matrix is kept.
void Float16Layer(const uint16_t* weights, int rows, int cols, const float* x,
                  bool skip_non_positive, float* y) {
  for (int j = 0; j < rows; ++j) {
    const float a = x[j];
    if (skip_non_positive && a <= 0) continue;
    const uint16_t* row = weights + static_cast<int64_t>(j) * cols;
    for (int k = 0; k < cols; ++k) y[k] = __builtin_fmaf(Float16BitsToFloat(row[k]), a, y[k]);
  }
}

// A continuous feature packs two things into one value: the float bits of its weight in the upper
// 32 bits and the row id in the lower 32. The value 0x3F00000000000007 means row 7 with weight
// 0.5. Other features count with weight 1.
float FeatureWeight(const FeatureType& type, FeatureValue value) {
  if (!type.is_continuous()) return 1.0f;
  const uint32_t bits = static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32);
  float weight;
  std::memcpy(&weight, &bits, sizeof(weight));
  return weight;
}

}  // namespace

// Checks of model data: a failure makes the network invalid and stops the
// build.
#define POMAR_NETWORK_CHECK(condition, message)                  \
  do {                                                           \
    if (!(condition)) {                                          \
      Invalidate(__FILE__, __LINE__, #condition, (message));     \
      return;                                                    \
    }                                                            \
  } while (false)

EmbeddingNetwork::EmbeddingNetwork(const EmbeddingNetworkParams* model) : model_(model) {
  Build();
}

// Only the first failure is recorded, since the checking macro returns from Build right after this
// call. The member vectors may then be partly filled, so scoring has to test valid_ before it
// touches them.
void EmbeddingNetwork::Invalidate(const char* file, int line, const char* condition,
                                  const std::string& message) {
  internal_logging::ReportFailedCheck(file, line, condition, message);
  error_ = std::string("check failed: \"") + condition + "\" " + message;
  valid_ = false;
}

void EmbeddingNetwork::Build() {
  POMAR_NETWORK_CHECK(model_ != nullptr, "No network parameters");
  POMAR_NETWORK_CHECK(model_->is_valid(), "Invalid network parameters");

  // Kept in 64 bits so that a step can be added first and compared with INT_MAX afterwards; the
  // product of two ints plus an offset already within int range cannot overflow it.
  int64_t offset = 0;
  const int num_spaces = model_->embedding_num_features_size();
  for (int i = 0; i < num_spaces; ++i) {
    // The index is tested before GetEmbeddingMatrix is called with it.
    POMAR_NETWORK_CHECK((i) < (model_->embeddings_size()),
                        "Out-of-range index for embedding matrix: " + std::to_string(i));
    const Matrix matrix = model_->GetEmbeddingMatrix(i);
    const int num_features = model_->embedding_num_features(i);
    POMAR_NETWORK_CHECK(matrix.rows >= 0 && matrix.cols >= 0 && num_features >= 0,
                        "Negative shape of embedding space " + std::to_string(i));
    int row_size = 0;
    // Bytes from one row to the next, by storage type: 64 columns take 256 bytes as floats, 64 as
    // UINT8, 32 as UINT4 with two values to a byte, and 128 as FLOAT16.
    switch (matrix.quant_type) {
      case QuantizationType::NONE:
        row_size = 4 * matrix.cols;
        break;
      case QuantizationType::UINT8:
        row_size = matrix.cols;
        break;
      case QuantizationType::UINT4:
        row_size = matrix.cols / 2;
        break;
      case QuantizationType::FLOAT16:
        row_size = 2 * matrix.cols;
        break;
      default:
        POMAR_NETWORK_CHECK(false, "Unknown quant type: " +
                                       std::to_string(static_cast<int>(matrix.quant_type)));
    }
    const bool quantized = matrix.quant_type == QuantizationType::UINT8 ||
                           matrix.quant_type == QuantizationType::UINT4;
    // A null pointer is accepted only where there is nothing to read, that is, for a matrix
    // without rows or columns.
    POMAR_NETWORK_CHECK(matrix.rows == 0 || matrix.cols == 0 || matrix.elements != nullptr,
                        "No elements for embedding space " + std::to_string(i));
    POMAR_NETWORK_CHECK(!quantized || matrix.rows == 0 || matrix.quant_scales != nullptr,
                        "No scales for embedding space " + std::to_string(i));
    // The start of this space is stored before its own width is added. Spaces of 16 columns with 2
    // features and 8 columns with 3 features start at 0 and 32, and the layer is 56 wide.
    concat_offset_.push_back(static_cast<int>(offset));
    embedding_matrices_.push_back(matrix);
    embedding_row_size_in_bytes_.push_back(row_size);
    offset += static_cast<int64_t>(matrix.cols) * num_features;
    POMAR_NETWORK_CHECK(offset <= INT_MAX, "Input layer too large");
  }
  concat_layer_size_ = static_cast<int>(offset);

  POMAR_NETWORK_CHECK((model_->hidden_size()) == (model_->hidden_bias_size()), "");
  for (int i = 0; i < model_->hidden_size(); ++i) {
    layer_weights_.push_back(model_->GetHiddenLayerMatrix(i));
    const Matrix bias = model_->GetHiddenLayerBias(i);
    // Scoring copies bias.rows plain floats straight into the output vector, so a bias must be a
    // single unquantised column.
    POMAR_NETWORK_CHECK((1) == (bias.cols), "");
    POMAR_NETWORK_CHECK((static_cast<int>(QuantizationType::NONE)) ==
                            (static_cast<int>(bias.quant_type)),
                        "Quantization not allowed here");
    layer_bias_.push_back(bias);
  }
  POMAR_NETWORK_CHECK(model_->HasSoftmax(), "");
  POMAR_NETWORK_CHECK((model_->softmax_bias_size()) == (1), "No softmax bias.");
  // The output layer goes in last, which is how scoring recognises it. It also means that
  // layer_weights_[0] exists for a model with no hidden layers.
  layer_weights_.push_back(model_->GetSoftmaxMatrix());
  const Matrix softmax_bias = model_->GetSoftmaxBias();
  POMAR_NETWORK_CHECK((1) == (softmax_bias.cols), "");
  POMAR_NETWORK_CHECK((static_cast<int>(QuantizationType::NONE)) ==
                          (static_cast<int>(softmax_bias.quant_type)),
                      "Quantization not allowed here");
  layer_bias_.push_back(softmax_bias);

  // The layer chain: what scoring would find out on every call.
  for (size_t l = 0; l < layer_weights_.size(); ++l) {
    const Matrix& weights = layer_weights_[l];
    const Matrix& bias = layer_bias_[l];
    const int y_size = bias.rows;
    // Scoring has one branch for FLOAT16 and treats everything else as float, so another type
    // would be read with the wrong element size.
    POMAR_NETWORK_CHECK(weights.quant_type == QuantizationType::NONE ||
                            weights.quant_type == QuantizationType::FLOAT16,
                        "Unsupported weights quantization type: " +
                            std::to_string(static_cast<int>(weights.quant_type)));
    POMAR_NETWORK_CHECK(weights.rows >= 0 && weights.cols >= 0 && bias.rows >= 0,
                        "Negative shape of layer " + std::to_string(l));
    // Columns are a layer's outputs and must match its bias.
    POMAR_NETWORK_CHECK((weights.cols) == (y_size), "Layer " + std::to_string(l));
    POMAR_NETWORK_CHECK(y_size == 0 || bias.elements != nullptr,
                        "No bias elements for layer " + std::to_string(l));
    POMAR_NETWORK_CHECK(weights.rows == 0 || weights.cols == 0 || weights.elements != nullptr,
                        "No weights for layer " + std::to_string(l));
    if (l > 0) {
      // Rows are a layer's inputs and must match the outputs of the layer before: after a layer
      // with 32 biases, the next needs 32 rows. Layer 0 has no predecessor, and its row count may
      // exceed the embedding width because callers can append extra inputs.
      const int x_size = layer_bias_[l - 1].rows;
      POMAR_NETWORK_CHECK((weights.rows) == (x_size), "Layer " + std::to_string(l));
    }
  }
  // Feature counts and the widths of row-less matrices are bare numbers: the
  // input layer they add up to is only as large as the first layer's weights,
  // whose values the model holds, so scoring never allocates more than that.
  POMAR_NETWORK_CHECK(
      concat_layer_size_ <= layer_weights_[0].rows &&
          (concat_layer_size_ == 0 || layer_weights_[0].cols > 0),
      "Input layer of " + std::to_string(concat_layer_size_) +
          " values has no weights in the first layer (" +
          std::to_string(layer_weights_[0].rows) + " x " +
          std::to_string(layer_weights_[0].cols) + ")");
  valid_ = true;
}

#undef POMAR_NETWORK_CHECK

// On an invalid network the output is left empty, but after a later failure it holds zeros or
// partial sums, so its contents count only when this returns true.
bool EmbeddingNetwork::ConcatEmbeddings(const std::vector<FeatureVector>& features,
                                        std::vector<float>* concat) const {
  concat->clear();
  if (!valid_) {
    POMAR_LOG(ERROR) << "Scoring with an invalid network: " << error_;
    return false;
  }
  concat->assign(concat_layer_size_, 0.0f);
  if (features.size() != embedding_matrices_.size()) {
    POMAR_LOG(ERROR) << "Got " << features.size() << " feature vectors for "
                     << embedding_matrices_.size() << " embedding spaces";
    return false;
  }
  const NetworkKernels& kernels = Kernels();
  float* out = concat->data();
  for (size_t i = 0; i < features.size(); ++i) {
    const FeatureVector& vector = features[i];
    // A space without features leaves its slots at zero.
    if (vector.size() == 0) continue;
    const Matrix& matrix = embedding_matrices_[i];
    const int dim = matrix.cols;
    const int row_size = embedding_row_size_in_bytes_[i];
    const char* elements = static_cast<const char*>(matrix.elements);
    for (int f = 0; f < vector.size(); ++f) {
      const FeatureType* type = vector.type(f);
      const FeatureValue value = vector.value(f);
      // Only the lower half is the id. One with its top bit set becomes negative and is refused by
      // the range test below.
      const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(value));
      // Each feature type of a space has its own slot of dim values, picked by base_index: with an
      // offset of 32, dim 8 and base_index 2, the slot is 48 to 55. The -1 only avoids reading
      // through a null type, which the next test refuses on its own.
      const int64_t feature_offset =
          concat_offset_[i] + static_cast<int64_t>(dim) * (type == nullptr ? -1 : type->base_index());
      if (type == nullptr || feature_offset < 0 || feature_offset + dim > concat_layer_size_) {
        POMAR_LOG(ERROR) << "Feature #" << f << " of embedding space " << i
                         << " falls outside the input layer";
        return false;
      }
      // This bound covers both the row address and quant_scales[id], which are read further down.
      if (id < 0 || id >= matrix.rows) {
        POMAR_LOG(ERROR) << "Feature id " << id << " outside [0, " << matrix.rows
                         << ") in embedding space " << i;
        return false;
      }
      const float weight = FeatureWeight(*type, value);
      // Features that share a slot are summed, since every kernel adds to what is already there.
      float* slot = out + feature_offset;
      const char* row = elements + static_cast<int64_t>(id) * row_size;
      switch (matrix.quant_type) {
        case QuantizationType::NONE:
          kernels.add_float_row(reinterpret_cast<const float*>(row), dim, weight, slot);
          break;
        // The row's own scale and the feature's weight are merged into one factor, so each value
        // needs a single fused operation.
        case QuantizationType::UINT8:
          kernels.add_uint8_row(reinterpret_cast<const uint8_t*>(row), dim,
                                Float16BitsToFloat(matrix.quant_scales[id]) * weight, slot);
          break;
        case QuantizationType::UINT4: {
          if (dim < 2) break;
          const float scale = Float16BitsToFloat(matrix.quant_scales[id]) * weight;
          const uint8_t* bytes = reinterpret_cast<const uint8_t*>(row);
          for (int j = 0; j < dim / 2; ++j) {
            // The high half of a byte comes first. A half n becomes 16 * n - 120, ranging from
            // -120 to 120, so byte 0x9F adds 24 and then 120, each times the scale.
            const int high = bytes[j] >> 4;
            const int low = bytes[j] & 0x0F;
            slot[2 * j] = __builtin_fmaf(static_cast<float>(16 * high - 120), scale, slot[2 * j]);
            slot[2 * j + 1] =
                __builtin_fmaf(static_cast<float>(16 * low - 120), scale, slot[2 * j + 1]);
          }
          break;
        }
        default:
          // FLOAT16 embeddings add nothing.
          break;
      }
    }
  }
  return true;
}

bool EmbeddingNetwork::ComputeFinalScores(const std::vector<FeatureVector>& features,
                                          std::vector<float>* scores) const {
  return ComputeFinalScores(features, {}, scores);
}

bool EmbeddingNetwork::ComputeFinalScores(const std::vector<FeatureVector>& features,
                                          const std::vector<float>& extra_inputs,
                                          std::vector<float>* scores) const {
  // Cleared first so that every failure leaves no scores. For the same reason extra_inputs must
  // not be the same vector as scores.
  scores->clear();
  std::vector<float> input;
  if (!ConcatEmbeddings(features, &input)) return false;
  input.insert(input.end(), extra_inputs.begin(), extra_inputs.end());
  // Build only made sure that the embeddings fit, so the exact width is tested here: 56 embedding
  // values with 2 extra inputs need a first layer of 58 rows.
  if (layer_weights_[0].rows != static_cast<int>(input.size())) {
    POMAR_LOG(ERROR) << "check failed: \"(weights.rows) == (x_size)\" "
                     << layer_weights_[0].rows << " vs " << input.size();
    return false;
  }

  const FloatLayerFn float_layer = Kernels().float_layer;
  // Two buffers are enough because a layer reads only the previous result. Layer l writes
  // scratch[l % 2] and reads the other one, so input and output never overlap.
  std::vector<float> scratch[2];
  const std::vector<float>* x = &input;
  const size_t num_layers = layer_weights_.size();
  for (size_t l = 0; l < num_layers; ++l) {
    const Matrix& weights = layer_weights_[l];
    const Matrix& bias = layer_bias_[l];
    std::vector<float>* y = l + 1 == num_layers ? scores : &scratch[l % 2];
    const float* bias_values = static_cast<const float*>(bias.elements);
    // Starting from the bias matters, since the layer functions only add to y.
    y->assign(bias_values, bias_values + bias.rows);
    if (weights.quant_type == QuantizationType::FLOAT16) {
      // The activation is applied when a result is read, not when it is written: from layer 1 on,
      // an input of -0.3 is skipped as if it were 0. Layer 0 must keep negative embedding sums,
      // and the final scores are returned unrectified.
      Float16Layer(static_cast<const uint16_t*>(weights.elements), weights.rows, weights.cols,
                   x->data(), l > 0, y->data());
    } else {
      float_layer(static_cast<const float*>(weights.elements), weights.rows, weights.cols,
                  x->data(), l > 0, y->data());
    }
    x = y;
  }
  return true;
}

}  // namespace mobile
}  // namespace nlp_pomar
