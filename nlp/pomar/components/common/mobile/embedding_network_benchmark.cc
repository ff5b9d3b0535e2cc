// Scoring with a network shaped like the segmenter's: UINT8 embedding
// spaces of widths 16 (4 features) and 32 (7 features), two hidden layers
// of 256 and two classes; beside it Eigen's float matrix-vector products of
// the same shape (the embedding rows already expanded to floats).
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Eigen/Core"
#include "benchmark/benchmark.h"
#include "nlp/pomar/components/common/mobile/embedding_network.h"
#include "nlp/pomar/components/common/mobile/embedding_network_params_from_proto.h"

namespace nlp_pomar {
namespace mobile {
namespace {

// Row counts, widths and feature counts are indexed by embedding space; both benchmarks loop over
// the same two entries.
constexpr int kRows[2] = {15002, 6003};
constexpr int kDims[2] = {16, 32};
constexpr int kFeatures[2] = {4, 7};
// 64 values come from the first space and 224 from the second, 288 in all; the baseline lays out
// its input vector with the same split.
constexpr int kInput = 4 * 16 + 7 * 32;
constexpr int kHidden = 256;
constexpr int kClasses = 2;

struct SegmenterShapedModel {
  // A fixed seed, so that each benchmark builds its own model with the same weights and feature
  // ids as the other.
  std::mt19937 random{42};
  std::unique_ptr<EmbeddingNetworkParamsFromProto> params;
  // Built on a raw pointer to params, so it is declared after params and destroyed before it.
  std::unique_ptr<EmbeddingNetwork> network;
  std::vector<std::unique_ptr<NumericFeatureType>> types;
  std::vector<FeatureVector> features;

  // The same weights for the baseline.
  std::vector<Eigen::MatrixXf> float_embeddings;
  std::vector<Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> layers;
  std::vector<Eigen::VectorXf> biases;

  SegmenterShapedModel() {
    std::uniform_real_distribution<float> uniform(-0.1f, 0.1f);
    std::uniform_int_distribution<int> byte(0, 255);
    auto proto = std::make_unique<EmbeddingNetworkProto>();
    for (int s = 0; s < 2; ++s) {
      MatrixParams* m = proto->add_embeddings();
      m->set_rows(kRows[s]);
      m->set_cols(kDims[s]);
      m->set_quant_type(static_cast<int>(QuantizationType::UINT8));
      std::string bytes(static_cast<size_t>(kRows[s]) * kDims[s], '\0');
      for (char& b : bytes) b = static_cast<char>(byte(random));
      m->set_quant_weights(bytes);
      // Two equal bytes per row, so every row gets the same scale whichever byte is read first.
      m->set_col_scales(std::string(2 * kRows[s], '\x3C'));  // 0x3C3C: about 0.0115
      proto->add_embedding_num_features(kFeatures[s]);
      Eigen::MatrixXf expanded(kRows[s], kDims[s]);
      for (int r = 0; r < kRows[s]; ++r) {
        for (int c = 0; c < kDims[s]; ++c) {
          // The unsigned cast matters where char is signed: byte 0xFF must give 255 - 128 = 127,
          // not -1 - 128 = -129. Scaled, 127 becomes about 1.46.
          expanded(r, c) = (static_cast<unsigned char>(bytes[r * kDims[s] + c]) - 128) *
                           Float16BitsToFloat(0x3C3C);
        }
      }
      float_embeddings.push_back(expanded);
    }
    const int widths[] = {kInput, kHidden, kHidden, kClasses};
    for (int l = 0; l < 3; ++l) {
      // The layers are 288 x 256, 256 x 256 and 256 x 2; the last goes to the softmax fields, the
      // first two to the repeated hidden ones.
      const bool output = l == 2;
      MatrixParams* w = output ? proto->mutable_softmax() : proto->add_hidden();
      MatrixParams* b = output ? proto->mutable_softmax_bias() : proto->add_hidden_bias();
      w->set_rows(widths[l]);
      w->set_cols(widths[l + 1]);
      b->set_rows(widths[l + 1]);
      b->set_cols(1);
      layers.emplace_back(widths[l], widths[l + 1]);
      biases.emplace_back(widths[l + 1]);
      for (int j = 0; j < widths[l]; ++j) {
        for (int k = 0; k < widths[l + 1]; ++k) {
          const float v = uniform(random);
          w->add_value(v);
          layers.back()(j, k) = v;
        }
      }
      for (int k = 0; k < widths[l + 1]; ++k) {
        const float v = uniform(random);
        b->add_value(v);
        biases.back()(k) = v;
      }
    }
    params = std::make_unique<EmbeddingNetworkParamsFromProto>(std::move(proto));
    network = std::make_unique<EmbeddingNetwork>(params.get());

    features.resize(2);
    for (int s = 0; s < 2; ++s) {
      std::uniform_int_distribution<int> id(0, kRows[s] - 1);
      for (int f = 0; f < kFeatures[s]; ++f) {
        types.push_back(std::make_unique<NumericFeatureType>("f", kRows[s]));
        // Feature f of a space belongs in its f-th slot, the place the baseline computes as offset
        // + f * kDims[s].
        types.back()->set_base_index(f);
        features[s].add(types.back().get(), id(random));
      }
    }
  }
};

void BM_ComputeFinalScoresUint8(benchmark::State& state) {
  SegmenterShapedModel model;
  if (!model.network->is_valid()) {
    state.SkipWithError("invalid network");
    return;
  }
  std::vector<float> scores;
  for (auto _ : state) {
    model.network->ComputeFinalScores(model.features, &scores);
    benchmark::DoNotOptimize(scores.data());
  }
}
BENCHMARK(BM_ComputeFinalScoresUint8);

void BM_EigenFloatBaseline(benchmark::State& state) {
  SegmenterShapedModel model;
  Eigen::VectorXf input(kInput), hidden0(kHidden), hidden1(kHidden), scores(kClasses);
  for (auto _ : state) {
    // The rows are added with +=, so the previous iteration's input has to be cleared first.
    input.setZero();
    int offset = 0;
    for (int s = 0; s < 2; ++s) {
      for (int f = 0; f < kFeatures[s]; ++f) {
        input.segment(offset + f * kDims[s], kDims[s]) +=
            model.float_embeddings[s].row(model.features[s].value(f)).transpose();
      }
      // The second space starts after the first one's 64 values, so its feature 3 covers 160 to
      // 191.
      offset += kFeatures[s] * kDims[s];
    }
    // Stored as inputs x outputs, each layer is transposed to multiply a column vector; noalias()
    // holds because no target appears on its own right-hand side. Hidden outputs are clamped at 0
    // on their way into the next layer, while the input and the final scores keep negative values.
    hidden0.noalias() = model.biases[0] + model.layers[0].transpose() * input;
    hidden1.noalias() = model.biases[1] + model.layers[1].transpose() * hidden0.cwiseMax(0.0f);
    scores.noalias() = model.biases[2] + model.layers[2].transpose() * hidden1.cwiseMax(0.0f);
    benchmark::DoNotOptimize(scores.data());
  }
}
BENCHMARK(BM_EigenFloatBaseline);

}  // namespace
}  // namespace mobile
}  // namespace nlp_pomar
