// Embedding networks from model data. Input: a field holding the serialized
// network, then feature ids. Parameters the checks let through build a
// network that scores any features without reading outside its matrices.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "nlp/pomar/components/common/mobile/embedding_network.h"
#include "nlp/pomar/components/common/mobile/embedding_network.pb.h"
#include "nlp/pomar/components/common/mobile/embedding_network_params_from_proto.h"
#include "nlp/pomar/components/common/mobile/feature_types.h"
#include "testing/fuzz/fuzz_support.h"

namespace mobile = nlp_pomar::mobile;

TOLVA_FUZZ_TARGET(embedding_network_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const std::string network_bytes = in.Field();
  auto proto = std::make_unique<mobile::EmbeddingNetworkProto>();
  if (!proto->ParseFromString(network_bytes)) return 0;
  // The params object takes over the parsed proto and is declared before the network, which is
  // built on its address, so it is destroyed after the network.
  mobile::EmbeddingNetworkParamsFromProto params(std::move(proto));
  if (!params.is_valid()) return 0;
  mobile::EmbeddingNetwork network(&params);
  if (!network.is_valid()) return 0;

  // Both feature types are allocated on the first run that gets this far and then reused by later
  // runs, so they are never deleted.
  static mobile::NumericFeatureType* plain = new mobile::NumericFeatureType("plain", 1 << 20);
  static mobile::NumericFeatureType* weighted =
      new mobile::NumericFeatureType("weighted-continuous", 1 << 20);
  // The count of feature vectors comes from the params, so the input bytes choose what each vector
  // holds but not how many there are.
  std::vector<mobile::FeatureVector> features(params.embedding_num_features_size());
  for (mobile::FeatureVector& vector : features) {
    const int count = in.Byte() % 4;
    for (int i = 0; i < count; ++i) {
      uint64_t value = 0;
      for (int b = 0; b < 8; ++b) value |= static_cast<uint64_t>(in.Byte()) << (8 * b);
      // Bit 63 picks the type, and the shift drops bit 0: the bytes 06 00 00 00 00 00 00 00 read
      // as 6 and add the value 3 with the plain type.
      vector.add(value >> 63 ? weighted : plain, static_cast<mobile::FeatureValue>(value >> 1));
    }
  }
  std::vector<float> scores;
  (void)network.ComputeFinalScores(features, &scores);
  std::vector<float> concat;
  if (network.ConcatEmbeddings(features, &concat)) {
    FUZZ_CHECK(static_cast<int>(concat.size()) == network.concat_layer_size());
  }
  return 0;
}
