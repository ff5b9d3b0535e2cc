/*
 * Exercises scoring, the decoding of model parameters and the errors of both on small networks
 * built in memory. The helpers at the top fill proto matrices and bundle parameters with a
 * network. The scoring tests feed feature vectors through it and compare the scores, or the
 * concatenated input layer, with hand-computed numbers or with a plain fused multiply-add loop,
 * bit for bit. The table-driven tests each break one property of a model and look for the matching
 * message in the captured error output. The last ones cover type names, the task specification and
 * the fatal index check.
 */
#include "nlp/pomar/components/common/mobile/embedding_network.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/pomar/components/common/mobile/embedding_network.pb.h"
#include "nlp/pomar/components/common/mobile/embedding_network_params_from_proto.h"

namespace nlp_pomar {
namespace mobile {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The reverse of Float16BitsToFloat, exact only for floats whose lower 16 bits are 0. The scales
// used here are such values: 0.25f is 0x3E800000 and gives 0x3E80.
uint16_t UpperBitsOf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return static_cast<uint16_t>(bits >> 16);
}

void SetFloats(MatrixParams* m, int rows, int cols, const std::vector<float>& values) {
  m->set_rows(rows);
  m->set_cols(cols);
  // Clearing first lets a test overwrite a matrix that already has values. The number of values is
  // not compared with rows x cols, so that tests can also build matrices that do not add up.
  m->clear_value();
  for (float v : values) m->add_value(v);
}

// An embedding matrix of `rows` x `cols` quantised bytes with one scale for
// every row.
void SetQuantized(MatrixParams* m, QuantizationType type, int rows, int cols,
                  const std::string& bytes, float scale) {
  m->set_rows(rows);
  m->set_cols(cols);
  m->set_quant_type(static_cast<int>(type));
  m->set_quant_weights(bytes);
  std::string scales;
  for (int r = 0; r < rows; ++r) {
    const uint16_t s = UpperBitsOf(scale);
    // Low byte first, as the decoder expects: a scale of 0.25 is written as 0x80 0x3E.
    scales.push_back(static_cast<char>(s & 0xFF));
    scales.push_back(static_cast<char>(s >> 8));
  }
  m->set_col_scales(scales);
}

// One embedding space (given), one feature, no hidden layer, an output
// layer that copies the input: scores == input layer.
std::unique_ptr<EmbeddingNetworkProto> IdentityNetwork(const MatrixParams& embedding,
                                                       int num_features = 1) {
  auto proto = std::make_unique<EmbeddingNetworkProto>();
  *proto->add_embeddings() = embedding;
  proto->add_embedding_num_features(num_features);
  // The input layer has one slot of cols values per feature, so the output matrix is n x n with
  // ones on its diagonal; for n = 3 these are the elements 0, 4 and 8.
  const int n = embedding.cols() * num_features;
  std::vector<float> identity(n * n, 0.0f);
  for (int i = 0; i < n; ++i) identity[i * n + i] = 1.0f;
  SetFloats(proto->mutable_softmax(), n, n, identity);
  SetFloats(proto->mutable_softmax_bias(), n, 1, std::vector<float>(n, 0.0f));
  return proto;
}

// The network is given the address of params, so params is declared first: it is built before the
// network and destroyed after it. The parameters cannot be copied, hence neither can the rig, and
// the address stays good.
struct NetworkRig {
  EmbeddingNetworkParamsFromProto params;
  EmbeddingNetwork network;
  explicit NetworkRig(std::unique_ptr<EmbeddingNetworkProto> proto)
      : params(std::move(proto)), network(&params) {}
};

FeatureValue WithWeight(int32_t id, float weight) {
  uint32_t bits;
  std::memcpy(&bits, &weight, sizeof(bits));
  // The weight's bits fill the upper half and the id the lower: id 2 with weight 1.5 is
  // 0x3FC0000000000002. Going through uint32_t keeps a negative id from spreading its sign over
  // the weight.
  return static_cast<FeatureValue>((static_cast<uint64_t>(bits) << 32) | static_cast<uint32_t>(id));
}

TEST(EmbeddingNetworkTest, Uint8RowsAddByteMinus128TimesScaleAndWeight) {
  MatrixParams embedding;
  // The length is given because the second byte is 0, where a plain C string would end. Less 128,
  // row 0 is (0, -128, 127) and row 1 is (1, 1, 1).
  SetQuantized(&embedding, QuantizationType::UINT8, 2, 3, std::string("\x80\x00\xFF\x81\x81\x81", 6),
               0.25f);
  NetworkRig rig(IdentityNetwork(embedding));
  ASSERT_TRUE(rig.params.is_valid());
  ASSERT_TRUE(rig.network.is_valid()) << rig.network.error();

  NumericFeatureType plain("plain", 2);
  std::vector<FeatureVector> features(1);
  features[0].add(&plain, 0);
  std::vector<float> scores;
  ASSERT_TRUE(rig.network.ComputeFinalScores(features, &scores));
  // 0, -32 and 31.75. Negative values of the input layer reach the output, so the identity matrix
  // shows them unchanged.
  EXPECT_THAT(scores, ElementsAre(0.0f, -128 * 0.25f, 127 * 0.25f));

  // In both tests that score weighted features the type's name ends in "-continuous"; the plain
  // types are given bare ids.
  NumericFeatureType weighted("weighted-continuous", 2);
  features[0].clear();
  features[0].add(&weighted, WithWeight(0, 0.5f));
  ASSERT_TRUE(rig.network.ComputeFinalScores(features, &scores));
  // Scale and weight multiply to 0.125, which gives 0, -16 and 15.875.
  EXPECT_THAT(scores, ElementsAre(0.0f, -128 * 0.25f * 0.5f, 127 * 0.25f * 0.5f));

  // Two features of one type add up in the same slots.
  features[0].clear();
  features[0].add(&plain, 0);
  features[0].add(&plain, 1);
  ASSERT_TRUE(rig.network.ComputeFinalScores(features, &scores));
  // Row 1 adds 1 to each element of row 0 before scaling: (1, -127, 128) x 0.25.
  EXPECT_THAT(scores, ElementsAre(0.25f, -127 * 0.25f, 128 * 0.25f));

  // An empty vector leaves its space at 0.
  features[0].clear();
  ASSERT_TRUE(rig.network.ComputeFinalScores(features, &scores));
  EXPECT_THAT(scores, ElementsAre(0.0f, 0.0f, 0.0f));
}

TEST(EmbeddingNetworkTest, Uint4BytesHoldTwoElementsHighFirst) {
  MatrixParams embedding;
  // The four-bit values are 0, 15, 8 and 0. The expected -120, 120, 8 and -120 are 16 * q - 120, a
  // range centred on 0, before the scale of 0.5.
  SetQuantized(&embedding, QuantizationType::UINT4, 1, 4, std::string("\x0F\x80", 2), 0.5f);
  NetworkRig rig(IdentityNetwork(embedding));
  ASSERT_TRUE(rig.network.is_valid()) << rig.network.error();
  NumericFeatureType type("t", 1);
  std::vector<FeatureVector> features(1);
  features[0].add(&type, 0);
  std::vector<float> concat;
  // Reads the input layer directly, before any weights or biases are applied.
  ASSERT_TRUE(rig.network.ConcatEmbeddings(features, &concat));
  EXPECT_THAT(concat, ElementsAre(-120 * 0.5f, 120 * 0.5f, 8 * 0.5f, -120 * 0.5f));
}

TEST(EmbeddingNetworkTest, HiddenOutputsAtOrBelowZeroAddNothing) {
  auto proto = std::make_unique<EmbeddingNetworkProto>();
  // Input: one NONE embedding of 2 dims, row 0 = (-1, 2).
  SetFloats(proto->add_embeddings(), 1, 2, {-1.0f, 2.0f});
  proto->add_embedding_num_features(1);
  // Hidden: 2 -> 3, identity-ish with biases so that the outputs are
  // (-1 + 0, 2 - 2, -1 + 3) = (-1, 0, 2); the negative input counts.
  SetFloats(proto->add_hidden(), 2, 3, {1, 0, 1, 0, 1, 0});
  // With row-major weights, input 0 feeds outputs 0 and 2, and input 1 feeds output 1 alone.
  SetFloats(proto->add_hidden_bias(), 3, 1, {0, -2, 3});
  // Output: 3 -> 1 with weights 10, 100, 1000.
  SetFloats(proto->mutable_softmax(), 3, 1, {10, 100, 1000});
  SetFloats(proto->mutable_softmax_bias(), 1, 1, {0.5f});
  NetworkRig rig(std::move(proto));
  ASSERT_TRUE(rig.network.is_valid()) << rig.network.error();
  NumericFeatureType type("t", 1);
  std::vector<FeatureVector> features(1);
  features[0].add(&type, 0);
  std::vector<float> scores;
  ASSERT_TRUE(rig.network.ComputeFinalScores(features, &scores));
  // Only the hidden output 2 counts, giving 2000.5. Had the -1 been passed on with its weight of
  // 10, the score would be 1990.5.
  EXPECT_THAT(scores, ElementsAre(0.5f + 2 * 1000));
}

// The fused operations in the order the network makes them: the oracle of
// every code path.
std::vector<float> ReferenceScores(const std::vector<float>& input,
                                   const std::vector<std::vector<float>>& weights,
                                   const std::vector<std::vector<float>>& biases,
                                   const std::vector<int>& widths) {
  std::vector<float> x = input;
  for (size_t l = 0; l < weights.size(); ++l) {
    // The sums start from the biases and take the inputs in ascending order. Floating-point
    // addition depends on the order, so a bitwise comparison needs the same one.
    std::vector<float> y = biases[l];
    const int cols = widths[l + 1];
    for (size_t j = 0; j < x.size(); ++j) {
      // Only outputs of an earlier layer are skipped at or below 0; the input layer takes part
      // with its sign.
      if (l > 0 && x[j] <= 0) continue;
      // fma rounds once per step; a separate multiplication and addition would round twice and
      // could differ in the last bit.
      for (int k = 0; k < cols; ++k) y[k] = std::fma(weights[l][j * cols + k], x[j], y[k]);
    }
    x = y;
  }
  return x;
}

// 75 outputs split into two blocks of 32, one of 8 and 3 singles; 130 into four blocks of 32 and 2
// singles; the last layer has 3 singles only.
TEST(EmbeddingNetworkTest, LayersMatchTheFusedReferenceBitForBit) {
  // Widths that exercise blocks of 32, of 8 and single outputs.
  const std::vector<int> widths = {7, 75, 130, 3};
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  auto proto = std::make_unique<EmbeddingNetworkProto>();
  std::vector<float> row;
  for (int k = 0; k < widths[0]; ++k) row.push_back(uniform(random));
  // A single float row serves as the embedding, so that feature id 0 puts exactly these values
  // into the input layer.
  SetFloats(proto->add_embeddings(), 1, widths[0], row);
  proto->add_embedding_num_features(1);
  std::vector<std::vector<float>> weights, biases;
  // Four widths make three layers: 7 x 75, 75 x 130 and 130 x 3.
  for (size_t l = 0; l + 1 < widths.size(); ++l) {
    std::vector<float> w(widths[l] * widths[l + 1]), b(widths[l + 1]);
    for (float& v : w) v = uniform(random);
    for (float& v : b) v = uniform(random);
    weights.push_back(w);
    biases.push_back(b);
    // For l = 2, 2 + 2 equals the 4 widths, so the third layer becomes the softmax and the others
    // are added as hidden layers.
    const bool output = l + 2 == widths.size();
    SetFloats(output ? proto->mutable_softmax() : proto->add_hidden(), widths[l], widths[l + 1], w);
    SetFloats(output ? proto->mutable_softmax_bias() : proto->add_hidden_bias(), widths[l + 1], 1,
              b);
  }
  NetworkRig rig(std::move(proto));
  ASSERT_TRUE(rig.network.is_valid()) << rig.network.error();
  NumericFeatureType type("t", 1);
  std::vector<FeatureVector> features(1);
  features[0].add(&type, 0);
  std::vector<float> scores;
  ASSERT_TRUE(rig.network.ComputeFinalScores(features, &scores));
  const std::vector<float> expected = ReferenceScores(row, weights, biases, widths);
  ASSERT_EQ(scores.size(), expected.size());
  for (size_t k = 0; k < scores.size(); ++k) {
    // Comparing bytes is stricter than comparing floats, which would take 0.0 and -0.0 as equal.
    EXPECT_EQ(std::memcmp(&scores[k], &expected[k], sizeof(float)), 0)
        << k << ": " << scores[k] << " vs " << expected[k];
  }
}

TEST(EmbeddingNetworkTest, EmbeddingRowsMatchTheFusedReferenceBitForBit) {
  // Widths with whole blocks of 8 and a tail; two features of one type add
  // into the same slots, one of them weighted.
  constexpr int kUint8Dim = 19;
  // 19 is two blocks of 8 and a tail of 3; 21 is two blocks and a tail of 5.
  constexpr int kFloatDim = 21;
  std::mt19937 random(11);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::string bytes(3 * kUint8Dim, '\0');
  for (char& b : bytes) b = static_cast<char>(byte(random));
  std::vector<float> values(2 * kFloatDim);
  for (float& v : values) v = uniform(random);

  auto proto = std::make_unique<EmbeddingNetworkProto>();
  // 0.375 survives the cut to 16 bits unchanged, so the expectation below can use the literal.
  SetQuantized(proto->add_embeddings(), QuantizationType::UINT8, 3, kUint8Dim, bytes, 0.375f);
  SetFloats(proto->add_embeddings(), 2, kFloatDim, values);
  proto->add_embedding_num_features(1);
  proto->add_embedding_num_features(1);
  const int n = kUint8Dim + kFloatDim;
  // The output layer is all zeros and is there only to make the network valid; the test reads the
  // concatenated embeddings.
  SetFloats(proto->mutable_softmax(), n, 1, std::vector<float>(n, 0.0f));
  SetFloats(proto->mutable_softmax_bias(), 1, 1, {0.0f});
  NetworkRig rig(std::move(proto));
  ASSERT_TRUE(rig.network.is_valid()) << rig.network.error();

  NumericFeatureType bytes_type("bytes-continuous", 3);
  NumericFeatureType floats_type("floats-continuous", 2);
  std::vector<FeatureVector> features(2);
  features[0].add(&bytes_type, WithWeight(2, 1.5f));
  features[0].add(&bytes_type, WithWeight(0, -0.25f));
  features[1].add(&floats_type, WithWeight(1, 0.75f));
  features[1].add(&floats_type, WithWeight(1, 3.0f));
  std::vector<float> concat;
  ASSERT_TRUE(rig.network.ConcatEmbeddings(features, &concat));

  std::vector<float> expected(n, 0.0f);
  // The same ids and weights in the order they were added above, because the rounding of the sums
  // depends on it.
  for (const auto& [id, weight] : {std::pair{2, 1.5f}, std::pair{0, -0.25f}}) {
    // Scale and weight are multiplied and rounded once per row, ahead of the fused steps; folding
    // the weight in at another point could change the last bit.
    const float scale = 0.375f * weight;
    for (int k = 0; k < kUint8Dim; ++k) {
      const int q = static_cast<unsigned char>(bytes[id * kUint8Dim + k]) - 128;
      expected[k] = std::fma(static_cast<float>(q), scale, expected[k]);
    }
  }
  for (const float weight : {0.75f, 3.0f}) {
    for (int k = 0; k < kFloatDim; ++k) {
      // The float space begins after the 19 byte elements, and row 1 of its matrix begins at
      // values[21].
      expected[kUint8Dim + k] = std::fma(values[kFloatDim + k], weight, expected[kUint8Dim + k]);
    }
  }
  ASSERT_EQ(concat.size(), expected.size());
  for (size_t k = 0; k < concat.size(); ++k) {
    EXPECT_EQ(std::memcmp(&concat[k], &expected[k], sizeof(float)), 0)
        << k << ": " << concat[k] << " vs " << expected[k];
  }
}

TEST(EmbeddingNetworkTest, FeaturesOutsideTheMatrixFailScoring) {
  MatrixParams embedding;
  // All bytes are valid here, so each failure below comes from the features or the extra inputs
  // alone.
  SetQuantized(&embedding, QuantizationType::UINT8, 2, 2, std::string(4, '\x90'), 1.0f);
  NetworkRig rig(IdentityNetwork(embedding));
  ASSERT_TRUE(rig.network.is_valid()) << rig.network.error();
  NumericFeatureType first("first", 2);
  NumericFeatureType second("second", 2);
  // Slot 1 would cover elements 2 and 3 of an input layer that has only 2.
  second.set_base_index(1);  // a second function, but the space has one
  // Starts with an element, so that the emptiness check after the first case shows that a failed
  // call clears the vector.
  std::vector<float> scores = {1.0f};

  struct Case {
    FeatureType* type;
    FeatureValue value;
    const char* logged;
  };
  // In order: the first id past the end, a negative id, a value whose lower 32 bits are 5 with
  // higher bits set, and a valid id in a slot that does not exist.
  for (const Case& c : {Case{&first, 2, "Feature id 2 outside [0, 2)"},
                        Case{&first, -1, "Feature id -1 outside [0, 2)"},
                        Case{&first, int64_t{1} << 40 | 5, "Feature id 5 outside"},
                        Case{&second, 0, "falls outside the input layer"}}) {
    std::vector<FeatureVector> features(1);
    features[0].add(c.type, c.value);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(rig.network.ComputeFinalScores(features, &scores));
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(c.logged));
    EXPECT_TRUE(scores.empty());
  }
  std::vector<FeatureVector> two(2);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(rig.network.ComputeFinalScores(two, &scores));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Got 2 feature vectors for 1 embedding spaces"));
  // Extra inputs that the first layer has no rows for.
  std::vector<FeatureVector> one(1);
  testing::internal::CaptureStderr();
  // One extra value after the 2 embedding elements makes 3 inputs for a first layer of 2 rows.
  EXPECT_FALSE(rig.network.ComputeFinalScores(one, {1.0f}, &scores));
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("(weights.rows) == (x_size)"));
}

