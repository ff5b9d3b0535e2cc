// The built-in model of the CJK/Thai character segmenter: constant arrays
// compiled into the program (row-major, little-endian). The values come from
// tools/gen/gen_segmenter_model (segmenter_model_data.cc); the shapes here
// are the model's contract, and the compiler checks the generated arrays
// against them.
//
//   embedding space 0 "bigrams": 15002 x 16 UINT8, one scale per row
//   embedding space 1 "chars":    6003 x 32 UINT8, one scale per row
//   hidden layers 288 x 256 and 256 x 256, output layer 256 x 2 (float32)
//
// Token lists: NUL-terminated UTF-8 strings, the list ended by an empty
// one; an entry's position is its id.
#ifndef NLP_POMAR_COMPONENTS_SEGMENTATION_MOBILE_SEGMENTER_MODEL_DATA_H_
#define NLP_POMAR_COMPONENTS_SEGMENTATION_MOBILE_SEGMENTER_MODEL_DATA_H_

#include <cstdint>

namespace nlp_pomar {
namespace mobile {
namespace segmenter {
namespace model_data {

inline constexpr int kEmbeddingsSize = 2;
inline constexpr int kEmbeddingsNumRows[kEmbeddingsSize] = {15002, 6003};
inline constexpr int kEmbeddingsNumCols[kEmbeddingsSize] = {16, 32};
inline constexpr int kHiddenSize = 2;
inline constexpr int kHiddenNumRows[kHiddenSize] = {288, 256};
inline constexpr int kHiddenNumCols[kHiddenSize] = {256, 256};
inline constexpr int kHiddenBiasSize = 2;
inline constexpr int kHiddenBiasNumRows[kHiddenBiasSize] = {256, 256};
inline constexpr int kHiddenBiasNumCols[kHiddenBiasSize] = {1, 1};
inline constexpr int kSoftmaxNumRows = 256;
inline constexpr int kSoftmaxNumCols = 2;
inline constexpr int kSoftmaxBiasNumRows = 2;
inline constexpr int kSoftmaxBiasNumCols = 1;
inline constexpr int kEmbeddingNumFeaturesSize = 2;
inline constexpr int kEmbeddingNumFeaturesValues[kEmbeddingNumFeaturesSize] = {4, 7};

extern const uint8_t kEmbeddingsWeights0[15002][16];
extern const uint16_t kEmbeddingsQuantScales0[15002];
extern const uint8_t kEmbeddingsWeights1[6003][32];
extern const uint16_t kEmbeddingsQuantScales1[6003];
extern const float kHiddenWeights0[288][256];
extern const float kHiddenBiasWeights0[256];
extern const float kHiddenWeights1[256][256];
extern const float kHiddenBiasWeights1[256];
extern const float kSoftmaxWeights0[256][2];
extern const float kSoftmaxBiasWeights0[2];

// The serialised TaskSpec with the model's nine parameters.
inline constexpr int kTaskSpecSerializationSize = 487;
extern const char kTaskSpecSerializationBytes[kTaskSpecSerializationSize];

// 6000 characters.
namespace chars {
extern const char kMergedTokens[];
}  // namespace chars

// 15000 character bigrams.
namespace char_bigrams {
extern const char kMergedTokens[];
}  // namespace char_bigrams

}  // namespace model_data
}  // namespace segmenter
}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_SEGMENTATION_MOBILE_SEGMENTER_MODEL_DATA_H_
