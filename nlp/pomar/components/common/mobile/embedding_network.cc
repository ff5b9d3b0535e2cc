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

void FloatLayerPortable(const float* weights, int rows, int cols, const float* x,
                        bool skip_non_positive, float* y) {
  for (int j = 0; j < rows; ++j) {
    const float a = x[j];
    if (skip_non_positive && a <= 0) continue;
    const float* row = weights + static_cast<int64_t>(j) * cols;
    for (int k = 0; k < cols; ++k) y[k] = __builtin_fmaf(row[k], a, y[k]);
  }
}

// Streams the weights row by row; the outputs stay in the first-level
// cache.
__attribute__((target("avx2,fma"))) void FloatLayerAvx2(const float* weights, int rows, int cols,
                                                         const float* x, bool skip_non_positive,
                                                         float* y) {
  for (int j = 0; j < rows; ++j) {
    const float a = x[j];
    if (skip_non_positive && a <= 0) continue;
    const __m256 va = _mm256_set1_ps(a);
    const float* row = weights + static_cast<int64_t>(j) * cols;
    int k = 0;
    for (; k + 32 <= cols; k += 32) {
      __m256 y0 = _mm256_loadu_ps(y + k);
      __m256 y1 = _mm256_loadu_ps(y + k + 8);
      __m256 y2 = _mm256_loadu_ps(y + k + 16);
      __m256 y3 = _mm256_loadu_ps(y + k + 24);
      y0 = _mm256_fmadd_ps(_mm256_loadu_ps(row + k), va, y0);
      y1 = _mm256_fmadd_ps(_mm256_loadu_ps(row + k + 8), va, y1);
      y2 = _mm256_fmadd_ps(_mm256_loadu_ps(row + k + 16), va, y2);
      y3 = _mm256_fmadd_ps(_mm256_loadu_ps(row + k + 24), va, y3);
      _mm256_storeu_ps(y + k, y0);
      _mm256_storeu_ps(y + k + 8, y1);
      _mm256_storeu_ps(y + k + 16, y2);
      _mm256_storeu_ps(y + k + 24, y3);
    }
    for (; k + 8 <= cols; k += 8) {
      _mm256_storeu_ps(y + k, _mm256_fmadd_ps(_mm256_loadu_ps(row + k), va, _mm256_loadu_ps(y + k)));
    }
    for (; k < cols; ++k) y[k] = __builtin_fmaf(row[k], a, y[k]);
  }
}

FloatLayerFn ChooseFloatLayer() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return FloatLayerAvx2;
  return FloatLayerPortable;
}

void Float16Layer(const uint16_t* weights, int rows, int cols, const float* x,
                  bool skip_non_positive, float* y) {
  for (int j = 0; j < rows; ++j) {
    const float a = x[j];
    if (skip_non_positive && a <= 0) continue;
    const uint16_t* row = weights + static_cast<int64_t>(j) * cols;
    for (int k = 0; k < cols; ++k) y[k] = __builtin_fmaf(Float16BitsToFloat(row[k]), a, y[k]);
  }
}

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

void EmbeddingNetwork::Invalidate(const char* file, int line, const char* condition,
                                  const std::string& message) {
  internal_logging::ReportFailedCheck(file, line, condition, message);
  error_ = std::string("check failed: \"") + condition + "\" " + message;
  valid_ = false;
}

void EmbeddingNetwork::Build() {
  POMAR_NETWORK_CHECK(model_ != nullptr, "No network parameters");
  POMAR_NETWORK_CHECK(model_->is_valid(), "Invalid network parameters");

  int64_t offset = 0;
  const int num_spaces = model_->embedding_num_features_size();
  for (int i = 0; i < num_spaces; ++i) {
    POMAR_NETWORK_CHECK((i) < (model_->embeddings_size()),
                        "Out-of-range index for embedding matrix: " + std::to_string(i));
    const Matrix matrix = model_->GetEmbeddingMatrix(i);
    const int num_features = model_->embedding_num_features(i);
    POMAR_NETWORK_CHECK(matrix.rows >= 0 && matrix.cols >= 0 && num_features >= 0,
                        "Negative shape of embedding space " + std::to_string(i));
    int row_size = 0;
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
    POMAR_NETWORK_CHECK(matrix.rows == 0 || matrix.cols == 0 || matrix.elements != nullptr,
                        "No elements for embedding space " + std::to_string(i));
    POMAR_NETWORK_CHECK(!quantized || matrix.rows == 0 || matrix.quant_scales != nullptr,
                        "No scales for embedding space " + std::to_string(i));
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
    POMAR_NETWORK_CHECK((1) == (bias.cols), "");
    POMAR_NETWORK_CHECK((static_cast<int>(QuantizationType::NONE)) ==
                            (static_cast<int>(bias.quant_type)),
                        "Quantization not allowed here");
    layer_bias_.push_back(bias);
  }
  POMAR_NETWORK_CHECK(model_->HasSoftmax(), "");
  POMAR_NETWORK_CHECK((model_->softmax_bias_size()) == (1), "No softmax bias.");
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
    POMAR_NETWORK_CHECK(weights.quant_type == QuantizationType::NONE ||
                            weights.quant_type == QuantizationType::FLOAT16,
                        "Unsupported weights quantization type: " +
                            std::to_string(static_cast<int>(weights.quant_type)));
    POMAR_NETWORK_CHECK(weights.rows >= 0 && weights.cols >= 0 && bias.rows >= 0,
                        "Negative shape of layer " + std::to_string(l));
    POMAR_NETWORK_CHECK((weights.cols) == (y_size), "Layer " + std::to_string(l));
    POMAR_NETWORK_CHECK(y_size == 0 || bias.elements != nullptr,
                        "No bias elements for layer " + std::to_string(l));
    POMAR_NETWORK_CHECK(weights.rows == 0 || weights.cols == 0 || weights.elements != nullptr,
                        "No weights for layer " + std::to_string(l));
    if (l > 0) {
      const int x_size = layer_bias_[l - 1].rows;
      POMAR_NETWORK_CHECK((weights.rows) == (x_size), "Layer " + std::to_string(l));
    }
  }
  valid_ = true;
}