TEST(EmbeddingNetworkTest, InconsistentModelsGiveInvalidNetworks) {
  MatrixParams embedding;
  SetFloats(&embedding, 1, 2, {1, 2});
  // Each case turns a working identity network into one with a single inconsistency. The lambdas
  // capture nothing, so they convert to plain function pointers.
  struct Case {
    const char* what;
    void (*spoil)(EmbeddingNetworkProto*);
    const char* error;
  };
  const Case cases[] = {
      {"bias count",
       [](EmbeddingNetworkProto* p) { SetFloats(p->add_hidden(), 2, 2, {1, 2, 3, 4}); },
       "(model_->hidden_size()) == (model_->hidden_bias_size())"},
      {"bias columns",
       [](EmbeddingNetworkProto* p) { SetFloats(p->mutable_softmax_bias(), 1, 2, {0, 0}); },
       "(1) == (softmax_bias.cols)"},
      {"no output layer", [](EmbeddingNetworkProto* p) { p->clear_softmax(); },
       "model_->HasSoftmax()"},
      {"no output bias", [](EmbeddingNetworkProto* p) { p->clear_softmax_bias(); },
       "No softmax bias."},
      {"more spaces than matrices",
       [](EmbeddingNetworkProto* p) { p->add_embedding_num_features(1); },
       "Out-of-range index for embedding matrix: 1"},
      {"negative feature count",
       [](EmbeddingNetworkProto* p) { p->set_embedding_num_features(0, -1); },
       "Negative shape of embedding space 0"},
      {"output width against its bias",
       [](EmbeddingNetworkProto* p) {
         // The output layer has 2 columns, so 3 biases do not fit.
         SetFloats(p->mutable_softmax_bias(), 3, 1, {0, 0, 0});
       },
       "(weights.cols) == (y_size)"},
      {"layer chain",
       [](EmbeddingNetworkProto* p) {
         // The added hidden layer has 3 outputs while the output layer behind it still has 2 rows.
         SetFloats(p->add_hidden(), 2, 3, std::vector<float>(6, 1));
         SetFloats(p->add_hidden_bias(), 3, 1, {0, 0, 0});
       },
       "(weights.rows) == (x_size)"},
      // Sizes that no bytes of the model back: the input layer they give
      // would be allocated (4 GiB and 1 GiB here) on every scoring call.
      {"huge feature count",
       [](EmbeddingNetworkProto* p) { p->set_embedding_num_features(0, 1 << 29); },
       "Input layer of 1073741824 values"},
      {"wide embedding without rows",
       [](EmbeddingNetworkProto* p) {
         // 0 rows x 2^28 columns need 0 values, so the parameters pass their own count check and
         // the width has to be caught when the network is built.
         SetFloats(p->mutable_embeddings(0), 0, 1 << 28, {});
       },
       "Input layer of 268435456 values"},
      {"first layer without outputs",
       [](EmbeddingNetworkProto* p) {
         // 2^27 features of 2 columns make 2^28 inputs, matching the rows of the output layer.
         // With 0 columns it needs no values, so all declared sizes agree and only the limit on
         // the input layer refuses the model.
         p->set_embedding_num_features(0, 1 << 27);
         SetFloats(p->mutable_softmax(), 1 << 28, 0, {});
         SetFloats(p->mutable_softmax_bias(), 0, 1, {});
       },
       "Input layer of 268435456 values"},
      {"bad parameters",
       [](EmbeddingNetworkProto* p) { p->mutable_softmax()->add_value(1); },
       "model_->is_valid()"},
  };
  for (const Case& c : cases) {
    auto proto = IdentityNetwork(embedding);
    c.spoil(proto.get());
    testing::internal::CaptureStderr();
    // Built between capture and release, since the errors are logged by the constructors.
    NetworkRig rig(std::move(proto));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(rig.network.is_valid()) << c.what;
    EXPECT_THAT(rig.network.error(), HasSubstr(c.error)) << c.what;
    EXPECT_THAT(log, HasSubstr(std::string("[ERROR] pomarm : embedding_network.cc:"))) << c.what;
    EXPECT_THAT(log, HasSubstr(c.error)) << c.what;
    std::vector<float> scores;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(rig.network.ComputeFinalScores(std::vector<FeatureVector>(1), &scores));
    // Its text is not needed, but the call ends the capture; googletest allows only one capture of
    // stderr at a time.
    testing::internal::GetCapturedStderr();
  }
  // Null parameters make an invalid network and do not crash.
  EmbeddingNetwork none(nullptr);
  EXPECT_FALSE(none.is_valid());
}

