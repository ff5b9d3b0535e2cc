// Seed inputs of pos_tagger_fuzzer.
#include <string>
#include <utility>
#include <vector>

#include "nlp/pomar/components/common/mobile/embedding_network.pb.h"
#include "nlp/pomar/components/common/mobile/task_spec.pb.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/translator_data/memory_image_writer.h"

namespace {

using tolva_fuzz::EncodeField;
using tolva_fuzz::Seed;

}  // namespace

// Each seed is a word field followed by a whole model image, the order in which the fuzzer reads
// its input.
TOLVA_FUZZ_SEEDS(PosTaggerSeeds) {
  // A network over one "word-byte" feature: bytes 'a', 'b' and 'c' are the
  // one-hot embeddings of outputs 0, 1 and 2; the output layer copies them.
  nlp_pomar::mobile::EmbeddingNetworkProto network;
  auto* embedding = network.add_embeddings();
  embedding->set_rows(257);
  embedding->set_cols(3);
  // Row r belongs to byte r: 'b' is 98, and 98 - 97 = 1 sets column 1. For 'd' the difference is
  // 3, which matches no column, so its row is all zeros.
  for (int r = 0; r < 257; ++r) {
    for (int k = 0; k < 3; ++k) embedding->add_value(r - 'a' == k ? 1.0f : 0.0f);
  }
  network.add_embedding_num_features(1);
  auto* softmax = network.mutable_softmax();
  softmax->set_rows(3);
  softmax->set_cols(3);
  for (int j = 0; j < 3; ++j) {
    for (int k = 0; k < 3; ++k) softmax->add_value(j == k ? 1.0f : 0.0f);
  }
  auto* bias = network.mutable_softmax_bias();
  bias->set_rows(3);
  bias->set_cols(1);
  for (int k = 0; k < 3; ++k) bias->add_value(0.0f);
  // The network is captured by reference and serialised at each call, so it must be filled in
  // before the first one. Each input's path in the spec repeats as a file name, which ties the
  // input to its bytes.
  auto image = [&network](const std::string& tags, const std::string& features) {
    nlp_pomar::mobile::TaskSpec spec;
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"tag-map", tags}, {"pos-network", network.SerializeAsString()}}) {
      auto* input = spec.add_input();
      input->set_name(name);
      input->add_part()->set_file_path("pos/" + name);
      files.emplace_back("pos/" + name, bytes);
    }
    // The dimension "3" has to agree with the three embedding columns above.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"cortel_simple_pos_features", features},
             {"cortel_simple_pos_embedding_names", "bytes"},
             {"cortel_simple_pos_embedding_dims", "3"}}) {
      auto* parameter = spec.add_parameter();
      parameter->set_name(name);
      parameter->set_value(value);
    }
    return tolva_testing::WriteInMemoryModelImage(spec, files);
  };
  auto tagger = [](const std::string& name, const std::string& words, const std::string& bytes) {
    Seed("nlp/pomar/components/postags/mobile", "pos_tagger_fuzzer", name,
         EncodeField(words) + bytes);
  };
  // The word "d" scores zero on all outputs, so this seed also covers a tie, which goes to the
  // first tag.
  tagger("three_tags", "a b c d", image("3\nNN 9\nVB 8\nJJ 8\n", "word-byte"));
  // Three outputs but two tags: "c" picks output 2, which has no tag, so Analyze fails on the
  // first word.
  tagger("two_tags", "c a", image("2\nNN 9\nVB 8\n", "word-byte"));
  tagger("offset_feature", "b a c", image("3\nNN 9\nVB 8\nJJ 8\n", "offset(1).word-byte"));
}
