/*
 * Builds a model image whose network gives the same action scores for every input, so that a test
 * can dictate the outcome. The network is serialized first, then listed as a file in a task spec
 * that also carries the feature parameters, and both are written into one image.
 */
#include "testing/translator_data/sort_reordering_model.h"

#include <utility>

#include "nlp/pomar/components/common/mobile/embedding_network.pb.h"
#include "nlp/pomar/components/common/mobile/task_spec.pb.h"
#include "testing/translator_data/memory_image_writer.h"

namespace tolva_testing {

std::string SortReorderingNetworkBytes(const std::vector<float>& action_scores) {
  nlp_pomar::mobile::EmbeddingNetworkProto proto;
  nlp_pomar::mobile::MatrixParams* embedding = proto.add_embeddings();
  // word-byte values: the 256 bytes and "none".
  embedding->set_rows(257);
  embedding->set_cols(1);
  // Zero embeddings and zero softmax weights contribute nothing, which leaves the bias as the
  // whole score: scores {1, 3} come out as 1 and 3 whatever is read.
  for (int r = 0; r < 257; ++r) embedding->add_value(0.0f);
  proto.add_embedding_num_features(1);
  const int outputs = static_cast<int>(action_scores.size());
  nlp_pomar::mobile::MatrixParams* softmax = proto.mutable_softmax();
  softmax->set_rows(1);
  softmax->set_cols(outputs);
  for (int k = 0; k < outputs; ++k) softmax->add_value(0.0f);
  nlp_pomar::mobile::MatrixParams* bias = proto.mutable_softmax_bias();
  bias->set_rows(outputs);
  bias->set_cols(1);
  for (float score : action_scores) bias->add_value(score);
  return proto.SerializeAsString();
}

std::string SortReorderingModelImage(const std::vector<float>& action_scores,
                                     const SortReorderingModelOptions& options) {
  nlp_pomar::mobile::TaskSpec spec;
  std::vector<std::pair<std::string, std::string>> files;
  // Without a network the spec has no input and the file list is empty, but the parameters are
  // still written.
  if (!options.without_network) {
    nlp_pomar::mobile::TaskInput* input = spec.add_input();
    input->set_name("network");
    input->add_part()->set_file_path("reordering/network");
    // The name must equal the file path set in the spec's input part. Given network_bytes replace
    // the built network, and action_scores are then unused.
    files.emplace_back("reordering/network", options.network_bytes.empty()
                                                 ? SortReorderingNetworkBytes(action_scores)
                                                 : options.network_bytes);
  }
  // One feature column named words with dimension 1, matching the single embedding column of the
  // built network.
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"cortel_parser_features", options.features},
           {"cortel_parser_embedding_names", "words"},
           {"cortel_parser_embedding_dims", "1"}}) {
    nlp_pomar::mobile::TaskSpec_Parameter* parameter = spec.add_parameter();
    parameter->set_name(name);
    parameter->set_value(value);
  }
  return WriteInMemoryModelImage(spec, files);
}

}  // namespace tolva_testing