TEST(EmbeddingNetworkParamsTest, DecodingRefusesWhatItCannotServe) {
  struct Case {
    const char* what;
    void (*make)(MatrixParams*);
    const char* logged;
  };
  const Case cases[] = {
      {"FLOAT16 embeddings",
       [](MatrixParams* m) {
         // No bytes are needed: the type is refused before any byte count is looked at.
         m->set_rows(1);
         m->set_cols(2);
         m->set_quant_type(3);
       },
       "Unsupported quantization type: 3"},
      {"UINT4 with odd columns",
       [](MatrixParams* m) { SetQuantized(m, QuantizationType::UINT4, 1, 3, "ab", 1.0f); },
       "UINT4 quantization with odd #cols"},
      {"short weights",
       [](MatrixParams* m) { SetQuantized(m, QuantizationType::UINT8, 2, 2, "abc", 1.0f); },
       "Wrong number of bytes: actual 3 vs expected 4 elements of sizeof(element) = 1 bytes each "
       "; will fill vector with zeros"},
      {"wrong scales",
       [](MatrixParams* m) {
         SetQuantized(m, QuantizationType::UINT8, 2, 1, "ab", 1.0f);
         // Two rows need 4 bytes of scales. The weights are right, so decoding gets as far as the
         // scales.
         m->set_col_scales("xyz");
       },
       "Wrong number of bytes: actual 3 vs expected 2 elements of sizeof(element) = 2 bytes"},
      {"huge shape, few bytes",
       [](MatrixParams* m) {
         SetQuantized(m, QuantizationType::UINT8, 1, 2, "ab", 1.0f);
         // The shape is changed after the call, as SetQuantized would otherwise write two bytes of
         // scales for each of the 2000000000 rows. The 4 * 10^18 elements are compared with the 2
         // bytes present before any vector is sized.
         m->set_rows(2000000000);
         m->set_cols(2000000000);
       },
       "Problem decoding quant_weights for embeddings #0"},
      {"float values short",
       [](MatrixParams* m) { SetFloats(m, 2, 2, {1, 2, 3}); },
       "Wrong number of values for embeddings #0: actual 3 vs expected 4"},
      {"negative shape", [](MatrixParams* m) { SetFloats(m, -1, 2, {}); }, "Negative shape"},
  };
  for (const Case& c : cases) {
    auto proto = std::make_unique<EmbeddingNetworkProto>();
    c.make(proto->add_embeddings());
    testing::internal::CaptureStderr();
    EmbeddingNetworkParamsFromProto params(std::move(proto));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(params.is_valid()) << c.what;
    EXPECT_THAT(log, HasSubstr(c.logged)) << c.what;
  }

  // With no embeddings, decoding succeeds at once and the layer check is reached. The hidden
  // matrix has the right number of values, so its type alone makes the parameters invalid.
  auto quantized_hidden = std::make_unique<EmbeddingNetworkProto>();
  SetFloats(quantized_hidden->add_hidden(), 1, 1, {1});
  quantized_hidden->mutable_hidden(0)->set_is_quantized(true);
  testing::internal::CaptureStderr();
  EmbeddingNetworkParamsFromProto hidden(std::move(quantized_hidden));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Unsupported quantization type: 1 for hidden #0"));
  EXPECT_FALSE(hidden.is_valid());
}