#undef POMAR_NETWORK_CHECK

bool EmbeddingNetwork::ConcatEmbeddings(const std::vector<FeatureVector>& features,
                                        std::vector<float>* concat) const {
  concat->assign(concat_layer_size_, 0.0f);
  if (!valid_) {
    POMAR_LOG(ERROR) << "Scoring with an invalid network: " << error_;
    return false;
  }
  if (features.size() != embedding_matrices_.size()) {
    POMAR_LOG(ERROR) << "Got " << features.size() << " feature vectors for "
                     << embedding_matrices_.size() << " embedding spaces";
    return false;
  }
  float* out = concat->data();
  for (size_t i = 0; i < features.size(); ++i) {
    const FeatureVector& vector = features[i];
    if (vector.size() == 0) continue;
    const Matrix& matrix = embedding_matrices_[i];
    const int dim = matrix.cols;
    const int row_size = embedding_row_size_in_bytes_[i];
    const char* elements = static_cast<const char*>(matrix.elements);
    for (int f = 0; f < vector.size(); ++f) {
      const FeatureType* type = vector.type(f);
      const FeatureValue value = vector.value(f);
      const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(value));
      const int64_t feature_offset =
          concat_offset_[i] + static_cast<int64_t>(dim) * (type == nullptr ? -1 : type->base_index());
      if (type == nullptr || feature_offset < 0 || feature_offset + dim > concat_layer_size_) {
        POMAR_LOG(ERROR) << "Feature #" << f << " of embedding space " << i
                         << " falls outside the input layer";
        return false;
      }
      if (id < 0 || id >= matrix.rows) {
        POMAR_LOG(ERROR) << "Feature id " << id << " outside [0, " << matrix.rows
                         << ") in embedding space " << i;
        return false;
      }
      const float weight = FeatureWeight(*type, value);
      float* slot = out + feature_offset;
      const char* row = elements + static_cast<int64_t>(id) * row_size;
      switch (matrix.quant_type) {
        case QuantizationType::NONE: {
          const float* values = reinterpret_cast<const float*>(row);
          for (int k = 0; k < dim; ++k) slot[k] = __builtin_fmaf(values[k], weight, slot[k]);
          break;
        }
        case QuantizationType::UINT8: {
          const float scale = Float16BitsToFloat(matrix.quant_scales[id]) * weight;
          const uint8_t* bytes = reinterpret_cast<const uint8_t*>(row);
          for (int k = 0; k < dim; ++k) {
            slot[k] = __builtin_fmaf(static_cast<float>(static_cast<int>(bytes[k]) - 128), scale,
                                     slot[k]);
          }
          break;
        }
        case QuantizationType::UINT4: {
          if (dim < 2) break;
          const float scale = Float16BitsToFloat(matrix.quant_scales[id]) * weight;
          const uint8_t* bytes = reinterpret_cast<const uint8_t*>(row);
          for (int j = 0; j < dim / 2; ++j) {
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
  scores->clear();
  std::vector<float> input;
  if (!ConcatEmbeddings(features, &input)) return false;
  input.insert(input.end(), extra_inputs.begin(), extra_inputs.end());
  if (layer_weights_[0].rows != static_cast<int>(input.size())) {
    POMAR_LOG(ERROR) << "check failed: \"(weights.rows) == (x_size)\" "
                     << layer_weights_[0].rows << " vs " << input.size();
    return false;
  }

  static const FloatLayerFn float_layer = ChooseFloatLayer();
  std::vector<float> scratch[2];
  const std::vector<float>* x = &input;
  const size_t num_layers = layer_weights_.size();
  for (size_t l = 0; l < num_layers; ++l) {
    const Matrix& weights = layer_weights_[l];
    const Matrix& bias = layer_bias_[l];
    std::vector<float>* y = l + 1 == num_layers ? scores : &scratch[l % 2];
    const float* bias_values = static_cast<const float*>(bias.elements);
    y->assign(bias_values, bias_values + bias.rows);
    if (weights.quant_type == QuantizationType::FLOAT16) {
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
