// Test writer of the two token-expander formats, byte by byte from plain
// tables, so that tests and seeds can also write tables the expanders must
// refuse (mismatched lengths, runs past the targets).
//
//   tolva_testing::DirectMappingImage image;
//   image.key_ids = {10, 20};
//   image.start_positions = {0, 5};
//   image.target_ids = {100, 101, 102, 103, 104, 105};
//   image.scores = std::string(6, '\x01');
//   image.flags.assign(6, 0);
//   std::string file = tolva_testing::WithNameHeader("DirectMappingTokenExpander",
//                                                    tolva_testing::DirectMappingBody(image));
#ifndef TESTING_TOKEN_EXPANDER_WRITER_H_
#define TESTING_TOKEN_EXPANDER_WRITER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "i18n/input/schemas/engine_hmm_dictionary.pb.h"

namespace tolva_testing {

struct DirectMappingImage {
  i18n_input::engine::hmm::proto::TokenExpanderMetaData meta;
  std::vector<uint64_t> key_ids;
  std::vector<uint32_t> start_positions;
  std::vector<uint64_t> target_ids;
  // One byte per position: a score level, or a secondary index's count.
  std::string scores;
  // Secondary-index flags, one byte each.
  std::vector<uint8_t> flags;
};

struct InMemoryImage {
  i18n_input::engine::hmm::proto::TokenExpanderMetaData meta;
  // The key count written before the tables; keys.size() when unset.
  std::optional<uint32_t> written_key_count;
  std::vector<uint64_t> keys;
  std::vector<uint32_t> counts;
  std::vector<uint64_t> target_ids;
  std::vector<float> scores;
};

// The model body, without a name header; aborts when a table cannot be
// packed.
std::string DirectMappingBody(const DirectMappingImage& image);
std::string InMemoryBody(const InMemoryImage& image);
// The name header of the model container (a 32-bit length, the name, zero
// bytes to a multiple of 8) before `body`.
std::string WithNameHeader(const std::string& class_name, const std::string& body);

}  // namespace tolva_testing

#endif  // TESTING_TOKEN_EXPANDER_WRITER_H_