TEST(EmbeddingNetworkParamsTest, QuantizationTypesAndDecodedAccessors) {
  MatrixParams m;
  EXPECT_EQ(GetQuantizationType(m), QuantizationType::NONE);
  m.set_is_quantized(true);
  EXPECT_EQ(GetQuantizationType(m), QuantizationType::UINT8);
  // Both fields are set now, and the explicit type takes precedence over the flag.
  m.set_quant_type(2);
  EXPECT_EQ(GetQuantizationType(m), QuantizationType::UINT4);

  QuantizationType type = QuantizationType::NONE;
  EXPECT_TRUE(ParseQuantizationType("FLOAT16", &type));
  EXPECT_EQ(type, QuantizationType::FLOAT16);
  testing::internal::CaptureStderr();
  // Names are compared exactly, so lower case is refused.
  EXPECT_FALSE(ParseQuantizationType("uint8", &type));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Unsupported quantization type: uint8"));

  auto proto = std::make_unique<EmbeddingNetworkProto>();
  // Two rows of one byte each. No output layer is added: the parameters are valid without one,
  // although a network built on them would not be.
  SetQuantized(proto->add_embeddings(), QuantizationType::UINT8, 2, 1, "\x01\x02", 2.0f);
  proto->add_embedding_num_features(1);
  proto->set_is_precomputed(true);
  EmbeddingNetworkParamsFromProto params(std::move(proto));
  ASSERT_TRUE(params.is_valid());
  const auto matrix = params.GetEmbeddingMatrix(0);
  EXPECT_EQ(matrix.quant_type, QuantizationType::UINT8);
  // The raw byte comes back; decoding does not subtract 128.
  EXPECT_EQ(static_cast<const uint8_t*>(matrix.elements)[1], 2);
  EXPECT_EQ(Float16BitsToFloat(matrix.quant_scales[1]), 2.0f);
  EXPECT_TRUE(params.is_precomputed());
  EXPECT_EQ(params.softmax_size(), 0);

  TaskContext context;
  testing::internal::CaptureStderr();
  // Fails because the proto carries no task specification.
  EXPECT_FALSE(params.UpdateTaskContextParameters(&context));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Unable to get TaskSpec from EmbeddingNetworkProto"));
}

