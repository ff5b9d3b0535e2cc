// Word-reordering models for tests, benchmarks and fuzz seeds: memory
// images of the sort reorderer's task (nlp/pomar/components/reordering/
// sort/mobile/sort_reordering.h) whose network gives every state the same
// scores for the actions SHIFT, SWAP and APPEND.
//
//   std::string image = SortReorderingModelImage({0, 2, 1});  // prefers SWAP
//   LiveModelBlock block(image.data(), image.size());
//
// With SWAP above APPEND above SHIFT every sentence comes out reversed.
#ifndef TESTING_SORT_REORDERING_MODEL_H_
#define TESTING_SORT_REORDERING_MODEL_H_

#include <string>
#include <vector>

namespace tolva_testing {

struct SortReorderingModelOptions {
  // Leave out the "network" input.
  bool without_network = false;
  // Network bytes in place of the generated ones.
  std::string network_bytes;
  // The parser features; one embedding space of dimension 1.
  std::string features = "input.token.word-byte";
};

// The serialised network: a zero embedding of the one feature and the
// scores as the output bias.
std::string SortReorderingNetworkBytes(const std::vector<float>& action_scores);

std::string SortReorderingModelImage(const std::vector<float>& action_scores,
                                     const SortReorderingModelOptions& options = {});

}  // namespace tolva_testing

#endif  // TESTING_SORT_REORDERING_MODEL_H_