TEST(EmbeddingNetworkParamsTest, TaskSpecTravelsAsAnExtension) {
  auto proto = std::make_unique<EmbeddingNetworkProto>();
  TaskSpec* spec = proto->MutableExtension(task_spec_in_embedding_network_proto);
  TaskSpec_Parameter* p = spec->add_parameter();
  p->set_name("language");
  p->set_value("ja");
  EmbeddingNetworkProto parsed;
  // Goes through serialised bytes, so the extension has to be known to the parser and not just be
  // present in memory.
  ASSERT_TRUE(parsed.ParseFromString(proto->SerializeAsString()));
  EmbeddingNetworkParamsFromProto params(std::make_unique<EmbeddingNetworkProto>(parsed));
  TaskContext context;
  ASSERT_TRUE(params.UpdateTaskContextParameters(&context));
  EXPECT_EQ(context.Get("language", ""), "ja");

  // A nameless parameter inside the extension fails the parse.
  EmbeddingNetworkProto broken;
  // The partial serialiser is needed because this message lacks a required field; it writes the
  // bytes without insisting on such fields, which leaves the refusal to the parser.
  broken.MutableExtension(task_spec_in_embedding_network_proto)->add_parameter();
  EmbeddingNetworkProto reparsed;
  EXPECT_FALSE(reparsed.ParseFromString(broken.SerializePartialAsString()));
}

TEST(EmbeddingNetworkParamsDeathTest, IndexChecksOfTheProgramStayFatal) {
  // An empty proto gives valid parameters with no hidden layer, so even index 0 is out of range.
  EmbeddingNetworkParamsFromProto params(std::make_unique<EmbeddingNetworkProto>());
  // Runs in a child process, which must exit with code 1. The description "hidden layer" comes
  // from the view getter's own check, which runs before the accessors with their own descriptions.
  // The parentheses are escaped because the message is matched as a regular expression.
  EXPECT_EXIT(params.GetHiddenLayerMatrix(0), testing::ExitedWithCode(1),
              "check failed: \"\\(index\\) < \\(size\\)\" Out-of-range index for hidden layer: 0");
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_pomar
